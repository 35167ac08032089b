/*
 * Gives callers a rule as one shared parsed object, looked for in the cheapest place first: the
 * pass's own map, then the process-wide cache, then the table row, which is parsed and offered to
 * the cache. What is found on the way is kept in the pass, so later lines of the same pass stop at
 * the first step. A name found nowhere ends in an error page and an empty rule. The overload that
 * fills a record goes through the same path without a pass and then copies the texts out.
 */
#include "shop/rule_loading.h"

#include <cstring>

#include "foundation/text/html_escape.h"
#include "host/host_services.h"
#include "host/record_reader.h"
#include "host/tag_parameters.h"
#include "shop/parsed_rule.h"
#include "shop/rule_segments.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

namespace {

// The order must match PriceRuleField, since a field's position here becomes its index in
// RuleRecord::fields. An entry left out would leave a null pointer at the end of the array.
const KOVString *const kPriceFields[kPriceFieldCount] = {
    &kFieldScope, &kFieldStartValue, &kFieldEndValue, &kFieldPriceBreak,
    &kFieldScale, &kFieldStep,       &kFieldScheme};
const KOVString *const kShippingFields[kShippingFieldCount] = {&kFieldBaseCharge,
                                                               &kFieldBaseChargeScale,
                                                               &kFieldScope,
                                                               &kFieldItemBaseCharge,
                                                               &kFieldItemBaseChargeScale,
                                                               &kFieldStartValue,
                                                               &kFieldEndValue,
                                                               &kFieldCharge,
                                                               &kFieldScale,
                                                               &kFieldStep,
                                                               &kFieldScheme};
const KOVString *const kTaxFields[kTaxFieldCount] = {&kFieldScope, &kFieldPercent, &kFieldLocation,
                                                     &kFieldNextRule};

// The count never exceeds RuleRecord::kMaximumFields: shipping, the longest list, has exactly 11.
const KOVString *const *FieldsOf(RuleKind kind, int *count) {
  switch (kind) {
    case RuleKind::kPrice:
      *count = kPriceFieldCount;
      return kPriceFields;
    case RuleKind::kShipping:
      *count = kShippingFieldCount;
      return kShippingFields;
    case RuleKind::kTax:
      break;
  }
  *count = kTaxFieldCount;
  return kTaxFields;
}

// The word that names the kind in its error pages.
const char *KindWord(RuleKind kind) {
  switch (kind) {
    case RuleKind::kPrice:
      return "price";
    case RuleKind::kShipping:
      return "shipping";
    case RuleKind::kTax:
      break;
  }
  return "tax";
}

// "The <kind> rule \"<name>\"": the rule name may come from a visitor's
// request, so it is escaped.
KOVString RuleSubject(RuleKind kind, const KOVString &name) {
  KOVString text("The ");
  text.append(KindWord(kind));
  text.append(" rule \"");
  text.append(KOVEscapeHTML(name));
  text.append("\"");
  return text;
}

// Reads the row of that name from the table into the record; false when
// there is none.
[[nodiscard]] bool ReadRuleRow(KOVRequest *request, uint32_t *table, RuleKind kind,
                               const KOVString &name, RuleRecord &record) {
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  // A selection that fails is treated like a missing row, so the caller reports the rule as
  // undefined in both cases.
  if (database.selectRecords(table, KOVSelectEquals(kFieldName, name)) != KOVResult::kOK)
    return false;
  if (database.moveFirst(table) != KOVResult::kOK) return false;
  int count = 0;
  const KOVString *const *fields = FieldsOf(kind, &count);
  // The rule's lists and then its segment count, in one host call.
  const KOVString *names[RuleRecord::kMaximumFields + 1];
  for (int i = 0; i < count; ++i) names[i] = fields[i];
  // The segment count sits right after the fields: for a price rule the texts are 0 to 6 and the
  // count is 7. Shipping fills all 12 places.
  names[count] = &kFieldSegmentCount;
  KOVRecordReader reader(request, names, static_cast<uint32_t>(count) + 1);
  (void)reader.read(table);  // a refused read is asked field by field
  for (int i = 0; i < count; ++i) record.fields[i] = reader.text(static_cast<uint32_t>(i));
  record.segmentCount = reader.getSigned(static_cast<uint32_t>(count));
  // The name is kept as the caller spelled it, not as the row has it.
  record.name = name;
  return true;
}

}  // namespace

