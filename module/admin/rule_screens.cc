/*
 * Writes the HTML of the rule list, the rule form and the delete question onto the end of the
 * caller's string. The form is driven by the editor's data: it finds the row, splits each list
 * field into a Segments value and draws one block per segment in the layout of the kind. Input
 * names come from FieldName and must agree with what the save reads back, while hidden fields
 * carry the handle and the rule name to the next request. Stored names and entries go out through
 * the markup helpers; labels and headings come from constant text and are appended as they are.
 */
#include "admin/rule_screens.h"

#include <vector>

#include "admin/admin_commands.h"
#include "admin/admin_markup.h"
#include "admin/rule_operations.h"
#include "foundation/text/string_list.h"
#include "foundation/text/text_conversions.h"
#include "host/host_services.h"
#include "store/selection_writer.h"

namespace {

// The form has no action attribute, so the browser posts it to the address of the page itself.
const char kFormStart[] =
    "<center><form method=\"post\">"
    "\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">";
// Stops inside the name attribute. KOVAppendButton must follow, then text that begins with the
// closing quote.
const char kSubmitStart[] = "<input type=\"submit\" name=\"";
const char kSpacerRow[] = "\r\n<tr><td colspan=\"2\">&nbsp;</td></tr>";
const char kRuleRow[] = "\r\n<tr><td colspan=\"2\"><hr></td></tr>";
const char kSegmentStart[] = "\r\n<tr><td colspan=\"2\" valign=\"center\">";
const char kSegmentEnd[] = "\r\n</td></tr>";

// The first word of each list is what AppendChoice falls back on, and it equals the default the
// property tables use for a missing post: "item", "dollars", "quantity". Reordering a list would
// change what an unset entry shows.
const char *const kScopeWords[] = {"item", "basket"};
const char *const kScaleWords[] = {"dollars", "percent"};
const char *const kSchemeWords[] = {"quantity", "dollar amount", "weight"};

// One segment's entries, by the kind's list properties.
struct Segments {
  // The outer index is the property's place in the editor's list, the inner one the segment number
  // less 1. `add` must therefore be called once per property, in list order.
  std::vector<std::vector<KOVString>> lists;

