// The plain-text order that the send page mails and files when the page
// author gives no order template of their own: the customer's payment,
// billing and shipping details, the product lines and the totals.
//
// The text goes into the body of the host's mail and file tags, which the
// host evaluates; customer values are written so that they cannot open or
// close a host tag or start a line of their own.
#ifndef KOV_CHECKOUT_ORDER_TEXT_H
#define KOV_CHECKOUT_ORDER_TEXT_H

#include "checkout/product_list_request.h"
#include "foundation/text/kov_string.h"
#include "kov/module.h"
#include "store/customer_field_names.h"

// The default item template of the order text, one block per product line.
extern const char kKOVOrderItemTemplate[];

// What a field may hold: one line, or lines (an address).
enum class KOVValueLines { kOne, kMany };

// A customer value as the order text holds it: "<" written as "&lt;"; each
// line break (CR LF, CR or LF) a space in a one-line value, and in a value
// of many lines CR LF and the indentation of the value column, so that no
// value can start a line of its own that staff would read as the order's.
KOVString KOVOrderValue(const KOVString &value, KOVValueLines lines);

enum class KOVCardNumberShown { kInFull, kMasked };

// The order text around the rendered product lines, headed by the order's
// number when it has one, with the list's totals written in. Values are the
// posted form fields; a line appears for every field that was posted.
KOVString KOVOrderText(KOVRequest *request, const CustomerFieldNames &names,
                       const KOVProductList &list, KOVCardNumberShown cardNumber,
                       const KOVString &orderNumber);

#endif  // KOV_CHECKOUT_ORDER_TEXT_H
