// Thin RAII wrappers over a SQLite connection and a prepared statement.
//
// A connection is used by one thread at a time (it is opened without SQLite's
// own mutex); the Database that owns it makes sure of that.
//
// Statements the host runs again and again (a field read, a record probe, the
// session's BEGIN and COMMIT) are prepared once per connection and kept: the
// parse and plan of a short statement cost far more than running it. SQLite
// prepares a kept statement anew by itself when the schema has changed since.
#ifndef KOVHOST_SQLITE_CONNECTION_H
#define KOVHOST_SQLITE_CONNECTION_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/host_database.h"
#include "core/record_rows.h"
#include "core/sql_identifier.h"
#include "core/value_conversion.h"

namespace kovhost {

// Owns a statement, or borrows one the connection keeps: a borrowed statement
// is reset and its bindings cleared when it is let go, ready for the next use.
// Neither kind may outlive its connection.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  explicit SqliteStatement(sqlite3_stmt *statement) : statement_(statement) {}
  SqliteStatement(SqliteStatement &&other) noexcept;
  SqliteStatement &operator=(SqliteStatement &&other) noexcept;
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;
  ~SqliteStatement();

  // Parameters count from 1. False when SQLite refuses the value (too long,
  // no memory); the statement then fails when run, rather than running with
  // the parameter empty.
  [[nodiscard]] bool bind(int index, const SqlValue &value);
  [[nodiscard]] bool bindInteger(int index, int64_t value);
  [[nodiscard]] bool bindText(int index, std::string_view value);
  // SQLITE_ROW, SQLITE_DONE or an error code (the refused bind's, after one).
  [[nodiscard]] int step();
  [[nodiscard]] bool reset();

  int columnCount() const;
  SqlValue column(int index) const;  // a BLOB is given as its bytes in text form
  // Columns 0 to count - 1 as column() gives them, added to the row `rows`
  // is making.
  void appendColumns(int count, RecordRows *rows) const;
  int64_t columnInteger(int index) const;

 private:
  friend class SqliteConnection;
  SqliteStatement(sqlite3_stmt *statement, bool *lent) : statement_(statement), lent_(lent) {}
  void release();
  [[nodiscard]] bool bound(int rc);

  sqlite3_stmt *statement_ = nullptr;
  bool *lent_ = nullptr;         // the keeper's in-use flag of a borrowed statement
  int refusedBind_ = SQLITE_OK;  // the code of the first bind SQLite refused
};

class SqliteConnection {
 public:
  // Opens (creating when asked) the file at `path`; ":memory:" for a private
  // in-memory database. Null with the reason in `error` on failure.
  static std::unique_ptr<SqliteConnection> Open(const std::string &path, bool create,
                                                int busyTimeoutMs, std::string *error);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection &) = delete;
  SqliteConnection &operator=(const SqliteConnection &) = delete;

  // Runs one or more trusted statements without results.
  [[nodiscard]] bool execute(const std::string &sql, std::string *error = nullptr);
  [[nodiscard]] bool prepare(std::string_view sql, SqliteStatement *out,
                             std::string *error = nullptr);
  // Like prepare, for statements that will be run again: the first call
  // prepares and keeps the statement, later ones lend the kept one. A text
  // whose statement is already lent out (a nested use) gets a fresh one.
  [[nodiscard]] bool prepareKept(const std::string &sql, SqliteStatement *out,
                                 std::string *error = nullptr);
  // Runs one kept statement without results, such as "COMMIT".
  [[nodiscard]] bool executeKept(const std::string &sql);
  // Finalizes the kept statements that are not lent out.
  void forgetKeptStatements();
  // Around a write that may be refused (a unique field): SQLite undoes the
  // refused statement by itself and keeps the transaction.
  void beginGuardedWrite() {}
  void endGuardedWrite(bool /*succeeded*/) {}

  // True outside an explicit transaction (SQLite ends one by itself after
  // some errors, such as a full disk).
  bool inAutocommit() const;
  // True when the last failure was SQLite's "busy": another connection holds
  // the write lock, or committed since this transaction's snapshot was taken.
  bool lastFailureIsConflict() const;
  int64_t lastInsertRowId() const;
  int changes() const;
  std::string lastError() const;
  sqlite3 *raw() const { return db_; }

 private:
  struct KeptStatement {
    sqlite3_stmt *statement = nullptr;
    bool lent = false;
  };
  // Enough for every statement of a few pages; past it the cache starts over
  // rather than growing with every distinct text a module makes up.
  static constexpr size_t kMaxKeptStatements = 256;

  SqliteConnection(sqlite3 *db, int busyTimeoutMs) : db_(db), busyTimeoutMs_(busyTimeoutMs) {}
  // SQLite's own busy timeout sleeps up to 100 ms at a time; sessions wait
  // for the write lock in short naps instead, so a queue of writers moves
  // at the speed of their transactions.
  static int WaitWhileBusy(void *connection, int attempt);
  sqlite3 *db_;
  const int busyTimeoutMs_;
  int64_t busyWaitedUs_ = 0;
  // By SQL text. Nodes stay put, so a lent statement's flag may be pointed at.
  std::unordered_map<std::string, KeptStatement> kept_;
};

}  // namespace kovhost

#endif  // KOVHOST_SQLITE_CONNECTION_H
