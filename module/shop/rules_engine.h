// The rules engine in one include: rule tables, rule cache, the price,
// shipping and tax rule operations and the pricing of a basket pass.
//
// A basket pass, in outline:
//   RuleTables tables;
//   KOVOpenRuleTables(request, tables);
//   BasketPricing pricing(request, tables, rules, KOVRuleSiteKey(request));
//   for each record: read a BasketLine; LineAmounts amounts;
//     if (pricing.priceLine(line, amounts) != 0) break;  // line not shown
//     ... expand the line with `amounts` ...
//   KOVResult result = pricing.finish();
//   if (result == KOVResult::kOK) ... publish pricing.totals() ...
//   KOVCloseRuleTables(request, tables);
#ifndef KOV_SHOP_RULES_ENGINE_H
#define KOV_SHOP_RULES_ENGINE_H

#include "shop/line_pricing.h"
#include "shop/price_rule.h"
#include "shop/rule_cache.h"
#include "shop/rule_scope.h"
#include "shop/rule_tables.h"
#include "shop/shipping_rule.h"
#include "shop/tax_rule.h"

#endif  // KOV_SHOP_RULES_ENGINE_H