  void add(const KOVString &text) {
    KOVStringList split(text, KOVString("|"));
    std::vector<KOVString> entries;
    for (uint32_t i = 0; i < split.count(); ++i) entries.push_back(split.item(i));
    lists.push_back(entries);
  }
  // The entry as stored (empty past the end of its list), for choices.
  KOVString word(uint32_t property, int32_t segment) const {
    // Segments count from 1: for "5|10", segment 2 gives "10" and segment 3 gives an empty string.
    // The latter happens after a segment was added and before the rule is saved. The property
    // index is not checked and must be below the number of lists added.
    const std::vector<KOVString> &entries = lists[property];
    const size_t at = static_cast<size_t>(segment - 1);
    return at < entries.size() ? entries[at] : KOVString();
  }
  // The entry, or `empty` when there is none, for inputs.
  KOVString entry(uint32_t property, int32_t segment, const char *empty = "0") const {
    // A missing entry and one stored empty look the same here; both give the substitute.
    KOVString value = word(property, segment);
    return value.isEmpty() ? KOVString(empty) : value;
  }
};

// Counterpart of PostName in the rule operations, and both must change together. "Percent" of tax
// segment 1 is "kovSBTaxRule_Percent1"; segment 0 leaves the number off, for values of the whole
// rule.
KOVString FieldName(const KOVRuleEditorKind &editor, const char *property, int32_t segment) {
  KOVString name(editor.fieldPrefix);
  name.append(property);
  if (segment > 0) name.append(KOVSignedToText(segment));
  return name;
}

// A select whose first word is chosen unless the entry names another. Its
// id is its name; `ariaLabel` names a select that has no text beside it.
void AppendChoice(KOVString &out, const KOVString &name, const char *const *words, uint32_t count,
                  const KOVString &entry, const char *ariaLabel = nullptr) {
  // The search starts at 1 because word 0 is already the fallback. "Percent" picks the second
  // scale word; an empty or unknown entry leaves "dollars" chosen, and a save then stores that
  // word.
  uint32_t chosen = 0;
  for (uint32_t i = 1; i < count; ++i) {
    if (entry.equalsIgnoringCase(words[i])) chosen = i;
  }
  out.append("\r\n<select");
  KOVAppendId(out, name);
  out.append(" name=\"").append(name).append("\"");
  if (ariaLabel != nullptr) KOVAppendAriaLabel(out, ariaLabel);
  out.append(">");
  for (uint32_t i = 0; i < count; ++i) {
    out.append("\r\n<option value=\"")
        .append(words[i])
        .append(i == chosen ? "\" selected>" : "\">")
        .append(words[i]);
  }
  out.append("\r\n</select>");
}

// The size is only the width shown; it does not limit how much can be typed. The number itself is
// checked when the rule is saved.
void AppendSmallInput(KOVString &out, const KOVString &name, const KOVString &value) {
  out.append("<input type=\"text\" size=\"5\"");
  KOVAppendId(out, name);
  out.append(" name=\"").append(name).append("\" value=\"");
  KOVAppendValue(out, value);
  out.append("\">");
}

// `before`, then `text` as the label of the control `id`, then `after`.
void AppendLabel(KOVString &out, const char *before, const KOVString &id, const char *text,
                 const char *after) {
  out.append(before);
  KOVAppendLabel(out, id, text);
  out.append(after);
}

// ---- the three segment blocks; property indexes as in the kinds' lists ----

void AppendPriceSegment(KOVString &out, const KOVRuleEditorKind &editor, const Segments &s,
                        int32_t i) {
  // The numbers passed to `word` and `entry` are positions in kPriceLists. The block reads as a
  // sentence: with a scope of item, starting at 1 and ending at 10, decrement the price by 5
  // percent for every 1 units of quantity.
  out.append(kSegmentStart);
  const KOVString scope = FieldName(editor, "Scope", i);
  AppendLabel(out, "", scope, "With a scope of", " ");
  AppendChoice(out, scope, kScopeWords, 2, s.word(0, i));
  const KOVString start = FieldName(editor, "StartValue", i);
  AppendLabel(out, ", ", start, "starting at", " ");
  AppendSmallInput(out, start, s.entry(1, i));
  const KOVString end = FieldName(editor, "EndValue", i);
  AppendLabel(out, " ", end, "and ending at", " ");
  AppendSmallInput(out, end, s.entry(2, i));
  const KOVString priceBreak = FieldName(editor, "PriceBreak", i);
  AppendLabel(out, ", ", priceBreak, "decrement the price by", " ");
  AppendSmallInput(out, priceBreak, s.entry(3, i));
  // The scale stands right behind its amount with no words of its own, so it gets an aria label
  // instead of a visible one.
  AppendChoice(out, FieldName(editor, "Scale", i), kScaleWords, 2, s.word(4, i),
               "Price break in dollars or percent");
  const KOVString step = FieldName(editor, "Step", i);
  AppendLabel(out, " ", step, "for every", " ");
  AppendSmallInput(out, step, s.entry(5, i));
  const KOVString scheme = FieldName(editor, "Scheme", i);
  AppendLabel(out, " ", scheme, "units of", " ");
  AppendChoice(out, scheme, kSchemeWords, 3, s.word(6, i));
  out.append(".").append(kSegmentEnd);
}

void AppendShippingSegment(KOVString &out, const KOVRuleEditorKind &editor, const Segments &s,
                           int32_t i) {
  // Positions follow kShippingLists and differ from the price block: the start value is 3 here,
  // because the item base charge and its scale take 1 and 2.
  out.append(kSegmentStart);
  const KOVString scope = FieldName(editor, "Scope", i);
  AppendLabel(out, "", scope, "With a scope of", " ");
  AppendChoice(out, scope, kScopeWords, 2, s.word(0, i));
  const KOVString base = FieldName(editor, "ItemBaseCharge", i);
  AppendLabel(out, " ", base, "and a base shipping cost of", " ");
  AppendSmallInput(out, base, s.entry(1, i));
  AppendChoice(out, FieldName(editor, "ItemBaseChargeScale", i), kScaleWords, 2, s.word(2, i),
               "Base shipping cost in dollars or percent");
  const KOVString start = FieldName(editor, "StartValue", i);
  AppendLabel(out, ", ", start, "starting at", " ");
  AppendSmallInput(out, start, s.entry(3, i));
  const KOVString end = FieldName(editor, "EndValue", i);
  AppendLabel(out, " ", end, "and ending at", " ");
  AppendSmallInput(out, end, s.entry(4, i));
  const KOVString charge = FieldName(editor, "Charge", i);
  AppendLabel(out, ", ", charge, "increment the shipping charge by", " ");
  AppendSmallInput(out, charge, s.entry(5, i));
  // This is the second scale of the segment. Position 6 belongs to the charge; position 2, above,
  // belongs to the base cost.
  AppendChoice(out, FieldName(editor, "Scale", i), kScaleWords, 2, s.word(6, i),
               "Shipping charge in dollars or percent");
  const KOVString step = FieldName(editor, "Step", i);
  AppendLabel(out, " ", step, "for every", " ");
  AppendSmallInput(out, step, s.entry(7, i));
  const KOVString scheme = FieldName(editor, "Scheme", i);
  AppendLabel(out, " ", scheme, "units of", " ");
  AppendChoice(out, scheme, kSchemeWords, 3, s.word(8, i));
  out.append(".").append(kSegmentEnd);
}

// Needs the rule's own name and the names of the tax rules besides the entries, because the next
// rule is chosen from the rules that exist.
void AppendTaxSegment(KOVString &out, const KOVRuleEditorKind &editor, const Segments &s, int32_t i,
                      const KOVString &name, const std::vector<KOVString> &rules) {
  out.append(kSegmentStart);
  const KOVString scope = FieldName(editor, "Scope", i);
  AppendLabel(out, "", scope, "With a scope of", " ");
  AppendChoice(out, scope, kScopeWords, 2, s.word(0, i));
  const KOVString percent = FieldName(editor, "Percent", i);
  AppendLabel(out, "\r\n, ", percent, "apply a tax of", " \r\n");
  AppendSmallInput(out, percent, s.entry(1, i));
  const KOVString location = FieldName(editor, "Location", i);
  AppendLabel(out, "\r\n% ", location, "for customers residing in", " \r\n");
  out.append("<input type=\"text\" size=\"30\"");
  KOVAppendId(out, location);
  out.append(" name=\"").append(location).append("\" value=\"");
  // Locations are text, so an empty entry shows these words instead of the usual "0".
  KOVAppendValue(out, s.entry(2, i, "any location"));
  const KOVString nextRule = FieldName(editor, "NextRule", i);
  out.append("\">");
  AppendLabel(out, "\r\n ", nextRule, "and continue to rule", " \r\n");
  out.append("<select");
  KOVAppendId(out, nextRule);
  // The first option has an empty value and means no next rule. No other option is marked when the
  // stored next rule is gone from the table, so the browser then shows this one.
  out.append(" name=\"").append(nextRule).append("\">\r\n<option value=\"\">");
  const KOVString next = s.word(3, i);
  for (const KOVString &rule : rules) {
    // The rule is not offered as its own successor. Loops through other rules can still be chosen
    // here; LeadsBackTo catches them on saving.
    if (rule.compare(name, KOVString::kIgnoreCase) == 0) continue;
    out.append("\r\n<option value=\"");
    KOVAppendValue(out, rule);
    out.append("\"");
    // Compared without letter case, like the chain check, so a next rule stored in other capitals
    // still shows as chosen.
    if (rule.compare(next, KOVString::kIgnoreCase) == 0) out.append(" selected");
    out.append(">");
    KOVAppendValue(out, rule);
  }
  out.append("\r\n</select>.").append(kSegmentEnd);
}

// Every tax rule's name, for the next-rule choices.
std::vector<KOVString> AllRuleNames(const KOVDatabase &database, uint32_t *table) {
  // Replaces the table's selection, so the caller must have read what it needs from its current
  // row. A failed selection gives an empty list, and the form then offers only the blank choice.
  std::vector<KOVString> names;
  (void)database.clearSelection(table);  // a failure shows in the selection
  if (database.selectRecords(table, KOVString()) != KOVResult::kOK) return names;
  // Ends at the first move that does not succeed, be it the end of the rows or an error.
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    names.push_back(database.getText(table, kFieldName));
  }
  return names;
}

