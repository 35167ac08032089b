#include "shop/shipping_rule.h"

#include "shop/rule_loading.h"
#include "shop/rule_percent.h"
#include "shop/rule_segments.h"
#include "shop/rule_walk.h"

KOVResult applyShippingRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                            const KOVNumber &multiplier, const KOVNumber &amount,
                            const KOVNumber &weight, const KOVString &ruleName,
                            const KOVHashedString &siteKey, RuleScope scope, KOVNumber &shipping) {
  const KOVNumber q = KOVRuleNumber(quantity);
  const KOVNumber k = KOVRuleNumber(multiplier);
  const KOVNumber a = KOVRuleNumber(amount);
  const KOVNumber w = KOVRuleNumber(weight);

  RuleRecord rule;
  KOVResult result = KOVLoadRule(request, table, RuleKind::kShipping, ruleName, siteKey, rule);
  const KOVNumber baseCharge = KOVRuleNumber(rule.fields[kShippingBaseCharge]);
  if (KOVIsPercentWord(rule.fields[kShippingBaseChargeScale])) {
    shipping = KOVPercentOf(rule.fields[kShippingBaseCharge], a);
  } else {
    shipping = baseCharge;
    shipping.round(2);
  }
  const KOVNumber units = q * k;

  const RuleSegmentLists lists(rule, kShippingFieldCount);
  KOVWalkRuleSegments(request, RuleKind::kShipping, ruleName, rule.segmentCount, lists,
                      kShippingScope, scope, &result, [&](uint32_t i) {
                        const KOVNumber start = lists.number(kShippingStartValue, i);
                        const KOVNumber end = lists.number(kShippingEndValue, i);
                        const KOVNumber step = lists.number(kShippingStep, i);
                        const KOVNumber measure = KOVSegmentMeasure(
                            KOVRuleSchemeOf(lists.text(kShippingScheme, i)), scope, q, units, w, a);
                        if (!KOVSegmentApplies(start, end, measure)) return false;
                        KOVNumber charge = lists.number(kShippingCharge, i);
                        KOVNumber itemBase = lists.number(kShippingItemBaseCharge, i);
                        if (KOVIsPercentWord(lists.text(kShippingItemBaseChargeScale, i))) {
                          itemBase = KOVPercentOf(lists.text(kShippingItemBaseCharge, i), a);
                        }
                        if (KOVIsPercentWord(lists.text(kShippingScale, i))) {
                          charge = KOVPercentOf(lists.text(kShippingCharge, i), a);
                        }
                        KOVAddSteps(shipping, charge,
                                    KOVSegmentStepCount(start, end, step, measure));
                        shipping += itemBase;
                        return true;
                      });
  return result;
}
