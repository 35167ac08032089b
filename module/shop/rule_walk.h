// The walk over a parsed rule's segments that the price, shipping and tax
// rules share: the scope check that begins every segment, and the rule
// kind's own step for each segment of the right scope, until one applies.
#ifndef KOV_SHOP_RULE_WALK_H
#define KOV_SHOP_RULE_WALK_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "shop/parsed_rule.h"
#include "shop/rule_scope.h"

// Shows the kind's invalid-scope page for the rule and sets `*result` to its
// code unless that holds an earlier failure.
void KOVNoteInvalidScope(KOVRequest *request, RuleKind kind, const KOVString &name,
                         KOVResult *result);

// Walks the rule's segments in order. A segment of another scope shows the
// kind's invalid-scope page, sets `*result` unless it holds an earlier
// failure, and is skipped; a segment count past the end of the scope list
// ends the walk with one more report (every segment there is the same empty
// one). `step(segment)` is the kind's work on a segment of the right scope;
// it returns true when the segment applied, which ends the walk (only the
// first applying segment counts). Returns true when a step applied.
// `name` is the rule's name as the caller spelled it, for the error page.
template <typename Step>
[[nodiscard]] bool KOVWalkRuleSegments(KOVRequest *request, const KOVParsedRule &rule,
                                       const KOVString &name, RuleScope scope, KOVResult *result,
                                       Step &&step) {
  for (const RuleSegment &segment : rule.segments) {
    if (!segment.hasScope(scope)) {
      KOVNoteInvalidScope(request, rule.kind, name, result);
      continue;
    }
    if (step(segment)) return true;
  }
  if (rule.countPastScopes) KOVNoteInvalidScope(request, rule.kind, name, result);
  return false;
}

#endif  // KOV_SHOP_RULE_WALK_H
