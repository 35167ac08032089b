/*
 * Carries out the changes to rule rows behind the rule editors. Each operation first looks the
 * rule up through KOVSelectRule and stops on a failure; then it sets fields on the current row and
 * ends with one call that stores, adds or deletes the record. The current row is state of the
 * table handle, so a helper that selects another rule through the same handle displaces it, and
 * the row must be found again before it is written. Saving gathers the posted entries, checks them
 * all, cuts looping tax chains and joins the entries into list fields. Once a change to an
 * existing row has been tried, the rule is kept out of the rule cache.
 */
#include "admin/rule_operations.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "admin/rule_value_check.h"
#include "foundation/text/string_list.h"
#include "foundation/text/text_conversions.h"
#include "host/host_services.h"
#include "store/selection_writer.h"

namespace {

// Position gives an entry its meaning: entry i of a list field, counted from 0, belongs to segment
// i + 1.
const char kSeparator[] = "|";

// The change is committed when the request's session ends; until then no
// basket pass keeps a copy (the basket tag releases the hold).
void Forget(KOVRequest *request, const KOVRuleEditorKind &editor, const KOVString &name) {
  RuleCache::shared().holdUntilCommitted(request, editor.kind, name);
}

// A posted segment value; a "|" inside it would start a new list entry and
// shift every later segment, so it becomes a space.
KOVString PostedEntry(const KOVHost &host, const KOVString &name, const char *defaultValue) {
  KOVString value;
  (void)host.formArgument(name, value, KOVString(defaultValue));  // absent: the default
  // A posted "5|10" becomes "5 10" and stays one entry. The replacement keeps the length, so the
  // loop bound holds.
  for (uint32_t i = 0; i < value.length(); ++i) {
    if (value.at(i) == '|') value.setAt(i, ' ');
  }
  return value;
}

// Must build the same names as FieldName in the rule screens; otherwise the save finds no posted
// value and stores defaults. "StartValue" of price segment 2 is "kovSBPriceRule_StartValue2";
// segment 0 adds no number and stands for a value of the whole rule.
KOVString PostName(const KOVRuleEditorKind &editor, const char *property, int32_t segment) {
  KOVString name(editor.fieldPrefix);
  name.append(property);
  if (segment > 0) name.append(KOVSignedToText(segment));
  return name;
}

// Gives a key that std::set can order and that ignores letter case. The cast to unsigned char
// keeps bytes above 127 from turning negative where char is signed.
std::string Lower(const KOVString &text) {
  std::string lower(text.text(), text.length());
  for (char &c : lower) c = static_cast<char>(KOVLowerByte(static_cast<unsigned char>(c)));
  return lower;
}

// The next-rule entries stored for the tax rule `name`; empty when it has
// no row. A failed selection is reported through `*result`.
std::vector<KOVString> StoredNextRules(const KOVDatabase &database, uint32_t *table,
                                       const KOVString &name, KOVResult *result) {
  std::vector<KOVString> next;
  *result = database.clearSelection(table);
  if (*result == KOVResult::kOK)
    *result = database.selectRecords(table, KOVSelectEquals(kFieldName, name));
  // A rule without a row leaves `*result` at kOK, so a chain that names a missing rule simply ends
  // there. Only a failed clear or selection is an error to the caller.
  if (*result != KOVResult::kOK || database.moveFirst(table) != KOVResult::kOK) return next;
  KOVStringList entries(database.getText(table, kFieldNextRule), KOVString(kSeparator));
  for (uint32_t i = 0; i < entries.count(); ++i) {
    // Segments without a next rule are dropped: "A||B" yields A and B.
    if (entries.item(i).isNotEmpty()) next.push_back(entries.item(i));
  }
  return next;
}

// True when following the stored chains from `next` reaches `name` within
// the chain limit (letter case ignored, as the basket does), or when a
// selection fails and the chain cannot be checked.
[[nodiscard]] bool LeadsBackTo(KOVRequest *request, uint32_t *table, const KOVString &name,
                               const KOVString &next) {
  const std::string self = Lower(name);
  // A rule that names itself is found without reading the table.
  if (Lower(next) == self) return true;
  KOVDatabase database(request);
  // Rules already met are not followed again. A loop among other rules, A to B to A, therefore
  // empties the frontier instead of being read anew at each step.
  std::set<std::string> seen{Lower(next)};
  std::vector<KOVString> frontier{next};
  // The rule being saved is step 1 of its chain and `next` step 2.
  for (int step = 2; step < kKOVTaxChainLimit && !frontier.empty(); ++step) {
    std::vector<KOVString> following;
    for (const KOVString &rule : frontier) {
      KOVResult result = KOVResult::kOK;
      for (const KOVString &candidate : StoredNextRules(database, table, rule, &result)) {
        const std::string key = Lower(candidate);
        if (key == self) return true;
        if (seen.insert(key).second) following.push_back(candidate);
      }
      // StoredNextRules sets the result while the loop's range is evaluated, so it can be tested
      // after the loop. A chain that cannot be checked counts as leading back, and the caller then
      // drops the entry.
      if (result != KOVResult::kOK) return true;
    }
    frontier.swap(following);
  }
  return false;
}

// Sets the fields to the values in order; the first failing code.
KOVResult SetTexts(const KOVDatabase &database, uint32_t *table, const KOVString *const *fields,
                   const KOVString *values, uint32_t count) {
  // Fields before the failing one stay set on the current row; KOVSaveRule then skips
  // updateRecord.
  for (uint32_t i = 0; i < count; ++i) {
    KOVResult result = database.setText(table, *fields[i], values[i]);
    if (result != KOVResult::kOK) return result;
  }
  return KOVResult::kOK;
}

}  // namespace

