/*
 * Creates and extends the SQLite tables that hold a module's records, and reads their shape back.
 * A table is found or made by name, its columns are read into field descriptions, and those become
 * a shared constant schema with ready-made record statements. The metadata table links these
 * steps: adding a field writes its type word there, loading fields reads it back, and making a
 * table first clears old rows under its name. It must therefore exist before any of those three
 * runs.
 */
#include "core/table_schema.h"

#include <algorithm>

#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "kov/module.h"

namespace kovhost {
namespace {

constexpr char kMetadataTable[] = "__kovhost_fields__";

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

namespace {}  // namespace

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

namespace {

bool Execute(SqliteConnection &connection, const std::string &sql) {
  return connection.execute(sql);
}

}  // namespace

bool BeginTransaction(SqliteConnection &connection, bool writeIntent) {
  // Views never take the write lock; a session that meets a conflict is run
  // again with the lock taken up front.
  return connection.executeKept(writeIntent ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

// The NOCASE collation on both key columns makes "Name" and "NAME" one key. The deletes, joins and
// replacements on this table rely on it to match names whatever their letter case.
bool EnsureSchemaMetadata(SqliteConnection &connection, std::string *error) {
  return connection.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kMetadataTable +
                                " (table_name TEXT NOT NULL COLLATE NOCASE,"
                                " field_name TEXT NOT NULL COLLATE NOCASE,"
                                " type_word INTEGER NOT NULL,"
                                " PRIMARY KEY (table_name, field_name))",
                            error);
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

// Looks the name up first and creates the table when it is missing; an existing table must prove
// it has KOVIDFIELD. storedName is filled before that check, so it means something only when the
// result is kHostOk.
uint32_t EnsureModuleTable(SqliteConnection &connection, const std::string &name,
                           std::string *storedName, bool *created) {
  if (created != nullptr) *created = false;
  if (!IsUsableTableName(name)) return kHostRefused;
  SqliteStatement find;
  if (!connection.prepareKept(
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
          &find)) {
    return kHostDatabaseError;
  }
  find.bindText(1, name);
  int rc = find.step();
  if (rc == SQLITE_ROW) {
    *storedName = std::get<std::string>(find.column(0));
  } else if (rc == SQLITE_DONE) {
    // Metadata left behind by a table dropped with plain SQL must not describe
    // the new one.
    SqliteStatement forget;
    // The row match ignores letter case through the column's collation, so rows noted under
    // another spelling of the name go too. Without this, LoadFields would give a new column the
    // old type word if the names matched.
    if (!connection.prepareKept(
            std::string("DELETE FROM ") + kMetadataTable + " WHERE table_name = ?1", &forget) ||
        !forget.bindText(1, name) || forget.step() != SQLITE_DONE) {
      return kHostDatabaseError;
    }
    if (!Execute(connection, "CREATE TABLE " + QuoteIdentifier(name) + " (" +
                                 QuoteIdentifier(kIdField) +
                                 " INTEGER PRIMARY KEY AUTOINCREMENT)")) {
      return kHostDatabaseError;
    }
    *storedName = name;
    if (created != nullptr) *created = true;
    return kHostOk;
  } else {
    return kHostDatabaseError;
  }

  SqliteStatement columns;
  if (!connection.prepareKept("SELECT name FROM pragma_table_info(?1)", &columns)) {
    return kHostDatabaseError;
  }
  columns.bindText(1, *storedName);
  while ((rc = columns.step()) == SQLITE_ROW) {
    SqlValue column = columns.column(0);
    if (auto text = std::get_if<std::string>(&column)) {
      if (EqualsIgnoringAsciiCase(*text, kIdField)) return kHostOk;
    }
  }
  // Reaching the end of the columns proves KOVIDFIELD is absent, which is a refusal; any other
  // code means the listing itself broke off.
  return rc == SQLITE_DONE ? kHostRefused : kHostDatabaseError;
}

uint32_t LoadFields(SqliteConnection &connection, const std::string &table,
                    std::vector<FieldInfo> *fields) {
  fields->clear();
  SqliteStatement columns;
  // The LEFT JOIN keeps columns that have no metadata row, with a null type word. The metadata key
  // allows one row per table and field, so no column appears twice. In the field comparison the
  // metadata column stands on the left, so its NOCASE collation is the one applied.
  if (!connection.prepareKept(std::string("SELECT c.name, c.type, m.type_word"
                                          " FROM pragma_table_info(?1) AS c LEFT JOIN ") +
                                  kMetadataTable +
                                  " AS m ON m.table_name = ?1 AND m.field_name = c.name"
                                  " ORDER BY c.cid",
                              &columns)) {
    return kHostDatabaseError;
  }
  columns.bindText(1, table);
  int rc;
  while ((rc = columns.step()) == SQLITE_ROW) {
    SqlValue name = columns.column(0);
    SqlValue declared = columns.column(1);
    SqlValue word = columns.column(2);
    FieldInfo field;
    if (auto text = std::get_if<std::string>(&name)) field.name = *text;
    if (EqualsIgnoringAsciiCase(field.name, kIdField)) continue;
    if (auto stored = std::get_if<int64_t>(&word)) {
      field.word = static_cast<uint32_t>(*stored);
    } else {
      auto text = std::get_if<std::string>(&declared);
      field.word = WordForDeclaredType(text != nullptr ? *text : std::string());
    }
    // A word whose kind the host does not offer is read and written as text.
    field.storage = StorageForKind(KOV_FIELD_KIND(field.word)).value_or(FieldStorage::kText);
    fields->push_back(std::move(field));
  }
  return rc == SQLITE_DONE ? kHostOk : kHostDatabaseError;
}

// Checks the name and kind before touching the database, so those refusals leave nothing to undo.
// The existing list is not updated: a caller needs a fresh LoadFields to see the new column.
uint32_t AddTableField(SqliteConnection &connection, const std::string &table,
                       const std::vector<FieldInfo> &existing, const std::string &field,
                       uint32_t word) {
  if (!IsUsableFieldName(field) || FindField(existing, field) != nullptr) return kHostRefused;
  std::optional<FieldStorage> storage = StorageForKind(KOV_FIELD_KIND(word));
  if (!storage.has_value()) return kHostBadArgument;

  // A savepoint nests inside the session's open transaction, so a failed step undoes this field
  // alone and keeps the session's earlier work.
  if (!Execute(connection, "SAVEPOINT kovhost_add_field")) return kHostDatabaseError;
  bool ok = Execute(connection, "ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " +
                                    QuoteIdentifier(field) + " " + SqlTypeForStorage(*storage));
  if (ok) {
    SqliteStatement note;
    // OR REPLACE matters when a row for this field name is still there, for example after the
    // column was dropped with plain SQL; a plain INSERT would then fail on the primary key.
    ok = connection.prepareKept(std::string("INSERT OR REPLACE INTO ") + kMetadataTable +
                                    " (table_name, field_name, type_word) VALUES (?1, ?2, ?3)",
                                &note) &&
         note.bindText(1, table) && note.bindText(2, field) && note.bindInteger(3, word) &&
         note.step() == SQLITE_DONE;
  }
  const uint32_t flags = KOV_FIELD_FLAGS(word);
  if (ok && (flags & kFieldFlagIndexed) != 0) {
    ok = Execute(connection, "CREATE INDEX " + QuoteIdentifier(IndexName(table, field, "ix")) +
                                 " ON " + QuoteIdentifier(table) + " (" + QuoteIdentifier(field) +
                                 ")");
  }
  // The two flags are independent: 0x06 makes both indexes. Existing records hold NULL in the new
  // column, and NULLs do not collide in a unique index.
  if (ok && (flags & kFieldFlagUniqueNoCase) != 0) {
    ok = Execute(connection,
                 "CREATE UNIQUE INDEX " + QuoteIdentifier(IndexName(table, field, "uq")) + " ON " +
                     QuoteIdentifier(table) + " (" + QuoteIdentifier(field) + " COLLATE NOCASE)");
  }
  if (!ok) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE must follow to
    // remove it.
    Execute(connection, "ROLLBACK TO kovhost_add_field");
    Execute(connection, "RELEASE kovhost_add_field");
    return kHostDatabaseError;
  }
  return Execute(connection, "RELEASE kovhost_add_field") ? kHostOk : kHostDatabaseError;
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
