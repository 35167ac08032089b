/*
 * Runs SQL on a PostgreSQL server through libpq and sorts failures into those worth running again
 * and those that are final. PgConnection::prepare only makes a PgStatement with renumbered
 * parameters; values are bound to it, and its first step sends them through PgConnection::run,
 * which prepares the SQL on the server under a kept name and executes it. The statement owns the
 * result and walks it row by row. Server failures pass through noteFailure, which sets the
 * conflict_, lost_ and lastError_ that executeKept and the savepoint pair build on. A statement
 * holds a bare pointer to its connection, which must outlive it while it can still be stepped.
 */
#include "core/postgres/postgres_connection.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kovhost {
namespace {

// Type OIDs of pg_type.
constexpr Oid kBoolOid = 16;
// This type and kFloat8Oid are also declared for bound parameters; the other ones here are only
// compared with the types of result columns.
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;

// Tells whether running the transaction again may succeed. A duplicate key (23505) is normally a
// plain failure that would repeat; only during a schema change does it mean that another session
// got there first, so that the next run finds the table or field in place.
bool IsConflictState(const char *state, bool changingSchema) {
  if (state == nullptr) return false;
  // serialization_failure, deadlock_detected
  if (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0) return true;
  // unique_violation (of the catalogs), duplicate_table, duplicate_column,
  // duplicate_object: two sessions made the same table or field at once.
  return changingSchema && (std::strcmp(state, "23505") == 0 || std::strcmp(state, "42P07") == 0 ||
                            std::strcmp(state, "42701") == 0 || std::strcmp(state, "42710") == 0);
}

// The connection or the server is gone (class 08), the server is shutting
// down or starting (57P01-57P03), or it is a standby now (25006, a demoted
// primary): another server is, or soon will be, the primary.
bool IsLostState(const char *state) {
  if (state == nullptr) return false;
  // Class 08 is matched by its first two characters, so 08003 and 08006 both count, while the
  // other states must match whole.
  return std::strncmp(state, "08", 2) == 0 || std::strcmp(state, "57P01") == 0 ||
         std::strcmp(state, "57P02") == 0 || std::strcmp(state, "57P03") == 0 ||
         std::strcmp(state, "25006") == 0;
}

// An insert into the order ledger, whose table every module names alike.
bool AddsToLedger(const std::string &sql) {
  // The closing quote belongs to the text compared, so a table whose name merely begins this way
  // does not match. The statement must start with exactly these 12 upper-case characters; only the
  // table name is compared without regard to case. For a shorter statement substr returns what
  // there is, which then differs.
  static const std::string kLedger = "\"__kovdb__sb_orders__\"";
  if (sql.compare(0, 12, "INSERT INTO ") != 0) return false;
  std::string table = sql.substr(12, kLedger.size());
  for (char &c : table) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return table == kLedger;
}

// Seventeen significant digits bring any finite double back unchanged: 0.1 goes out as
// 0.10000000000000001. The longest form, such as -1.7976931348623157e+308, has 24 characters and
// fits the buffer.
std::string DoubleText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

}  // namespace

