#include "core/sqlite/sqlite_schema.h"

#include <cassert>

#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "kov/module.h"

namespace kovhost {
namespace {

constexpr char kMetadataTable[] = "__kovhost_fields__";

[[nodiscard]] bool Execute(SqliteConnection &connection, const std::string &sql) {
  return connection.execute(sql);
}

// The pragmas themselves, not their table-valued forms: a kept PRAGMA
// statement reads the value when stepped, whereas a pragma table prepares a
// PRAGMA statement of its own every time it is scanned (four prepares a
// session, twice at the start and twice at the end).
[[nodiscard]] bool ReadPragmaInteger(SqliteConnection &connection, const std::string &pragma,
                                     int64_t *value) {
  SqliteStatement statement;
  if (!connection.prepareKept(pragma, &statement) || statement.step() != SQLITE_ROW) return false;
  *value = statement.columnInteger(0);
  return true;
}

}  // namespace

bool BeginTransaction(SqliteConnection &connection, bool writeIntent) {
  // Views never take the write lock; a session that meets a conflict is run
  // again with the lock taken up front.
  return connection.executeKept(writeIntent ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

bool ReadSchemaStamp(SqliteConnection &connection, SchemaStamp *stamp) {
  assert(!connection.inAutocommit());
  static const std::string kSchemaVersion = "PRAGMA schema_version";
  static const std::string kDataVersion = "PRAGMA data_version";
  if (!ReadPragmaInteger(connection, kSchemaVersion, &stamp->schemaVersion) ||
      !ReadPragmaInteger(connection, kDataVersion, &stamp->dataVersion)) {
    return false;
  }
  stamp->changedRows = sqlite3_total_changes64(connection.raw());
  return true;
}

bool EnsureSchemaMetadata(SqliteConnection &connection, std::string *error) {
  return connection.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kMetadataTable +
                                " (table_name TEXT NOT NULL COLLATE NOCASE,"
                                " field_name TEXT NOT NULL COLLATE NOCASE,"
                                " type_word INTEGER NOT NULL,"
                                " PRIMARY KEY (table_name, field_name))",
                            error);
}

HostResult EnsureModuleTable(SqliteConnection &connection, const std::string &name,
                             std::string *storedName, bool *created) {
  if (created != nullptr) *created = false;
  if (!IsUsableTableName(name)) return HostResult::kRefused;
  SqliteStatement find;
  if (!connection.prepareKept(
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
          &find)) {
    return HostResult::kDatabaseError;
  }
  if (!find.bindText(1, name)) return HostResult::kDatabaseError;
  int rc = find.step();
  if (rc == SQLITE_ROW) {
    *storedName = std::get<std::string>(find.column(0));
  } else if (rc == SQLITE_DONE) {
    // Metadata left behind by a table dropped with plain SQL must not describe
    // the new one.
    SqliteStatement forget;
    if (!connection.prepareKept(
            std::string("DELETE FROM ") + kMetadataTable + " WHERE table_name = ?1", &forget) ||
        !forget.bindText(1, name) || forget.step() != SQLITE_DONE) {
      return HostResult::kDatabaseError;
    }
    if (!Execute(connection, "CREATE TABLE " + QuoteIdentifier(name) + " (" +
                                 QuoteIdentifier(kIdField) +
                                 " INTEGER PRIMARY KEY AUTOINCREMENT)")) {
      return HostResult::kDatabaseError;
    }
    *storedName = name;
    if (created != nullptr) *created = true;
    return HostResult::kOk;
  } else {
    return HostResult::kDatabaseError;
  }

  SqliteStatement columns;
  if (!connection.prepareKept("SELECT name FROM pragma_table_info(?1)", &columns)) {
    return HostResult::kDatabaseError;
  }
  if (!columns.bindText(1, *storedName)) return HostResult::kDatabaseError;
  while ((rc = columns.step()) == SQLITE_ROW) {
    SqlValue column = columns.column(0);
    if (auto text = std::get_if<std::string>(&column)) {
      if (EqualsIgnoringAsciiCase(*text, kIdField)) return HostResult::kOk;
    }
  }
  return rc == SQLITE_DONE ? HostResult::kRefused : HostResult::kDatabaseError;
}

HostResult LoadFields(SqliteConnection &connection, const std::string &table,
                      std::vector<FieldInfo> *fields) {
  fields->clear();
  SqliteStatement columns;
  if (!connection.prepareKept(std::string("SELECT c.name, c.type, m.type_word"
                                          " FROM pragma_table_info(?1) AS c LEFT JOIN ") +
                                  kMetadataTable +
                                  " AS m ON m.table_name = ?1 AND m.field_name = c.name"
                                  " ORDER BY c.cid",
                              &columns)) {
    return HostResult::kDatabaseError;
  }
  if (!columns.bindText(1, table)) return HostResult::kDatabaseError;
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
  return rc == SQLITE_DONE ? HostResult::kOk : HostResult::kDatabaseError;
}

HostResult AddTableField(SqliteConnection &connection, const std::string &table,
                         const std::vector<FieldInfo> &existing, const std::string &field,
                         uint32_t word) {
  if (!IsUsableFieldName(field) || FindField(existing, field) != nullptr) {
    return HostResult::kRefused;
  }
  std::optional<FieldStorage> storage = StorageForKind(KOV_FIELD_KIND(word));
  if (!storage.has_value()) return HostResult::kBadArgument;

  if (!Execute(connection, "SAVEPOINT kovhost_add_field")) return HostResult::kDatabaseError;
  bool ok = Execute(connection, "ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " +
                                    QuoteIdentifier(field) + " " + SqlTypeForStorage(*storage));
  if (ok) {
    SqliteStatement note;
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
  if (ok && (flags & kFieldFlagUniqueNoCase) != 0) {
    ok = Execute(connection,
                 "CREATE UNIQUE INDEX " + QuoteIdentifier(IndexName(table, field, "uq")) + " ON " +
                     QuoteIdentifier(table) + " (" + QuoteIdentifier(field) + " COLLATE NOCASE)");
  }
  if (!ok) {
    // These fail only when SQLite has rolled back the whole transaction by
    // itself, which the session then finds (it is in autocommit).
    (void)Execute(connection, "ROLLBACK TO kovhost_add_field");
    (void)Execute(connection, "RELEASE kovhost_add_field");
    return HostResult::kDatabaseError;
  }
  return Execute(connection, "RELEASE kovhost_add_field") ? HostResult::kOk
                                                          : HostResult::kDatabaseError;
}

}  // namespace kovhost
