/*
 * Fetches an order's lines as table rows before the order is sent, and publishes them with the
 * totals once it is placed. KOVFetchOrderPageLines posts the row template through FetchProductList
 * and keeps the rows with their digest. The caller later holds that digest against the ordered one
 * and passes the rows, or an empty text, to KOVPublishPlacedOrder.
 */
#include "checkout/order_page_lines.h"

#include "foundation/text/html_escape.h"
#include "host/host_services.h"
#include "shop/basket_digest.h"
#include "shop/basket_pass.h"
#include "store/basket_server_request.h"

const char kKOVOrderPageLineTemplate[] =
    "\r\n<tr><td class=\"kov-qty\">&kovDBFieldQuantity;</td>"
    "<td class=\"kov-item\"><strong>&kovDBFieldName;</strong> <span class=\"kov-options\">"
    "&kovDBFieldQualifier1; &kovDBFieldQualifier2; &kovDBFieldQualifier3; "
    "&kovDBFieldQualifier4; &kovDBFieldQualifier5;</span></td>"
    "<td class=\"kov-price\">$&kovDBFieldPrice;</td>"
    "<td class=\"kov-total\">$&kovSBItemPriceTotal;</td></tr>";

namespace {

const char kOrderLinesVariable[] = "kovOrderLines";
const char kTaxVariable[] = "kovSBTax";

}  // namespace

KOVResult KOVFetchOrderPageLines(KOVRequest *request, const KOVCheckoutStart &start,
                                 KOVOrderPageLines &lines) {
  KOVProductListAnswer answer;
  const KOVResult result = FetchProductList(request, KOVAction::kConfirmOrderProductList,
                                            start.shoppingBasketURL, start.token, start.names,
                                            kKOVOrderPageLineTemplate, nullptr, nullptr, answer);
  // Only FetchProductList's own failure stops the caller. With another status `result` is still
  // kOK, and `lines` stays as it was passed in.
  if (result != KOVResult::kOK || answer.status != kKOVHTTPStatusOK) return result;
  const KOVProductList list = KOVSplitProductList(answer.body);
  // A body without a totals line is not taken as a product list, so its digest is dropped along
  // with its text.
  if (!list.hasTotals) return KOVResult::kOK;
  lines.rows = list.lines;
  lines.digest = answer.basketDigest;
  return KOVResult::kOK;
}

bool KOVRowsShowOrderedBasket(const KOVOrderPageLines &lines, const KOVString &orderedDigest) {
  if (lines.digest.isEmpty()) return true;
  return KOVSameBasketDigest(orderedDigest, lines.digest);
}

// The rows are markup already and go out unchanged; escaping them would show their tags as text.
// The totals come from `list`, the answer to the order itself, not from the earlier fetch.
void KOVPublishPlacedOrder(KOVRequest *request, const KOVString &rows, const KOVProductList &list) {
  KOVHost host(request);
  (void)host.setPageVariable(kOrderLinesVariable, rows);
  (void)host.setPageVariable(kKOVSubtotalVariable, KOVEscapeHTML(list.subtotal));
  (void)host.setPageVariable(kKOVShippingTotalVariable, KOVEscapeHTML(list.shippingTotal));
  (void)host.setPageVariable(kTaxVariable, KOVEscapeHTML(list.tax));
  (void)host.setPageVariable(kKOVTotalVariable, KOVEscapeHTML(list.total));
}
