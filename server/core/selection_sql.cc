/*
 * Turns a selection text into a parameterized query in two stages. ParseSelectionText splits the
 * text into conditions and an optional order field without knowing the table. A builder then
 * starts the SELECT and hands over to AppendSelection, which resolves the names against the
 * table's fields, converts the values and appends WHERE and ORDER BY. Field names from the text
 * reach the SQL only as the resolved field's own quoted name, and values only as parameters. The
 * query is usable only after kOk: a name found to be unknown halfway leaves partial SQL behind.
 */
#include "core/selection_sql.h"

#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "core/sql_identifier.h"

namespace kovhost {
namespace {

constexpr std::string_view kEquals = "='";
constexpr std::string_view kAnd = " AND ";
constexpr std::string_view kOrderBy = "ORDER BY ";
constexpr std::string_view kThenOrderBy = " ORDER BY ";
// The module writes one condition, or two joined by AND (never ordered).
constexpr size_t kMaxConditions = 2;

// `at` must not be past the end of `text`: the subtraction is unsigned and would wrap to a huge
// length.
bool StartsWith(std::string_view text, size_t at, std::string_view piece) {
  return text.size() - at >= piece.size() && text.compare(at, piece.size(), piece) == 0;
}

// Inner spaces are part of names such as "SB Handle"; outer ones only come
// from a text the module never writes.
bool IsFieldName(std::string_view name) {
  return !name.empty() && name.find('\'') == std::string_view::npos && name.front() != ' ' &&
         name.back() != ' ';
}

// The id field is answered before the list is searched, so it resolves whether or not `fields`
// holds it. Null means the table has no such field.
const FieldInfo *Resolve(const std::vector<FieldInfo> &fields, std::string_view name) {
  if (EqualsIgnoringAsciiCase(name, kIdField)) return &IdFieldInfo();
  return FindField(fields, name);
}

// Tries the narrowest class first and falls through to text. For an integer field "7001" gives an
// integer, "1.5" a double and "abc" stays text, which AppendSelection then has to treat specially.
SqlValue ComparisonValue(const FieldInfo &field, const std::string &value) {
  if (field.storage == FieldStorage::kInteger) {
    if (std::optional<int64_t> integer = ParseInteger(value)) return *integer;
  }
  if (field.storage != FieldStorage::kText) {
    if (std::optional<double> real = ParseDouble(value)) return *real;
  }
  return value;
}

}  // namespace

bool ParseSelectionText(std::string_view text, SelectionText *out) {
  *out = SelectionText{};
  // Checked before any splitting, so neither a name nor a value can carry a zero byte further.
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.empty()) return true;
  if (StartsWith(text, 0, kOrderBy)) {
    // The whole rest counts as one name. "ORDER BY G DESC" therefore parses, with "G DESC" as the
    // field, and is refused later unless the table has a field of that name.
    std::string_view field = text.substr(kOrderBy.size());
    if (!IsFieldName(field)) return false;
    out->orderBy = std::string(field);
    return true;
  }
  size_t at = 0;
  while (true) {
    // Tested before each condition is read, so a second AND is refused here even when a
    // well-formed condition follows it.
    if (out->conditions.size() == kMaxConditions) return false;
    const size_t equals = text.find(kEquals, at);
    if (equals == std::string_view::npos) return false;
    SelectionCondition condition;
    condition.field = std::string(text.substr(at, equals - at));
    if (!IsFieldName(condition.field)) return false;
    at = equals + kEquals.size();
    bool closed = false;
    // Reads up to the closing quote. For F='a''b' the doubled quote adds one quote and skips two
    // characters, giving a'b. F='' closes at once with an empty value. F=''' takes its last two
    // quotes as a doubled one, runs out of text and is refused as unclosed.
    while (at < text.size()) {
      if (text[at] == '\'') {
        if (at + 1 < text.size() && text[at + 1] == '\'') {
          condition.value.push_back('\'');
          at += 2;
          continue;
        }
        closed = true;
        ++at;
        break;
      }
      condition.value.push_back(text[at++]);
    }
    if (!closed) return false;
    out->conditions.push_back(std::move(condition));
    if (at == text.size()) return true;
    if (StartsWith(text, at, kAnd)) {
      at += kAnd.size();
      continue;
    }
    // An order is taken only after exactly one condition; after two, the same text falls through
    // to the refusal below.
    if (out->conditions.size() == 1 && StartsWith(text, at, kThenOrderBy)) {
      std::string_view field = text.substr(at + kThenOrderBy.size());
      if (!IsFieldName(field)) return false;
      out->orderBy = std::string(field);
      return true;
    }
    return false;
  }
}

