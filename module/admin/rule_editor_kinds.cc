/*
 * Holds the constant tables that let one set of screens and operations serve price, shipping and
 * tax rules, with two lookups over them. Each editor entry points at the properties a segment of
 * its kind has and, for price and shipping, at the fields that start as "0" in a new rule.
 * KOVRuleEditor goes from a rule kind to its entry; KOVFindRuleCommand goes from a posted code to
 * the entry and the command. Both hand out the table's own constant entries, so a result stays
 * valid and is shared by its users.
 */
#include "admin/rule_editor_kinds.h"

#include "admin/admin_commands.h"

namespace {

using Value = KOVRuleValue;

// The order is fixed by AppendPriceSegment, which reads the properties by position: 3 is the price
// break, 4 its scale. Moving or inserting a row means changing the indexes there.
const KOVRuleProperty kPriceLists[] = {
    {&kFieldScope, "Scope", "item", Value::kWord, "scope"},
    {&kFieldStartValue, "StartValue", "0", Value::kNumber, "start value"},
    {&kFieldEndValue, "EndValue", "0", Value::kNumber, "end value"},
    {&kFieldPriceBreak, "PriceBreak", "0", Value::kPriceBreak, "price break"},
    {&kFieldScale, "Scale", "dollars", Value::kWord, "scale"},
    {&kFieldStep, "Step", "0", Value::kNumber, "step"},
    {&kFieldScheme, "Scheme", "quantity", Value::kWord, "scheme"},
};
// Holds only what repeats per segment. The base charge of the whole rule and its scale are single
// values, which KOVSaveRule handles apart from this list. AppendShippingSegment relies on the
// positions.
const KOVRuleProperty kShippingLists[] = {
    {&kFieldScope, "Scope", "item", Value::kWord, "scope"},
    {&kFieldItemBaseCharge, "ItemBaseCharge", "0", Value::kNumber, "base shipping cost"},
    {&kFieldItemBaseChargeScale, "ItemBaseChargeScale", "dollars", Value::kWord,
     "base shipping cost scale"},
    {&kFieldStartValue, "StartValue", "0", Value::kNumber, "start value"},
    {&kFieldEndValue, "EndValue", "0", Value::kNumber, "end value"},
    {&kFieldCharge, "Charge", "0", Value::kNumber, "shipping charge"},
    {&kFieldScale, "Scale", "dollars", Value::kWord, "scale"},
    {&kFieldStep, "Step", "0", Value::kNumber, "step"},
    {&kFieldScheme, "Scheme", "quantity", Value::kWord, "scheme"},
};
// The next rule defaults to an empty entry, which StoredNextRules skips when it follows a chain.
const KOVRuleProperty kTaxLists[] = {
    {&kFieldScope, "Scope", "item", Value::kWord, "scope"},
    {&kFieldPercent, "Percent", "0", Value::kTaxPercent, "tax"},
    {&kFieldLocation, "Location", "*", Value::kWord, "locations"},
    {&kFieldNextRule, "NextRule", "", Value::kWord, "next rule"},
};

// Only the numeric fields are listed. Scope, scale and scheme stay unset in a new row, and the
// form then shows the first word of each choice.
const KOVString *const kPriceZeros[] = {&kFieldStartValue, &kFieldEndValue, &kFieldPriceBreak,
                                        &kFieldStep};
// Includes the base charge of the whole rule, which is no segment property and so is absent from
// kShippingLists.
const KOVString *const kShippingZeros[] = {&kFieldBaseCharge, &kFieldItemBaseCharge,
                                           &kFieldStartValue, &kFieldEndValue,
                                           &kFieldCharge,     &kFieldStep};

// Works on real arrays only; given a pointer it would divide the pointer's size and yield a wrong
// count.
#define KOV_COUNT(array) static_cast<uint32_t>(sizeof(array) / sizeof((array)[0]))

// Filled by position, so the values must follow the member order of KOVRuleEditorKind. The eight
// codes share one type, so two swapped codes would still compile. KOVRuleEditor depends on the
// order price, shipping, tax. Tax has no zero fields: its count of 0 keeps the null pointer from
// being read.
const KOVRuleEditorKind kEditors[] = {
    {RuleKind::kPrice,
     KOVTable::kPriceRules,
     "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Price Rules</th></tr>",
     "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Price Rule \"",
     "kovSBPriceRule_",
     "pricing",
     "\" price rule?</td>",
     "price rule",
     "New price rule name",
     KOVAdminCode("EPOp"),
     KOVAdminCode("APRu"),
     KOVAdminCode("EPRu"),
     KOVAdminCode("DPRC"),
     KOVAdminCode("SPRu"),
     KOVAdminCode("DPRu"),
     KOVAdminCode("APRS"),
     KOVAdminCode("DPRS"),
     kPriceLists,
     KOV_COUNT(kPriceLists),
     kPriceZeros,
     KOV_COUNT(kPriceZeros)},
    {RuleKind::kShipping,
     KOVTable::kShipRules,
     "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Shipping Rules</th></tr>",
     "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Shipping Rule \"",
     "kovSBShippingRule_",
     "shipping",
     "\" Shipping rule?</td>",
     "shipping rule",
     "New shipping rule name",
     KOVAdminCode("ESOp"),
     KOVAdminCode("ASRu"),
     KOVAdminCode("ESRu"),
     KOVAdminCode("DSRC"),
     KOVAdminCode("SSRu"),
     KOVAdminCode("DSRu"),
     KOVAdminCode("ASRS"),
     KOVAdminCode("DSRS"),
     kShippingLists,
     KOV_COUNT(kShippingLists),
     kShippingZeros,
     KOV_COUNT(kShippingZeros)},
    {RuleKind::kTax,
     KOVTable::kTaxRules,
     "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Tax Rules</th></tr>",
     "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Tax Rule \"",
     "kovSBTaxRule_",
     "tax",
     "\" tax rule?</td>",
     "tax rule",
     "New tax rule name",
     KOVAdminCode("ETOp"),
     KOVAdminCode("ATRu"),
     KOVAdminCode("ETRu"),
     KOVAdminCode("DTRC"),
     KOVAdminCode("STRu"),
     KOVAdminCode("DTRu"),
     KOVAdminCode("ATRS"),
     KOVAdminCode("DTRS"),
     kTaxLists,
     KOV_COUNT(kTaxLists),
     nullptr,
     0},
};

#undef KOV_COUNT

}  // namespace

