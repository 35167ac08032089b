#include "checkout/customer_info_validation.h"

#include "checkout/address_selects.h"
#include "checkout/checkout_start.h"
#include "checkout/customer_value_checks.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"

const char kPaymentCreditCard[] = "Credit Card";
const char kPaymentPurchaseOrder[] = "Purchase Order";
const char kPaymentCheck[] = "Check";

namespace {

using Field = BasketConfiguration::Field;

enum class Section { kCreditCard, kPurchaseOrder, kAlways };

// What a given value must look like besides being there.
enum class Check {
  kNone,
  kCardNumber,
  kExpirationMonth,
  kExpirationYear,  // and, with the month, not past
  kState,           // required only where the address's country has states
  kEmail,
};

// Marks a rule with no second flag. IsRequired compares with it before calling field(), so it is
// never used as an index there.
constexpr uint32_t kNoFlag = BasketConfiguration::kFieldCount;

struct Rule {
  uint32_t slot;
  Section section;
  uint32_t flag;         // required when this flag is set
  uint32_t otherFlag;    // ... or this one (kNoFlag: none)
  bool automaticCounts;  // ... or the gathering is automatic
  const char *label;
  Check check;
};

constexpr uint32_t kExpirationMonthSlot = 3;
constexpr uint32_t kBillingCountrySlot = 15;
constexpr uint32_t kShippingCountrySlot = 26;

// In the order they are checked.
const Rule kRules[] = {
    {1, Section::kCreditCard, Field::kShowCardType, kNoFlag, true, "credit card type",
     Check::kNone},
    {2, Section::kCreditCard, Field::kShowCardNumber, kNoFlag, true, "credit card number",
     Check::kCardNumber},
    {3, Section::kCreditCard, Field::kShowExpirationMonth, Field::kShowExpirationYear, true,
     "credit card expiration month", Check::kExpirationMonth},
    {4, Section::kCreditCard, Field::kShowExpirationMonth, Field::kShowExpirationYear, true,
     "credit card expiration year", Check::kExpirationYear},
    {5, Section::kCreditCard, Field::kShowCardName, kNoFlag, true, "credit card name",
     Check::kNone},
    {6, Section::kPurchaseOrder, Field::kShowPONumber, kNoFlag, true, "purchase order number",
     Check::kNone},
    {7, Section::kPurchaseOrder, Field::kShowPOCompany, kNoFlag, true, "purchase order company",
     Check::kNone},
    {8, Section::kAlways, Field::kRequireBillingName, kNoFlag, true, "billing name", Check::kNone},
    {9, Section::kAlways, Field::kRequireBillingCompany, kNoFlag, false, "billing company",
     Check::kNone},
    {10, Section::kAlways, Field::kRequireBillingAddress, kNoFlag, true, "billing address",
     Check::kNone},
    {11, Section::kAlways, Field::kRequireBillingCity, kNoFlag, true, "billing city", Check::kNone},
    {12, Section::kAlways, Field::kRequireBillingState, kNoFlag, true, "billing state",
     Check::kState},
    {13, Section::kAlways, Field::kRequireBillingProvince, kNoFlag, false, "billing province",
     Check::kNone},
    {14, Section::kAlways, Field::kRequireBillingZipCode, kNoFlag, true, "billing zip code",
     Check::kNone},
    {15, Section::kAlways, Field::kRequireBillingCountry, kNoFlag, true, "billing country",
     Check::kNone},
    {16, Section::kAlways, Field::kRequireBillingPhone, kNoFlag, true, "billing phone",
     Check::kNone},
    {17, Section::kAlways, Field::kRequireBillingFax, kNoFlag, false, "billing fax", Check::kNone},
    {18, Section::kAlways, Field::kRequireBillingEmail, kNoFlag, false, "billing email",
     Check::kEmail},
    {19, Section::kAlways, Field::kRequireShippingName, kNoFlag, false, "shipping name",
     Check::kNone},
    {20, Section::kAlways, Field::kRequireShippingCompany, kNoFlag, false, "shipping company",
     Check::kNone},
    {21, Section::kAlways, Field::kRequireShippingAddress, kNoFlag, false, "shipping address",
     Check::kNone},
    {22, Section::kAlways, Field::kRequireShippingCity, kNoFlag, false, "shipping city",
     Check::kNone},
    {23, Section::kAlways, Field::kRequireShippingState, kNoFlag, false, "shipping state",
     Check::kState},
    {24, Section::kAlways, Field::kRequireShippingProvince, kNoFlag, false, "shipping province",
     Check::kNone},
    {25, Section::kAlways, Field::kRequireShippingZipCode, kNoFlag, false, "shipping zip code",
     Check::kNone},
    {26, Section::kAlways, Field::kRequireShippingCountry, kNoFlag, false, "shipping country",
     Check::kNone},
    {27, Section::kAlways, Field::kRequireShippingPhone, kNoFlag, false, "shipping phone",
     Check::kNone},
    {28, Section::kAlways, Field::kRequireShippingFax, kNoFlag, false, "shipping fax",
     Check::kNone},
    {29, Section::kAlways, Field::kRequireShippingEmail, kNoFlag, false, "shipping email",
     Check::kEmail},
};

// With an empty gathering method and no flags set, the billing state (slot 12) is required through
// automaticCounts and the billing province (slot 13) is not.
bool IsRequired(const BasketConfiguration &configuration, const Rule &rule) {
  if (configuration.field(rule.flag).isNotEmpty()) return true;
  if (rule.otherFlag != kNoFlag && configuration.field(rule.otherFlag).isNotEmpty()) return true;
  return rule.automaticCounts && KOVIsAutomaticGathering(configuration);
}

// A visitor paying by "Check", or with no method posted, meets just the kAlways rules, slots 8 to
// 29.
bool Applies(const Rule &rule, const KOVString &paymentMethod) {
  switch (rule.section) {
    case Section::kCreditCard:
      return paymentMethod.equalsIgnoringCase(kPaymentCreditCard);
    case Section::kPurchaseOrder:
      return paymentMethod.equalsIgnoringCase(kPaymentPurchaseOrder);
    case Section::kAlways:
      return true;
  }
  // Reached only by a value outside the enum, which then counts as applying.
  return true;
}

// Where the values are read: the request, its names and their source.
struct Posted {
  KOVRequest *request;
  const CustomerFieldNames &names;
  KOVCustomerValueSource source;

