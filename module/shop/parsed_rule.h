// A rule row in the form the rules evaluate: every "|" list split once, the
// numbers parsed once (as rule numbers, and percentages exactly), the scope,
// scale and scheme words read once. Built when a rule is read from its table
// and kept in the rule cache; immutable from then on, so any number of
// requests on any threads read one copy at the same time.
//
// Entries past the end of a list read as they always have: empty text, a
// number of zero, an amount word. Only the segments before the end of the
// scope list are kept: a segment past it has an empty scope, which ends the
// walk after one invalid-scope report, however large the segment count.
#ifndef KOV_SHOP_PARSED_RULE_H
#define KOV_SHOP_PARSED_RULE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/kov_string.h"
#include "shop/rule_cache.h"
#include "shop/rule_scope.h"
#include "shop/rule_segments.h"

enum class RuleScopeWord : uint8_t { kItem, kBasket, kOther };

// An amount of a segment (price break, charge, item base charge) that its
// scale word makes either a plain amount or a percentage.
struct RuleAmount {
  KOVNumber amount;  // the rule number
  bool isPercent = false;
  KOVNumber percent;  // the same text read exactly, for percentages
};

struct RuleSegment {
  RuleScopeWord scope = RuleScopeWord::kOther;
  RuleScheme scheme = RuleScheme::kQuantity;
  KOVNumber start;
  KOVNumber end;
  KOVNumber step;
  // The three above in ten-thousandths (price and shipping).
  KOVScaledBounds bounds;
  RuleAmount amount;    // price: PriceBreak by Scale; shipping: Charge by Scale
  RuleAmount itemBase;  // shipping: ItemBaseCharge by ItemBaseChargeScale
  // Tax: the percentage read exactly, the trimmed location entries (any of
  // them a wildcard sets anyLocation) and the next rule of the chain.
  KOVNumber percent;
  std::vector<KOVString> locations;
  bool anyLocation = false;
  KOVString nextRule;

  bool hasScope(RuleScope wanted) const {
    return scope == (wanted == RuleScope::kItem ? RuleScopeWord::kItem : RuleScopeWord::kBasket);
  }
};

struct KOVParsedRule {
  RuleKind kind = RuleKind::kPrice;
  // The row as read, for copies handed out as text.
  RuleRecord record;
  // Segments 0 to min(segment count, scope entries) - 1.
  std::vector<RuleSegment> segments;
  // True when the segment count reaches past the scope list.
  bool countPastScopes = false;
  // Shipping: BaseCharge by BaseChargeScale.
  RuleAmount baseCharge;
};

// Parses the row. The texts are copied into the module's own heap, so the
// result may outlive the request that read it.
std::shared_ptr<const KOVParsedRule> KOVParseRule(RuleKind kind, const RuleRecord &record);

#endif  // KOV_SHOP_PARSED_RULE_H
