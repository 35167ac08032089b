// The shape of module tables in PostgreSQL: the functions of table_schema.h
// over a PgConnection.
//
// A module table's first column is "KOVIDFIELD", an integer identity column
// (identifiers are never reused and stay within the signed 32-bit range).
// Fields are columns of type bigint (kinds 2 and 3), double precision
// (kind 4) or text COLLATE "C" (kinds 5, 6 and 7: decimal numbers are kept
// as their exact text), so text compares and sorts byte for byte, as in
// SQLite. Type words live in "__kovhost_fields__"; the flag 0x02 makes an
// index, 0x04 a unique index on lower(field COLLATE "C"), which folds ASCII
// letters only, like SQLite's NOCASE. Table and field names are found
// without regard to ASCII case and keep the spelling they were made with.
//
// Every schema change moves the counter in "__kovhost_schema_version__",
// which is what a connection's schema cache is stamped with. A session that
// means to write takes "__kovhost_write_turn__" in EXCLUSIVE mode before its
// snapshot, so retries across every host take turns.
#ifndef KOVHOST_POSTGRES_SCHEMA_H
#define KOVHOST_POSTGRES_SCHEMA_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_result_codes.h"
#include "core/postgres/postgres_connection.h"
#include "core/table_schema.h"
#include "core/table_schema_cache.h"

namespace kovhost {

// REPEATABLE READ (postgres_database.h says why); with `writeIntent` the
// write turn is taken first.
[[nodiscard]] bool BeginTransaction(PgConnection &connection, bool writeIntent);
[[nodiscard]] bool ReadSchemaStamp(PgConnection &connection, SchemaStamp *stamp);
// The host's own tables, made once (two hosts starting at once take turns).
[[nodiscard]] bool EnsureSchemaMetadata(PgConnection &connection, std::string *error);
HostResult EnsureModuleTable(PgConnection &connection, const std::string &name,
                             std::string *storedName, bool *created = nullptr);
HostResult LoadFields(PgConnection &connection, const std::string &table,
                      std::vector<FieldInfo> *fields);
HostResult AddTableField(PgConnection &connection, const std::string &table,
                         const std::vector<FieldInfo> &existing, const std::string &field,
                         uint32_t word);

}  // namespace kovhost

#endif  // KOVHOST_POSTGRES_SCHEMA_H
