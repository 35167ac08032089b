/*
 * Writes an order as plain text in captioned columns. KOVOrderText first gathers the payment,
 * billing and shipping lines in three separate Lines objects, then joins those that are not empty
 * under their headings, followed by the product lines and totals. Gathering comes first because
 * headings and blank lines depend on which sections have text. Posted values reach the text
 * through KOVOrderValue, which keeps them inside the value column.
 */
#include "checkout/order_text.h"

#include "checkout/card_number_mask.h"
#include "checkout/customer_info_validation.h"
#include "host/host_services.h"

// Each qualifier line, with its line break, sits inside the `then` of a kovInlineIf, so an empty
// qualifier leaves no blank line. KOV_QUALIFIER(2) puts the 2 in three places: the condition, the
// caption and the value.
const char kKOVOrderItemTemplate[] =
    "\r\n       Quantity:  &kovDBFieldQuantity;"
    "\r\n     Product ID:  &kovDBFieldProductID;"
    "\r\n           Name:  &kovDBFieldName;"
#define KOV_QUALIFIER(n)                       \
  "<kovInlineIf lhs=\"&kovDBFieldQualifier" #n \
  ";\" relationship=\"isNotEmpty\" then=\""    \
  "\r\n    Qualifier " #n ":  &kovDBFieldQualifier" #n ";\">"
    KOV_QUALIFIER(1) KOV_QUALIFIER(2) KOV_QUALIFIER(3) KOV_QUALIFIER(4) KOV_QUALIFIER(5)
#undef KOV_QUALIFIER
        "\r\n    Total Price:  $&kovSBItemPriceTotal;"
        "\r\n ";

namespace {

// Caption (15 characters, right-aligned), ":" and two spaces.
constexpr uint32_t kValueColumn = 18;

// Matched by index with both the billing and the shipping slots of CustomerFieldNames, so the
// order here must follow the slots. If "Address" moves, kStreetAddress must move with it.
const char *const kAddressCaptions[] = {
    "\r\n           Name:  ", "\r\n        Company:  ", "\r\n        Address:  ",
    "\r\n           City:  ", "\r\n          State:  ", "\r\n       Province:  ",
    "\r\n       Zip Code:  ", "\r\n        Country:  ", "\r\n          Phone:  ",
    "\r\n            Fax:  ", "\r\n          Email:  ",
};
// The caption "Address" among them.
constexpr uint32_t kStreetAddress = 2;

// Catches a slot without a caption, but not captions in the wrong order.
static_assert(sizeof kAddressCaptions / sizeof kAddressCaptions[0] ==
                  CustomerFieldNames::kAddressSlotCount,
              "one caption per address slot");

// Collects the lines of one section. An empty text() means that no line was added, and
// KOVOrderText then leaves out the heading too.
class Lines {
 public:
  explicit Lines(KOVRequest *request) : host_(request) {}

  // A line when the field was posted.
  void line(const char *caption, const KOVString &name, bool mask = false,
            KOVValueLines lines = KOVValueLines::kOne) {
    KOVString value;
    if (!host_.formArgument(name, value, KOVString())) return;
    // The mask works on the value as posted, before "<" and line breaks are rewritten.
    text_.append(caption).append(KOVOrderValue(mask ? KOVMaskCardNumber(value) : value, lines));
  }
  void expirationLine(const KOVString &monthName, const KOVString &yearName) {
    KOVString month;
    KOVString year;
    // Both parts or no line at all: one alone would leave a date with nothing on one side of the
    // "/".
    if (!host_.formArgument(monthName, month, KOVString()) ||
        !host_.formArgument(yearName, year, KOVString())) {
      return;
    }
    text_.append("\r\nExpiration Date:  ").append(KOVOrderValue(month, KOVValueLines::kOne));
    text_.append('/').append(KOVOrderValue(year, KOVValueLines::kOne));
  }
  const KOVString &text() const { return text_; }

 private:
  KOVHost host_;
  KOVString text_;
};

}  // namespace

