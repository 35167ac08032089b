#include "shop/line_pricing.h"

#include "shop/price_rule.h"
#include "shop/rule_segments.h"
#include "shop/shipping_rule.h"
#include "shop/tax_rule.h"

BasketTotals::BasketTotals()
    : subtotal(KOVRuleZero()),
      shippingTotal(KOVRuleZero()),
      taxTotal(KOVRuleZero()),
      totalUnits(KOVRuleZero()),
      totalWeight(KOVRuleZero()) {}

BasketPricing::BasketPricing(KOVRequest *request, RuleTables &tables, const BasketRules &rules,
                             const KOVHashedString &siteKey)
    : request_(request), tables_(tables), rules_(rules), siteKey_(siteKey) {}

void BasketPricing::record(KOVResult code) {
  if (result_ == KOVResult::kOK) result_ = code;
}

KOVResult BasketPricing::priceLine(const BasketLine &line, LineAmounts &amounts) {
  const KOVNumber q = KOVRuleNumber(line.quantity);
  const KOVNumber k = KOVRuleNumber(line.multiplier);
  const KOVNumber p = KOVRuleNumber(line.price);
  const KOVNumber s = KOVRuleNumber(line.shipping);
  const KOVNumber w = KOVRuleNumber(line.weight);
  LineAmounts lineAmounts;
  KOVResult code = KOVResult::kOK;

  // A basket-level rule of a kind replaces every line's own rule of that kind.
  if (rules_.priceRule.isEmpty() && line.priceRule.isNotEmpty()) {
    code = applyPriceRule(request_, tables_.priceTable(), q, k, p, w, line.priceRule, siteKey_,
                          RuleScope::kItem, lineAmounts.priceTotal, &pass_);
  } else {
    lineAmounts.priceTotal = q * k * p;
  }
  if (code != KOVResult::kOK) {
    record(code);
    return code;
  }

  if (rules_.shippingRule.isEmpty() && line.shippingRule.isNotEmpty()) {
    code = applyShippingRule(request_, tables_.shippingTable(), q, k, lineAmounts.priceTotal, w,
                             line.shippingRule, siteKey_, RuleScope::kItem,
                             lineAmounts.shippingTotal, &pass_);
  } else {
    lineAmounts.shippingTotal = q * k * s;
  }
  if (code != KOVResult::kOK) {
    record(code);
    return code;
  }

  lineAmounts.tax = KOVRuleZero();
  if (rules_.taxRule.isEmpty() && line.taxRule.isNotEmpty()) {
    code = applyTaxChain(request_, tables_.taxTable(), line.taxRule, siteKey_,
                         rules_.customerLocations, lineAmounts.priceTotal, RuleScope::kItem,
                         lineAmounts.tax, &pass_);
  }
  if (code != KOVResult::kOK) {
    record(code);
    return code;
  }

  lineAmounts.total = lineAmounts.priceTotal + lineAmounts.shippingTotal;
  totals_.subtotal += lineAmounts.priceTotal;
  totals_.shippingTotal += lineAmounts.shippingTotal;
  totals_.taxTotal += lineAmounts.tax;
  const KOVNumber units = q * k;
  totals_.totalWeight += units * w;
  totals_.totalUnits += units;
  amounts = lineAmounts;
  return KOVResult::kOK;
}

KOVResult BasketPricing::finish() {
  const KOVNumber &one = KOVRuleOne();
  if (rules_.priceRule.isNotEmpty()) {
    KOVNumber discounted;
    record(applyPriceRule(request_, tables_.priceTable(), totals_.totalUnits, one, totals_.subtotal,
                          totals_.totalWeight, rules_.priceRule, siteKey_, RuleScope::kBasket,
                          discounted, &pass_));
    totals_.subtotal = discounted;
  }
  if (rules_.shippingRule.isNotEmpty()) {
    KOVNumber shipping;
    record(applyShippingRule(request_, tables_.shippingTable(), totals_.totalUnits, one,
                             totals_.subtotal, totals_.totalWeight, rules_.shippingRule, siteKey_,
                             RuleScope::kBasket, shipping, &pass_));
    totals_.shippingTotal += shipping;
  }
  if (rules_.taxRule.isNotEmpty()) {
    record(applyTaxChain(request_, tables_.taxTable(), rules_.taxRule, siteKey_,
                         rules_.customerLocations, totals_.subtotal, RuleScope::kBasket,
                         totals_.taxTotal, &pass_));
  }
  return result_;
}
