/*
 * Works out a shipping charge from a loaded rule. The base charge is written to `shipping` first,
 * and the segment walk then adds to that same variable through a lambda. The result code starts as
 * what loading returned, so a loading failure outlasts a later scope error.
 */
#include "shop/shipping_rule.h"

#include "shop/parsed_rule.h"
#include "shop/rule_loading.h"
#include "shop/rule_percent.h"
#include "shop/rule_segments.h"
#include "shop/rule_walk.h"

KOVResult applyShippingRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                            const KOVNumber &multiplier, const KOVNumber &amount,
                            const KOVNumber &weight, const KOVString &ruleName,
                            const KOVHashedString &siteKey, RuleScope scope, KOVNumber &shipping,
                            KOVPassRules *pass) {
  const KOVRuleOperands in(quantity, multiplier, amount, weight);
  std::shared_ptr<const KOVParsedRule> rule;
  const KOVResult loaded =
      KOVLoadRule(request, table, RuleKind::kShipping, ruleName, siteKey, pass, rule);
  // `rule` is dereferenced whatever `loaded` says, so KOVLoadRule has to set it on failure too.
  return KOVShippingByLoadedRule(request, *rule, ruleName, loaded, in, in.price, scope, shipping);
}

// `shipping` is written before the last read of `amount`, so the two must not be the same object.
KOVResult KOVShippingByLoadedRule(KOVRequest *request, const KOVParsedRule &rule,
                                  const KOVString &ruleName, KOVResult loaded,
                                  const KOVRuleOperands &in, const KOVNumber &amount,
                                  RuleScope scope, KOVNumber &shipping) {
  const KOVNumber &q = in.quantity;
  const KOVNumber &w = in.weight;
  const KOVNumber &units = in.units;
  const KOVNumber &a = amount;
  KOVResult result = loaded;
  if (rule.baseCharge.isPercent) {
    shipping = KOVExactPercentOf(rule.baseCharge.percent, a);
  } else {
    // Only a fixed base charge is rounded here; segment charges are added as they stand.
    shipping = rule.baseCharge.amount;
    shipping.round(2);
  }

  const auto step = [&](const RuleSegment &segment) {
    const KOVNumber measure = KOVSegmentMeasure(segment.scheme, scope, q, units, w, a);
    __int128 scaled = 0;
    // One flag picks both the test and the step count, since `scaled` means nothing when scaling
    // fails.
    const bool inScale = segment.bounds.scaled && KOVScaleMeasure(measure, scaled);
    if (inScale ? !KOVScaledApplies(segment.bounds, scaled)
                : !KOVSegmentApplies(segment.start, segment.end, measure)) {
      return false;
    }
    const KOVNumber charge = segment.amount.isPercent ? KOVExactPercentOf(segment.amount.percent, a)
                                                      : segment.amount.amount;
    const KOVNumber itemBase = segment.itemBase.isPercent
                                   ? KOVExactPercentOf(segment.itemBase.percent, a)
                                   : segment.itemBase.amount;
    // With base 5, start 1, end 0, step 1, charge 2, item base 1 and quantity 3, three steps give
    // 5 + 6 + 1 = 12.
    if (inScale) {
      KOVAddSteps(shipping, charge, KOVScaledStepCount(segment.bounds, scaled));
    } else {
      KOVAddSteps(shipping, charge,
                  KOVSegmentStepCount(segment.start, segment.end, segment.step, measure));
    }
    // Added once per applying segment, however many steps it took.
    shipping += itemBase;
    return true;
  };
  // Where no segment applies the base charge is the shipping.
  (void)KOVWalkRuleSegments(request, rule, ruleName, scope, &result, step);
  return result;
}
