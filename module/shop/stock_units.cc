/*
 * Decides whether a quantity suits a product by looking at the kind of its stock field;
 * KOVQuantityFitsStock opens the product table only for a quantity with a fraction.
 */
#include "shop/stock_units.h"

#include "host/host_services.h"

namespace {

// The kinds of KOV_FIELD_KIND the send-order list lowers by whole units.
constexpr uint32_t kIntegerKind = 2;
constexpr uint32_t kUnsignedKind = 3;

}  // namespace

bool KOVStockCountsWholeUnits(KOVRequest *request, const KOVStockNames &names) {
  if (names.productDB.isEmpty() || names.inventoryFieldName.isEmpty() ||
      names.productIDFieldName.isEmpty()) {
    return false;
  }
  KOVDatabase database(request);
  uint32_t table = 0;
  if (database.openTable(names.productDB, &table, KOV_OPEN_NORMAL) != KOVResult::kOK) return false;
  const uint32_t kind = KOV_FIELD_KIND(database.fieldInfo(&table, names.inventoryFieldName));
  // The kind is already copied out, so the table can close before the comparison and no path
  // leaves it open.
  database.closeTable(&table);
  return kind == kIntegerKind || kind == kUnsignedKind;
}

bool KOVQuantityFitsStock(KOVRequest *request, const KOVStockNames &names,
                          const KOVNumber &quantity) {
  if (quantity.fractionDigits() == 0) return true;
  return !KOVStockCountsWholeUnits(request, names);
}
