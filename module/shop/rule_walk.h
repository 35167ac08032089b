// The walk over a loaded rule's segments that the price, shipping and tax
// rules share: each per-segment field split at "|" once, the scope check
// that begins every segment, and the rule kind's own step for each segment
// of the right scope, until one applies.
#ifndef KOV_SHOP_RULE_WALK_H
#define KOV_SHOP_RULE_WALK_H

#include <cstdint>
#include <deque>
#include <functional>

#include "foundation/decimal_number.h"
#include "foundation/kov_string.h"
#include "foundation/string_list.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/rule_cache.h"
#include "shop/rule_scope.h"

// A loaded rule's text fields, each split at the segment separator. Entries
// past the end of a list read as empty text (and as zero for numbers).
class RuleSegmentLists {
 public:
  // Splits the first `fieldCount` fields of the record.
  RuleSegmentLists(const RuleRecord &rule, int fieldCount);

  const KOVStringList &list(int field) const { return lists_[static_cast<size_t>(field)]; }
  KOVString text(int field, uint32_t segment) const { return list(field).item(segment); }
  // The entry parsed as a rule number (precision 38, scale 4).
  KOVNumber number(int field, uint32_t segment) const;

 private:
  // A deque, since lists are built in place and never moved.
  std::deque<KOVStringList> lists_;
};

// What a rule kind does with one segment of the right scope; true when the
// segment applied, which ends the walk (only the first applying segment
// counts).
using RuleSegmentStep = std::function<bool(uint32_t segment)>;

// Walks segments 0 to segmentCount - 1. Each begins with the scope check
// on the list of field `scopeField`: a segment of another scope shows the
// kind's invalid-scope page, sets `*result` unless it holds an earlier
// failure, and is skipped (past the end of the scope list the walk stops
// after one report). Returns true when a step applied.
// `name` is the rule's name as the caller spelled it, for the error page.
bool KOVWalkRuleSegments(KOVRequest *request, RuleKind kind, const KOVString &name,
                         int32_t segmentCount, const RuleSegmentLists &lists, int scopeField,
                         RuleScope scope, KOVResult *result, const RuleSegmentStep &step);

#endif  // KOV_SHOP_RULE_WALK_H
