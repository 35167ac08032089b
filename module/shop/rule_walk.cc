/*
 * Reports an invalid scope on every call, though only the first failure's code is kept.
 */
#include "shop/rule_walk.h"

#include "shop/rule_loading.h"

void KOVNoteInvalidScope(KOVRequest *request, RuleKind kind, const KOVString &name,
                         KOVResult *result) {
  const KOVResult code = KOVReportInvalidScope(request, kind, name);
  if (*result == KOVResult::kOK) *result = code;
}
