/*
 * Walks the posted entries property by property and segment by segment and stops at the first that
 * fails, so a refused rule gets one error page. CheckEntry takes one entry: it parses it through
 * CheckNumber, then applies the range that the property's kind demands. Whichever check fails has
 * already shown its page through Refuse, so its callers just pass the false back up.
 */
#include "admin/rule_value_check.h"

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/html_escape.h"
#include "foundation/text/text_conversions.h"
#include "host/tag_parameters.h"
#include "shop/rule_segments.h"

namespace {

// Entries and the limits 0 and 100 go through the same precision and scale, so they compare like
// with like.
KOVNumber Amount(const KOVString &text) { return KOVNumber(kRulePrecision, kRuleScale, text); }

const char kNumberSuggestion[] = "Please enter a number and save the rule again.";

// Where a refused value is: "the price break of segment 2".
KOVString Place(const char *label, uint32_t segment) {
  KOVString place("the ");
  place.append(label);
  // Segment 0 stands for a value of the whole rule, such as the base shipping charge; real
  // segments count from 1.
  if (segment > 0) place.append(" of segment ").append(KOVUnsignedToText(segment));
  return place;
}

// The message is HTML. The name is escaped here, but `what` goes in as it is, so a caller must
// escape posted text before putting it there.
void Refuse(KOVRequest *request, const KOVRuleEditorKind &editor, const KOVString &name,
            const KOVString &what, const char *suggestion) {
  KOVString message("The ");
  message.append(editor.ruleWords).append(" &quot;").append(KOVEscapeHTML(name));
  message.append("&quot; was not saved: ").append(what);
  KOVShowErrorPage(request, message, KOVString(suggestion));
}

// A number as the basket reads it; the empty text is none here.
bool ReadsAsNumber(const KOVString &text, KOVNumber &number) {
  number = Amount(text);
  // `number` is overwritten even when the answer is false; use it only after true.
  return text.isNotEmpty() && number.hasValue();
}

bool CheckNumber(KOVRequest *request, const KOVRuleEditorKind &editor, const KOVString &name,
                 const KOVString &place, const KOVString &text, KOVNumber &number) {
  if (ReadsAsNumber(text, number)) return true;
  KOVString what(place);
  what.append(", &quot;").append(KOVEscapeHTML(text)).append("&quot;, is not a number.");
  Refuse(request, editor, name, what, kNumberSuggestion);
  return false;
}

// The scale entry of the segment, for a price break.
bool InPercent(const KOVRuleEditorKind &editor, const KOVRuleEntries &entries, size_t segment) {
  for (uint32_t p = 0; p < editor.listCount; ++p) {
    // Matched by the field's address, not its label. The scale list must reach as far as the price
    // break list, since both are read at the same index.
    if (editor.lists[p].field == &kFieldScale)
      return entries[p][segment].equalsIgnoringCase("percent");
  }
  // A kind with no scale property has its price breaks checked as plain amounts.
  return false;
}

bool CheckEntry(KOVRequest *request, const KOVRuleEditorKind &editor, const KOVString &name,
                const KOVRuleProperty &property, const KOVRuleEntries &entries, size_t segment,
                const KOVString &text) {
  if (property.value == KOVRuleValue::kWord) return true;
  const KOVString place = Place(property.label, static_cast<uint32_t>(segment + 1));
  KOVNumber number;
  if (!CheckNumber(request, editor, name, place, text, number)) return false;
  const bool negative = number < Amount("0");
  KOVString what(place);
  what.append(" is ").append(number.toText());
  switch (property.value) {
    case KOVRuleValue::kPriceBreak:
      if (InPercent(editor, entries, segment)) {
        // Both ends are allowed: 0 and 100 pass, 101 and -1 are refused.
        if (!negative && number <= Amount("100")) return true;
        what.append(" percent; a percentage must be from 0 to 100.");
        Refuse(request, editor, name, what,
               "Please enter a percentage from 0 to 100 and save the rule again.");
        return false;
      }
      if (!negative) return true;
      what.append("; a price break cannot be negative.");
      break;
    case KOVRuleValue::kTaxPercent:
      if (!negative) return true;
      what.append(" percent; a tax cannot be negative.");
      break;
    // Other numeric kinds need only read as a number; no range applies.
    default:
      return true;
  }
  // Reached by the two below-zero cases; the percent case returned earlier because its advice
  // names both limits.
  Refuse(request, editor, name, what, "Please enter zero or more and save the rule again.");
  return false;
}

}  // namespace

bool KOVCheckRuleEntries(KOVRequest *request, const KOVRuleEditorKind &editor,
                         const KOVString &name, const KOVRuleEntries &entries,
                         const KOVString *baseCharge) {
  // `entries` must hold a list for each of the kind's properties, in the same order.
  for (uint32_t p = 0; p < editor.listCount; ++p) {
    for (size_t i = 0; i < entries[p].size(); ++i) {
      if (!CheckEntry(request, editor, name, editor.lists[p], entries, i, entries[p][i])) {
        return false;
      }
    }
  }
  // Only a number is asked of the base charge, so a negative one passes.
  if (baseCharge == nullptr) return true;
  KOVNumber number;
  return CheckNumber(request, editor, name, Place("base shipping charge", 0), *baseCharge, number);
}
