#include "checkout/confirm_order_tag.h"

#include "checkout/card_number_mask.h"
#include "checkout/checkout_start.h"
#include "checkout/customer_info_validation.h"
#include "checkout/hidden_inputs.h"
#include "checkout/product_list_request.h"
#include "foundation/text/html_escape.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"
#include "shop/basket_pass.h"
#include "shop/line_template.h"
#include "store/basket_server_request.h"

namespace {

const KOVHashedString kDisplayHiddenInfoParameter("displayHiddenInfo",
                                                  KOVHashedString::kIgnoreCase);
const char kDefaultTemplateEntity[] = "&kovSBDefaultTemplate;";
// Beside the shop's totals, which the basket pass names: only the
// confirmation shows a tax.
const char kTaxVariable[] = "kovSBTax";
const char kBasketDigestVariable[] = "kovSBBasketDigest";

const char kDefaultItemTemplate[] =
    "\r\n\t<tr>"
    "\r\n\t\t<td align=\"center\">&nbsp;\r\n\t\t\t&kovDBFieldQuantity;\r\n\t\t</td>"
    "\r\n\t\t<td>&nbsp;\r\n\t\t\t&kovDBFieldProductID;\r\n\t\t</td>"
    "\r\n\t\t<td>&nbsp;\r\n\t\t\t&kovDBFieldName;\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;\r\n\t\t\t$&kovDBFieldPrice;\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;\r\n\t\t\t$&kovSBItemPriceTotal;\r\n\t\t</td>"
    "\r\n\t</tr>";

#define KOV_TOTAL_ROW(caption, variable)                                         \
  "\r\n\t<tr>\r\n\t\t<td colspan=\"4\" align=\"right\">\r\n\t\t\t" caption       \
  "\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t$<kovGet name=\"" variable \
  "\">\r\n\t\t</td>\r\n\t</tr>"
#define KOV_INFO_ROW(variable)                                                \
  "\r\n\t<tr>\r\n\t\t<td align=\"center\">\r\n\t\t\t<kovGet name=\"" variable \
  "\">"                                                                       \
  "\r\n\t\t</td>\r\n\t</tr>"

const char kDefaultSuffix[] = KOV_TOTAL_ROW("Subtotal", "kovSBSubtotal") KOV_TOTAL_ROW(
    "Tax", "kovSBTax") KOV_TOTAL_ROW("Shipping", "kovSBShippingTotal")
    KOV_TOTAL_ROW("Total", "kovSBTotal") "\r\n</table>\r\n<p>\r\n<table "
                                         "width=\"50%\">" KOV_INFO_ROW("kovSBPaymentInfo")
                                             KOV_INFO_ROW("kovSBBillingInfo")
                                                 KOV_INFO_ROW("kovSBShippingInfo") "\r\n</table>";

#undef KOV_TOTAL_ROW
#undef KOV_INFO_ROW

// `digest` receives the digest of the basket the list shows, when the
// basket server gives one.
KOVResult AppendProductList(KOVRequest *request, const KOVCheckoutStart &start, KOVString &output,
                            KOVString &digest) {
  KOVString itemTemplate = KOVHost(request).tagBody();
  bool defaultFrame = itemTemplate.isEmpty();
  if (defaultFrame) {
    itemTemplate = kDefaultItemTemplate;
  } else if (itemTemplate.replaceAll(kDefaultTemplateEntity, kDefaultItemTemplate,
                                     KOVString::kIgnoreCase) > 0) {
    defaultFrame = true;
  }
  KOVProductListAnswer answer;
  KOVResult result =
      FetchProductList(request, KOVAction::kConfirmOrderProductList, start.shoppingBasketURL,
                       start.token, start.names, itemTemplate, nullptr, nullptr, answer);
  if (result != KOVResult::kOK) return result;
  // Without a good answer there are no prices to confirm.
  if (answer.status != kKOVHTTPStatusOK) return KOVReportInvalidBasketURL(request);
  digest = answer.basketDigest;
  const KOVProductList list = KOVSplitProductList(answer.body);
  if (list.hasTotals) {
    KOVHost host(request);
    // A variable the host refuses reads as empty where the page shows it;
    // the lines still stand on the page.
    (void)host.setPageVariable(kKOVSubtotalVariable, list.subtotal);
    (void)host.setPageVariable(kKOVShippingTotalVariable, list.shippingTotal);
    (void)host.setPageVariable(kTaxVariable, list.tax);
    (void)host.setPageVariable(kKOVTotalVariable, list.total);
  }
  if (defaultFrame) KOVAppendDefaultTableHead(KOVDefaultTable::kOrderConfirmation, output);
  output.append(list.lines);
  if (defaultFrame) output.append(kDefaultSuffix);
  return KOVResult::kOK;
}

// The information tables: one row per posted value, shown escaped.
class InformationTable {
 public:
  explicit InformationTable(KOVRequest *request) : host_(request) {}