KOVResult KOVSelectRule(KOVRequest *request, uint32_t *table, const KOVString &name, bool *exists) {
  KOVDatabase database(request);
  *exists = false;
  KOVResult result = database.clearSelection(table);
  if (result == KOVResult::kOK)
    result = database.selectRecords(table, KOVSelectEquals(kFieldName, name));
  if (result != KOVResult::kOK) return result;
  *exists = database.moveFirst(table) == KOVResult::kOK;
  // A moveFirst that does not succeed counts as "no such rule", so callers must test `*exists` as
  // well as the code.
  return KOVResult::kOK;
}

KOVResult KOVAddRule(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                     const KOVString &name) {
  if (name.isEmpty()) return KOVResult::kOK;
  bool exists = false;
  KOVResult result = KOVSelectRule(request, table, name, &exists);
  if (result != KOVResult::kOK || exists) return result;
  KOVDatabase database(request);
  // Every step runs only while the one before succeeded, so addRecord is not reached with a partly
  // filled record. A new rule starts with one segment, the least KOVRemoveRuleSegment leaves.
  result = database.createRecord(table);
  if (result == KOVResult::kOK) result = database.setText(table, kFieldName, name);
  if (result == KOVResult::kOK) result = database.setSigned(table, kFieldSegmentCount, 1);
  for (uint32_t i = 0; i < editor.zeroFieldCount && result == KOVResult::kOK; ++i) {
    result = database.setText(table, *editor.zeroFields[i], KOVString("0"));
  }
  if (result == KOVResult::kOK) result = database.addRecord(table);
  return result;
}

KOVResult KOVSaveRule(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                      const KOVString &name) {
  bool exists = false;
  KOVResult result = KOVSelectRule(request, table, name, &exists);
  if (result != KOVResult::kOK || !exists) return result;
  KOVDatabase database(request);
  // The number of segments comes from the row, not from the post. Posted fields beyond it are
  // ignored, and missing ones take the property's default.
  int32_t segments = 0;
  result = database.readSigned(table, kFieldSegmentCount, &segments);
  if (result != KOVResult::kOK) return result;

  KOVHost host(request);
  // Indexed by property, then by segment - 1.
  KOVRuleEntries entries(editor.listCount);
  for (uint32_t p = 0; p < editor.listCount; ++p) {
    const KOVRuleProperty &property = editor.lists[p];
    for (int32_t segment = 1; segment <= segments; ++segment) {
      entries[p].push_back(
          PostedEntry(host, PostName(editor, property.postName, segment), property.defaultValue));
    }
  }
  // The base charge exists once per shipping rule, so its name carries no segment number; for
  // other kinds the check receives null.
  const bool shipping = editor.kind == RuleKind::kShipping;
  const KOVString baseCharge =
      shipping ? PostedEntry(host, PostName(editor, "BaseCharge", 0), "0") : KOVString();
  // A value the basket would misread saves nothing; the page says which.
  if (!KOVCheckRuleEntries(request, editor, name, entries, shipping ? &baseCharge : nullptr)) {
    // Nothing has been set on the row yet, so both the stored rule and the cache are left alone.
    return KOVResult::kInvalidParameter;
  }

  // `joined[p]` is the text for `fields[p]`. The two vectors must grow together, as SetTexts pairs
  // them by index.
  std::vector<KOVString> joined(editor.listCount);
  std::vector<const KOVString *> fields(editor.listCount);
  for (uint32_t p = 0; p < editor.listCount; ++p) {
    fields[p] = editor.lists[p].field;
    for (size_t i = 0; i < entries[p].size(); ++i) {
      KOVString &entry = entries[p][i];
      // Compares addresses, which works because the property table points at this very field
      // object. Only the offending entry is emptied; its separator stays, so later segments keep
      // their place: B and C, where B leads back, are stored as "|C".
      if (fields[p] == &kFieldNextRule && entry.isNotEmpty() &&
          LeadsBackTo(request, table, name, entry)) {
        entry.clear();
      }
      if (i > 0) joined[p].append(kSeparator);
      joined[p].append(entry);
    }
  }
  if (shipping) {
    fields.push_back(&kFieldBaseCharge);
    joined.push_back(baseCharge);
    fields.push_back(&kFieldBaseChargeScale);
    joined.push_back(PostedEntry(host, PostName(editor, "BaseChargeScale", 0), "dollars"));
  }

  // The chain checks selected other rules: find this one again.
  if (editor.kind == RuleKind::kTax) {
    result = KOVSelectRule(request, table, name, &exists);
    if (result != KOVResult::kOK || !exists) return result;
  }
  result =
      SetTexts(database, table, fields.data(), joined.data(), static_cast<uint32_t>(fields.size()));
  if (result == KOVResult::kOK) result = database.updateRecord(table);
  // Runs even when the store failed. Dropping a cached rule needlessly costs one more read, while
  // keeping an outdated one would give wrong prices or charges.
  Forget(request, editor, name);
  return result;
}

