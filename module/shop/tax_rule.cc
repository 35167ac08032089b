#include "shop/tax_rule.h"

#include "foundation/string_list.h"
#include "shop/rule_loading.h"
#include "shop/rule_percent.h"
#include "shop/rule_segments.h"
#include "shop/rule_walk.h"

namespace {

const char kLocationSeparator[] = ",";

// True when one of the ","-separated entries is the customer's location or
// a wildcard.
bool LocationMatches(const KOVString &entries, const KOVString &location) {
  const KOVStringList list(entries, kLocationSeparator);
  for (uint32_t j = 0; j < list.count(); ++j) {
    const KOVString entry = KOVTrimmedLocation(list.item(j));
    if (entry.compare(location, KOVString::kIgnoreCase) == 0 ||
        entry.equalsIgnoringCase("any location") || entry.equalsIgnoringCase("*")) {
      return true;
    }
  }
  return false;
}

}  // namespace

KOVResult applyTaxRule(KOVRequest *request, uint32_t *table, KOVString &ruleName,
                       const KOVHashedString &siteKey, const KOVNumber &amount,
                       const KOVString &location, RuleScope scope, KOVNumber &tax) {
  const KOVNumber a = KOVRuleNumber(amount);
  const KOVString name = ruleName;
  RuleRecord rule;
  KOVResult result = KOVLoadRule(request, table, RuleKind::kTax, name, siteKey, rule);

  const RuleSegmentLists lists(rule, kTaxFieldCount);
  const bool matched =
      KOVWalkRuleSegments(request, RuleKind::kTax, name, rule.segmentCount, lists, kTaxScope, scope,
                          &result, [&](uint32_t i) {
                            if (!LocationMatches(lists.text(kTaxLocation, i), location))
                              return false;
                            // The running tax is rounded, not the addition.
                            KOVAddPercentRounded(tax, lists.text(kTaxPercent, i), a);
                            ruleName = lists.text(kTaxNextRule, i);
                            return true;
                          });
  if (!matched) ruleName = KOVString();
  return result;
}

KOVResult applyTaxChain(KOVRequest *request, uint32_t *table, const KOVString &ruleName,
                        const KOVHashedString &siteKey, const KOVString &customerLocations,
                        const KOVNumber &amount, RuleScope scope, KOVNumber &tax) {
  const KOVStringList locations(customerLocations, kLocationSeparator);
  KOVString name = ruleName;
  KOVResult result = KOVResult::kOK;
  for (int k = 0; name.isNotEmpty() && k < kTaxChainLimit; ++k) {
    const KOVString location = KOVTrimmedLocation(locations.item(static_cast<uint32_t>(k)));
    const KOVResult code =
        applyTaxRule(request, table, name, siteKey, amount, location, scope, tax);
    if (result == KOVResult::kOK) result = code;
  }
  return result;
}
