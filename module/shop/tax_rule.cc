/*
 * Works out the tax on one amount by following rules that name their successors. KOVTaxChainAt
 * hands a copy of the first name to applyTaxRule, which adds to the running tax and overwrites the
 * name with that of the next rule; an empty name ends the chain. applyTaxChain splits the
 * locations for a single call, while a caller with many amounts can split them once and use
 * KOVTaxChainAt.
 */
#include "shop/tax_rule.h"

#include "foundation/text/string_list.h"
#include "shop/parsed_rule.h"
#include "shop/rule_loading.h"
#include "shop/rule_percent.h"
#include "shop/rule_segments.h"
#include "shop/rule_walk.h"

namespace {

// A string made once: every taxed line splits the customer's locations.
const KOVString kLocationSeparator(",");

// True when one of the segment's locations is the customer's or a wildcard.
bool LocationMatches(const RuleSegment &segment, const KOVString &location) {
  if (segment.anyLocation) return true;
  for (const KOVString &entry : segment.locations) {
    if (entry.compare(location, KOVString::kIgnoreCase) == 0) return true;
  }
  return false;
}

}  // namespace

KOVResult applyTaxRule(KOVRequest *request, uint32_t *table, KOVString &ruleName,
                       const KOVHashedString &siteKey, const KOVNumber &amount,
                       const KOVString &location, RuleScope scope, KOVNumber &tax,
                       KOVPassRules *pass) {
  const KOVNumber a = KOVRuleNumber(amount);
  // The segment callback overwrites ruleName, so the walk gets a copy that stays the same under
  // it.
  const KOVString name = ruleName;
  std::shared_ptr<const KOVParsedRule> rule;
  KOVResult result = KOVLoadRule(request, table, RuleKind::kTax, name, siteKey, pass, rule);

  const bool matched =
      KOVWalkRuleSegments(request, *rule, name, scope, &result, [&](const RuleSegment &segment) {
        if (!LocationMatches(segment, location)) return false;
        // The running tax is rounded, not the addition.
        KOVAddExactPercentRounded(tax, segment.percent, a);
        ruleName = segment.nextRule;
        return true;
      });
  // Without this an unmatched rule would keep its name, and KOVTaxChainAt would apply it again to
  // the next location.
  if (!matched) ruleName = KOVString();
  return result;
}

KOVTaxLocations::KOVTaxLocations(const KOVString &customerLocations) {
  const KOVStringList list(customerLocations, kLocationSeparator);
  entries_.reserve(list.count());
  for (uint32_t k = 0; k < list.count(); ++k) entries_.push_back(KOVTrimmedLocation(list.item(k)));
}

KOVResult KOVTaxChainAt(KOVRequest *request, uint32_t *table, const KOVString &ruleName,
                        const KOVHashedString &siteKey, const KOVTaxLocations &locations,
                        const KOVNumber &amount, RuleScope scope, KOVNumber &tax,
                        KOVPassRules *pass) {
  KOVString name = ruleName;
  KOVResult result = KOVResult::kOK;
  // With the locations "US, CA" the first rule sees "US", the second "CA" and a third the empty
  // text, which a segment for any location still matches. Each rule takes its percentage of the
  // same amount: 100 at 5 and then 3 percent adds 8, not 8.15.
  for (int k = 0; name.isNotEmpty() && k < kTaxChainLimit; ++k) {
    const KOVString &location = locations.at(static_cast<uint32_t>(k));
    const KOVResult code =
        applyTaxRule(request, table, name, siteKey, amount, location, scope, tax, pass);
    if (result == KOVResult::kOK) result = code;
  }
  return result;
}

KOVResult applyTaxChain(KOVRequest *request, uint32_t *table, const KOVString &ruleName,
                        const KOVHashedString &siteKey, const KOVString &customerLocations,
                        const KOVNumber &amount, RuleScope scope, KOVNumber &tax,
                        KOVPassRules *pass) {
  return KOVTaxChainAt(request, table, ruleName, siteKey, KOVTaxLocations(customerLocations),
                       amount, scope, tax, pass);
}