// The label goes out unchanged, so it must be plain text without quotes or markup; the callers
// pass literals.
void AppendFormButton(KOVString &out, uint32_t code, const char *label) {
  out.append("\r\n<td bgcolor=\"#cccccc\">").append(kSubmitStart);
  KOVAppendButton(out, code);
  out.append("\" value=\"").append(label).append("\"></td>");
}

}  // namespace

// Draws one form for adding a rule and then a separate form for each stored rule. Pressing Edit or
// Delete thus posts only the name that belongs to that row.
void KOVAppendRuleList(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                       const KOVString &handle, KOVString &out) {
  out.append(kFormStart)
      .append(editor.listHeading)
      .append("\r\n<tr><td width=\"264\"><input type=\"text\" size=\"30\" name=\"")
      .append(kAdminRuleNameField)
      .append("\"");
  KOVAppendAriaLabel(out, editor.newRuleLabel);
  out.append(">\r\n</td><td width=\"264\" align=\"center\">").append(kSubmitStart);
  KOVAppendButton(out, editor.addRule);
  out.append("\" value=\"Add Rule\">&nbsp;").append(kSubmitStart);
  KOVAppendButton(out, KOVAdminCode("LOps"));
  out.append("\" value=\"Back\">");
  KOVAppendHiddenField(out, kAdminHandleField, handle);
  // The add form ends before the rows begin, because HTML forms cannot be nested and each row
  // opens its own.
  out.append("\r\n</td></tr></form>");

  KOVDatabase database(request);
  (void)database.clearSelection(table);  // a failure shows in the selection
  // When the selection fails the rows are left out, but the table is still closed and the Add Rule
  // and Back buttons remain.
  if (database.selectRecords(table, KOVSelectOrdered(kFieldName)) == KOVResult::kOK) {
    // Counts the rows from 0 for the row colour; it advances together with moveNext in the loop
    // header.
    uint32_t row = 0;
    for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
         moved = database.moveNext(table), ++row) {
      const KOVString name = database.getText(table, kFieldName);
      const char *colour = KOVRowColour(row);
      out.append("\r\n<form method=\"post\"><tr><td width=\"264\" bgcolor=\"")
          .append(colour)
          .append("\">");
      KOVAppendValue(out, name);
      out.append("\r\n</td><td width=\"264\" align=\"center\" bgcolor=\"")
          .append(colour)
          .append("\">\r\n<table><tr><td align=\"center\" bgcolor=\"")
          .append(colour)
          .append("\">")
          .append(kSubmitStart);
      KOVAppendButton(out, editor.editRule);
      out.append("\" value=\"Edit\">\r\n</td><td align=\"center\" bgcolor=\"")
          .append(colour)
          .append("\">")
          .append(kSubmitStart);
      KOVAppendButton(out, editor.askDelete);
      out.append("\" value=\"Delete\">\r\n");
      // Uses the same field name as the text input of the add form, so the rule name arrives in
      // one place whichever button was pressed.
      KOVAppendHiddenField(out, kAdminRuleNameField, name);
      out.append("\r\n</td></tr></table>");
      KOVAppendHiddenField(out, kAdminHandleField, handle);
      out.append("\r\n</td></tr></form>");
    }
  }
  out.append("</table>");
}