KOVString KOVOrderValue(const KOVString &value, KOVValueLines lines) {
  // A break and 18 spaces put the next address line under the start of the first: "Address" padded
  // to 15, then ":" and two spaces.
  KOVString lineBreak("\r\n");
  for (uint32_t i = 0; i < kValueColumn; ++i) lineBreak.append(' ');
  KOVString written;
  written.reserve(value.length());
  for (uint32_t i = 0; i < value.length(); ++i) {
    const char c = value.at(i);
    if (c == '<') {
      written.append("&lt;");
    } else if (c == '\r' || c == '\n') {
      // Steps over the LF of a CR LF pair so that it counts as one break: "a\r\nb" becomes "a b"
      // with one space, not two.
      if (c == '\r' && i + 1 < value.length() && value.at(i + 1) == '\n') ++i;
      if (lines == KOVValueLines::kMany) {
        written.append(lineBreak);
      } else {
        written.append(' ');
      }
    } else {
      written.append(c);
    }
  }
  return written;
}

KOVString KOVOrderText(KOVRequest *request, const CustomerFieldNames &names,
                       const KOVProductList &list, KOVCardNumberShown cardNumber,
                       const KOVString &orderNumber) {
  Lines payment(request);
  payment.line("\r\n Payment Method:  ", names.paymentMethod);
  KOVString method;
  (void)KOVHost(request).formArgument(names.paymentMethod, method, KOVString());  // none: no lines
  // Card and purchase order fields are written only under their own method, so card details posted
  // with a purchase order stay out of the text.
  if (method.equalsIgnoringCase(kPaymentCreditCard)) {
    payment.line("\r\n           Type:  ", names.cardType);
    payment.line("\r\n         Number:  ", names.cardNumber,
                 cardNumber == KOVCardNumberShown::kMasked);
    payment.expirationLine(names.expirationMonth, names.expirationYear);
    payment.line("\r\n           Name:  ", names.cardName);
  } else if (method.equalsIgnoringCase(kPaymentPurchaseOrder)) {
    payment.line("\r\n         Number:  ", names.poNumber);
    payment.line("\r\n        Company:  ", names.poCompany);
  }
  Lines billing(request);
  Lines shipping(request);
  // Slot i of both groups shares caption i, so one loop fills both sections.
  for (uint32_t i = 0; i < CustomerFieldNames::kAddressSlotCount; ++i) {
    // Only the street address may run over several lines.
    const KOVValueLines lines = i == kStreetAddress ? KOVValueLines::kMany : KOVValueLines::kOne;
    billing.line(kAddressCaptions[i], names.slot(CustomerFieldNames::kFirstBillingSlot + i), false,
                 lines);
    shipping.line(kAddressCaptions[i], names.slot(CustomerFieldNames::kFirstShippingSlot + i),
                  false, lines);
  }

  KOVString text;
  if (orderNumber.isNotEmpty())
    text.append("   Order Number:  ").append(orderNumber).append("\r\n");
  // One blank line after the number, whichever section comes first.
  if (orderNumber.isNotEmpty() && payment.text().isNotEmpty()) text.append("\r\n");
  if (payment.text().isNotEmpty()) {
    text.append("Payment Information").append("\r\n-------------------").append(payment.text());
  }
  if (billing.text().isNotEmpty()) {
    // The last payment line has no break of its own: this one ends it, and the one that opens the
    // heading makes the blank line.
    if (payment.text().isNotEmpty()) text.append("\r\n");
    text.append("\r\nBilling Information").append("\r\n-------------------").append(billing.text());
  }
  if (shipping.text().isNotEmpty()) {
    if (billing.text().isNotEmpty()) text.append("\r\n");
    text.append("\r\nShipping Information")
        .append("\r\n--------------------")
        .append(shipping.text());
  }
  // No break follows the underline, because each block of the default item template opens with
  // one.
  text.append("\r\n\r\nProduct Information").append("\r\n--------------------").append(list.lines);
  // The totals are written here, not as entities replaced over the whole
  // text afterwards, where a customer's value could hold one.
  text.append("\r\n       Subtotal:  $").append(list.subtotal);
  // Tax stands before shipping here, the reverse of their order in the server's totals line.
  text.append("\r\n            Tax:  $").append(list.tax);
  text.append("\r\n       Shipping:  $").append(list.shippingTotal);
  text.append("\r\n          Total:  $").append(list.total).append("\r\n");
  return text;
}
