#include "core/table_schema.h"

#include <algorithm>

#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "kov/module.h"

namespace kovhost {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// With "ix", table "a_b" and field "c" give __kovhost_ix_3_a_b_c, while table "a" and field "b_c"
// give __kovhost_ix_1_a_b_c.
std::string IndexName(const std::string &table, const std::string &field, const char *what) {
  // The table name's length keeps ("a_b", "c") and ("a", "b_c") apart.
  return std::string("__kovhost_") + what + "_" + std::to_string(table.size()) + "_" + table + "_" +
         field;
}

uint32_t WordForDeclaredType(std::string declared) {
  for (char &c : declared) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // INT is tested first, as in SQLite's own affinity rules, so the order matters: "bigint" is
  // signed, and so is "FLOATING POINT", because POINT contains INT. "DOUBLE PRECISION" falls
  // through to the next test, and "VARCHAR(20)" or an empty type ends as memo.
  if (declared.find("INT") != std::string::npos) return KOV_FIELD_WORD(0, KOV_KIND_SIGNED, 0);
  if (declared.find("REAL") != std::string::npos || declared.find("FLOA") != std::string::npos ||
      declared.find("DOUB") != std::string::npos) {
    return KOV_FIELD_WORD(0, KOV_KIND_DOUBLE, 0);
  }
  return KOV_FIELD_WORD(0, KOV_KIND_MEMO, 0);
}

// The "__kovhost_" prefix covers the metadata table and also the names IndexName builds; SQLite
// keeps tables and indexes in one namespace, so a module table with such a name could block an
// index.
bool IsUsableTableName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos &&
         !StartsWithIgnoringCase(name, "sqlite_") && !StartsWithIgnoringCase(name, "__kovhost_");
}

bool IsUsableFieldName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos &&
         !EqualsIgnoringAsciiCase(name, kIdField);
}

std::shared_ptr<const TableSchema> DescribeTable(std::string storedName,
                                                 std::vector<FieldInfo> fields) {
  auto schema = std::make_shared<TableSchema>();
  const std::string table = QuoteIdentifier(storedName);
  const std::string byId = " WHERE " + QuoteIdentifier(kIdField) + " = ?1";
  // Without fields the column list would be empty and the SELECT invalid, so the text stays empty.
  // Fields a and b of table t give SELECT a, b FROM t WHERE KOVIDFIELD = ?1, with the names
  // quoted.
  if (!fields.empty()) {
    schema->selectRecordSql = "SELECT ";
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) schema->selectRecordSql += ", ";
      schema->selectRecordSql += QuoteIdentifier(fields[i].name);
    }
    schema->selectRecordSql += " FROM " + table + byId;
  }
  schema->selectionSql = "SELECT " + QuoteIdentifier(kIdField);
  for (const FieldInfo &field : fields) schema->selectionSql += ", " + QuoteIdentifier(field.name);
  schema->selectionSql += " FROM " + table;
  schema->probeRecordSql = "SELECT 1 FROM " + table + byId;
  schema->deleteRecordSql = "DELETE FROM " + table + byId;
  // The moves come after the statement texts are built, since those read both arguments. From here
  // on the fields are reached through the schema.
  schema->name = std::move(storedName);
  schema->fields = std::move(fields);
  const std::vector<FieldInfo> &all = schema->fields;
  // Compares every pair until a clash is found; the outer condition then ends the search.
  for (size_t i = 0; i < all.size() && schema->distinctNames; ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (EqualsIgnoringAsciiCase(all[i].name, all[j].name)) schema->distinctNames = false;
    }
  }
  return schema;
}

// Gives the first match in list order. The pointer refers into the vector and is valid only until
// that vector is changed or destroyed.
const FieldInfo *FindField(const std::vector<FieldInfo> &fields, std::string_view name) {
  auto found = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo &field) {
    return EqualsIgnoringAsciiCase(field.name, name);
  });
  return found == fields.end() ? nullptr : &*found;
}

// LoadFields leaves KOVIDFIELD out, so FindField does not find it in a loaded list; this supplies
// its description. The static is built once and lives until the program ends.
const FieldInfo &IdFieldInfo() {
  static const FieldInfo info{kIdField, KOV_FIELD_WORD(0, KOV_KIND_SIGNED, 0),
                              FieldStorage::kInteger};
  return info;
}

}  // namespace kovhost