  // A row when the field was posted, even empty.
  void row(const char *opening, const KOVString &name, bool mask = false) {
    KOVString value;
    if (!host_.formArgument(name, value, KOVString())) return;
    // Masking comes before the escaping in append, so digits inside an HTML entity are never
    // counted or starred as card digits.
    append(opening, mask ? KOVMaskCardNumber(value) : value);
  }
  // Both parts must have been posted, if only empty; with one of them absent the row is left out.
  void expirationRow(const KOVString &monthName, const KOVString &yearName) {
    KOVString month;
    KOVString year;
    if (!host_.formArgument(monthName, month, KOVString()) ||
        !host_.formArgument(yearName, year, KOVString())) {
      return;
    }
    rows_.append(
        "\r\n<tr><td align=\"right\" width=\"50%\">Expiration Date:</td><td width=\"50%\">");
    rows_.append(KOVEscapeHTML(month)).append("&nbsp;/&nbsp;").append(KOVEscapeHTML(year));
    rows_.append("</td></tr>");
  }
  KOVString text(const char *title) const {
    // No rows give the empty text, so a section without posted fields shows no lone title.
    if (rows_.isEmpty()) return KOVString();
    KOVString text(
        "<table cellpadding=\"3\" cellspacing=\"3\">\r\n<tr><td colspan=\"2\" "
        "align=\"center\"><font size=\"+2\">");
    text.append(title).append("</font></td></tr>").append(rows_).append("</table>");
    return text;
  }

 private:
  void append(const char *opening, const KOVString &value) {
    rows_.append(opening).append(KOVEscapeHTML(value));
    // The rows whose opening has no line break of its own close on one.
    rows_.append(opening[0] == '\r' ? "</td></tr>" : "\r\n</td></tr>");
  }

  KOVHost host_;
  KOVString rows_;
};

// The leading line break is more than layout: append tests the first character to choose the
// closing.
#define KOV_OPENING(caption) \
  "\r\n<tr><td align=\"right\" width=\"50%\">" caption ":</td><td width=\"50%\">"
#define KOV_PLAIN_OPENING(caption) \
  "<tr><td align=\"right\" width=\"50%\">" caption ":</td><td width=\"50%\">"

const char *const kAddressOpenings[] = {
    KOV_OPENING("Name"),      KOV_OPENING("Company"),       KOV_OPENING("Address"),
    KOV_OPENING("City"),      KOV_OPENING("State"),         KOV_OPENING("Province"),
    KOV_OPENING("Zip Code"),  KOV_PLAIN_OPENING("Country"), KOV_PLAIN_OPENING("Phone"),
    KOV_PLAIN_OPENING("Fax"), KOV_PLAIN_OPENING("Email"),
};
static_assert(sizeof kAddressOpenings / sizeof kAddressOpenings[0] ==
                  CustomerFieldNames::kAddressSlotCount,
              "one opening per address slot");

void SetInformationVariables(KOVRequest *request, const CustomerFieldNames &names) {
  InformationTable payment(request);
  payment.row(KOV_OPENING("Payment Method"), names.paymentMethod);
  KOVString method;
  (void)KOVHost(request).formArgument(names.paymentMethod, method, KOVString());  // none: no rows
  if (method.equalsIgnoringCase(kPaymentCreditCard)) {
    payment.row(KOV_OPENING("Credit Card Type"), names.cardType);
    // The page is cached by browsers and seen over shoulders: the full
    // number travels on only in the hidden input.
    payment.row(KOV_OPENING("Credit Card Number"), names.cardNumber, true);
    payment.expirationRow(names.expirationMonth, names.expirationYear);
    payment.row(KOV_OPENING("Credit Card Name"), names.cardName);
  } else if (method.equalsIgnoringCase(kPaymentPurchaseOrder)) {
    payment.row(KOV_OPENING("Purchase Order Number"), names.poNumber);
    payment.row(KOV_OPENING("Company"), names.poCompany);
  }
  InformationTable billing(request);
  InformationTable shipping(request);
  for (uint32_t i = 0; i < CustomerFieldNames::kAddressSlotCount; ++i) {
    billing.row(kAddressOpenings[i], names.slot(CustomerFieldNames::kFirstBillingSlot + i));
    shipping.row(kAddressOpenings[i], names.slot(CustomerFieldNames::kFirstShippingSlot + i));
  }
  KOVHost host(request);
  // As the totals: a refused variable reads as empty where the page shows it.
  (void)host.setPageVariable("kovSBPaymentInfo", payment.text("Payment Information"));
  (void)host.setPageVariable("kovSBBillingInfo", billing.text("Billing Information"));
  (void)host.setPageVariable("kovSBShippingInfo", shipping.text("Shipping Information"));
}

#undef KOV_OPENING
#undef KOV_PLAIN_OPENING

}  // namespace

KOVResult KOVConfirmOrderTag(KOVRequest *request, KOVString &output) {
  KOVCheckoutStart start;
  KOVResult result =
      KOVBeginCheckout(request, KOVConfigurationAnswer::kDefaultsWhenUnanswered, start);
  if (result != KOVResult::kOK) return result;
  const bool manual = KOVIsManualGathering(start.configuration);
  if (!manual) {
    result = ValidateCustomerInfo(request, start.configuration, start.names);
    if (result != KOVResult::kOK) return result;
  }
  const bool hiddenInfo =
      KOVOptionalParameter(request, kDisplayHiddenInfoParameter, "Yes").isTrue();
  if (hiddenInfo) output.append(KOVPostedValuesAsHiddenInputs(request));
  KOVString digest;
  result = AppendProductList(request, start, output, digest);
  if (result != KOVResult::kOK) return result;
  if (digest.isNotEmpty()) {
    // The send page orders only the basket this page showed. An author who
    // carries the values without the hidden inputs finds it in the variable.
    if (hiddenInfo) output.append(KOVHiddenInput(kKOVBasketDigestField, digest));
    (void)KOVHost(request).setPageVariable(kBasketDigestVariable, digest);  // page may not show it
  }
  if (!manual) SetInformationVariables(request, start.names);
  return KOVResult::kOK;
}
