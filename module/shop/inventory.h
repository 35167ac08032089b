// Stock keeping for the send-order product list: the products of a basket's
// lines are looked up in the shop's own product tables, checked for enough
// stock and, when every line can be served, lowered by the ordered quantity.
//
// A line takes part when it names its product table (`ProductDB`), the stock
// field (`InventoryFieldName`) and the identifier field
// (`ProductIDFieldName`); the quantity is the line's `Quantity` alone. The
// stock field is compared and written in its own kind: 32-bit integer,
// unsigned integer, double, or decimal number; other kinds are not checked.
// Quantities are compared exactly, never cut to 32 bits: an integer field is
// asked for the quantity rounded up (0.5 takes a unit) and lowered by it, and
// a quantity the field's type cannot hold, a negative one or one that is no
// number is a shortage.
//
// The check and the update run inside the caller's database session; the
// host makes a session one transaction, which is what keeps two concurrent
// orders from both taking the last unit (see the host's database notes).
#ifndef KOV_SHOP_INVENTORY_H
#define KOV_SHOP_INVENTORY_H

#include <cstdint>
#include <vector>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/basket_lines.h"

// Marks the first column of every line of an inventory error list.
extern const char kKOVInventoryErrorMarker[];  // "kovSBInventoryError"

// Checks every line; a line whose product has less stock than the basket
// asks for (this line and the earlier lines of the same product together)
// appends "kovSBInventoryError" TAB product ID TAB quantity TAB stock found
// to `errors`, lines separated by CR LF with none after the last. When no
// line is short, lowers each product's stock by each line's quantity.
//
// Result: 0; the code of a failing product selection (the check ends there,
// nothing is changed); or the code of the first failing update, which ends
// the update (the products updated before it stay lowered within the session).
KOVResult KOVCheckAndUpdateInventory(KOVRequest *request, const std::vector<KOVBasketRecord> &lines,
                                     KOVString &errors);

#endif  // KOV_SHOP_INVENTORY_H