// Turns the placeholders ?1, ?2 into the $1, $2 that PostgreSQL expects. Quoted text and a
// question mark without a digit after it stay as they are: a = ?1 AND b = '?2' becomes a = $1 AND
// b = '?2'.
std::string NumberedParameters(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out.push_back('$');
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// ---- PgStatement ----

PgStatement::PgStatement(PgStatement &&other) noexcept { *this = std::move(other); }

// The other statement is left without connection and result, so each result is freed once and
// stepping the emptied statement gives kStepFailed. The move constructor comes through here too,
// so result_ must already be null by default when clearResult looks at it.
PgStatement &PgStatement::operator=(PgStatement &&other) noexcept {
  if (this != &other) {
    clearResult();
    connection_ = std::exchange(other.connection_, nullptr);
    sql_ = std::move(other.sql_);
    values_ = std::move(other.values_);
    types_ = std::move(other.types_);
    unfit_ = other.unfit_;
    ran_ = other.ran_;
    result_ = std::exchange(other.result_, nullptr);
    row_ = other.row_;
    rows_ = other.rows_;
  }
  return *this;
}

PgStatement::~PgStatement() { clearResult(); }

void PgStatement::clearResult() {
  if (result_ != nullptr) PQclear(result_);
  result_ = nullptr;
}

// Grows both vectors together, because run prepares with the number of types and executes with the
// number of values. Parameters count from 1: binding the third one first makes three entries, and
// the two skipped ones stay NULL until they are bound.
void PgStatement::slot(int index) {
  const size_t needed = static_cast<size_t>(index);
  if (values_.size() < needed) {
    values_.resize(needed);
    types_.resize(needed, 0);
  }
}

bool PgStatement::bind(int index, const SqlValue &value) {
  if (index < 1) return false;
  if (auto integer = std::get_if<int64_t>(&value)) return bindInteger(index, *integer);
  slot(index);
  if (auto real = std::get_if<double>(&value)) {
    values_[index - 1] = DoubleText(*real);
    types_[index - 1] = kFloat8Oid;
    return true;
  }
  if (auto text = std::get_if<std::string>(&value)) return bindText(index, *text);
  // No alternative above matched, so the parameter becomes NULL: run sends an empty optional as a
  // null pointer. The reset also drops a value bound to this parameter earlier.
  values_[index - 1].reset();
  types_[index - 1] = 0;
  return true;
}

bool PgStatement::bindInteger(int index, int64_t value) {
  if (index < 1) return false;
  slot(index);
  values_[index - 1] = std::to_string(value);
  types_[index - 1] = kInt8Oid;
  return true;
}

bool PgStatement::bindText(int index, std::string_view value) {
  if (index < 1) return false;
  slot(index);
  if (value.find('\0') != std::string_view::npos) {
    // Values travel as zero-terminated strings, so a zero byte would cut the text short. The flag
    // lasts until reset, which makes step fail even if the caller ignored the false returned here.
    unfit_ = true;
    return false;
  }
  values_[index - 1] = std::string(value);
  // Type 0 leaves the type to the server, which infers it from where the parameter stands; a text
  // stored into a date column is then read as a date.
  types_[index - 1] = 0;
  return true;
}

// The first call runs the statement and fetches the whole result; later calls only move row_. With
// two rows row_ goes from -1 to 0 and 1, and the third call sets it to 2 and answers kStepDone, as
// does each call after that until reset.
int PgStatement::step() {
  if (connection_ == nullptr) return kStepFailed;
  if (!ran_) {
    // Set before the run, so a statement that failed is not sent again by another step: result_
    // stays null and the check below answers for it.
    ran_ = true;
    if (unfit_) {
      connection_->lastError_ = "a text value holds a zero byte";
      connection_->conflict_ = false;
      return kStepFailed;
    }
    result_ = connection_->run(sql_, types_, values_);
    if (result_ == nullptr) return kStepFailed;
    rows_ = PQresultStatus(result_) == PGRES_TUPLES_OK ? PQntuples(result_) : 0;
    // For a command without a row count, such as CREATE TABLE, libpq gives an empty string, which
    // atoi turns into 0.
    const char *affected = PQcmdTuples(result_);
    connection_->changes_ = affected != nullptr ? std::atoi(affected) : 0;
    row_ = -1;
  }
  if (result_ == nullptr) return kStepFailed;
  if (row_ + 1 < rows_) {
    ++row_;
    return kStepRow;
  }
  row_ = rows_;
  return kStepDone;
}

// Drops the bound values along with the result, so parameters must be bound again before the next
// run. The SQL and the connection stay.
bool PgStatement::reset() {
  clearResult();
  values_.clear();
  types_.clear();
  unfit_ = false;
  ran_ = false;
  row_ = -1;
  rows_ = 0;
  return true;
}

int PgStatement::columnCount() const { return result_ != nullptr ? PQnfields(result_) : 0; }

// run asks for results in text format, so numbers are parsed from their digits and a boolean
// arrives as t or f. Types not listed, numeric and timestamps among them, come back as their text.
// NULL, an index out of range and a statement that is not on a row all give monostate.
SqlValue PgStatement::column(int index) const {
  if (result_ == nullptr || row_ < 0 || row_ >= rows_ || index < 0 || index >= PQnfields(result_) ||
      PQgetisnull(result_, row_, index)) {
    return std::monostate();
  }
  const char *text = PQgetvalue(result_, row_, index);
  switch (PQftype(result_, index)) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
      return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
    case kFloat4Oid:
    case kFloat8Oid:
      return std::strtod(text, nullptr);
    case kBoolOid:
      return static_cast<int64_t>(text[0] == 't' ? 1 : 0);
    default:
      return std::string(text, static_cast<size_t>(PQgetlength(result_, row_, index)));
  }
}