const KOVRuleEditorKind &KOVRuleEditor(RuleKind kind) {
  switch (kind) {
    case RuleKind::kPrice:
      return kEditors[0];
    case RuleKind::kShipping:
      return kEditors[1];
    // Leaves the switch for the return below, so that every path yields an entry, even for a value
    // outside the enumeration.
    case RuleKind::kTax:
      break;
  }
  return kEditors[2];
}

// Compares the code with the eight codes of each kind in turn; the first match wins, so codes must
// differ across kinds. The code of "SSRu" passes the price entry and matches in the shipping entry
// as kSaveRule. `*command` is written only on a match, so the caller must test the result for null
// first.
const KOVRuleEditorKind *KOVFindRuleCommand(uint32_t code, KOVRuleCommand *command) {
  for (const KOVRuleEditorKind &editor : kEditors) {
    const struct {
      uint32_t code;
      KOVRuleCommand command;
    } commands[] = {{editor.listCommand, KOVRuleCommand::kList},
                    {editor.addRule, KOVRuleCommand::kAddRule},
                    {editor.editRule, KOVRuleCommand::kEditRule},
                    {editor.saveRule, KOVRuleCommand::kSaveRule},
                    {editor.askDelete, KOVRuleCommand::kAskDelete},
                    {editor.deleteRule, KOVRuleCommand::kDeleteRule},
                    {editor.addSegment, KOVRuleCommand::kAddSegment},
                    {editor.removeSegment, KOVRuleCommand::kRemoveSegment}};
    for (const auto &entry : commands) {
      if (entry.code == code) {
        *command = entry.command;
        // The loop variable is a reference to the table entry, not a copy, so its address outlives
        // the loop.
        return &editor;
      }
    }
  }
  return nullptr;
}
