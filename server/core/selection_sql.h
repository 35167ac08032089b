// Selection texts of KOV_DB_SELECT_RECORDS and the SQL they become.
//
// The host accepts exactly the forms the module writes, with the keywords in
// upper case and single spaces as shown, and refuses everything else before
// any SQL is made:
//
//   (empty)                       all records
//   F='v'                         F equals v
//   F='v' AND G='w'               both conditions hold
//   F='v' ORDER BY G              F equals v, ordered by G
//   ORDER BY G                    all records, ordered by G
//
// F and G are field names of the table (they may contain spaces, as in
// "SB Handle"; they are matched like SQL identifiers, without regard to ASCII
// case); v and w are values between single quotes with each inner quote
// doubled. A lower-case "and", a second quote out of place, a semicolon or
// any further SQL after a value is refused. Records come in the order of G
// (records without a value of G first) and then of KOVIDFIELD; without
// ORDER BY in the order of KOVIDFIELD.
//
// Values are bound as parameters, never spliced into the SQL. A value
// compares with the field's stored class: as an integer with an integer
// field when it is a whole number ('7001' finds 7001), as a number with a
// double field, and byte for byte with a text field; a value that is no
// number finds no number (only text a number field may hold in SQLite).
// An empty value also finds records whose field was never set. The SQL is
// the same for both engines.
#ifndef KOVHOST_SELECTION_SQL_H
#define KOVHOST_SELECTION_SQL_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_result_codes.h"
#include "core/table_schema.h"
#include "core/value_conversion.h"

namespace kovhost {

struct SelectionCondition {
  std::string field;
  std::string value;  // quotes undoubled
};

struct SelectionText {
  std::vector<SelectionCondition> conditions;
  std::optional<std::string> orderBy;
};

// False when the text is not one of the accepted forms.
[[nodiscard]] bool ParseSelectionText(std::string_view text, SelectionText *out);

struct SelectionQuery {
  // Selects KOVIDFIELD of the matching records, in order; with `withFields`,
  // then every field of `fields` in its order.
  std::string sql;
  std::vector<SqlValue> parameters;
};

// HostResult::kNotFound when a field is not one of the table's (KOVIDFIELD
// counts).
HostResult BuildSelectionQuery(const std::string &table, const std::vector<FieldInfo> &fields,
                               const SelectionText &selection, SelectionQuery *query,
                               bool withFields = false);
// With every field, for a table a session has open: the statement's start is
// the one the schema made once.
HostResult BuildSelectionQuery(const TableSchema &schema, const SelectionText &selection,
                               SelectionQuery *query);
// Appends the conditions and the order to a query's "SELECT ... FROM t".
HostResult AppendSelection(const std::vector<FieldInfo> &fields, const SelectionText &selection,
                           SelectionQuery *query);

}  // namespace kovhost

#endif  // KOVHOST_SELECTION_SQL_H
