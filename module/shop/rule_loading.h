// Loading a rule for one use: from the rule cache, or else from its table
// (and then into the cache).
#ifndef KOV_SHOP_RULE_LOADING_H
#define KOV_SHOP_RULE_LOADING_H

#include <cstdint>

#include "foundation/hashed_string.h"
#include "foundation/kov_string.h"
#include "foundation/string_list.h"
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

// Fills `record` with the rule `name` of the kind. `table` is the kind's open
// rule table, or null. Returns kOK; or, when the table has no row of that name
// (or is not open), shows the kind's "is undefined." error page, leaves
// `record` a rule of zero segments with empty fields and returns
// KOVResult::kUndefinedRule. Only rules found in the table are cached.
KOVResult KOVLoadRule(KOVRequest *request, uint32_t *table, RuleKind kind, const KOVString &name,
                      const KOVHashedString &siteKey, RuleRecord &record);

// Shows the kind's "contains an invalid scope." error page for the rule and
// returns KOVResult::kUndefinedRule.
KOVResult KOVReportInvalidScope(KOVRequest *request, RuleKind kind, const KOVString &name);

enum class SegmentScopeCheck { kApplies, kSkip, kStop };
// The scope check that begins every segment of a rule's walk, for segment
// `index` of the rule's scope list. A segment of another scope shows the
// kind's invalid-scope page, sets `*result` to its code unless that holds an
// earlier failure, and is skipped; past the end of the scope list the walk
// stops instead: every segment there is the same empty one, so one report
// stands for them all, however large the count.
SegmentScopeCheck KOVCheckSegmentScope(KOVRequest *request, RuleKind kind, const KOVString &name,
                                       const KOVStringList &scopes, int32_t index, RuleScope scope,
                                       KOVResult *result);

#endif  // KOV_SHOP_RULE_LOADING_H
