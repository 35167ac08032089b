// Loading a rule for one use: from the rule cache, or else from its table
// (and then into the cache).
#ifndef KOV_SHOP_RULE_LOADING_H
#define KOV_SHOP_RULE_LOADING_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "foundation/text/string_list.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/rule_cache.h"
#include "shop/rule_scope.h"

// Positions of each kind's text fields in RuleRecord::fields.
enum PriceRuleField {
  kPriceScope,
  kPriceStartValue,
  kPriceEndValue,
  kPricePriceBreak,
  kPriceScale,
  kPriceStep,
  kPriceScheme,
  kPriceFieldCount
};
enum ShippingRuleField {
  kShippingBaseCharge,
  kShippingBaseChargeScale,
  kShippingScope,
  kShippingItemBaseCharge,
  kShippingItemBaseChargeScale,
  kShippingStartValue,
  kShippingEndValue,
  kShippingCharge,
  kShippingScale,
  kShippingStep,
  kShippingScheme,
  kShippingFieldCount
};
enum TaxRuleField { kTaxScope, kTaxPercent, kTaxLocation, kTaxNextRule, kTaxFieldCount };

struct KOVParsedRule;

// The rules one basket pass has loaded, by kind and name (letter case
// ignored, as in the cache), so that a page looks each rule up once
// however many lines name it.
class KOVPassRules {
 public:
  std::shared_ptr<const KOVParsedRule> find(RuleKind kind, const KOVString &name) const;
  void keep(RuleKind kind, const KOVString &name, std::shared_ptr<const KOVParsedRule> rule);

 private:
  std::unordered_map<std::string, std::shared_ptr<const KOVParsedRule>> rules_[3];
  // The rule of each kind found last, by its name as spelled: a basket's
  // lines mostly name the same rules one after another.
  struct Last {
    KOVString name;
    std::shared_ptr<const KOVParsedRule> rule;
  };
  mutable Last last_[3];
};

// Sets `rule` to the rule `name` of the kind: from `pass` when it is not
// null and holds it, else from the rule cache, else read from `table` (the
// kind's open rule table, or null) and parsed. Returns kOK; or, when the
// table has no row of that name (or is not open), shows the kind's "is
// undefined." error page, sets `rule` to a rule of zero segments with empty
// fields and returns KOVResult::kUndefinedRule. Only rules found in the
// table are cached and kept in `pass`.
KOVResult KOVLoadRule(KOVRequest *request, uint32_t *table, RuleKind kind, const KOVString &name,
                      const KOVHashedString &siteKey, KOVPassRules *pass,
                      std::shared_ptr<const KOVParsedRule> &rule);

// As above, with the rule's texts copied into `record` as they were read.
KOVResult KOVLoadRule(KOVRequest *request, uint32_t *table, RuleKind kind, const KOVString &name,
                      const KOVHashedString &siteKey, RuleRecord &record);

// Shows the kind's "contains an invalid scope." error page for the rule and
// returns KOVResult::kUndefinedRule.
KOVResult KOVReportInvalidScope(KOVRequest *request, RuleKind kind, const KOVString &name);

#endif  // KOV_SHOP_RULE_LOADING_H
