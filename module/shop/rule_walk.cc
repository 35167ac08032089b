#include "shop/rule_walk.h"

#include "shop/rule_loading.h"
#include "shop/rule_segments.h"

RuleSegmentLists::RuleSegmentLists(const RuleRecord &rule, int fieldCount) {
  for (int i = 0; i < fieldCount; ++i) lists_.emplace_back(rule.fields[i], kKOVSegmentSeparator);
}

KOVNumber RuleSegmentLists::number(int field, uint32_t segment) const {
  return KOVRuleNumber(text(field, segment));
}

bool KOVWalkRuleSegments(KOVRequest *request, RuleKind kind, const KOVString &name,
                         int32_t segmentCount, const RuleSegmentLists &lists, int scopeField,
                         RuleScope scope, KOVResult *result, const RuleSegmentStep &step) {
  for (int32_t i = 0; i < segmentCount; ++i) {
    const SegmentScopeCheck check =
        KOVCheckSegmentScope(request, kind, name, lists.list(scopeField), i, scope, result);
    if (check == SegmentScopeCheck::kStop) break;
    if (check == SegmentScopeCheck::kSkip) continue;
    if (step(static_cast<uint32_t>(i))) return true;
  }
  return false;
}
