/*
 * Wraps SQLite's C handles so that statements and connections clean up after themselves.
 * SqliteConnection opens the database, prepares statements and keeps the repeated ones in a map by
 * SQL text; SqliteStatement binds, steps and reads columns. A statement either finalizes its
 * handle or, when lent from the map, resets it and clears the entry's in-use flag through a
 * pointer. A refused bind is remembered in the statement and returned by step() instead of running
 * it. Callers bind first, then step, and read columns only while step() gives a row.
 */
#include "core/sqlite/sqlite_connection.h"

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace kovhost {

// step() returns SQLite's codes unconverted, so the host's own constants must have the same
// values.
static_assert(kStepRow == SQLITE_ROW && kStepDone == SQLITE_DONE);

// The source is left with no handle and no flag, so its destructor does nothing. If it kept the
// flag pointer, it would mark the statement free while the new owner still uses it.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      lent_(std::exchange(other.lent_, nullptr)),
      refusedBind_(std::exchange(other.refusedBind_, SQLITE_OK)) {}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept {
  // Moving onto itself must be skipped: release() would let go of the very statement that is about
  // to be taken over.
  if (this != &other) {
    release();
    statement_ = std::exchange(other.statement_, nullptr);
    lent_ = std::exchange(other.lent_, nullptr);
    refusedBind_ = std::exchange(other.refusedBind_, SQLITE_OK);
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { release(); }

void SqliteStatement::release() {
  if (lent_ != nullptr) {
    // A statement left in the middle of its rows keeps its read open until it is reset. Clearing
    // the bindings frees the copied texts and keeps the next borrower from seeing old values.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    *lent_ = false;
    lent_ = nullptr;
  } else {
    // Finalizing a null handle does nothing, so empty and moved-from statements can come through
    // here.
    sqlite3_finalize(statement_);
  }
  statement_ = nullptr;
  refusedBind_ = SQLITE_OK;
}

// Only the first refusal is kept, so step() reports the original cause even when later binds
// succeed or fail differently.
bool SqliteStatement::bound(int rc) {
  // A refused parameter stays NULL: run anyway, the statement would store or
  // look for an empty value in its place.
  if (rc != SQLITE_OK && refusedBind_ == SQLITE_OK) refusedBind_ = rc;
  return rc == SQLITE_OK;
}

bool SqliteStatement::bind(int index, const SqlValue &value) {
  if (auto integer = std::get_if<int64_t>(&value)) return bindInteger(index, *integer);
  if (auto real = std::get_if<double>(&value)) {
    return bound(sqlite3_bind_double(statement_, index, *real));
  }
  if (auto text = std::get_if<std::string>(&value)) return bindText(index, *text);
  // A value that is none of the three types above is bound as NULL, the counterpart of the
  // monostate column() returns.
  return bound(sqlite3_bind_null(statement_, index));
}

bool SqliteStatement::bindInteger(int index, int64_t value) {
  return bound(sqlite3_bind_int64(statement_, index, value));
}

bool SqliteStatement::bindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may end right after
  // it. The length is passed explicitly, so zero bytes inside the text are kept.
  return bound(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8));
}

int SqliteStatement::step() {
  if (refusedBind_ != SQLITE_OK) return refusedBind_;
  return sqlite3_step(statement_);
}

// Drops the bindings as well, so every parameter has to be bound again before the next run. False
// means the previous run had failed; the statement is reset all the same.
bool SqliteStatement::reset() {
  refusedBind_ = SQLITE_OK;
  sqlite3_clear_bindings(statement_);
  return sqlite3_reset(statement_) == SQLITE_OK;
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(statement_); }

SqlValue SqliteStatement::column(int index) const {
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(statement_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_, index);
    case SQLITE_NULL:
      return std::monostate();
    default: {
      // Text is taken by its byte count: stored values may hold zero bytes.
      const void *bytes = sqlite3_column_blob(statement_, index);
      // The size is asked after the bytes, as it describes the form the last read produced. A BLOB
      // of length zero comes back as a null pointer, which is why that case gives an empty string.
      const int size = sqlite3_column_bytes(statement_, index);
      if (bytes == nullptr) return std::string();
      return std::string(static_cast<const char *>(bytes), static_cast<size_t>(size));
    }
  }
}

void SqliteStatement::appendColumns(int count, RecordRows *rows) const {
  for (int index = 0; index < count; ++index) {
    // One look-up of the column instead of one per question asked of it. The
    // value is read at once, on the connection's one thread, as these
    // connections are used.
    sqlite3_value *value = sqlite3_column_value(statement_, index);
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER:
        rows->addInteger(static_cast<int64_t>(sqlite3_value_int64(value)));
        break;
      case SQLITE_FLOAT:
        rows->addReal(sqlite3_value_double(value));
        break;
      case SQLITE_NULL:
        rows->addNull();
        break;
      default: {
        const void *bytes = sqlite3_value_blob(value);
        const int size = sqlite3_value_bytes(value);
        // The view points into SQLite's own memory, which holds only until the statement is
        // stepped, reset or finalized. column() copies into a string instead.
        rows->addText(bytes == nullptr ? std::string_view()
                                       : std::string_view(static_cast<const char *>(bytes),
                                                          static_cast<size_t>(size)));
      }
    }
  }
}