// Converts like column() but without building an SqlValue for each field, so a change to the type
// mapping belongs in both. It adds exactly `count` entries, with nulls for columns the result
// lacks, which keeps the rows equally wide.
void PgStatement::appendColumns(int count, RecordRows *rows) const {
  const bool onRow = result_ != nullptr && row_ >= 0 && row_ < rows_;
  const int fields = onRow ? PQnfields(result_) : 0;
  for (int index = 0; index < count; ++index) {
    if (index >= fields || PQgetisnull(result_, row_, index)) {
      rows->addNull();
      continue;
    }
    const char *text = PQgetvalue(result_, row_, index);
    switch (PQftype(result_, index)) {
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid:
        rows->addInteger(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
        break;
      case kFloat4Oid:
      case kFloat8Oid:
        rows->addReal(std::strtod(text, nullptr));
        break;
      case kBoolOid:
        rows->addInteger(text[0] == 't' ? 1 : 0);
        break;
      default:
        rows->addText(
            std::string_view(text, static_cast<size_t>(PQgetlength(result_, row_, index))));
    }
  }
}

// A real loses its fraction (3.9 gives 3), and a text is read up to the first character that is no
// digit, so a numeric 12.50 gives 12. Text without leading digits gives 0, the same as NULL.
int64_t PgStatement::columnInteger(int index) const {
  SqlValue value = column(index);
  if (auto integer = std::get_if<int64_t>(&value)) return *integer;
  if (auto real = std::get_if<double>(&value)) return static_cast<int64_t>(*real);
  if (auto text = std::get_if<std::string>(&value)) return std::strtoll(text->c_str(), nullptr, 10);
  return 0;
}

// ---- PgConnection ----

std::unique_ptr<PgConnection> PgConnection::Open(const std::string &address, int lockTimeoutMs,
                                                 std::string *error) {
  PGconn *conn = PQconnectdb(address.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to conn, so it is copied before PQfinish frees it. libpq returns an
    // object for a failed connection too, and that one must be finished as well.
    if (error != nullptr) *error = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    if (conn != nullptr) PQfinish(conn);
    return nullptr;
  }
  // Notices ("already exists, skipping") are not the host's to print.
  PQsetNoticeProcessor(
      conn, [](void *, const char *) {}, nullptr);
  // Texts travel as the database keeps them, byte for byte.
  const char *serverEncoding = PQparameterStatus(conn, "server_encoding");
  if (serverEncoding != nullptr) PQsetClientEncoding(conn, serverEncoding);
  // From here the unique_ptr owns conn, so a failing SET below closes the connection on return.
  std::unique_ptr<PgConnection> connection(new PgConnection(conn));
  // PostgreSQL takes a bare number here as milliseconds, and 0 would turn the limit off.
  if (!connection->execute("SET lock_timeout = " + std::to_string(lockTimeoutMs), error)) {
    return nullptr;
  }
  return connection;
}

PgConnection::~PgConnection() { PQfinish(conn_); }

void PgConnection::noteFailure(const PGresult *result) {
  const char *state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  conflict_ = IsConflictState(state, changingSchema_);
  // Once set, lost_ stays set, so later failures on this connection count as lost whatever their
  // own state says.
  lost_ = lost_ || PQstatus(conn_) != CONNECTION_OK || IsLostState(state);
  // Before COMMIT nothing of the transaction has landed: the request runs
  // again, on a new connection.
  if (lost_) conflict_ = true;
  lastError_ = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
  if (lastError_.empty()) lastError_ = PQerrorMessage(conn_);
}

// Only a failure touches conflict_ and lastError_; after a success they still tell of an earlier
// failure.
bool PgConnection::execute(const std::string &sql, std::string *error) {
  PGresult *result = PQexec(conn_, sql.c_str());
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok) {
    noteFailure(result);
    if (error != nullptr) *error = lastError_;
  }
  PQclear(result);
  return ok;
}

// Values come back as text whatever the column's type, unlike PgStatement::column. The rows are
// cleared first, so a failure leaves none from an earlier query.
bool PgConnection::query(const std::string &sql, std::vector<ResultRow> *rows, std::string *error) {
  rows->clear();
  PGresult *result = PQexec(conn_, sql.c_str());
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    noteFailure(result);
    if (error != nullptr) *error = lastError_;
    PQclear(result);
    return false;
  }
  for (int r = 0; r < PQntuples(result); ++r) {
    ResultRow row;
    for (int c = 0; c < PQnfields(result); ++c) {
      if (PQgetisnull(result, r, c)) {
        row.emplace_back();
      } else {
        row.emplace_back(
            std::string(PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c))));
      }
    }
    rows->push_back(std::move(row));
  }
  PQclear(result);
  return true;
}

// Nothing is sent to the server yet, so this succeeds even for faulty SQL, which shows up at the
// first step.
bool PgConnection::prepare(std::string_view sql, PgStatement *out, std::string * /*error*/) {
  *out = PgStatement(this, NumberedParameters(sql));
  return true;
}

// No separate path is needed, since run keeps the server's prepared form of whatever SQL it is
// given.
bool PgConnection::prepareKept(const std::string &sql, PgStatement *out, std::string *error) {
  return prepare(sql, out, error);
}

