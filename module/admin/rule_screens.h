// The rule editors' three screens: the rule list, the edit form with one
// block per segment, and the delete confirmation. `handle` is the
// configuration's stored handle; `table` the kind's open rule table.
#ifndef KOV_ADMIN_RULE_SCREENS_H
#define KOV_ADMIN_RULE_SCREENS_H

#include <cstdint>

#include "admin/rule_editor_kinds.h"
#include "foundation/text/kov_string.h"
#include "kov/module.h"

void KOVAppendRuleList(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                       const KOVString &handle, KOVString &out);
void KOVAppendRuleForm(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                       const KOVString &handle, const KOVString &name, KOVString &out);
void KOVAppendRuleDeleteQuestion(const KOVRuleEditorKind &editor, const KOVString &handle,
                                 const KOVString &name, KOVString &out);

#endif  // KOV_ADMIN_RULE_SCREENS_H
