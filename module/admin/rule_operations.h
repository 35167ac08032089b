// The changes the rule editors make to a rule table: add a rule, save its
// segments, add or remove a segment, delete it. Each takes the kind's open
// rule table and the rule name, and returns 0 or the host's code of the
// failing call (which ends the operation: a failed selection or record read
// changes nothing). A rule that does not exist changes nothing.
//
// Every change to an existing rule removes it from the rule cache under
// every site key, so that the next basket page reads the new definition.
#ifndef KOV_ADMIN_RULE_OPERATIONS_H
#define KOV_ADMIN_RULE_OPERATIONS_H

#include <cstdint>

#include "admin/rule_editor_kinds.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// Selects the rule's row and moves to it. 0 with `*exists` telling whether
// there is one, or the code of a failed clear or selection.
KOVResult KOVSelectRule(KOVRequest *request, uint32_t *table, const KOVString &name, bool *exists);

// An empty name or an existing rule changes nothing.
KOVResult KOVAddRule(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                     const KOVString &name);
// Stores the posted segments (as many as the row's segment count says).
// A value the basket would misread (admin/rule_value_check.h) saves
// nothing: the error page names it and the result is kInvalidParameter.
KOVResult KOVSaveRule(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                      const KOVString &name);
KOVResult KOVAddRuleSegment(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                            const KOVString &name);
// Drops the last segment; a rule of one segment keeps it.
KOVResult KOVRemoveRuleSegment(KOVRequest *request, uint32_t *table,
                               const KOVRuleEditorKind &editor, const KOVString &name);
KOVResult KOVDeleteRule(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                        const KOVString &name);

// The longest tax chain a basket applies; a next rule that leads back to
// the rule within it would tax the order again and again.
constexpr int kKOVTaxChainLimit = 25;

#endif  // KOV_ADMIN_RULE_OPERATIONS_H
