// The checkout's request for the visitor's priced product list, made to one
// of the basket server's product list actions, and the answer's two parts:
// the rendered lines and the totals line.
#ifndef KOV_CHECKOUT_PRODUCT_LIST_REQUEST_H
#define KOV_CHECKOUT_PRODUCT_LIST_REQUEST_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/action_names.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "store/customer_field_names.h"

struct KOVProductListAnswer {
  int32_t status = 0;  // 0: no answer
  KOVString body;
  // From the answer's headers; a basket server without a ledger sends none.
  KOVString orderNumber;       // the order taken, or the earlier one; digits and "-"
  bool earlierOrder = false;   // the basket was empty: `orderNumber` emptied it
  KOVString basketDigest;      // confirm-order: the digest of the list given
  bool basketChanged = false;  // send-order: not the basket of the digest sent
};

// Posts the item template (form field "template") to the action at
// `shoppingBasketURL` with the token, the tag's `odbcDataSource`,
// `odbcUsername` and `odbcPassword`, `doInventory` when `inventory` is given,
// `basketDigest` when `basketDigest` is given and not empty, and the tag's
// `priceRule`, `shippingRule`, `taxRule` and `customerLocation` as
// arguments; the location's address entities are the posted address's
// values under `names` (KOVCustomerLocation). kOK with the answer (whatever
// its status), or KOVResult::kInvalidParameter after the
// `shoppingBasketURL` error page when the server answered 404.
KOVResult FetchProductList(KOVRequest *request, KOVAction action,
                           const KOVString &shoppingBasketURL, const KOVString &token,
                           const CustomerFieldNames &names, const KOVString &itemTemplate,
                           const KOVString *inventory, const KOVString *basketDigest,
                           KOVProductListAnswer &answer);

struct KOVProductList {
  KOVString lines;
  bool hasTotals = false;  // the body held a blank line
  KOVString subtotal;
  KOVString shippingTotal;
  KOVString tax;
  KOVString total;
};

// The body split at its last "\r\n\r\n": lines before it, the totals line
// after it (subtotal, shipping, tax and total, separated by ","; missing
// items empty). Without a blank line the whole body is the lines.
KOVProductList KOVSplitProductList(const KOVString &body);

#endif  // KOV_CHECKOUT_PRODUCT_LIST_REQUEST_H
