#include "shop/shipping_rule.h"

#include "foundation/string_list.h"
#include "shop/rule_loading.h"
#include "shop/rule_segments.h"

uint32_t applyShippingRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                           const KOVNumber &multiplier, const KOVNumber &amount,
                           const KOVNumber &weight, const KOVString &ruleName,
                           const KOVHashedString &siteKey, RuleScope scope, KOVNumber &shipping) {
  const KOVNumber q = KOVRuleNumber(quantity);
  const KOVNumber k = KOVRuleNumber(multiplier);
  const KOVNumber a = KOVRuleNumber(amount);
  const KOVNumber w = KOVRuleNumber(weight);
  const bool item = scope == RuleScope::kItem;

  RuleRecord rule;
  uint32_t result = KOVLoadRule(request, table, RuleKind::kShipping, ruleName, siteKey, rule);
  const KOVNumber baseCharge = KOVRuleNumber(rule.fields[kShippingBaseCharge]);
  if (KOVIsPercentWord(rule.fields[kShippingBaseChargeScale])) {
    shipping = KOVPercentOf(baseCharge, a);
  } else {
    shipping = baseCharge;
    shipping.round(2);
  }

  const KOVStringList scopes(rule.fields[kShippingScope], kKOVSegmentSeparator);
  const KOVStringList itemBases(rule.fields[kShippingItemBaseCharge], kKOVSegmentSeparator);
  const KOVStringList itemBaseScales(rule.fields[kShippingItemBaseChargeScale],
                                     kKOVSegmentSeparator);
  const KOVStringList starts(rule.fields[kShippingStartValue], kKOVSegmentSeparator);
  const KOVStringList ends(rule.fields[kShippingEndValue], kKOVSegmentSeparator);
  const KOVStringList charges(rule.fields[kShippingCharge], kKOVSegmentSeparator);
  const KOVStringList scales(rule.fields[kShippingScale], kKOVSegmentSeparator);
  const KOVStringList steps(rule.fields[kShippingStep], kKOVSegmentSeparator);
  const KOVStringList schemes(rule.fields[kShippingScheme], kKOVSegmentSeparator);

  for (int32_t i = 0; i < rule.segmentCount; ++i) {
    const SegmentScopeCheck check =
        KOVCheckSegmentScope(request, RuleKind::kShipping, ruleName, scopes, i, scope, &result);
    if (check == SegmentScopeCheck::kStop) break;
    if (check == SegmentScopeCheck::kSkip) continue;
    const KOVNumber end = KOVRuleNumber(ends.item(i));
    const KOVNumber step = KOVRuleNumber(steps.item(i));
    KOVNumber charge = KOVRuleNumber(charges.item(i));
    KOVNumber itemBase = KOVRuleNumber(itemBases.item(i));
    if (KOVIsPercentWord(itemBaseScales.item(i))) itemBase = KOVPercentOf(itemBase, a);
    if (KOVIsPercentWord(scales.item(i))) charge = KOVPercentOf(charge, a);
    const KOVNumber start = KOVRuleNumber(starts.item(i));

    KOVNumber measure;
    switch (KOVRuleSchemeOf(schemes.item(i))) {
      case RuleScheme::kWeight:
        measure = item ? q * k * w : w;
        break;
      case RuleScheme::kDollarAmount:
        measure = a;
        break;
      case RuleScheme::kQuantity:
        measure = q;
        break;
    }
    if (!KOVSegmentApplies(start, end, measure)) continue;
    KOVAddSteps(shipping, charge, KOVSegmentStepCount(start, end, step, measure));
    shipping += itemBase;
    break;
  }
  return result;
}