PGresult *PgConnection::run(const std::string &sql, const std::vector<Oid> &types,
                            const std::vector<std::optional<std::string>> &values) {
  std::string key = sql;
  key.push_back('\0');
  // The server fixes parameter types when it prepares, so the same SQL bound with other types
  // needs a statement of its own. An integer followed by a text adds "20,0," to the key.
  for (Oid type : types) key += std::to_string(type) + ",";
  auto found = prepared_.find(key);
  if (found == prepared_.end()) {
    // A full cache is emptied as a whole. The counter behind the names runs on, so a new name does
    // not clash with an old one even if the server kept it.
    if (prepared_.size() >= kMaxKeptStatements) forgetKeptStatements();
    const std::string name = "kov" + std::to_string(nextName_++);
    PGresult *prepared = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                                   types.empty() ? nullptr : types.data());
    const bool ok = prepared != nullptr && PQresultStatus(prepared) == PGRES_COMMAND_OK;
    if (!ok) noteFailure(prepared);
    PQclear(prepared);
    if (!ok) return nullptr;
    found = prepared_.emplace(std::move(key), name).first;
  }
  // Noted before the insert runs and kept even if it fails; executeKept consults it when the
  // connection is lost during COMMIT.
  if (AddsToLedger(sql)) placedOrder_ = true;
  // The pointers lead into `values`, which must stay unchanged until the execution returns.
  std::vector<const char *> pointers(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    pointers[i] = values[i].has_value() ? values[i]->c_str() : nullptr;
  }
  PGresult *result =
      PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(values.size()),
                     pointers.empty() ? nullptr : pointers.data(), nullptr, nullptr, 0);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    noteFailure(result);
    PQclear(result);
    return nullptr;
  }
  return result;
}

bool PgConnection::executeKept(const std::string &sql) {
  PGresult *result = PQexec(conn_, sql.c_str());
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  // The comparison is exact: "commit" or "COMMIT;" would run, but without the checks below.
  const bool ending = sql == "COMMIT" || sql == "ROLLBACK";
  if (!ok) {
    noteFailure(result);
    if (sql == "COMMIT" && lost_) {
      // Lost during COMMIT, the transaction may or may not have landed. Run
      // again blindly, a change would be made twice; an order is safe to
      // run again, since the ledger then names the order that landed (its
      // basket is empty) and nothing is sent twice. Anything else fails.
      conflict_ = placedOrder_;
      lastError_ = "the connection was lost during COMMIT, whose outcome is unknown: " + lastError_;
    }
  } else if (sql == "COMMIT" && std::strcmp(PQcmdStatus(result), "COMMIT") != 0) {
    // PostgreSQL answers COMMIT of a failed transaction without an error but with the command tag
    // ROLLBACK, so the result status alone would hide that nothing was stored.
    conflict_ = false;
    lastError_ = "the transaction had failed and was rolled back";
    ok = false;
  }
  // Cleared only after the COMMIT branch has read it, and after a failed ending too, so the next
  // transaction starts without it.
  if (ending) placedOrder_ = false;
  PQclear(result);
  return ok;
}

void PgConnection::forgetKeptStatements() {
  if (prepared_.empty()) return;
  PGresult *result = PQexec(conn_, "DEALLOCATE ALL");
  // The map is cleared only once the server has dropped its statements; if that fails, the kept
  // names are still valid and stay in use.
  if (result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK) prepared_.clear();
  PQclear(result);
}

// A failed statement makes PostgreSQL refuse the rest of the transaction, so a write that may fail
// gets a savepoint to return to. If the savepoint cannot be set, guarded_ stays false and
// endGuardedWrite does nothing. A conflict noted earlier is put back, as a failure here may
// overwrite it.
void PgConnection::beginGuardedWrite() {
  const bool conflict = conflict_;
  guarded_ = execute("SAVEPOINT kovhost_write");
  conflict_ = conflict || conflict_;
}

void PgConnection::endGuardedWrite(bool succeeded) {
  if (!guarded_) return;
  guarded_ = false;
  // The failure's own state stays what lastFailureIsConflict() tells.
  const bool conflict = conflict_;
  const std::string error = lastError_;
  // A savepoint that cannot be undone or let go leaves the transaction
  // failed, which its next statement and its COMMIT report.
  if (!succeeded && !conflict) (void)execute("ROLLBACK TO SAVEPOINT kovhost_write");
  // ROLLBACK TO keeps the savepoint itself, so an ordinary failure needs this release after it, as
  // a success does. After a conflict neither is sent, because the whole transaction has to run
  // again.
  if (succeeded || !conflict) (void)execute("RELEASE SAVEPOINT kovhost_write");
  conflict_ = conflict;
  lastError_ = error;
}

// Reads the state libpq tracks on the client, without asking the server. Only an open transaction
// in good order or a command still running gives false; an idle, failed or broken connection gives
// true.
bool PgConnection::inAutocommit() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status != PQTRANS_INTRANS && status != PQTRANS_ACTIVE;
}

}  // namespace kovhost
