// The three rule tables a basket pass reads, opened (and defined on first
// use) for the length of one pass.
#ifndef KOV_SHOP_RULE_TABLES_H
#define KOV_SHOP_RULE_TABLES_H

#include <cstdint>

#include "kov/module.h"

struct RuleTables {
  uint32_t price = 0;
  uint32_t shipping = 0;
  uint32_t tax = 0;
  bool priceOpen = false;
  bool shippingOpen = false;
  bool taxOpen = false;

  // The handle to pass to the rule operations: null for a table that could
  // not be opened, so that its rules count as undefined.
  uint32_t *priceTable() { return priceOpen ? &price : nullptr; }
  uint32_t *shippingTable() { return shippingOpen ? &shipping : nullptr; }
  uint32_t *taxTable() { return taxOpen ? &tax : nullptr; }
};

// Opens the price, shipping and tax rule tables, defining any that has no
// fields yet (the price rule table then receives its default rules). A table
// that cannot be opened is left closed; nothing is reported.
void KOVOpenRuleTables(KOVRequest *request, RuleTables &tables);
// Closes the tables that are open.
void KOVCloseRuleTables(KOVRequest *request, RuleTables &tables);

#endif  // KOV_SHOP_RULE_TABLES_H
