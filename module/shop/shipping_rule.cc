#include "shop/shipping_rule.h"

#include "foundation/string_list.h"
#include "shop/rule_loading.h"
#include "shop/rule_segments.h"

namespace {

const char kSegmentSeparator[] = "|";

}  // namespace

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

  const KOVStringList scopes(rule.fields[kShippingScope], kSegmentSeparator);
  const KOVStringList itemBases(rule.fields[kShippingItemBaseCharge], kSegmentSeparator);
  const KOVStringList itemBaseScales(rule.fields[kShippingItemBaseChargeScale], kSegmentSeparator);
  const KOVStringList starts(rule.fields[kShippingStartValue], kSegmentSeparator);
  const KOVStringList ends(rule.fields[kShippingEndValue], kSegmentSeparator);
  const KOVStringList charges(rule.fields[kShippingCharge], kSegmentSeparator);
  const KOVStringList scales(rule.fields[kShippingScale], kSegmentSeparator);
  const KOVStringList steps(rule.fields[kShippingStep], kSegmentSeparator);
  const KOVStringList schemes(rule.fields[kShippingScheme], kSegmentSeparator);

  for (int32_t i = 0; i < rule.segmentCount; ++i) {
    if (!KOVIsScopeWord(scopes.item(i), scope)) {
      uint32_t code = KOVReportInvalidScope(request, RuleKind::kShipping, ruleName);
      if (result == 0) result = code;
      // Every segment past the end of the scope list is the same empty one:
      // one report stands for them all, however large the count.
      if (static_cast<uint32_t>(i) >= scopes.count()) break;
      continue;
    }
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