// No type check is made: SQLite converts, so NULL reads as 0.
int64_t SqliteStatement::columnInteger(int index) const {
  return sqlite3_column_int64(statement_, index);
}

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::string &path, bool create,
                                                         int busyTimeoutMs, std::string *error) {
  // SQLite's memory statistics take one process-wide mutex on every
  // allocation; they can only be turned off before SQLite starts.
  static const bool statisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)statisticsOff;
  sqlite3 *db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the detailed message lives
    // there. Without a handle only the general text for the code is left. The handle must be
    // closed in either case.
    if (error != nullptr) *error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Results may now be extended codes such as SQLITE_BUSY_SNAPSHOT, so a comparison with a basic
  // code has to look at the low byte only.
  sqlite3_extended_result_codes(db, 1);
  std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db, busyTimeoutMs));
  // SQLite keeps this raw pointer for later calls. It stays good because the object lives on the
  // heap and cannot be copied or moved.
  sqlite3_busy_handler(db, &SqliteConnection::WaitWhileBusy, connection.get());
  return connection;
}

// SQLite calls this each time a lock is taken; 1 makes it try again, 0 makes the statement fail as
// busy. `attempt` counts the earlier calls for the same lock, so 0 starts a new wait.
int SqliteConnection::WaitWhileBusy(void *opaque, int attempt) {
  SqliteConnection *connection = static_cast<SqliteConnection *>(opaque);
  if (attempt == 0) connection->busyWaitedUs_ = 0;
  if (connection->busyWaitedUs_ >= int64_t{connection->busyTimeoutMs_} * 1000) return 0;
  // Naps grow from 50 to 500 microseconds over the first ten attempts, 2750 in all, and are 1 ms
  // from then on. Only the requested nap time is added up, so the real wait can run longer than
  // the timeout.
  const int64_t napUs = attempt < 10 ? 50 * (attempt + 1) : 1000;
  std::this_thread::sleep_for(std::chrono::microseconds(napUs));
  connection->busyWaitedUs_ += napUs;
  return 1;
}

SqliteConnection::~SqliteConnection() {
  // Kept statements go first: while one remained, sqlite3_close_v2 would put off the actual
  // closing.
  for (auto &entry : kept_) sqlite3_finalize(entry.second.statement);
  sqlite3_close_v2(db_);
}

bool SqliteConnection::execute(const std::string &sql, std::string *error) {
  char *message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK && error != nullptr) *error = message != nullptr ? message : lastError();
  // The message was allocated by SQLite and is freed after it has been copied; freeing null does
  // nothing.
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

bool SqliteConnection::prepare(std::string_view sql, SqliteStatement *out, std::string *error) {
  sqlite3_stmt *statement = nullptr;
  // SQLite takes the length as an int, and a longer text would be cut or turned negative by the
  // cast below.
  if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const int rc =
      sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) {
    if (error != nullptr) *error = lastError();
    sqlite3_finalize(statement);
    return false;
  }
  *out = SqliteStatement(statement);
  return true;
}

bool SqliteConnection::prepareKept(const std::string &sql, SqliteStatement *out,
                                   std::string *error) {
  auto found = kept_.find(sql);
  if (found != kept_.end()) {
    if (found->second.lent) return prepare(sql, out, error);
    found->second.lent = true;
    *out = SqliteStatement(found->second.statement, &found->second.lent);
    return true;
  }
  if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  // Must come before the new entry is added, which is not yet marked as lent and would be dropped
  // too. Lent statements survive, so the map can stay above the limit for a while.
  if (kept_.size() >= kMaxKeptStatements) forgetKeptStatements();
  sqlite3_stmt *statement = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK || statement == nullptr) {
    // A text without a statement (only a comment) has nothing to keep.
    if (rc != SQLITE_OK && error != nullptr) *error = lastError();
    sqlite3_finalize(statement);
    return false;
  }
  // The entry is made only once the statement exists, so the map never holds a text without its
  // statement.
  KeptStatement &kept = kept_[sql];
  kept.statement = statement;
  kept.lent = true;
  *out = SqliteStatement(statement, &kept.lent);
  return true;
}

bool SqliteConnection::executeKept(const std::string &sql) {
  SqliteStatement statement;
  if (!prepareKept(sql, &statement)) return false;
  int rc;
  // Rows are read and dropped until the statement ends; its destructor then gives it back to the
  // map.
  while ((rc = statement.step()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

void SqliteConnection::forgetKeptStatements() {
  for (auto entry = kept_.begin(); entry != kept_.end();) {
    if (entry->second.lent) {
      ++entry;
      continue;
    }
    sqlite3_finalize(entry->second.statement);
    entry = kept_.erase(entry);
  }
}

bool SqliteConnection::inAutocommit() const { return sqlite3_get_autocommit(db_) != 0; }

bool SqliteConnection::lastFailureIsConflict() const {
  // The low byte is the basic code: SQLITE_BUSY_SNAPSHOT is 517, or 0x205, and leaves 5, which is
  // SQLITE_BUSY. Ask before the next call on the connection, which may replace the code.
  return (sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_BUSY;
}

int64_t SqliteConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

// Counts the rows of the latest INSERT, UPDATE or DELETE; other statements leave the number as it
// was.
int SqliteConnection::changes() const { return sqlite3_changes(db_); }

std::string SqliteConnection::lastError() const { return sqlite3_errmsg(db_); }

}  // namespace kovhost
