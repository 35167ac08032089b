// Price rules: discounts taken off a line or off the basket subtotal.
#ifndef KOV_SHOP_PRICE_RULE_H
#define KOV_SHOP_PRICE_RULE_H

#include <cstdint>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/rule_loading.h"
#include "shop/rule_scope.h"
#include "shop/rule_segments.h"

// Prices by the named rule. `table` is the open price rule table, or null
// when it could not be opened (the rule then counts as undefined).
// Item scope: price and weight are per unit; the result starts at
// price x quantity x multiplier. Basket scope: the caller passes total units,
// 1, the subtotal and the total weight; the result starts at the price.
// Only the first applying segment takes its discount off, once per step. A
// percentage break with a positive step is that percentage of what one step
// covers (the starting amount x step / measure), applied once it is of the
// whole starting amount; each is rounded once to the cent. A discount never
// takes the amount below zero (nor below a starting amount that already was).
// Returns kOK, or KOVResult::kUndefinedRule after an error page (undefined
// rule, or a segment of the wrong scope); `amount` is set in every case.
// `pass`, when given, keeps the rule for the rest of a basket pass.
KOVResult applyPriceRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                         const KOVNumber &multiplier, const KOVNumber &price,
                         const KOVNumber &weight, const KOVString &ruleName,
                         const KOVHashedString &siteKey, RuleScope scope, KOVNumber &amount,
                         KOVPassRules *pass = nullptr);

struct KOVParsedRule;

// applyPriceRule's work once the rule is loaded: `loaded` is what loading it
// returned, `in` the operands (at basket scope the total units, 1, the
// subtotal and the total weight).
KOVResult KOVPriceByLoadedRule(KOVRequest *request, const KOVParsedRule &rule,
                               const KOVString &ruleName, KOVResult loaded,
                               const KOVRuleOperands &in, RuleScope scope, KOVNumber &amount);

#endif  // KOV_SHOP_PRICE_RULE_H
