#include "checkout/customer_info_validation.h"

#include "checkout/checkout_start.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"

const char kPaymentCreditCard[] = "Credit Card";
const char kPaymentPurchaseOrder[] = "Purchase Order";
const char kPaymentCheck[] = "Check";

namespace {

using Field = BasketConfiguration::Field;

enum class Section { kCreditCard, kPurchaseOrder, kAlways };

constexpr uint32_t kNoFlag = BasketConfiguration::kFieldCount;

struct Rule {
  uint32_t slot;
  Section section;
  uint32_t flag;         // required when this flag is set
  uint32_t otherFlag;    // ... or this one (kNoFlag: none)
  bool automaticCounts;  // ... or the gathering is automatic
  const char *label;
};

// In the order they are checked.
const Rule kRules[] = {
    {1, Section::kCreditCard, Field::kShowCardType, kNoFlag, true, "credit card type"},
    {2, Section::kCreditCard, Field::kShowCardNumber, kNoFlag, true, "credit card number"},
    {3, Section::kCreditCard, Field::kShowExpirationMonth, Field::kShowExpirationYear, true,
     "credit card expiration month"},
    {4, Section::kCreditCard, Field::kShowExpirationMonth, Field::kShowExpirationYear, true,
     "credit card expiration year"},
    {5, Section::kCreditCard, Field::kShowCardName, kNoFlag, true, "credit card name"},
    {6, Section::kPurchaseOrder, Field::kShowPONumber, kNoFlag, true, "purchase order number"},
    {7, Section::kPurchaseOrder, Field::kShowPOCompany, kNoFlag, true, "purchase order company"},
    {8, Section::kAlways, Field::kRequireBillingName, kNoFlag, true, "billing name"},
    {9, Section::kAlways, Field::kRequireBillingCompany, kNoFlag, false, "billing company"},
    {10, Section::kAlways, Field::kRequireBillingAddress, kNoFlag, true, "billing address"},
    {11, Section::kAlways, Field::kRequireBillingCity, kNoFlag, true, "billing city"},
    {12, Section::kAlways, Field::kRequireBillingState, kNoFlag, true, "billing state"},
    {13, Section::kAlways, Field::kRequireBillingProvince, kNoFlag, false, "billing province"},
    {14, Section::kAlways, Field::kRequireBillingZipCode, kNoFlag, true, "billing zip code"},
    {15, Section::kAlways, Field::kRequireBillingCountry, kNoFlag, true, "billing country"},
    {16, Section::kAlways, Field::kRequireBillingPhone, kNoFlag, true, "billing phone"},
    {17, Section::kAlways, Field::kRequireBillingFax, kNoFlag, false, "billing fax"},
    {18, Section::kAlways, Field::kRequireBillingEmail, kNoFlag, false, "billing email"},
    {19, Section::kAlways, Field::kRequireShippingName, kNoFlag, false, "shipping name"},
    {20, Section::kAlways, Field::kRequireShippingCompany, kNoFlag, false, "shipping company"},
    {21, Section::kAlways, Field::kRequireShippingAddress, kNoFlag, false, "shipping address"},
    {22, Section::kAlways, Field::kRequireShippingCity, kNoFlag, false, "shipping city"},
    {23, Section::kAlways, Field::kRequireShippingState, kNoFlag, false, "shipping state"},
    {24, Section::kAlways, Field::kRequireShippingProvince, kNoFlag, false, "shipping province"},
    {25, Section::kAlways, Field::kRequireShippingZipCode, kNoFlag, false, "shipping zip code"},
    {26, Section::kAlways, Field::kRequireShippingCountry, kNoFlag, false, "shipping country"},
    {27, Section::kAlways, Field::kRequireShippingPhone, kNoFlag, false, "shipping phone"},
    {28, Section::kAlways, Field::kRequireShippingFax, kNoFlag, false, "shipping fax"},
    {29, Section::kAlways, Field::kRequireShippingEmail, kNoFlag, false, "shipping email"},
};

bool IsRequired(const BasketConfiguration &configuration, const Rule &rule) {
  if (configuration.field(rule.flag).isNotEmpty()) return true;
  if (rule.otherFlag != kNoFlag && configuration.field(rule.otherFlag).isNotEmpty()) return true;
  return rule.automaticCounts && KOVIsAutomaticGathering(configuration);
}

bool Applies(const Rule &rule, const KOVString &paymentMethod) {
  switch (rule.section) {
    case Section::kCreditCard:
      return paymentMethod.equalsIgnoringCase(kPaymentCreditCard);
    case Section::kPurchaseOrder:
      return paymentMethod.equalsIgnoringCase(kPaymentPurchaseOrder);
    case Section::kAlways:
      return true;
  }
  return true;
}

}  // namespace

bool KOVCustomerValueRequired(const BasketConfiguration &configuration, uint32_t slot) {
  for (const Rule &rule : kRules) {
    if (rule.slot == slot) return IsRequired(configuration, rule);
  }
  return false;
}

KOVString KOVCustomerValue(KOVRequest *request, const KOVString &name,
                           KOVCustomerValueSource source) {
  KOVHost host(request);
  KOVString value;
  // Absent reads as empty, the same as posted empty.
  (void)host.formArgument(name, value, KOVString());
  if (value.isEmpty() && source == KOVCustomerValueSource::kFormOrPage) {
    (void)host.pageArgument(name, value, KOVString());
  }
  return value;
}

KOVResult ValidateCustomerInfo(KOVRequest *request, const BasketConfiguration &configuration,
                               const CustomerFieldNames &names, KOVCustomerValueSource source) {
  const KOVString paymentMethod =
      KOVCustomerValue(request, names.paymentMethod, KOVCustomerValueSource::kForm);
  for (const Rule &rule : kRules) {
    if (!Applies(rule, paymentMethod) || !IsRequired(configuration, rule)) continue;
    // Browsers post every text input of a form, filled or not: only a
    // non-empty value counts as given.
    if (KOVCustomerValue(request, names.slot(rule.slot), source).isNotEmpty()) continue;
    KOVString message("The ");
    message.append(rule.label).append(" was not given a value.");
    KOVString suggestion(
        "Please click the \"Back\" button on your browser and provide a value for the ");
    suggestion.append(rule.label).append('.');
    KOVShowErrorPage(request, message, suggestion);
    return KOVResult::kMissingValue;
  }
  return KOVResult::kOK;
}
