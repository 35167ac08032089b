// A database the host offers the module, whatever engine keeps it: SQLite
// (sqlite/sqlite_database.h) or PostgreSQL (postgres/postgres_database.h). The host core
// reaches it only through this interface: a session per module request, and
// the host's own trusted SQL for setup and inspection.
//
// Thread-safe: many requests may use one database at once.
#ifndef KOVHOST_HOST_DATABASE_H
#define KOVHOST_HOST_DATABASE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host_result_codes.h"

namespace kovhost {

class DatabaseSession;

using ResultRow = std::vector<std::optional<std::string>>;  // NULL is nullopt

// A field the host defines for a table of its own.
struct FieldDefinition {
  std::string name;
  uint32_t word = 0;
};

// Statement steps, the same numbers for every engine.
constexpr int kStepRow = 100;
constexpr int kStepDone = 101;
constexpr int kStepFailed = 1;

// How an engine keeps its connections.
struct DatabaseOptions {
  int busyTimeoutMs = 10000;
  // File databases: connections kept for reuse. A server sets at least its
  // number of workers, so that a busy moment does not open and close
  // connections.
  size_t maxIdleConnections = 16;
};

class HostDatabase {
 public:
  virtual ~HostDatabase() = default;

  // Borrows a connection and begins a module session on it (host_database_session.h;
  // with `writeIntent` the session holds the write lock from its start). Null
  // with a host code in `code` when no session can be had.
  virtual std::unique_ptr<DatabaseSession> beginSession(bool writeIntent, HostResult *code) = 0;

  // Runs trusted SQL of the host's own (one or more statements, no results).
  [[nodiscard]] virtual bool execute(const std::string &sql, std::string *error = nullptr) = 0;
  // Runs one trusted statement and gives its rows as texts, for inspection.
  [[nodiscard]] virtual bool query(const std::string &sql, std::vector<ResultRow> *rows,
                                   std::string *error = nullptr) = 0;
  // Runs one trusted statement with ?1, ?2 ... bound to `parameters` (as
  // text), on a kept statement; the rows, when asked for, as texts.
  [[nodiscard]] virtual bool run(const std::string &sql, const std::vector<std::string> &parameters,
                                 std::vector<ResultRow> *rows, std::string *error = nullptr) = 0;
  // Creates a module-style table (KOVIDFIELD plus the fields with their type
  // words) or adds the missing fields to an existing one, in one transaction.
  [[nodiscard]] virtual bool defineTable(const std::string &table,
                                         const std::vector<FieldDefinition> &fields,
                                         std::string *error = nullptr) = 0;
  // "sqlite" or "postgresql".
  virtual const char *engine() const = 0;
};

}  // namespace kovhost

#endif  // KOVHOST_HOST_DATABASE_H
