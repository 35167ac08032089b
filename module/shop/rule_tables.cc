/*
 * Opens and closes the three rule tables around a basket pass, keeping beside each handle a flag
 * that tells whether its open succeeded.
 */
#include "shop/rule_tables.h"

#include "store/basket_tables.h"

namespace {

void OpenOne(KOVRequest *request, KOVTable table, uint32_t *handle, bool *open) {
  *open = KOVOpenOrDefineTable(request, table, handle) == KOVResult::kOK;
}

void CloseOne(KOVRequest *request, uint32_t *handle, bool *open) {
  // The flag, not the handle's value, decides whether to close; once it is cleared, a second close
  // does nothing and the table's accessor returns null.
  if (*open) KOVCloseTable(request, handle);
  *open = false;
}

}  // namespace

void KOVOpenRuleTables(KOVRequest *request, RuleTables &tables) {
  OpenOne(request, KOVTable::kPriceRules, &tables.price, &tables.priceOpen);
  OpenOne(request, KOVTable::kShipRules, &tables.shipping, &tables.shippingOpen);
  OpenOne(request, KOVTable::kTaxRules, &tables.tax, &tables.taxOpen);
}

void KOVCloseRuleTables(KOVRequest *request, RuleTables &tables) {
  CloseOne(request, &tables.price, &tables.priceOpen);
  CloseOne(request, &tables.shipping, &tables.shippingOpen);
  CloseOne(request, &tables.tax, &tables.taxOpen);
}
