// The basket pass: one walk over a visitor's basket lines that prices every
// line, expands the line template for it and publishes the basket's totals.
// The basket page runs it in display mode; the product list actions, which
// answer the checkout pages of another server, in product-list mode.
#ifndef KOV_SHOP_BASKET_PASS_H
#define KOV_SHOP_BASKET_PASS_H

#include <cstdint>
#include <vector>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/basket_lines.h"
#include "shop/line_pricing.h"

// The page variables a display pass sets.
extern const char kKOVSubtotalVariable[];       // "kovSBSubtotal"
extern const char kKOVShippingTotalVariable[];  // "kovSBShippingTotal"
extern const char kKOVTotalVariable[];          // "kovSBTotal"

enum class KOVBasketPassMode {
  // Totals go to the three page variables; total = subtotal + shipping.
  kDisplay,
  // Totals follow the lines as "\r\n\r\n" subtotal "," shipping "," tax ","
  // total, with total = subtotal + shipping + tax.
  kProductList,
};

struct KOVBasketPass {
  KOVBasketPassMode mode = KOVBasketPassMode::kDisplay;
  KOVString token;         // the visitor's; never empty
  KOVString lineTemplate;  // expanded once per line
  BasketRules rules;       // basket-level rules and customer locations
};

// Runs the pass over the visitor's lines of the open basket table, opening
// the three rule tables for its length (and defining any that has no fields).
// Appends each line's expansion to `output`, in the order the host gives the
// records. When `records` is not null it receives every line shown.
//
// Result: 0, after the totals were published; the selection's failure (no
// line shown); or the first rule failure (error page shown): the lines before
// the failing one stay in `output`, the failing line and those after it are
// not shown, and no totals are published.
KOVResult KOVRunBasketPass(KOVRequest *request, uint32_t *basketTable, const KOVBasketPass &pass,
                           KOVString &output, std::vector<KOVBasketRecord> *records = nullptr);

#endif  // KOV_SHOP_BASKET_PASS_H
