// Thin wrappers over a libpq connection and the statements the host runs on
// it, with the interface of SqliteConnection and SqliteStatement, so that
// the module session is written once (engine_session.h).
//
// Statements are written with ?1, ?2 ... and become $1, $2 ...; each is
// prepared once per connection (per text and parameter types) and kept.
// Values are sent as text with their types (bigint, double precision; text
// and NULL untyped, so the column decides); results arrive whole and are
// read row by row with step().
//
// A connection is used by one thread at a time; the PostgresDatabase that
// owns it makes sure of that.
#ifndef KOVHOST_POSTGRES_CONNECTION_H
#define KOVHOST_POSTGRES_CONNECTION_H

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/host_database.h"
#include "core/record_rows.h"
#include "core/value_conversion.h"

namespace kovhost {

class PgConnection;

class PgStatement {
 public:
  PgStatement() = default;
  PgStatement(PgStatement &&other) noexcept;
  PgStatement &operator=(PgStatement &&other) noexcept;
  PgStatement(const PgStatement &) = delete;
  PgStatement &operator=(const PgStatement &) = delete;
  ~PgStatement();

  // Parameters count from 1. False for a value PostgreSQL cannot hold (text
  // with a zero byte); the statement then fails when run.
  [[nodiscard]] bool bind(int index, const SqlValue &value);
  [[nodiscard]] bool bindInteger(int index, int64_t value);
  [[nodiscard]] bool bindText(int index, std::string_view value);
  // Runs the statement on the first call; kStepRow while rows remain, then
  // kStepDone; kStepFailed when PostgreSQL refused it.
  [[nodiscard]] int step();
  [[nodiscard]] bool reset();

  int columnCount() const;
  SqlValue column(int index) const;
  // Columns 0 to count - 1 as column() gives them, added to the row `rows`
  // is making.
  void appendColumns(int count, RecordRows *rows) const;
  int64_t columnInteger(int index) const;

 private:
  friend class PgConnection;
  PgStatement(PgConnection *connection, std::string sql)
      : connection_(connection), sql_(std::move(sql)) {}
  void slot(int index);
  void clearResult();

  PgConnection *connection_ = nullptr;
  std::string sql_;  // with $n parameters
  std::vector<std::optional<std::string>> values_;
  std::vector<Oid> types_;
  bool unfit_ = false;
  bool ran_ = false;
  PGresult *result_ = nullptr;
  int row_ = -1;
  int rows_ = 0;
};

class PgConnection {
 public:
  // Connects with a libpq connection string or URI. Null with the reason in
  // `error` on failure. `lockTimeoutMs` bounds every wait for a lock.
  static std::unique_ptr<PgConnection> Open(const std::string &address, int lockTimeoutMs,
                                            std::string *error);
  ~PgConnection();
  PgConnection(const PgConnection &) = delete;
  PgConnection &operator=(const PgConnection &) = delete;

  // Runs trusted SQL (one or more statements) without parameters.
  [[nodiscard]] bool execute(const std::string &sql, std::string *error = nullptr);
  // Like execute, with the rows of the last statement as texts.
  [[nodiscard]] bool query(const std::string &sql, std::vector<ResultRow> *rows,
                           std::string *error = nullptr);
  [[nodiscard]] bool prepare(std::string_view sql, PgStatement *out, std::string *error = nullptr);
  [[nodiscard]] bool prepareKept(const std::string &sql, PgStatement *out,
                                 std::string *error = nullptr);
  // Runs one statement such as "COMMIT"; a COMMIT that PostgreSQL turned
  // into a rollback (the transaction had failed) is a failure.
  [[nodiscard]] bool executeKept(const std::string &sql);
  void forgetKeptStatements();
  // A write that may be refused runs under a savepoint: a refusal would
  // otherwise end the whole transaction.
  void beginGuardedWrite();
  void endGuardedWrite(bool succeeded);
  // Schema changes: a table or column another session made meanwhile is a
  // conflict too (the request is run again and sees it).
  void setChangingSchema(bool changing) { changingSchema_ = changing; }

  // True outside a transaction that can still commit.
  bool inAutocommit() const;
  // The last failure was a serialization failure or deadlock (or a schema
  // race): another session got there first. A lost connection counts too
  // when nothing of the transaction can have committed, or when what may
  // have committed is an order, which the ledger names on the next try.
  bool lastFailureIsConflict() const { return conflict_; }
  // The server went away, shut down or turned into a standby: the
  // connection is of no more use (its pool drops it) and the next one is
  // made to whichever server is now the primary.
  bool lost() const { return lost_; }
  int changes() const { return changes_; }
  std::string lastError() const { return lastError_; }
  PGconn *raw() const { return conn_; }

 private:
  friend class PgStatement;
  explicit PgConnection(PGconn *conn) : conn_(conn) {}
  // Prepares (once) and runs; the result, or null after noting the failure.
  PGresult *run(const std::string &sql, const std::vector<Oid> &types,
                const std::vector<std::optional<std::string>> &values);
  // Notes why a result (or the connection) failed.
  void noteFailure(const PGresult *result);

  static constexpr size_t kMaxKeptStatements = 256;
  PGconn *conn_;
  std::unordered_map<std::string, std::string> prepared_;  // text + types → name
  uint64_t nextName_ = 0;
  bool guarded_ = false;
  bool changingSchema_ = false;
  bool conflict_ = false;
  bool lost_ = false;
  bool placedOrder_ = false;  // this transaction added a row to the order ledger
  int changes_ = 0;
  std::string lastError_;
};

// "?1" → "$1" outside quotes and identifiers.
std::string NumberedParameters(std::string_view sql);

}  // namespace kovhost

#endif  // KOVHOST_POSTGRES_CONNECTION_H
