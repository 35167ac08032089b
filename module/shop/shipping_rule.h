// Shipping rules: a base charge plus the charges of the first applying segment.
#ifndef KOV_SHOP_SHIPPING_RULE_H
#define KOV_SHOP_SHIPPING_RULE_H

#include <cstdint>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/rule_loading.h"
#include "shop/rule_scope.h"
#include "shop/rule_segments.h"

// Shipping by the named rule. `table` is the open shipping rule table, or
// null (the rule then counts as undefined). `amount` is the line price total
// (item scope) or the subtotal (basket scope); percentages are taken of it.
// Returns kOK, or KOVResult::kUndefinedRule after an error page; `shipping` is
// set in every case (the base charge alone when no segment applies).
// `pass`, when given, keeps the rule for the rest of a basket pass.
KOVResult applyShippingRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                            const KOVNumber &multiplier, const KOVNumber &amount,
                            const KOVNumber &weight, const KOVString &ruleName,
                            const KOVHashedString &siteKey, RuleScope scope, KOVNumber &shipping,
                            KOVPassRules *pass = nullptr);

struct KOVParsedRule;

// applyShippingRule's work once the rule is loaded: `loaded` is what loading
// it returned, `in` the operands (its price is not read) and `amount` the
// line price total or subtotal as a rule number.
KOVResult KOVShippingByLoadedRule(KOVRequest *request, const KOVParsedRule &rule,
                                  const KOVString &ruleName, KOVResult loaded,
                                  const KOVRuleOperands &in, const KOVNumber &amount,
                                  RuleScope scope, KOVNumber &shipping);

#endif  // KOV_SHOP_SHIPPING_RULE_H
