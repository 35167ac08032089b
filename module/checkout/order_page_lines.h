// What the thank-you page shows of the order it placed: its lines, as rows
// of the page's own table, and its totals, as page variables.
//
// The send-order list ends the basket and renders the lines with the
// order's text template, so the rows are asked for just before it, from
// the confirm-order list, with the digest of the basket they show. The
// send tag orders that basket only, so the rows shown are the order's.
#ifndef KOV_CHECKOUT_ORDER_PAGE_LINES_H
#define KOV_CHECKOUT_ORDER_PAGE_LINES_H

#include "checkout/checkout_start.h"
#include "checkout/product_list_request.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// The rows' template: one <tr> per line with four cells, the quantity
// (class "kov-qty"), the item (class "kov-item": the name in <strong>, the
// chosen options in a <span class="kov-options">, escaped as the basket
// escapes them), the unit price ("kov-price") and the line's total
// ("kov-total"), both after "$".
extern const char kKOVOrderPageLineTemplate[];

struct KOVOrderPageLines {
  KOVString rows;    // empty when the basket server gave none
  KOVString digest;  // of the basket the rows show; none from a server without digests
};

// kOK, with the rows or without them (a page's rows never hold up an
// order), or KOVResult::kInvalidParameter after the error page when the
// basket server answered 404.
KOVResult KOVFetchOrderPageLines(KOVRequest *request, const KOVCheckoutStart &start,
                                 KOVOrderPageLines &lines);

// Whether the rows are those of the basket the order was made of (the
// digest sent with the send-order list): rows without a digest come from a
// basket server that has none and are taken as they are.
bool KOVRowsShowOrderedBasket(const KOVOrderPageLines &lines, const KOVString &orderedDigest);

// The page variables of a placed order: kovOrderLines (`rows`, which may be
// empty) and the totals kovSBSubtotal, kovSBShippingTotal, kovSBTax and
// kovSBTotal, escaped. A variable the host refuses reads as empty.
void KOVPublishPlacedOrder(KOVRequest *request, const KOVString &rows, const KOVProductList &list);

#endif  // KOV_CHECKOUT_ORDER_PAGE_LINES_H
