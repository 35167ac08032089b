// The values a rule editor's form posts, checked before a rule is saved. A
// value the basket would misread must not quietly change what the shop
// charges: a bound, step, charge or break that does not read as a number
// (the basket would read it as nothing and the offer would stop), a price
// break below zero (it would raise the price) or, in percent, above 100 (it
// would make the item cost less than nothing), and a negative tax.
#ifndef KOV_ADMIN_RULE_VALUE_CHECK_H
#define KOV_ADMIN_RULE_VALUE_CHECK_H

#include <cstdint>
#include <vector>

#include "admin/rule_editor_kinds.h"
#include "foundation/text/kov_string.h"
#include "kov/module.h"

// The posted entries of one rule: entries[p][i] is the value of the kind's
// property p (its `lists` order) for segment i + 1.
using KOVRuleEntries = std::vector<std::vector<KOVString>>;

// True when every entry suits its property; then `baseCharge` (shipping
// rules only, else null) too. Otherwise shows an error page that names the
// rule, the segment, the field and the value, and returns false.
[[nodiscard]] bool KOVCheckRuleEntries(KOVRequest *request, const KOVRuleEditorKind &editor,
                                       const KOVString &name, const KOVRuleEntries &entries,
                                       const KOVString *baseCharge);

#endif  // KOV_ADMIN_RULE_VALUE_CHECK_H