// A missing rule or a failed lookup still gives a form, with heading and buttons but no segments.
// Its commands do no harm to the table, since the operations look the rule up again and change
// nothing when it does not exist.
void KOVAppendRuleForm(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                       const KOVString &handle, const KOVString &name, KOVString &out) {
  // The heading text ends with an opening quote; the name and the closing quote follow.
  out.append(kFormStart).append(editor.formHeading);
  KOVAppendValue(out, name);
  out.append("\"</th></tr>");

  // Stays 1 when the rule is not found, which also hides the Remove Segment button.
  int32_t segments = 1;
  bool exists = false;
  if (KOVSelectRule(request, table, name, &exists) == KOVResult::kOK && exists) {
    KOVDatabase database(request);
    Segments lists;
    for (uint32_t p = 0; p < editor.listCount; ++p) {
      // Appends in the order of the editor's list, which makes the position here the property
      // index the segment blocks use.
      lists.add(database.getText(table, *editor.lists[p].field));
    }
    // This count, not the length of the lists, decides how many blocks are drawn. Short lists are
    // filled with substitutes, and a count below 1 draws no block.
    segments = database.getSigned(table, kFieldSegmentCount);
    out.append(kSpacerRow);
    std::vector<KOVString> taxRules;
    if (editor.kind == RuleKind::kShipping) {
      // Shown once above the segments, as it applies to the whole rule. Segment 0 leaves the
      // number off the name, the way KOVSaveRule asks for it.
      KOVString base = database.getText(table, kFieldBaseCharge);
      const KOVString baseName = FieldName(editor, "BaseCharge", 0);
      AppendLabel(out, "\r\n<tr><td align=\"center\" colspan=\"2\">\r\n", baseName,
                  "Base shipping charge:", "  \r\n");
      AppendSmallInput(out, baseName, base.isEmpty() ? KOVString("0") : base);
      AppendChoice(out, FieldName(editor, "BaseChargeScale", 0), kScaleWords, 2,
                   database.getText(table, kFieldBaseChargeScale),
                   "Base shipping charge in dollars or percent");
      out.append("\r\n</td></tr>").append(kRuleRow);
    } else if (editor.kind == RuleKind::kTax) {
      // Must come after the lists and the count are read, because it moves the table away from the
      // edited rule. Nothing below reads the row again.
      taxRules = AllRuleNames(database, table);
    }
    for (int32_t i = 1; i <= segments; ++i) {
      // Puts a line between two segments, not before the first.
      if (i > 1) out.append(kRuleRow);
      switch (editor.kind) {
        case RuleKind::kPrice:
          AppendPriceSegment(out, editor, lists, i);
          break;
        case RuleKind::kShipping:
          AppendShippingSegment(out, editor, lists, i);
          break;
        case RuleKind::kTax:
          AppendTaxSegment(out, editor, lists, i, name, taxRules);
          break;
      }
    }
    out.append(kSpacerRow);
  }

  out.append("\r\n<tr><td align=\"center\" colspan=\"2\" bgcolor=\"#cccccc\"><table><tr>");
  // KOVAddRuleSegment and KOVRemoveRuleSegment work on the stored row and do not themselves store
  // what was typed into the inputs.
  AppendFormButton(out, editor.addSegment, "Add Segment");
  // Matches KOVRemoveRuleSegment, which leaves a rule its last segment.
  if (segments > 1) AppendFormButton(out, editor.removeSegment, "Remove Segment");
  AppendFormButton(out, editor.saveRule, "Save");
  // Posts the list command with the same handle, so the next page is the rule list of this
  // configuration.
  AppendFormButton(out, editor.listCommand, "Cancel");
  out.append("\r\n</tr></table></td></tr>\r\n</table>\r\n</center>");
  KOVAppendHiddenField(out, kAdminHandleField, handle);
  KOVAppendHiddenField(out, kAdminRuleNameField, name);
  // KOVSaveRule does not rely on this number; it takes the segment count from the stored row.
  KOVAppendHiddenField(out, FieldName(editor, "SegmentCount", 0), KOVSignedToText(segments));
  KOVAppendHiddenField(out, kAdminOptionsField, editor.optionsValue);
  out.append("</form>");
}

