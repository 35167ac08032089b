// A host database kept in PostgreSQL, shared by every kovhost process that
// names it: a pool of libpq connections to one database.
//
// Each module session is one REPEATABLE READ transaction: it sees one
// snapshot from start to end, and when it changes a row that another session
// changed and committed after that snapshot (SQLSTATE 40001), or deadlocks
// with one (40P01), at any statement or at COMMIT, it answers
// HostResult::kConflict and the host runs the request again (Host::process),
// its session then taking the write turn before its snapshot. That is what the module's
// read-then-write needs: two send-order lists for the last unit both read
// the stock row and both lower it, so the second to write conflicts and its
// retry sees the stock at 0. SERIALIZABLE would also catch write skew across
// different rows, which no module request relies on, but its predicate locks
// on index pages make baskets of different visitors that are written at once
// conflict with each other, and under load some requests ran out of tries.
// Read-only sessions never wait and never conflict.
//
// Text is kept in columns of the "C" collation, so it compares and sorts
// byte for byte like SQLite's. A database in SQL_ASCII encoding keeps any
// byte (as SQLite does); one in UTF8 takes only valid UTF-8.
//
// Thread-safe.
#ifndef KOVHOST_POSTGRES_DATABASE_H
#define KOVHOST_POSTGRES_DATABASE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host_database.h"
#include "core/host_result_codes.h"
#include "core/postgres/postgres_connection.h"
#include "core/table_schema_cache.h"

namespace kovhost {

class PostgresDatabase : public HostDatabase,
                         public std::enable_shared_from_this<PostgresDatabase> {
  struct PooledConnection;

 public:
  class Lease {
   public:
    ~Lease();
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    PgConnection &connection() { return *pooled_->connection; }
    TableSchemaCache &schemas() { return pooled_->schemas; }

   private:
    friend class PostgresDatabase;
    Lease() = default;
    std::shared_ptr<PostgresDatabase> owner_;
    std::unique_ptr<PooledConnection> pooled_;
  };

  // Connects to `address` (a libpq URI such as postgresql://user:pw@host:port/db,
  // or key=value pairs) and makes the host's own tables. Null with the
  // reason in `error` on failure.
  static std::shared_ptr<PostgresDatabase> Open(const std::string &address,
                                                const DatabaseOptions &options = {},
                                                std::string *error = nullptr);
  ~PostgresDatabase() override;

  // A pooled connection, or a new one. Null when PostgreSQL cannot be reached.
  std::unique_ptr<Lease> acquire(std::string *error = nullptr);

  std::unique_ptr<DatabaseSession> beginSession(bool writeIntent, HostResult *code) override;
  [[nodiscard]] bool execute(const std::string &sql, std::string *error = nullptr) override;
  [[nodiscard]] bool query(const std::string &sql, std::vector<ResultRow> *rows,
                           std::string *error = nullptr) override;
  [[nodiscard]] bool run(const std::string &sql, const std::vector<std::string> &parameters,
                         std::vector<ResultRow> *rows, std::string *error = nullptr) override;
  [[nodiscard]] bool defineTable(const std::string &table,
                                 const std::vector<FieldDefinition> &fields,
                                 std::string *error = nullptr) override;
  const char *engine() const override { return "postgresql"; }

 private:
  struct PooledConnection {
    std::unique_ptr<PgConnection> connection;
    TableSchemaCache schemas;
  };

  PostgresDatabase(std::string address, const DatabaseOptions &options)
      : address_(std::move(address)), options_(options) {}
  std::unique_ptr<PooledConnection> openConnection(std::string *error);
  void giveBack(std::unique_ptr<PooledConnection> connection);

  const std::string address_;
  const DatabaseOptions options_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<PooledConnection>> idle_;
};

}  // namespace kovhost

#endif  // KOVHOST_POSTGRES_DATABASE_H
