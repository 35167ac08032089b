// The shape of module tables, whatever engine keeps them.
//
// A module table's first column is the host's record identifier
// "KOVIDFIELD": identifiers are never reused, so a materialised selection
// cannot land on a new record that took a deleted one's number; the host
// keeps them within 1..2^31-1 so the module may read them as signed 32-bit
// values. Every other column is a field the module (or the host) added,
// named by a quoted identifier, so names such as "SB Handle" work. Each
// field's type word is kept in the metadata table __kovhost_fields__; a
// column without a metadata row (a table the host made with plain SQL) gets
// a word from its declared type: INTEGER kind 2, REAL kind 4, anything else
// kind 7.
//
// The flag bits of a field type word mean, to this host:
//   0x02  keep an index on the field (fast "F='v'" selections);
//   0x04  the field is unique without regard to ASCII case: adding a record
//         whose value differs from a stored one only in letter case fails.
//         Empty (NULL) values do not collide.
// Other flag bits are kept in the word and have no effect.
//
// Table and field names compare without regard to ASCII case, as SQLite's
// identifiers do; a field keeps the spelling it was added with.
//
// Each engine gives the functions that make and read these tables over its
// own connection (sqlite/sqlite_schema.h, postgres/postgres_schema.h).
#ifndef KOVHOST_TABLE_SCHEMA_H
#define KOVHOST_TABLE_SCHEMA_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_database.h"
#include "core/sql_identifier.h"
#include "core/value_conversion.h"

namespace kovhost {

constexpr char kIdField[] = "KOVIDFIELD";
constexpr uint32_t kFieldFlagIndexed = 0x02;
constexpr uint32_t kFieldFlagUniqueNoCase = 0x04;
constexpr int64_t kMaxRecordId = 0x7FFFFFFF;

struct FieldInfo {
  std::string name;  // as stored
  uint32_t word = 0;
  FieldStorage storage = FieldStorage::kText;
};

// One module table as a session uses it: its stored name, its fields other
// than KOVIDFIELD in column order, and the texts of the statements made for
// each record, written once. Shared, never changed: a table whose fields
// change gets a new one.
struct TableSchema {
  std::string name;  // as stored
  std::vector<FieldInfo> fields;
  std::string selectRecordSql;  // every field of record ?1, in field order; empty without fields
  std::string selectionSql;     // "SELECT" KOVIDFIELD and every field "FROM" the table
  std::string probeRecordSql;   // a row when record ?1 exists
  std::string deleteRecordSql;  // deletes record ?1
  // No two fields' names are equal without regard to ASCII case (a
  // PostgreSQL table made with plain SQL may hold "Name" and "NAME"): a
  // case-blind match is then the only one.
  bool distinctNames = true;
};

std::shared_ptr<const TableSchema> DescribeTable(std::string storedName,
                                                 std::vector<FieldInfo> fields);

// Table names the module may use: not empty, no zero byte, not one of
// SQLite's ("sqlite_...") or the host's own ("__kovhost_...").
bool IsUsableTableName(std::string_view name);
// Field names the module may add: not empty, no zero byte, not KOVIDFIELD.
bool IsUsableFieldName(std::string_view name);

// The kind of a column the host did not make, from its declared SQL type:
// integers kind 2, floating point kind 4, anything else kind 7.
uint32_t WordForDeclaredType(std::string declared);
// The name of the index a field's flags ask for ("ix" or "uq").
std::string IndexName(const std::string &table, const std::string &field, const char *what);

// The field whose name equals `name` without regard to ASCII case, or null.
const FieldInfo *FindField(const std::vector<FieldInfo> &fields, std::string_view name);

// The pseudo-field KOVIDFIELD (kind 2, integer storage).
const FieldInfo &IdFieldInfo();

}  // namespace kovhost

#endif  // KOVHOST_TABLE_SCHEMA_H
