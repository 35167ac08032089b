#include "shop/price_rule.h"

#include "foundation/string_list.h"
#include "shop/rule_loading.h"
#include "shop/rule_segments.h"

uint32_t applyPriceRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                        const KOVNumber &multiplier, const KOVNumber &price,
                        const KOVNumber &weight, const KOVString &ruleName,
                        const KOVHashedString &siteKey, RuleScope scope, KOVNumber &amount) {
  const KOVNumber q = KOVRuleNumber(quantity);
  const KOVNumber k = KOVRuleNumber(multiplier);
  const KOVNumber p = KOVRuleNumber(price);
  const KOVNumber w = KOVRuleNumber(weight);
  const bool item = scope == RuleScope::kItem;

  RuleRecord rule;
  uint32_t result = KOVLoadRule(request, table, RuleKind::kPrice, ruleName, siteKey, rule);
  amount = item ? p * q * k : p;
  // Quantity x multiplier, the factor of the per-unit weight and price.
  const KOVNumber units = q * k;

  const KOVStringList scopes(rule.fields[kPriceScope], kKOVSegmentSeparator);
  const KOVStringList starts(rule.fields[kPriceStartValue], kKOVSegmentSeparator);
  const KOVStringList ends(rule.fields[kPriceEndValue], kKOVSegmentSeparator);
  const KOVStringList breaks(rule.fields[kPricePriceBreak], kKOVSegmentSeparator);
  const KOVStringList scales(rule.fields[kPriceScale], kKOVSegmentSeparator);
  const KOVStringList steps(rule.fields[kPriceStep], kKOVSegmentSeparator);
  const KOVStringList schemes(rule.fields[kPriceScheme], kKOVSegmentSeparator);

  for (int32_t i = 0; i < rule.segmentCount; ++i) {
    const SegmentScopeCheck check =
        KOVCheckSegmentScope(request, RuleKind::kPrice, ruleName, scopes, i, scope, &result);
    if (check == SegmentScopeCheck::kStop) break;
    if (check == SegmentScopeCheck::kSkip) continue;
    const KOVNumber end = KOVRuleNumber(ends.item(i));
    const KOVNumber step = KOVRuleNumber(steps.item(i));
    KOVNumber priceBreak = KOVRuleNumber(breaks.item(i));
    if (KOVIsPercentWord(scales.item(i))) {
      // At item scope a percentage of the whole line, not of one unit.
      priceBreak *= KOVRuleNumber("0.01");
      if (item) {
        priceBreak *= q;
        priceBreak *= k;
      }
      priceBreak *= p;
      priceBreak.round(2);
    }
    const KOVNumber start = KOVRuleNumber(starts.item(i));

    KOVNumber measure;
    switch (KOVRuleSchemeOf(schemes.item(i))) {
      case RuleScheme::kWeight:
        measure = item ? units * w : w;
        break;
      case RuleScheme::kDollarAmount:
        measure = item ? units * p : p;
        break;
      case RuleScheme::kQuantity:
        measure = q;
        break;
    }
    if (!KOVSegmentApplies(start, end, measure)) continue;
    KOVSubtractSteps(amount, priceBreak, KOVSegmentStepCount(start, end, step, measure));
    break;
  }
  return result;
}
