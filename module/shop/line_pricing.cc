/*
 * Prices a basket in two stages that share running totals and one result code. Each line gets its
 * price, then its shipping, then its tax, from its own rule or from plain multiplication, and is
 * added to the totals only once all three have succeeded. The closing stage then applies the
 * basket-level rules to those totals in the same order, so shipping and tax see the discounted
 * subtotal. The first failure is kept as the result of the whole pass.
 */
#include "shop/line_pricing.h"

#include <cassert>
#include <cstring>

#include "shop/parsed_rule.h"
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
    : request_(request),
      tables_(tables),
      rules_(rules),
      siteKey_(siteKey),
      locations_(rules.customerLocations) {}

// Keeps the first failure: a later code, success or not, never replaces it.
void BasketPricing::record(KOVResult code) {
  if (result_ == KOVResult::kOK) result_ = code;
}

// The returned reference points into `last` or `undefined_`, so it holds only until a later load
// replaces that entry. The name is compared byte for byte; a spelling that differs in letter case
// goes through KOVLoadRule again.
const KOVParsedRule &BasketPricing::loadRule(RuleKind kind, uint32_t *table, const KOVString &name,
                                             LoadedRule &last, KOVResult &loaded) {
  if (last.rule != nullptr && last.name.length() == name.length() &&
      std::memcmp(last.name.text(), name.text(), name.length()) == 0) {
    loaded = KOVResult::kOK;
    return *last.rule;
  }
  std::shared_ptr<const KOVParsedRule> rule;
  loaded = KOVLoadRule(request_, table, kind, name, siteKey_, &pass_, rule);
  if (loaded != KOVResult::kOK) {
    // Held in a member because the local pointer ends with this call. `last` is left alone, so a
    // failed load is never reused as a found rule.
    undefined_ = rule;
    return *undefined_;
  }
  last.name = name;
  last.rule = rule;
  return *last.rule;
}

KOVResult BasketPricing::priceLine(const BasketLine &line, LineAmounts &amounts) {
  assert(result_ == KOVResult::kOK);  // no line is priced after one that failed
  const KOVRuleOperands in(line.quantity, line.multiplier, line.price, line.weight);
  const KOVNumber &q = in.quantity;
  const KOVNumber &k = in.multiplier;
  const KOVNumber &p = in.price;
  const KOVNumber &w = in.weight;
  const KOVNumber s = KOVRuleNumber(line.shipping);
  LineAmounts lineAmounts;
  KOVResult code = KOVResult::kOK;
  KOVResult loaded = KOVResult::kOK;

  // A basket-level rule of a kind replaces every line's own rule of that kind.
  if (rules_.priceRule.isEmpty() && line.priceRule.isNotEmpty()) {
    const KOVParsedRule &rule =
        loadRule(RuleKind::kPrice, tables_.priceTable(), line.priceRule, lastPrice_, loaded);
    // The load's result is passed on rather than checked here; a failure comes back through
    // `code`.
    code = KOVPriceByLoadedRule(request_, rule, line.priceRule, loaded, in, RuleScope::kItem,
                                lineAmounts.priceTotal);
  } else {
    // Without a rule, quantity 2, multiplier 3 and price 1.50 give 9.00.
    lineAmounts.priceTotal = q * k * p;
  }
  if (code != KOVResult::kOK) {
    record(code);
    return code;
  }

  if (rules_.shippingRule.isEmpty() && line.shippingRule.isNotEmpty()) {
    const KOVParsedRule &rule = loadRule(RuleKind::kShipping, tables_.shippingTable(),
                                         line.shippingRule, lastShipping_, loaded);
    // The shipping rule is given the line's price total, so the price step has to come first.
    code = KOVShippingByLoadedRule(request_, rule, line.shippingRule, loaded, in,
                                   KOVRuleNumber(lineAmounts.priceTotal), RuleScope::kItem,
                                   lineAmounts.shippingTotal);
  } else {
    lineAmounts.shippingTotal = q * k * s;
  }
  if (code != KOVResult::kOK) {
    record(code);
    return code;
  }

  lineAmounts.tax = KOVRuleZero();
  if (rules_.taxRule.isEmpty() && line.taxRule.isNotEmpty()) {
    // Tax is worked out on the price total alone, without the line's shipping.
    code = KOVTaxChainAt(request_, tables_.taxTable(), line.taxRule, siteKey_, locations_,
                         lineAmounts.priceTotal, RuleScope::kItem, lineAmounts.tax, &pass_);
  }
  if (code != KOVResult::kOK) {
    record(code);
    return code;
  }

  // The line total leaves tax out; tax is kept apart in `tax` and `taxTotal`.
  lineAmounts.total = lineAmounts.priceTotal + lineAmounts.shippingTotal;
  totals_.subtotal += lineAmounts.priceTotal;
  totals_.shippingTotal += lineAmounts.shippingTotal;
  totals_.taxTotal += lineAmounts.tax;
  totals_.totalWeight += in.units * w;
  totals_.totalUnits += in.units;
  amounts = lineAmounts;
  return KOVResult::kOK;
}

KOVResult BasketPricing::finish() {
  const KOVNumber &one = KOVRuleOne();
  if (rules_.priceRule.isNotEmpty()) {
    KOVNumber discounted;
    // The whole basket is priced like a single line: total units as quantity, one as multiplier,
    // the subtotal as price.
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
    // Added, not assigned: with a basket shipping rule the lines still charged their plain
    // shipping. Lines totalling 5.00 and a rule giving 4.00 make 9.00.
    totals_.shippingTotal += shipping;
  }
  if (rules_.taxRule.isNotEmpty()) {
    // With a basket tax rule set, each line added zero tax, so `taxTotal` is still zero before
    // this call.
    record(applyTaxChain(request_, tables_.taxTable(), rules_.taxRule, siteKey_,
                         rules_.customerLocations, totals_.subtotal, RuleScope::kBasket,
                         totals_.taxTotal, &pass_));
  }
  return result_;
}