  KOVString value(uint32_t slot) const {
    return KOVCustomerValue(request, names.slot(slot), source);
  }
};

// A state is asked for only of an address in a country that has states.
bool StateWanted(const Rule &rule, const Posted &posted) {
  const uint32_t country = rule.slot < CustomerFieldNames::kFirstShippingSlot
                               ? kBillingCountrySlot
                               : kShippingCountrySlot;
  return KOVCountryUsesStates(posted.value(country));
}

KOVResult ReportMissing(KOVRequest *request, const char *label) {
  KOVString message("The ");
  message.append(label).append(" was not given a value.");
  KOVString suggestion(
      "Please click the \"Back\" button on your browser and provide a value for the ");
  suggestion.append(label).append('.');
  KOVShowErrorPage(request, message, suggestion);
  return KOVResult::kMissingValue;
}

// "The <label> <what is wrong>." and "Please click ... and <what to do>."
KOVResult ReportRefused(KOVRequest *request, const char *label, const char *wrong,
                        const char *remedy) {
  KOVString message("The ");
  message.append(label).append(' ').append(wrong).append('.');
  KOVString suggestion("Please click the \"Back\" button on your browser and ");
  suggestion.append(remedy).append('.');
  KOVShowErrorPage(request, message, suggestion);
  return KOVResult::kMissingValue;
}

// kOK when the given value can be right; else its error page's code.
KOVResult CheckGivenValue(const Rule &rule, const KOVString &value, const Posted &posted) {
  KOVRequest *request = posted.request;
  switch (rule.check) {
    case Check::kNone:
    case Check::kState:
      return KOVResult::kOK;
    case Check::kCardNumber:
      if (KOVIsCardNumber(value)) return KOVResult::kOK;
      return ReportRefused(request, rule.label, "is not a valid card number",
                           "provide the credit card number as it is printed on the card");
    case Check::kExpirationMonth:
      if (KOVCardExpirationMonth(value) != 0) return KOVResult::kOK;
      return ReportRefused(request, rule.label, "is not a month from 1 to 12",
                           "provide the credit card expiration month as a number from 1 to 12");
    case Check::kExpirationYear: {
      const uint32_t year = KOVCardExpirationYear(value);
      if (year == 0) {
        return ReportRefused(request, rule.label, "is not a year",
                             "provide the credit card expiration year with four digits");
      }
      // The month was checked before; without one there is nothing to date.
      const uint32_t month = KOVCardExpirationMonth(posted.value(kExpirationMonthSlot));
      if (month == 0 || !KOVCardHasExpired(month, year)) return KOVResult::kOK;
      return ReportRefused(request, "credit card", "has expired",
                           "provide a card whose expiration date has not passed");
    }
    case Check::kEmail: {
      if (KOVIsEmailAddress(value)) return KOVResult::kOK;
      KOVString remedy("provide the ");
      remedy.append(rule.label).append(" as an address such as name@example.com");
      return ReportRefused(request, rule.label, "is not an email address", remedy.text());
    }
  }
  return KOVResult::kOK;
}

}  // namespace

// The section is not looked at, so the answer can be true for a card value even if another payment
// method is chosen. A slot without a rule, such as 0 or 30, is not required.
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
  const Posted posted{request, names, source};
  for (const Rule &rule : kRules) {
    if (!Applies(rule, paymentMethod)) continue;
    // Browsers post every text input of a form, filled or not: only a
    // non-empty value counts as given.
    const KOVString value = posted.value(rule.slot);
    if (value.isEmpty()) {
      if (!IsRequired(configuration, rule)) continue;
      if (rule.check == Check::kState && !StateWanted(rule, posted)) continue;
      return ReportMissing(request, rule.label);
    }
    // A value given where none is required must still be one that can be
    // right: it goes into the order.
    const KOVResult checked = CheckGivenValue(rule, value, posted);
    if (checked != KOVResult::kOK) return checked;
  }
  return KOVResult::kOK;
}
