// The shape of module tables in SQLite: the functions of table_schema.h
// over a SqliteConnection.
//
// KOVIDFIELD is an INTEGER PRIMARY KEY AUTOINCREMENT column, so SQLite never
// hands out a deleted record's number again. The flag 0x04 makes a unique
// index with COLLATE NOCASE. A schema stamp is SQLite's schema version, its
// data version and the connection's count of changed rows.
#ifndef KOVHOST_SQLITE_SCHEMA_H
#define KOVHOST_SQLITE_SCHEMA_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/table_schema.h"
#include "core/table_schema_cache.h"

namespace kovhost {

// Begins a module session's transaction: deferred, or holding the write
// lock (waiting up to the busy timeout) with `writeIntent`.
[[nodiscard]] bool BeginTransaction(SqliteConnection &connection, bool writeIntent);

// False when SQLite fails. Inside a transaction, so that no other
// connection's commit slips in between.
[[nodiscard]] bool ReadSchemaStamp(SqliteConnection &connection, SchemaStamp *stamp);

// Creates the metadata table if it is missing.
[[nodiscard]] bool EnsureSchemaMetadata(SqliteConnection &connection, std::string *error);

// Creates the table with only KOVIDFIELD if it does not exist, and gives the
// table's stored name (and, when asked, whether it was made now).
// HostResult::kRefused for an unusable name or an existing table without
// KOVIDFIELD; HostResult::kDatabaseError when SQLite fails.
HostResult EnsureModuleTable(SqliteConnection &connection, const std::string &name,
                             std::string *storedName, bool *created = nullptr);

// The table's fields other than KOVIDFIELD, in column order.
HostResult LoadFields(SqliteConnection &connection, const std::string &table,
                      std::vector<FieldInfo> *fields);

// Adds a column for the field with its metadata row and the indexes its flags
// ask for, all or nothing. HostResult::kRefused for an unusable or existing
// name, HostResult::kBadArgument for a kind the host does not offer.
HostResult AddTableField(SqliteConnection &connection, const std::string &table,
                         const std::vector<FieldInfo> &existing, const std::string &field,
                         uint32_t word);

}  // namespace kovhost

#endif  // KOVHOST_SQLITE_SCHEMA_H
