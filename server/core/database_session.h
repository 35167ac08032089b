// One request's use of a host database, from "MIni" to "MTrm": a transaction
// on a borrowed connection, and the tables the module has open in it.
//
// Records. Each open table has at most one current record. "MRCr" makes a new
// pending record the current one; "MFSV" fills it and "MRAd" inserts it, after
// which the inserted record is current. On a stored record "MFSV" collects
// changes that "MRUp" writes; reads see the collected changes. Moving the
// handle ("MSEc", "MSCl", "MMFR", "MMNR") drops a pending record and
// unwritten changes.
//
// Selections are materialised (the identifiers of the matching records, in
// order) when "MSEc" runs, so the module may delete records while it walks
// them: "MMFR" and "MMNR" skip records that no longer exist.
//
// Transactions. A session begins deferred: it reads from a snapshot taken at
// its first read (WAL readers never wait for a writer) and takes the write
// lock at its first write. When that write or the commit finds the lock
// taken, or finds that another session committed since the snapshot, the
// session ends at once, nothing of it lands, and the call that met the
// conflict answers kHostConflict; the host then runs the module request
// again (Host::process). A session begun with write intent takes the lock
// at its start instead, so it cannot meet a conflict: retries use it.
//
// The first field read of a stored current record reads the whole record,
// and later reads are served from it until the handle moves. Within the
// snapshot only the session itself changes what it sees, so the copy is
// dropped on every handle whenever the session writes (a trigger may change
// records of any table).
//
// Not thread-safe; a session belongs to the thread of its request.
#ifndef KOVHOST_DATABASE_SESSION_H
#define KOVHOST_DATABASE_SESSION_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sqlite_database.h"
#include "core/table_schema.h"
#include "core/value_conversion.h"

namespace kovhost {

class DatabaseSession {
 public:
  // Borrows a connection and begins the transaction (with `writeIntent`, one
  // that holds the write lock from the start). Null with a host code in
  // `code` when the database stays busy past its timeout or SQLite fails.
  static std::unique_ptr<DatabaseSession> Begin(const std::shared_ptr<Database> &database,
                                                bool writeIntent, uint32_t *code);
  // Rolls back unless committed.
  ~DatabaseSession();
  DatabaseSession(const DatabaseSession &) = delete;
  DatabaseSession &operator=(const DatabaseSession &) = delete;

  // Commits ("MTrm"). On failure everything is rolled back (kHostConflict
  // when another session got there first). Either way the session is over
  // and every later call fails.
  uint32_t commit();
  void rollback();

  // "MDOp": creates the table on first use. Any mode opens; only
  // KOV_OPEN_DEFINE allows addField.
  uint32_t openTable(const std::string &name, uint32_t mode, uint32_t *handle);
  uint32_t closeTable(uint32_t handle);
  uint32_t addField(uint32_t handle, const std::string &name, uint32_t word);
  uint32_t fieldInfo(uint32_t handle, const std::string &name, uint32_t *word);
  uint32_t fieldCount(uint32_t handle, uint32_t *count);

  uint32_t createRecord(uint32_t handle);
  uint32_t addRecord(uint32_t handle);
  uint32_t updateRecord(uint32_t handle);
  uint32_t deleteRecord(uint32_t handle, int64_t id);
  // `value` as decoded from the module's slots; converted for the field.
  uint32_t setFieldValue(uint32_t handle, const std::string &name, const SqlValue &value);
  // The stored (or pending) value, to be converted for the module.
  uint32_t getFieldValue(uint32_t handle, const std::string &name, SqlValue *value);

  uint32_t clearSelection(uint32_t handle);
  uint32_t selectRecords(uint32_t handle, const std::string &selectionText);
  uint32_t moveFirst(uint32_t handle);
  uint32_t moveNext(uint32_t handle);

  bool isOpen() const { return lease_ != nullptr; }
  // Lets go of the connection of a session that failed. Called once the call
  // that failed has returned, when none of its statements is alive any more:
  // the connection may go to another thread at once.
  void settle() { spent_.reset(); }

 private:
  struct OpenTable {
    std::shared_ptr<const TableSchema> schema;
    uint32_t mode = 0;
    bool pending = false;                         // current record is a new one
    std::optional<int64_t> current;               // identifier of a stored current record
    std::optional<std::vector<SqlValue>> record;  // the current record's values, once read
    std::map<std::string, SqlValue> changes;      // by stored field name
    bool hasSelection = false;
    std::vector<int64_t> selection;
    size_t position = 0;  // index of the current record in the selection
  };

  explicit DatabaseSession(std::unique_ptr<Database::Lease> lease);
  OpenTable *find(uint32_t handle);
  // A failed statement may end SQLite's transaction by itself, and a conflict
  // dooms it; from then on nothing the module does can land, so the session
  // refuses everything. kHostConflict or kHostDatabaseError.
  uint32_t failed();
  void leaveRecord(OpenTable &table);
  // After any write: no handle's copy of its record can be trusted.
  void forgetRecords();
  uint32_t readRecord(OpenTable &table);
  uint32_t recordExists(const OpenTable &table, int64_t id, bool *exists);
  uint32_t positionFrom(OpenTable &table, size_t start);

  std::unique_ptr<Database::Lease> lease_;
  std::unique_ptr<Database::Lease> spent_;  // see settle()
  std::map<uint32_t, OpenTable> tables_;
  uint32_t nextHandle_ = 1;
  // The session made a table or added a field: the connection's schema cache
  // cannot be kept past the session's end.
  bool changedSchema_ = false;
};

}  // namespace kovhost

#endif  // KOVHOST_DATABASE_SESSION_H
