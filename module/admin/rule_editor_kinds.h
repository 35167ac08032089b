// What the price, shipping and tax rule editors differ in, as data: their
// table, headings, buttons, form-field prefix and segment properties.
#ifndef KOV_ADMIN_RULE_EDITOR_KINDS_H
#define KOV_ADMIN_RULE_EDITOR_KINDS_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "shop/rule_cache.h"
#include "store/basket_tables.h"

// What a posted value of a property must be before the rule is saved.
enum class KOVRuleValue {
  kWord,        // a choice (scope, scale, scheme) or a text (location, next rule)
  kNumber,      // reads as a number
  kPriceBreak,  // a number, not negative, at most 100 when its scale is percent
  kTaxPercent,  // a number, not negative
};

// One property of a segment: a "|"-separated list field of the rule row,
// posted as prefix + post name + segment number.
struct KOVRuleProperty {
  const KOVString *field;
  const char *postName;
  const char *defaultValue;  // when the post lacks the field
  KOVRuleValue value;
  const char *label;  // as the owner knows it: "start value", "price break", ...
};

struct KOVRuleEditorKind {
  RuleKind kind;
  KOVTable table;
  const char *listHeading;   // "\r\n<tr><th ...>Price Rules</th></tr>"
  const char *formHeading;   // "\r\n<tr><th ...>Price Rule \""
  const char *fieldPrefix;   // "kovSBPriceRule_"
  const char *optionsValue;  // "pricing"
  const char *questionEnd;   // "\" price rule?</td>"
  const char *ruleWords;     // "price rule", for messages
  const char *newRuleLabel;  // "New price rule name": the list's text input
  uint32_t listCommand;      // "EPOp": the list, Cancel and No
  uint32_t addRule;
  uint32_t editRule;
  uint32_t askDelete;
  uint32_t saveRule;
  uint32_t deleteRule;
  uint32_t addSegment;
  uint32_t removeSegment;
  const KOVRuleProperty *lists;  // the per-segment properties, in save order
  uint32_t listCount;
  const KOVString *const *zeroFields;  // set to "0" in a new rule
  uint32_t zeroFieldCount;
};

const KOVRuleEditorKind &KOVRuleEditor(RuleKind kind);

// The kind whose command this is, and which of its commands; null when the
// code is no rule command.
enum class KOVRuleCommand {
  kList,
  kAddRule,
  kEditRule,
  kSaveRule,
  kAskDelete,
  kDeleteRule,
  kAddSegment,
  kRemoveSegment
};
const KOVRuleEditorKind *KOVFindRuleCommand(uint32_t code, KOVRuleCommand *command);

#endif  // KOV_ADMIN_RULE_EDITOR_KINDS_H
