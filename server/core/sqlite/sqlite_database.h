// A host database kept in SQLite: a file, or a private in-memory database for
// tests.
//
// Concurrency. Requests on many threads may use one Database at once; each
// request's session is one transaction, so a session sees the same data
// from start to end, and sessions that write are serialised by SQLite's
// write lock (host_database_session.h: a session that finds it taken is run
// again).
//   - A file database lends every session a connection of its own from a
//     pool, in WAL mode, so readers never wait; a session that takes the
//     write lock up front waits up to the busy timeout for it.
//   - An in-memory database is one connection, shared by all sessions, which
//     therefore take turns: a session holds the database's mutex from its
//     start to its end, and another waits up to the busy timeout for it.
//     The host's own calls (execute, query, defineTable) take the same turn,
//     so they must not be made on a thread that has a session open.
#ifndef KOVHOST_SQLITE_DATABASE_H
#define KOVHOST_SQLITE_DATABASE_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host_database.h"
#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/table_schema.h"
#include "core/table_schema_cache.h"

namespace kovhost {

class Database : public HostDatabase, public std::enable_shared_from_this<Database> {
  struct PooledConnection;

 public:
  // A connection borrowed for the life of the lease. Any transaction left
  // open is rolled back when the lease ends. Used by one thread at a time.
  class Lease {
   public:
    ~Lease();
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    SqliteConnection &connection() { return *connection_->sqlite; }
    // What sessions on this connection have learnt of the tables.
    TableSchemaCache &schemas() { return connection_->schemas; }

   private:
    friend class Database;
    Lease() = default;
    std::shared_ptr<Database> owner_;
    std::unique_ptr<PooledConnection> pooled_;  // file databases
    PooledConnection *connection_ = nullptr;
    bool hasTurn_ = false;  // in-memory databases
  };

  // Opens or creates the file. Null with the reason in `error` on failure.
  static std::shared_ptr<Database> OpenFile(const std::string &path,
                                            const DatabaseOptions &options = {},
                                            std::string *error = nullptr);
  static std::shared_ptr<Database> OpenInMemory(const DatabaseOptions &options = {},
                                                std::string *error = nullptr);

  // Waits up to the busy timeout for a connection (in-memory: for the turn).
  // Null with the reason in `error` when none could be had.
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
  const char *engine() const override { return "sqlite"; }

  bool isInMemory() const { return inMemory_; }
  const std::string &path() const { return path_; }
  const DatabaseOptions &options() const { return options_; }

  ~Database() override;

 private:
  // A connection with the caches that live as long as it does.
  struct PooledConnection {
    std::unique_ptr<SqliteConnection> sqlite;
    TableSchemaCache schemas;
  };

  Database(std::string path, bool inMemory, const DatabaseOptions &options)
      : path_(std::move(path)), inMemory_(inMemory), options_(options) {}
  std::unique_ptr<PooledConnection> openConnection(std::string *error);
  void giveBack(std::unique_ptr<PooledConnection> connection);
  [[nodiscard]] bool takeTurn();
  void endTurn();

  const std::string path_;
  const bool inMemory_;
  const DatabaseOptions options_;
  // In-memory databases: the one connection, and whose turn it is. A flag
  // under a condition variable rather than a timed mutex, so a turn may end
  // on another thread than the one that took it.
  std::unique_ptr<PooledConnection> shared_;
  std::mutex turnMutex_;
  std::condition_variable turnFree_;
  bool turnTaken_ = false;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<PooledConnection>> idle_;
};

}  // namespace kovhost

#endif  // KOVHOST_SQLITE_DATABASE_H