KOVResult KOVAddRuleSegment(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                            const KOVString &name) {
  bool exists = false;
  KOVResult result = KOVSelectRule(request, table, name, &exists);
  if (result != KOVResult::kOK || !exists) return result;
  KOVDatabase database(request);
  int32_t segments = 0;
  result = database.readSigned(table, kFieldSegmentCount, &segments);
  // At the largest count the rule is left unchanged and the result is kOK, because adding 1 would
  // overflow a signed integer.
  if (result != KOVResult::kOK || segments == INT32_MAX) return result;
  // Only the count grows; the lists get their new entry at the next save. With "5|10" and a count
  // now 3, the form shows "0" for the third number.
  result = database.setSigned(table, kFieldSegmentCount, segments + 1);
  if (result == KOVResult::kOK) result = database.updateRecord(table);
  Forget(request, editor, name);
  return result;
}

KOVResult KOVRemoveRuleSegment(KOVRequest *request, uint32_t *table,
                               const KOVRuleEditorKind &editor, const KOVString &name) {
  bool exists = false;
  KOVResult result = KOVSelectRule(request, table, name, &exists);
  if (result != KOVResult::kOK || !exists) return result;
  KOVDatabase database(request);
  int32_t segments = 0;
  result = database.readSigned(table, kFieldSegmentCount, &segments);
  // A rule with one segment is left as it is, with kOK. Past this line the count is at least 2, so
  // `keep` is at least 1 and the cast cannot wrap.
  if (result != KOVResult::kOK || segments <= 1) return result;

  // Each list keeps its first n - 1 entries: a list shorter than the count
  // (after Add Segment, before a save) loses nothing it holds for the
  // segments that stay.
  const uint32_t keep = static_cast<uint32_t>(segments - 1);
  for (uint32_t p = 0; p < editor.listCount && result == KOVResult::kOK; ++p) {
    KOVString stored;
    // A failed read must not pass for an empty list. It ends the loop, and the checks below then
    // skip both the count and updateRecord.
    if (!database.fetchText(table, *editor.lists[p].field, 64, stored)) {
      result = KOVResult::kGeneral;
      break;
    }
    KOVStringList entries(stored, KOVString(kSeparator));
    // With three segments `keep` is 2: "1|2|3" is cut to "1|2", while "1|2" is left untouched.
    if (entries.count() <= keep) continue;
    KOVString kept;
    for (uint32_t i = 0; i < keep; ++i) {
      if (i > 0) kept.append(kSeparator);
      kept.append(entries.item(i));
    }
    result = database.setText(table, *editor.lists[p].field, kept);
  }
  // The lists and the lowered count are stored by one updateRecord, so they change together.
  if (result == KOVResult::kOK)
    result = database.setSigned(table, kFieldSegmentCount, segments - 1);
  if (result == KOVResult::kOK) result = database.updateRecord(table);
  Forget(request, editor, name);
  return result;
}

KOVResult KOVDeleteRule(KOVRequest *request, uint32_t *table, const KOVRuleEditorKind &editor,
                        const KOVString &name) {
  bool exists = false;
  KOVResult result = KOVSelectRule(request, table, name, &exists);
  if (result != KOVResult::kOK || !exists) return result;
  KOVDatabase database(request);
  // deleteRecord takes the record's identifier and not the selection, so it is read from the row
  // just found. It is read as signed and converted back to unsigned.
  int32_t identifier = 0;
  result = database.readSigned(table, kFieldRecordID, &identifier);
  if (result == KOVResult::kOK)
    result = database.deleteRecord(table, static_cast<uint32_t>(identifier));
  Forget(request, editor, name);
  return result;
}
