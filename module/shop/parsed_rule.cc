/*
 * Turns one rule row, whose fields hold lists with one entry per segment, into typed segments. The
 * row's texts are first copied into the result, and those copies are split into lists and read
 * segment by segment by the parser for the rule's kind. The scope list and the row's segment count
 * together decide how many segments are built. The result is handed out as a pointer to const, so
 * it is complete once it leaves here.
 */
#include "shop/parsed_rule.h"

#include <algorithm>
#include <deque>

#include "foundation/memory/allocator.h"
#include "foundation/text/string_list.h"
#include "shop/rule_loading.h"
#include "shop/rule_percent.h"

namespace {

const char kLocationSeparator[] = ",";

KOVString OwnCopy(const KOVString &text) { return KOVString(text.text(), text.length()); }

// A word that is neither scope becomes kOther, for which RuleSegment::hasScope answers false
// whichever scope is asked for.
RuleScopeWord ScopeWordOf(const KOVString &word) {
  if (KOVIsScopeWord(word, RuleScope::kItem)) return RuleScopeWord::kItem;
  if (KOVIsScopeWord(word, RuleScope::kBasket)) return RuleScopeWord::kBasket;
  return RuleScopeWord::kOther;
}

// The plain number is read in either case; percent keeps its default value unless the scale word
// marks a percentage.
RuleAmount AmountOf(const KOVString &text, const KOVString &scaleWord) {
  RuleAmount amount;
  amount.amount = KOVRuleNumber(text);
  amount.isPercent = KOVIsPercentWord(scaleWord);
  if (amount.isPercent) amount.percent = KOVExactPercent(text);
  return amount;
}

// The rule's lists, split once; the field positions are the kind's.
class Lists {
 public:
  // Lists are added in field order, so a field's position is also its index here. `count` must not
  // exceed RuleRecord::kMaximumFields, and list() must be asked for a position below it, since
  // neither is checked.
  Lists(const RuleRecord &record, int count) {
    for (int i = 0; i < count; ++i) lists_.emplace_back(record.fields[i], kKOVSegmentSeparator);
  }
  const KOVStringList &list(int field) const { return lists_[static_cast<size_t>(field)]; }
  KOVString text(int field, uint32_t segment) const { return list(field).item(segment); }

 private:
  // A deque, since lists are built in place and never moved.
  std::deque<KOVStringList> lists_;
};

void ParsePriceSegment(const Lists &lists, uint32_t i, RuleSegment &segment) {
  segment.scope = ScopeWordOf(lists.text(kPriceScope, i));
  segment.scheme = KOVRuleSchemeOf(lists.text(kPriceScheme, i));
  segment.start = KOVRuleNumber(lists.text(kPriceStartValue, i));
  segment.end = KOVRuleNumber(lists.text(kPriceEndValue, i));
  segment.step = KOVRuleNumber(lists.text(kPriceStep, i));
  // Needs the three numbers above, so it must follow them.
  segment.bounds = KOVScaleBounds(segment.start, segment.end, segment.step);
  segment.amount = AmountOf(lists.text(kPricePriceBreak, i), lists.text(kPriceScale, i));
}

void ParseShippingSegment(const Lists &lists, uint32_t i, RuleSegment &segment) {
  segment.scope = ScopeWordOf(lists.text(kShippingScope, i));
  segment.scheme = KOVRuleSchemeOf(lists.text(kShippingScheme, i));
  segment.start = KOVRuleNumber(lists.text(kShippingStartValue, i));
  segment.end = KOVRuleNumber(lists.text(kShippingEndValue, i));
  segment.step = KOVRuleNumber(lists.text(kShippingStep, i));
  segment.bounds = KOVScaleBounds(segment.start, segment.end, segment.step);
  segment.amount = AmountOf(lists.text(kShippingCharge, i), lists.text(kShippingScale, i));
  segment.itemBase =
      AmountOf(lists.text(kShippingItemBaseCharge, i), lists.text(kShippingItemBaseChargeScale, i));
}

// Leaves scheme, bounds and amount at their defaults. A location entry is itself a list: "CA,NY|*"
// gives segment 0 the locations CA and NY, and segment 1 the wildcard.
void ParseTaxSegment(const Lists &lists, uint32_t i, RuleSegment &segment) {
  segment.scope = ScopeWordOf(lists.text(kTaxScope, i));
  segment.percent = KOVExactPercent(lists.text(kTaxPercent, i));
  segment.nextRule = OwnCopy(lists.text(kTaxNextRule, i));
  const KOVStringList entries(lists.text(kTaxLocation, i), kLocationSeparator);
  for (uint32_t j = 0; j < entries.count(); ++j) {
    KOVString entry = OwnCopy(KOVTrimmedLocation(entries.item(j)));
    if (entry.equalsIgnoringCase("any location") || entry.equalsIgnoringCase("*")) {
      segment.anyLocation = true;
    }
    // A wildcard is stored among the locations too, besides setting the flag.
    segment.locations.push_back(entry);
  }
}

int FieldCountOf(RuleKind kind) {
  switch (kind) {
    case RuleKind::kPrice:
      return kPriceFieldCount;
    case RuleKind::kShipping:
      return kShippingFieldCount;
    case RuleKind::kTax:
      break;
  }
  return kTaxFieldCount;
}

int ScopeFieldOf(RuleKind kind) {
  switch (kind) {
    case RuleKind::kPrice:
      return kPriceScope;
    case RuleKind::kShipping:
      return kShippingScope;
    case RuleKind::kTax:
      break;
  }
  return kTaxScope;
}

}  // namespace

std::shared_ptr<const KOVParsedRule> KOVParseRule(RuleKind kind, const RuleRecord &record) {
  // Kept by the cache beyond this request.
  KOVModuleHeapScope ownHeap;
  auto rule = std::make_shared<KOVParsedRule>();
  rule->kind = kind;
  rule->record.name = OwnCopy(record.name);
  rule->record.segmentCount = record.segmentCount;
  for (int i = 0; i < RuleRecord::kMaximumFields; ++i) {
    rule->record.fields[i] = OwnCopy(record.fields[i]);
  }
  // Splits the rule's own copies, so the fields must be filled before this.
  const Lists lists(rule->record, FieldCountOf(kind));
  const uint32_t scopes = lists.list(ScopeFieldOf(kind)).count();
  // A negative count becomes 0 before the cast; -1 would otherwise turn into 4294967295.
  const uint32_t wanted = record.segmentCount > 0 ? static_cast<uint32_t>(record.segmentCount) : 0;
  // With 5 segments wanted and 3 scopes, 3 are kept and countPastScopes is true; with 2 wanted and
  // 3 scopes, 2 are kept and it is false.
  const uint32_t kept = std::min(wanted, scopes);
  rule->countPastScopes = wanted > scopes;
  rule->segments.resize(kept);
  for (uint32_t i = 0; i < kept; ++i) {
    switch (kind) {
      case RuleKind::kPrice:
        ParsePriceSegment(lists, i, rule->segments[i]);
        break;
      case RuleKind::kShipping:
        ParseShippingSegment(lists, i, rule->segments[i]);
        break;
      case RuleKind::kTax:
        ParseTaxSegment(lists, i, rule->segments[i]);
        break;
    }
  }
  // The base charge belongs to the whole rule, so its two fields are read unsplit.
  if (kind == RuleKind::kShipping) {
    rule->baseCharge = AmountOf(rule->record.fields[kShippingBaseCharge],
                                rule->record.fields[kShippingBaseChargeScale]);
  }
  return rule;
}