// Works without the table and so does not check that the rule exists; KOVDeleteRule does that. Yes
// and No sit in one form and differ only in the command they post, so both carry the handle and
// the rule name.
void KOVAppendRuleDeleteQuestion(const KOVRuleEditorKind &editor, const KOVString &handle,
                                 const KOVString &name, KOVString &out) {
  out.append("<center>")
      .append("\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">")
      .append(
          "\r\n<tr>\r\n<td colspan=\"2\" align=\"center\">Are you sure you want to delete the \"");
  KOVAppendValue(out, name);
  // The editor's text supplies the quote after the name, the rest of the question and the end of
  // the cell, which is why the next piece starts by closing the row.
  out.append(editor.questionEnd)
      .append(
          "\r\n</tr>\r\n<form method=\"post\">\r\n<tr>"
          "\r\n<td width=\"50%\" align=\"center\">")
      .append(kSubmitStart);
  KOVAppendButton(out, editor.deleteRule);
  out.append("\" value=\"Yes\"></td>\r\n<td width=\"50%\" align=\"center\">").append(kSubmitStart);
  KOVAppendButton(out, editor.listCommand);
  out.append("\" value=\"No\">");
  KOVAppendHiddenField(out, kAdminHandleField, handle);
  KOVAppendHiddenField(out, kAdminRuleNameField, name);
  out.append("</td>\r\n</tr>\r\n</form></table></center>");
}
