#include "shop/price_rule.h"

#include "shop/parsed_rule.h"
#include "shop/rule_loading.h"
#include "shop/rule_percent.h"
#include "shop/rule_segments.h"
#include "shop/rule_walk.h"

namespace {

// A percentage break takes its percentage of what one step covers: the
// amount (the line amount at item scope, the subtotal at basket scope) times
// step / measure, so "buy one, get one free" (50 % per step of 2) takes off
// one unit's price per pair, whatever the quantity. A break applied once
// (step not positive) takes its percentage of the whole amount; a measure of
// zero covers nothing and takes nothing.
KOVNumber PercentBreak(const KOVNumber &percent, const KOVNumber &amount, const KOVNumber &step,
                       const KOVNumber &measure) {
  if (step.compare(KOVRuleZero()) > 0) {
    return KOVExactPercentOfShare(percent, amount, step, measure);
  }
  return KOVExactPercentOf(percent, amount);
}

}  // namespace

KOVResult applyPriceRule(KOVRequest *request, uint32_t *table, const KOVNumber &quantity,
                         const KOVNumber &multiplier, const KOVNumber &price,
                         const KOVNumber &weight, const KOVString &ruleName,
                         const KOVHashedString &siteKey, RuleScope scope, KOVNumber &amount,
                         KOVPassRules *pass) {
  const KOVRuleOperands in(quantity, multiplier, price, weight);
  std::shared_ptr<const KOVParsedRule> rule;
  const KOVResult loaded =
      KOVLoadRule(request, table, RuleKind::kPrice, ruleName, siteKey, pass, rule);
  return KOVPriceByLoadedRule(request, *rule, ruleName, loaded, in, scope, amount);
}

KOVResult KOVPriceByLoadedRule(KOVRequest *request, const KOVParsedRule &rule,
                               const KOVString &ruleName, KOVResult loaded,
                               const KOVRuleOperands &in, RuleScope scope, KOVNumber &amount) {
  const KOVNumber &q = in.quantity;
  const KOVNumber &k = in.multiplier;
  const KOVNumber &p = in.price;
  const KOVNumber &w = in.weight;
  // Quantity x multiplier, the factor of the per-unit weight and price.
  const KOVNumber &units = in.units;
  const bool item = scope == RuleScope::kItem;
  KOVResult result = loaded;
  amount = item ? p * q * k : p;
  const KOVNumber starting = amount;
  const KOVNumber dollarAmount = item ? units * p : p;

  const auto step = [&](const RuleSegment &segment) {
    const KOVNumber measure = KOVSegmentMeasure(segment.scheme, scope, q, units, w, dollarAmount);
    __int128 scaled = 0;
    const bool inScale = segment.bounds.scaled && KOVScaleMeasure(measure, scaled);
    if (inScale ? !KOVScaledApplies(segment.bounds, scaled)
                : !KOVSegmentApplies(segment.start, segment.end, measure)) {
      return false;
    }
    const KOVNumber priceBreak =
        segment.amount.isPercent
            ? PercentBreak(segment.amount.percent, dollarAmount, segment.step, measure)
            : segment.amount.amount;
    if (inScale) {
      KOVSubtractSteps(amount, priceBreak, KOVScaledStepCount(segment.bounds, scaled));
    } else {
      KOVSubtractSteps(amount, priceBreak,
                       KOVSegmentStepCount(segment.start, segment.end, segment.step, measure));
    }
    // A discount ends at nothing: a larger one gives the goods away
    // free, never money back. An amount below zero before the rule
    // stays where it was.
    const KOVNumber floor = starting < KOVRuleZero() ? starting : KOVRuleZero();
    if (amount < floor) amount = floor;
    return true;
  };
  // Where no segment applies the amount stays the undiscounted one.
  (void)KOVWalkRuleSegments(request, rule, ruleName, scope, &result, step);
  return result;
}
