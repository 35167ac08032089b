/*
 * Lends SQLite connections out as leases and runs sessions and single statements on them. For a
 * file, acquire() takes an idle connection or opens another, and the lease's destructor returns it
 * to the pool. An in-memory database has one shared connection, so its leases take turns. A lease
 * that ends inside a transaction rolls it back before anyone else gets the connection. The two
 * mutexes guard only the idle list and the turn flag, and are not held while SQLite works.
 */
#include "core/sqlite/sqlite_database.h"

#include <chrono>

#include "core/engine_session_impl.h"
#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_schema.h"
#include "core/statement_rows.h"

namespace kovhost {

Database::Lease::~Lease() {
  if (connection_ != nullptr && !connection_->sqlite->inAutocommit()) {
    // giveBack tries again and drops a connection it cannot roll back.
    (void)connection_->sqlite->execute("ROLLBACK");
  }
  // Giving back comes after the rollback, and so does ending the turn, so the next holder does not
  // start inside this lease's transaction. A lease on the shared connection has nothing pooled and
  // only ends its turn.
  if (pooled_ != nullptr && owner_ != nullptr) owner_->giveBack(std::move(pooled_));
  if (hasTurn_) owner_->endTurn();
}

// The turn is a flag and not a held mutex, so waiting for it can time out and another thread than
// the one that took it may end it. The predicate guards against wake-ups without a free turn.
bool Database::takeTurn() {
  std::unique_lock<std::mutex> lock(turnMutex_);
  if (!turnFree_.wait_for(lock, std::chrono::milliseconds(options_.busyTimeoutMs),
                          [this] { return !turnTaken_; })) {
    return false;
  }
  turnTaken_ = true;
  return true;
}

void Database::endTurn() {
  {
    std::lock_guard<std::mutex> lock(turnMutex_);
    turnTaken_ = false;
  }
  // Notified after the lock is released, so the woken thread does not run straight into it. Waking
  // one is enough, as only one can take the turn.
  turnFree_.notify_one();
}

std::shared_ptr<Database> Database::OpenFile(const std::string &path,
                                             const DatabaseOptions &options, std::string *error) {
  // The database must be owned by a shared_ptr from the start, because acquire() calls
  // shared_from_this().
  std::shared_ptr<Database> database(new Database(path, false, options));
  std::unique_ptr<PooledConnection> first = database->openConnection(error);
  if (first == nullptr) return nullptr;
  // WAL lets readers go on while one session writes; it is a property of the
  // file and stays set for every later connection.
  if (!first->sqlite->execute("PRAGMA journal_mode=WAL", error) ||
      !EnsureSchemaMetadata(*first->sqlite, error)) {
    return nullptr;
  }
  database->giveBack(std::move(first));
  return database;
}

std::shared_ptr<Database> Database::OpenInMemory(const DatabaseOptions &options,
                                                 std::string *error) {
  std::shared_ptr<Database> database(new Database(":memory:", true, options));
  // Each ":memory:" connection is a separate, empty database. All leases therefore share this one,
  // and the data lives exactly as long as it does.
  database->shared_ = std::make_unique<PooledConnection>();
  database->shared_->sqlite =
      SqliteConnection::Open(":memory:", true, options.busyTimeoutMs, error);
  if (database->shared_->sqlite == nullptr ||
      !EnsureSchemaMetadata(*database->shared_->sqlite, error)) {
    return nullptr;
  }
  return database;
}

Database::~Database() = default;

std::unique_ptr<Database::PooledConnection> Database::openConnection(std::string *error) {
  auto connection = std::make_unique<PooledConnection>();
  // Opened with create set, so a missing file is made. The synchronous setting below belongs to
  // the connection and not to the file, unlike WAL, and so is set on each new one.
  connection->sqlite = SqliteConnection::Open(path_, true, options_.busyTimeoutMs, error);
  if (connection->sqlite == nullptr ||
      !connection->sqlite->execute("PRAGMA synchronous=NORMAL", error)) {
    return nullptr;
  }
  return connection;
}

void Database::giveBack(std::unique_ptr<PooledConnection> connection) {
  if (!connection->sqlite->inAutocommit() && !connection->sqlite->execute("ROLLBACK")) {
    return;  // drop it
  }
  std::lock_guard<std::mutex> lock(poolMutex_);
  // Beyond the limit the connection is not moved into the list and closes with the parameter that
  // owns it.
  if (idle_.size() < options_.maxIdleConnections) idle_.push_back(std::move(connection));
}

std::unique_ptr<Database::Lease> Database::acquire(std::string *error) {
  std::unique_ptr<Lease> lease(new Lease());
  // The lease shares ownership, so the Database stays alive until its last lease has given its
  // connection back.
  lease->owner_ = shared_from_this();
  if (inMemory_) {
    // Set only when the turn was really taken: the lease dropped on the failure path must not end
    // another holder's turn.
    lease->hasTurn_ = takeTurn();
    if (!lease->hasTurn_) {
      if (error != nullptr) *error = "the in-memory database stayed busy";
      return nullptr;
    }
    lease->connection_ = shared_.get();
    return lease;
  }
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (!idle_.empty()) {
      // Takes the connection returned last, whose kept statements are the most recently used.
      lease->pooled_ = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // Opening happens outside the lock, so a slow open does not hold up other threads. The idle
  // limit does not cap how many connections are in use at once.
  if (lease->pooled_ == nullptr) lease->pooled_ = openConnection(error);
  if (lease->pooled_ == nullptr) return nullptr;
  lease->connection_ = lease->pooled_.get();
  return lease;
}

namespace {

// Holds no state; it only tells the EngineSession template which lease, connection and statement
// types to work with.
struct SqliteEngine {
  using Lease = Database::Lease;
  using Connection = SqliteConnection;
  using Statement = SqliteStatement;
};

}  // namespace

std::unique_ptr<DatabaseSession> Database::beginSession(bool writeIntent, HostResult *code) {
  // acquire() can give null here, and Start is handed that as it is; the error text is not asked
  // for.
  return EngineSession<SqliteEngine>::Start(acquire(), writeIntent, code);
}

bool Database::execute(const std::string &sql, std::string *error) {
  std::unique_ptr<Lease> lease = acquire(error);
  // A transaction that `sql` opens and leaves open ends with the lease, which rolls it back.
  return lease != nullptr && lease->connection().execute(sql, error);
}

bool Database::query(const std::string &sql, std::vector<ResultRow> *rows, std::string *error) {
  rows->clear();
  std::unique_ptr<Lease> lease = acquire(error);
  if (lease == nullptr) return false;
  // Declared after the lease and so destroyed before it: the statement is finalized while its
  // connection is still held.
  SqliteStatement statement;
  if (!lease->connection().prepare(sql, &statement, error)) return false;
  if (!CollectRows(statement, rows)) {
    if (error != nullptr) *error = lease->connection().lastError();
    return false;
  }
  return true;
}

bool Database::defineTable(const std::string &table, const std::vector<FieldDefinition> &fields,
                           std::string *error) {
  std::unique_ptr<Lease> lease = acquire(error);
  if (lease == nullptr) return false;
  SqliteConnection &connection = lease->connection();
  // IMMEDIATE takes the write lock at the start, so any wait for another writer happens here and
  // not halfway through the changes.
  if (!connection.execute("BEGIN IMMEDIATE", error)) return false;
  if (DefineTableFields(connection, table, fields, error) != HostResult::kOk) {
    // Failing, it leaves the transaction to the lease, which rolls it back
    // or drops the connection.
    (void)connection.execute("ROLLBACK");
    return false;
  }
  // When COMMIT fails and leaves the transaction open, the lease rolls it back on return.
  return connection.execute("COMMIT", error);
}

bool Database::run(const std::string &sql, const std::vector<std::string> &parameters,
                   std::vector<ResultRow> *rows, std::string *error) {
  // `rows` may be null here, for a caller that wants no results.
  if (rows != nullptr) rows->clear();
  std::unique_ptr<Lease> lease = acquire(error);
  if (lease == nullptr) return false;
  return RunOnLease<SqliteStatement>(*lease, sql, parameters, rows, error);
}

}  // namespace kovhost