namespace {

std::string LowerName(const KOVString &name) {
  std::string key(name.text(), name.length());
  // The cast to unsigned char keeps bytes above 127 from turning into negative values.
  for (char &c : key) c = static_cast<char>(KOVLowerByte(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

std::shared_ptr<const KOVParsedRule> KOVPassRules::find(RuleKind kind,
                                                        const KOVString &name) const {
  Last &last = last_[static_cast<int>(kind)];
  // This shortcut compares exact bytes and so needs no lower-cased key. "Std" asked for after
  // "STD" fails here but still reaches the same entry through the map. The null check skips a slot
  // that has not been filled yet.
  if (last.rule != nullptr && last.name.length() == name.length() &&
      std::memcmp(last.name.text(), name.text(), name.length()) == 0) {
    return last.rule;
  }
  const auto &rules = rules_[static_cast<int>(kind)];
  auto found = rules.find(LowerName(name));
  if (found == rules.end()) return nullptr;
  // Written although the method is const, so threads must not share one pass without a lock.
  last.name = name;
  last.rule = found->second;
  return found->second;
}

void KOVPassRules::keep(RuleKind kind, const KOVString &name,
                        std::shared_ptr<const KOVParsedRule> rule) {
  // emplace leaves an existing entry alone, so the rule remembered in last_ cannot differ from the
  // one in the map.
  rules_[static_cast<int>(kind)].emplace(LowerName(name), std::move(rule));
}

KOVResult KOVLoadRule(KOVRequest *request, uint32_t *table, RuleKind kind, const KOVString &name,
                      const KOVHashedString &siteKey, KOVPassRules *pass,
                      std::shared_ptr<const KOVParsedRule> &rule) {
  if (pass != nullptr) {
    rule = pass->find(kind, name);
    if (rule != nullptr) return KOVResult::kOK;
  }
  RuleCache &cache = RuleCache::shared();
  // Taken before the table is read: an edit that lands after the read
  // removes the rule and so makes this copy too old to keep.
  const uint64_t generation = cache.generation();
  rule = cache.find(kind, siteKey, name);
  if (rule == nullptr) {
    RuleRecord record;
    // With a null table only the pass and the cache can supply the rule.
    if (table != nullptr && ReadRuleRow(request, table, kind, name, record)) {
      rule = KOVParseRule(kind, record);
      // A copy refused as too old is read again on the next use.
      (void)cache.insert(kind, siteKey, name, rule, generation);
    }
  }
  if (rule != nullptr) {
    if (pass != nullptr) pass->keep(kind, name, rule);
    return KOVResult::kOK;
  }
  // The caller gets an empty rule along with the error code. It goes into neither the cache nor
  // the pass, so the next use of the name looks in the table again.
  RuleRecord undefined;
  undefined.name = name;
  rule = KOVParseRule(kind, undefined);
  KOVString message = RuleSubject(kind, name);
  message.append(" is undefined.");
  KOVString suggestion("Please specify existing ");
  suggestion.append(KindWord(kind));
  suggestion.append(" rule.");
  KOVShowErrorPage(request, message, suggestion);
  return KOVResult::kUndefinedRule;
}

KOVResult KOVLoadRule(KOVRequest *request, uint32_t *table, RuleKind kind, const KOVString &name,
                      const KOVHashedString &siteKey, RuleRecord &record) {
  std::shared_ptr<const KOVParsedRule> rule;
  const KOVResult result = KOVLoadRule(request, table, kind, name, siteKey, nullptr, rule);
  // The rule is dereferenced without a check because the call above sets it on failure too.
  record.name = KOVString(rule->record.name.text(), rule->record.name.length());
  record.segmentCount = rule->record.segmentCount;
  // All 11 places are copied, not just the kind's own, so a record used before keeps no text of an
  // earlier rule: for a price rule, 7 to 10 are overwritten as well.
  for (int i = 0; i < RuleRecord::kMaximumFields; ++i) {
    const KOVString &field = rule->record.fields[i];
    record.fields[i] = KOVString(field.text(), field.length());
  }
  return result;
}

// Checks nothing itself; the caller has already found the scope wrong. The result is the same as
// for a missing rule, so only the page tells the two apart.
KOVResult KOVReportInvalidScope(KOVRequest *request, RuleKind kind, const KOVString &name) {
  KOVString message = RuleSubject(kind, name);
  message.append(" contains an invalid scope.");
  const char *word = KindWord(kind);
  KOVString suggestion("Please specify item scoped ");
  suggestion.append(word);
  suggestion.append(" rules for individual products and basket scoped ");
  suggestion.append(word);
  suggestion.append(" rules for the entire basket.");
  KOVShowErrorPage(request, message, suggestion);
  return KOVResult::kUndefinedRule;
}
