// The pricing of a basket pass: every line by its own rules (unless a
// basket-level rule of that kind replaces them), then the basket-level rules
// once over the totals.
//
// Use: one BasketPricing per pass, priceLine() for each basket line in the
// order the records are read, stopping at the first line that fails, then
// finish() once (also after a failure). Publish totals() only when finish()
// returned 0.
#ifndef KOV_SHOP_LINE_PRICING_H
#define KOV_SHOP_LINE_PRICING_H

#include <cstdint>
#include <memory>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/rule_loading.h"
#include "shop/rule_tables.h"
#include "shop/tax_rule.h"

// One line's amounts, all precision 38 scale 4.
struct LineAmounts {
  KOVNumber priceTotal;
  KOVNumber shippingTotal;
  KOVNumber tax;
  KOVNumber total;  // priceTotal + shippingTotal
};

// The basket's running totals; all start at zero (precision 38, scale 4).
struct BasketTotals {
  BasketTotals();
  KOVNumber subtotal;
  KOVNumber shippingTotal;
  KOVNumber taxTotal;
  KOVNumber totalUnits;
  KOVNumber totalWeight;
};

// The values of one basket record that pricing reads. The numbers may have
// any precision and scale (the database gives 75/25); pricing works on
// copies at precision 38, scale 4.
struct BasketLine {
  KOVNumber quantity;
  KOVNumber multiplier;
  KOVNumber price;
  KOVNumber shipping;
  KOVNumber weight;
  KOVString priceRule;
  KOVString shippingRule;
  KOVString taxRule;
};

// The basket-level rules of a pass (each may be empty) and the customer's
// ","-separated locations for tax chains (empty on the basket page).
struct BasketRules {
  KOVString priceRule;
  KOVString shippingRule;
  KOVString taxRule;
  KOVString customerLocations;
};

class BasketPricing {
 public:
  // `tables` must stay open until finish() has returned.
  BasketPricing(KOVRequest *request, RuleTables &tables, const BasketRules &rules,
                const KOVHashedString &siteKey);

  // Prices one line. On 0 `amounts` holds the line's amounts and they have
  // been added to the totals. On KOVResult::kUndefinedRule (error page shown)
  // the line's later steps were not run, the totals are unchanged, and the
  // caller neither shows the line nor prices further lines.
  KOVResult priceLine(const BasketLine &line, LineAmounts &amounts);

  // Applies the basket-level rules (each runs even when an earlier step
  // failed). Returns the pass's result: its first failure, or 0.
  KOVResult finish();

  const BasketTotals &totals() const { return totals_; }
  // The first failure so far, or 0.
  KOVResult result() const { return result_; }

 private:
  // The rule a line names last loaded, kept while the next lines name the
  // same one (as spelled), so that they load nothing.
  struct LoadedRule {
    KOVString name;
    std::shared_ptr<const KOVParsedRule> rule;
  };

  void record(KOVResult code);
  // The rule `name` of the kind, from `last` or loaded (and then kept in
  // `last` when it was found); `loaded` is the load's result.
  const KOVParsedRule &loadRule(RuleKind kind, uint32_t *table, const KOVString &name,
                                LoadedRule &last, KOVResult &loaded);

  KOVRequest *request_;
  RuleTables &tables_;
  BasketRules rules_;
  KOVHashedString siteKey_;
  BasketTotals totals_;
  KOVResult result_ = KOVResult::kOK;
  // Each rule is looked up once per pass.
  KOVPassRules pass_;
  KOVTaxLocations locations_;
  LoadedRule lastPrice_;
  LoadedRule lastShipping_;
  // An undefined rule, held while a line is priced by it.
  std::shared_ptr<const KOVParsedRule> undefined_;
};

#endif  // KOV_SHOP_LINE_PRICING_H
