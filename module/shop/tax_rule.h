// Tax rules and tax chains: each applied rule names the next one, and the
// chain walks down the customer's location list (country, state, city ...).
#ifndef KOV_SHOP_TAX_RULE_H
#define KOV_SHOP_TAX_RULE_H

#include <cstdint>
#include <vector>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/rule_loading.h"
#include "shop/rule_scope.h"

// A chain stops after this many rules, so that rules naming each other in a
// loop end.
constexpr int kTaxChainLimit = 25;

// Applies the rule `ruleName` to `amount` for one customer location: the
// first segment whose locations match adds its percentage of the amount to
// `tax` (the running tax is then rounded to 2 places) and `ruleName` becomes
// the segment's next rule. When no segment matches, or the rule is
// undefined, `ruleName` becomes empty. `table` is the open tax rule table or
// null. Returns kOK, or KOVResult::kUndefinedRule after an error page.
// `pass`, when given, keeps the rules for the rest of a basket pass.
KOVResult applyTaxRule(KOVRequest *request, uint32_t *table, KOVString &ruleName,
                       const KOVHashedString &siteKey, const KOVNumber &amount,
                       const KOVString &location, RuleScope scope, KOVNumber &tax,
                       KOVPassRules *pass = nullptr);

// Follows the chain from `ruleName`: rule k is matched against entry k of the
// ","-separated `customerLocations` (trimmed; empty past the end), for at
// most kTaxChainLimit rules. The chain goes on after a failing step; the
// result is the first failure, or 0.
KOVResult applyTaxChain(KOVRequest *request, uint32_t *table, const KOVString &ruleName,
                        const KOVHashedString &siteKey, const KOVString &customerLocations,
                        const KOVNumber &amount, RuleScope scope, KOVNumber &tax,
                        KOVPassRules *pass = nullptr);

// The customer's ","-separated locations split and trimmed once, for every
// chain of a basket pass.
class KOVTaxLocations {
 public:
  explicit KOVTaxLocations(const KOVString &customerLocations);
  // Entry k, trimmed; empty past the end.
  const KOVString &at(uint32_t k) const { return k < entries_.size() ? entries_[k] : empty_; }

 private:
  std::vector<KOVString> entries_;
  KOVString empty_;
};

// applyTaxChain with the locations already split.
KOVResult KOVTaxChainAt(KOVRequest *request, uint32_t *table, const KOVString &ruleName,
                        const KOVHashedString &siteKey, const KOVTaxLocations &locations,
                        const KOVNumber &amount, RuleScope scope, KOVNumber &tax,
                        KOVPassRules *pass);

#endif  // KOV_SHOP_TAX_RULE_H
