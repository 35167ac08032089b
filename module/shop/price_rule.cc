#include "shop/price_rule.h"

#include "shop/rule_loading.h"
#include "shop/rule_segments.h"
#include "shop/rule_walk.h"

KOVResult applyPriceRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                         const KOVNumber &multiplier, const KOVNumber &price,
                         const KOVNumber &weight, const KOVString &ruleName,
                         const KOVHashedString &siteKey, RuleScope scope, KOVNumber &amount) {
  const KOVNumber q = KOVRuleNumber(quantity);
  const KOVNumber k = KOVRuleNumber(multiplier);
  const KOVNumber p = KOVRuleNumber(price);
  const KOVNumber w = KOVRuleNumber(weight);
  const bool item = scope == RuleScope::kItem;

  RuleRecord rule;
  KOVResult result = KOVLoadRule(request, table, RuleKind::kPrice, ruleName, siteKey, rule);
  amount = item ? p * q * k : p;
  // Quantity x multiplier, the factor of the per-unit weight and price.
  const KOVNumber units = q * k;
  const KOVNumber dollarAmount = item ? units * p : p;

  const RuleSegmentLists lists(rule, kPriceFieldCount);
  KOVWalkRuleSegments(
      request, RuleKind::kPrice, ruleName, rule.segmentCount, lists, kPriceScope, scope, &result,
      [&](uint32_t i) {
        const KOVNumber start = lists.number(kPriceStartValue, i);
        const KOVNumber end = lists.number(kPriceEndValue, i);
        const KOVNumber step = lists.number(kPriceStep, i);
        const KOVNumber measure = KOVSegmentMeasure(KOVRuleSchemeOf(lists.text(kPriceScheme, i)),
                                                    scope, q, units, w, dollarAmount);
        if (!KOVSegmentApplies(start, end, measure)) return false;
        KOVNumber priceBreak = lists.number(kPricePriceBreak, i);
        if (KOVIsPercentWord(lists.text(kPriceScale, i))) {
          // At item scope a percentage of the whole line, not of one unit.
          priceBreak *= KOVRuleNumber("0.01");
          if (item) {
            priceBreak *= q;
            priceBreak *= k;
          }
          priceBreak *= p;
          priceBreak.round(2);
        }
        KOVSubtractSteps(amount, priceBreak, KOVSegmentStepCount(start, end, step, measure));
        return true;
      });
  return result;
}