HostResult BuildSelectionQuery(const std::string &table, const std::vector<FieldInfo> &fields,
                               const SelectionText &selection, SelectionQuery *query,
                               bool withFields) {
  // The id is always column 0, so with `withFields` the field at position i is column i + 1.
  query->sql = "SELECT " + QuoteIdentifier(kIdField);
  if (withFields) {
    for (const FieldInfo &field : fields) query->sql += ", " + QuoteIdentifier(field.name);
  }
  query->sql += " FROM " + QuoteIdentifier(table);
  return AppendSelection(fields, selection, query);
}

HostResult BuildSelectionQuery(const TableSchema &schema, const SelectionText &selection,
                               SelectionQuery *query) {
  // The stored start must end right after the table name, because WHERE or ORDER BY is appended to
  // it directly.
  query->sql = schema.selectionSql;
  return AppendSelection(schema.fields, selection, query);
}

HostResult AppendSelection(const std::vector<FieldInfo> &fields, const SelectionText &selection,
                           SelectionQuery *query) {
  const std::string id = QuoteIdentifier(kIdField);
  // Only the parameters start afresh; the SQL already in the query is the start this function adds
  // to.
  query->parameters.clear();
  for (size_t i = 0; i < selection.conditions.size(); ++i) {
    const SelectionCondition &condition = selection.conditions[i];
    const FieldInfo *field = Resolve(fields, condition.field);
    if (field == nullptr) return HostResult::kNotFound;
    query->parameters.push_back(ComparisonValue(*field, condition.value));
    // A value that reads as no number is compared with the number field's
    // text: PostgreSQL would refuse to read it as the column's number (and
    // end the session's transaction), where SQLite finds no number equal to
    // it. Either way only text kept in the field can match.
    const bool textForNumber = field->storage != FieldStorage::kText &&
                               std::holds_alternative<std::string>(query->parameters.back());
    const std::string column = textForNumber ? "CAST(" + QuoteIdentifier(field->name) + " AS TEXT)"
                                             : QuoteIdentifier(field->name);
    query->sql += i == 0 ? " WHERE " : " AND ";
    // The parameter was pushed above, so the size is its number counted from 1: ?1 for the first
    // condition, ?2 for the second.
    const std::string parameter = "?" + std::to_string(query->parameters.size());
    // The parentheses keep the OR inside its own condition, as in (F = ?1 OR F IS NULL) AND G =
    // ?2. Without them AND would bind tighter and records failing the second condition could
    // match.
    if (condition.value.empty()) {
      query->sql += "(" + column + " = " + parameter + " OR " + column + " IS NULL)";
    } else {
      query->sql += column + " = " + parameter;
    }
  }
  query->sql += " ORDER BY ";
  if (selection.orderBy.has_value()) {
    const FieldInfo *field = Resolve(fields, *selection.orderBy);
    if (field == nullptr) return HostResult::kNotFound;
    // Records whose field was never set come first, as SQLite sorts them;
    // PostgreSQL would put them last.
    if (field->name != kIdField) query->sql += QuoteIdentifier(field->name) + " NULLS FIRST, ";
  }
  // The id is always the last sort key, so records with equal order values still come in a fixed
  // order. When the order field is the id itself, the step above adds nothing and it is named
  // once.
  query->sql += id;
  return HostResult::kOk;
}

}  // namespace kovhost
