#include "core/postgres/postgres_schema.h"

#include <functional>

#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "kov/module.h"

namespace kovhost {
namespace {

// Holds the connection in schema-changing mode for a scope.
class ChangingSchema {
 public:
  explicit ChangingSchema(PgConnection &connection) : connection_(connection) {
    connection_.setChangingSchema(true);
  }
  ~ChangingSchema() { connection_.setChangingSchema(false); }

 private:
  PgConnection &connection_;
};

const char *PgTypeForStorage(FieldStorage storage) {
  switch (storage) {
    case FieldStorage::kInteger:
      return "bigint";
    case FieldStorage::kReal:
      return "double precision";
    default:
      return "text COLLATE \"C\"";
  }
}

// PostgreSQL cuts names at 63 bytes; a long one is made short and distinct.
std::string PgIndexName(const std::string &table, const std::string &field, const char *what) {
  std::string name = IndexName(table, field, what);
  if (name.size() <= 63) return name;
  return std::string("__kovhost_") + what + "_" +
         std::to_string(std::hash<std::string>()(table + '\0' + field));
}

[[nodiscard]] bool BumpSchemaVersion(PgConnection &connection) {
  return connection.execute("UPDATE \"__kovhost_schema_version__\" SET version = version + 1");
}

[[nodiscard]] bool Run(PgConnection &connection, const std::string &sql,
                       const std::vector<SqlValue> &values, int expected) {
  PgStatement statement;
  if (!connection.prepareKept(sql, &statement)) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    // A value PostgreSQL cannot hold fails the step, which notes why.
    (void)statement.bind(static_cast<int>(i + 1), values[i]);
  }
  return statement.step() == expected;
}

}  // namespace

bool BeginTransaction(PgConnection &connection, bool writeIntent) {
  if (!connection.executeKept("BEGIN ISOLATION LEVEL REPEATABLE READ")) return false;
  // LOCK comes before the first query, so the snapshot is taken after the
  // turn is had and sees what the previous holder committed.
  return !writeIntent ||
         connection.executeKept("LOCK TABLE \"__kovhost_write_turn__\" IN EXCLUSIVE MODE");
}

bool ReadSchemaStamp(PgConnection &connection, SchemaStamp *stamp) {
  PgStatement version;
  if (!connection.prepareKept("SELECT version FROM \"__kovhost_schema_version__\"", &version) ||
      version.step() != kStepRow) {
    return false;
  }
  *stamp = SchemaStamp{};
  stamp->schemaVersion = version.columnInteger(0);
  return true;
}

bool EnsureSchemaMetadata(PgConnection &connection, std::string *error) {
  // The advisory lock keeps two hosts that start at once from making the
  // same tables together.
  const bool ok = connection.execute(
      "BEGIN;"
      "SELECT pg_advisory_xact_lock(7306011);"
      // Locking a relation brings in the catalog changes of the host that
      // held the lock before, so IF NOT EXISTS sees its tables.
      "LOCK TABLE pg_catalog.pg_namespace IN ACCESS SHARE MODE;"
      "CREATE TABLE IF NOT EXISTS \"__kovhost_fields__\" (table_name text NOT NULL,"
      " field_name text NOT NULL, type_word bigint NOT NULL);"
      "CREATE UNIQUE INDEX IF NOT EXISTS \"__kovhost_fields_key__\" ON \"__kovhost_fields__\""
      " (lower(table_name COLLATE \"C\"), lower(field_name COLLATE \"C\"));"
      "CREATE TABLE IF NOT EXISTS \"__kovhost_schema_version__\" (version bigint NOT NULL);"
      "INSERT INTO \"__kovhost_schema_version__\" SELECT 0"
      " WHERE NOT EXISTS (SELECT 1 FROM \"__kovhost_schema_version__\");"
      "CREATE TABLE IF NOT EXISTS \"__kovhost_write_turn__\" (turn integer);"
      "COMMIT;",
      error);
  // The failure is the one to tell; a connection left in a failed
  // transaction is rolled back or dropped when the pool takes it back.
  if (!ok) (void)connection.execute("ROLLBACK");
  return ok;
}

