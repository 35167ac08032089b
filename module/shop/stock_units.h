// Whether a product's stock counts whole units. A line names its product
// table, the stock field and the identifier field (`ProductDB`,
// `InventoryFieldName`, `ProductIDFieldName`); when the stock field is an
// integer kind (32-bit signed or unsigned), the send-order list lowers it by
// whole units, so the basket takes only whole quantities of that product.
// Stock kept in a double or decimal field, or no stock at all, takes any
// quantity the basket allows.
#ifndef KOV_SHOP_STOCK_UNITS_H
#define KOV_SHOP_STOCK_UNITS_H

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/kov_string.h"
#include "kov/module.h"

struct KOVStockNames {
  KOVString productDB;
  KOVString inventoryFieldName;
  KOVString productIDFieldName;
};

// True when the three names are given and the product table's stock field
// is of an integer kind. A table the host cannot open, or a field it does
// not know, keeps no stock the send-order list would count: false.
bool KOVStockCountsWholeUnits(KOVRequest *request, const KOVStockNames &names);

// Whether `quantity` suits the product's stock: a whole number, or any
// number when the stock does not count whole units (asked of the host only
// for a quantity with a fraction).
bool KOVQuantityFitsStock(KOVRequest *request, const KOVStockNames &names,
                          const KOVNumber &quantity);

#endif  // KOV_SHOP_STOCK_UNITS_H
