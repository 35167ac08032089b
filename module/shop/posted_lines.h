// What a posted form does to the visitor's basket: the lines a product
// page's buy-me inputs add, and the basket form's deletions and quantity
// changes.
//
// Both work on the basket table the caller has open and name the visitor by
// a non-empty token. Whatever they do not take they say so: a quantity sets
// KOV_QUANTITY_NOTICE_VARIABLE to KOV_QUANTITY_NOTICE, a product input they
// cannot add sets it to KOV_ITEM_NOTICE and writes a rate-limited line to
// the operator's log (shop/dropped_input.h).
#ifndef KOV_SHOP_POSTED_LINES_H
#define KOV_SHOP_POSTED_LINES_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/basket_lines.h"

// For every posted buy-me input, in form order:
//   - an empty value declines the product: nothing, silently;
//   - a value that is no acceptable quantity (KOVIsAcceptableQuantity), or
//     one with a fraction for a product whose stock counts whole units
//     (shop/stock_units.h): nothing, the quantity notice;
//   - a name that gives no payload (damaged, forged, made under another key,
//     or carrying a negative amount), or a text longer than its basket
//     field (an option typed too long, say): nothing, the item notice;
//   - otherwise, when the visitor has a line of the same item (the same
//     product, option values and protected values), its quantity grows by
//     the value, unless that takes it past kKOVMaximumQuantity (then
//     nothing, the quantity notice); else a new line, whose `UniqueID` no
//     line of the visitor has.
// kOK, or the host's code of the first failing call, which ends the walk
// (what was done before it stays).
KOVResult KOVAddPostedLines(KOVRequest *request, uint32_t *table, const KOVString &token,
                            const KOVString &stamp);

// Deletes the lines whose trash can or "remove" button was posted (each
// identifier once per request: the two halves of an image click delete one
// line) and sets the quantities that were changed to an acceptable number
// (whole for a product whose stock counts whole units); a quantity it does
// not take sets the quantity notice. kOK, or the host's code of the first
// failing selection, deletion or update, which ends the walk.
KOVResult KOVApplyPostedChanges(KOVRequest *request, uint32_t *table, const KOVString &token);

#endif  // KOV_SHOP_POSTED_LINES_H