HostResult EnsureModuleTable(PgConnection &connection, const std::string &name,
                             std::string *storedName, bool *created) {
  if (created != nullptr) *created = false;
  if (!IsUsableTableName(name)) return HostResult::kRefused;
  PgStatement find;
  if (!connection.prepareKept(
          "SELECT c.relname::text, c.oid::bigint FROM pg_class c"
          " WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p')"
          " AND lower(c.relname::text COLLATE \"C\") = lower(?1::text COLLATE \"C\")"
          " ORDER BY c.oid LIMIT 1",
          &find)) {
    return HostResult::kDatabaseError;
  }
  (void)find.bindText(1, name);  // a usable name holds no zero byte
  const int rc = find.step();
  if (rc == kStepRow) {
    SqlValue stored = find.column(0);
    *storedName = std::get<std::string>(stored);
    PgStatement id;
    if (!connection.prepareKept("SELECT 1 FROM pg_attribute WHERE attrelid = ?1::bigint::oid"
                                " AND attnum > 0 AND NOT attisdropped"
                                " AND attname = 'KOVIDFIELD'",
                                &id)) {
      return HostResult::kDatabaseError;
    }
    (void)id.bindInteger(1, find.columnInteger(1));  // an integer always binds
    // The statements name the column "KOVIDFIELD" exactly; PostgreSQL folds
    // an unquoted KOVIDFIELD of the host's own SQL to another column.
    const int found = id.step();
    if (found == kStepFailed) return HostResult::kDatabaseError;
    return found == kStepRow ? HostResult::kOk : HostResult::kRefused;
  }
  if (rc != kStepDone) return HostResult::kDatabaseError;
  ChangingSchema changing(connection);
  // Metadata left behind by a table dropped with plain SQL must not describe
  // the new one.
  if (!Run(connection,
           "DELETE FROM \"__kovhost_fields__\""
           " WHERE lower(table_name COLLATE \"C\") = lower(?1::text COLLATE \"C\")",
           {name}, kStepDone) ||
      !connection.execute("CREATE TABLE " + QuoteIdentifier(name) + " (" +
                          QuoteIdentifier(kIdField) +
                          " integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY)") ||
      !BumpSchemaVersion(connection)) {
    return HostResult::kDatabaseError;
  }
  *storedName = name;
  if (created != nullptr) *created = true;
  return HostResult::kOk;
}

HostResult LoadFields(PgConnection &connection, const std::string &table,
                      std::vector<FieldInfo> *fields) {
  fields->clear();
  PgStatement columns;
  if (!connection.prepareKept(
          "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), m.type_word"
          " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
          " LEFT JOIN \"__kovhost_fields__\" m"
          " ON lower(m.table_name COLLATE \"C\") = lower(c.relname::text COLLATE \"C\")"
          " AND lower(m.field_name COLLATE \"C\") = lower(a.attname::text COLLATE \"C\")"
          " WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ?1::text"
          " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
          &columns)) {
    return HostResult::kDatabaseError;
  }
  (void)columns.bindText(1, table);  // a table's own name holds no zero byte
  int rc;
  while ((rc = columns.step()) == kStepRow) {
    FieldInfo field;
    SqlValue name = columns.column(0);
    if (auto text = std::get_if<std::string>(&name)) field.name = *text;
    if (EqualsIgnoringAsciiCase(field.name, kIdField)) continue;
    SqlValue word = columns.column(2);
    if (auto stored = std::get_if<int64_t>(&word)) {
      field.word = static_cast<uint32_t>(*stored);
    } else {
      SqlValue declared = columns.column(1);
      auto text = std::get_if<std::string>(&declared);
      field.word = WordForDeclaredType(text != nullptr ? *text : std::string());
    }
    field.storage = StorageForKind(KOV_FIELD_KIND(field.word)).value_or(FieldStorage::kText);
    fields->push_back(std::move(field));
  }
  return rc == kStepDone ? HostResult::kOk : HostResult::kDatabaseError;
}

HostResult AddTableField(PgConnection &connection, const std::string &table,
                         const std::vector<FieldInfo> &existing, const std::string &field,
                         uint32_t word) {
  if (!IsUsableFieldName(field) || FindField(existing, field) != nullptr) {
    return HostResult::kRefused;
  }
  std::optional<FieldStorage> storage = StorageForKind(KOV_FIELD_KIND(word));
  if (!storage.has_value()) return HostResult::kBadArgument;
  ChangingSchema changing(connection);
  connection.beginGuardedWrite();
  bool ok = connection.execute("ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " +
                               QuoteIdentifier(field) + " " + PgTypeForStorage(*storage));
  ok = ok &&
       Run(connection,
           "DELETE FROM \"__kovhost_fields__\" WHERE lower(table_name COLLATE \"C\") ="
           " lower(?1::text COLLATE \"C\") AND lower(field_name COLLATE \"C\") ="
           " lower(?2::text COLLATE \"C\")",
           {table, field}, kStepDone) &&
       Run(connection,
           "INSERT INTO \"__kovhost_fields__\" (table_name, field_name, type_word)"
           " VALUES (?1, ?2, ?3)",
           {table, field, static_cast<int64_t>(word)}, kStepDone);
  const uint32_t flags = KOV_FIELD_FLAGS(word);
  if (ok && (flags & kFieldFlagIndexed) != 0) {
    ok = connection.execute("CREATE INDEX " + QuoteIdentifier(PgIndexName(table, field, "ix")) +
                            " ON " + QuoteIdentifier(table) + " (" + QuoteIdentifier(field) + ")");
  }
  if (ok && (flags & kFieldFlagUniqueNoCase) != 0) {
    const std::string column = *storage == FieldStorage::kText ? QuoteIdentifier(field)
                                                               : QuoteIdentifier(field) + "::text";
    ok = connection.execute("CREATE UNIQUE INDEX " +
                            QuoteIdentifier(PgIndexName(table, field, "uq")) + " ON " +
                            QuoteIdentifier(table) + " (lower(" + column + " COLLATE \"C\"))");
  }
  ok = ok && BumpSchemaVersion(connection);
  connection.endGuardedWrite(ok);
  return ok ? HostResult::kOk : HostResult::kDatabaseError;
}

}  // namespace kovhost
