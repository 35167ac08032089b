#include "core/postgres/postgres_database.h"

#include "core/engine_session_impl.h"
#include "core/host_result_codes.h"
#include "core/postgres/postgres_schema.h"
#include "core/statement_rows.h"

namespace kovhost {
namespace {

struct PostgresEngine {
  using Lease = PostgresDatabase::Lease;
  using Connection = PgConnection;
  using Statement = PgStatement;
};

}  // namespace

PostgresDatabase::Lease::~Lease() {
  if (pooled_ != nullptr && owner_ != nullptr) owner_->giveBack(std::move(pooled_));
}

std::shared_ptr<PostgresDatabase> PostgresDatabase::Open(const std::string &address,
                                                         const DatabaseOptions &options,
                                                         std::string *error) {
  std::shared_ptr<PostgresDatabase> database(new PostgresDatabase(address, options));
  std::unique_ptr<PooledConnection> first = database->openConnection(error);
  if (first == nullptr || !EnsureSchemaMetadata(*first->connection, error)) return nullptr;
  database->giveBack(std::move(first));
  return database;
}

PostgresDatabase::~PostgresDatabase() = default;

std::unique_ptr<PostgresDatabase::PooledConnection> PostgresDatabase::openConnection(
    std::string *error) {
  auto pooled = std::make_unique<PooledConnection>();
  pooled->connection = PgConnection::Open(address_, options_.busyTimeoutMs, error);
  if (pooled->connection == nullptr) return nullptr;
  return pooled;
}

void PostgresDatabase::giveBack(std::unique_ptr<PooledConnection> pooled) {
  PgConnection &connection = *pooled->connection;
  // A server restart or a failover: drop it.
  if (PQstatus(connection.raw()) != CONNECTION_OK || connection.lost()) return;
  if (PQtransactionStatus(connection.raw()) != PQTRANS_IDLE && !connection.execute("ROLLBACK")) {
    return;
  }
  std::lock_guard<std::mutex> lock(poolMutex_);
  if (idle_.size() < options_.maxIdleConnections) idle_.push_back(std::move(pooled));
}

std::unique_ptr<PostgresDatabase::Lease> PostgresDatabase::acquire(std::string *error) {
  std::unique_ptr<Lease> lease(new Lease());
  lease->owner_ = shared_from_this();
  while (lease->pooled_ == nullptr) {
    {
      std::lock_guard<std::mutex> lock(poolMutex_);
      if (idle_.empty()) break;
      lease->pooled_ = std::move(idle_.back());
      idle_.pop_back();
    }
    // A server that restarted closed its end: reading what is pending
    // finds that out without a round trip, and the connection is dropped.
    PGconn *conn = lease->pooled_->connection->raw();
    if (PQconsumeInput(conn) == 0 || PQstatus(conn) != CONNECTION_OK) lease->pooled_.reset();
  }
  if (lease->pooled_ == nullptr) lease->pooled_ = openConnection(error);
  if (lease->pooled_ == nullptr) return nullptr;
  return lease;
}

std::unique_ptr<DatabaseSession> PostgresDatabase::beginSession(bool writeIntent,
                                                                HostResult *code) {
  // A pooled connection can look alive and fail at BEGIN (its server went
  // away since), so a failed start is tried once more on a new connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<Lease> lease = acquire();
    if (lease == nullptr) break;
    std::unique_ptr<DatabaseSession> session =
        EngineSession<PostgresEngine>::Start(std::move(lease), writeIntent, code);
    if (session != nullptr) return session;
  }
  // No server takes connections (the primary is away, a standby is being
  // promoted): the request is run again, and nothing of it has happened.
  *code = HostResult::kConflict;
  return nullptr;
}

bool PostgresDatabase::execute(const std::string &sql, std::string *error) {
  std::unique_ptr<Lease> lease = acquire(error);
  return lease != nullptr && lease->connection().execute(sql, error);
}

bool PostgresDatabase::query(const std::string &sql, std::vector<ResultRow> *rows,
                             std::string *error) {
  rows->clear();
  std::unique_ptr<Lease> lease = acquire(error);
  return lease != nullptr && lease->connection().query(sql, rows, error);
}

bool PostgresDatabase::defineTable(const std::string &table,
                                   const std::vector<FieldDefinition> &fields, std::string *error) {
  std::unique_ptr<Lease> lease = acquire(error);
  if (lease == nullptr) return false;
  PgConnection &connection = lease->connection();
  if (!BeginTransaction(connection, true)) {
    if (error != nullptr) *error = connection.lastError();
    return false;
  }
  if (DefineTableFields(connection, table, fields, error) != HostResult::kOk) {
    if (error != nullptr) *error += ": " + connection.lastError();
    // Failing, it leaves the transaction to the lease, whose return drops a
    // connection it cannot roll back.
    (void)connection.execute("ROLLBACK");
    return false;
  }
  if (!connection.executeKept("COMMIT")) {
    if (error != nullptr) *error = connection.lastError();
    return false;
  }
  return true;
}

bool PostgresDatabase::run(const std::string &sql, const std::vector<std::string> &parameters,
                           std::vector<ResultRow> *rows, std::string *error) {
  if (rows != nullptr) rows->clear();
  std::unique_ptr<Lease> lease = acquire(error);
  if (lease == nullptr) return false;
  return RunOnLease<PgStatement>(*lease, sql, parameters, rows, error);
}

}  // namespace kovhost
