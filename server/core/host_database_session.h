// One request's use of a host database, from KOV_DB_INITIALIZE to
// KOV_DB_TERMINATE: a transaction on a borrowed connection, and the tables
// the module has open in it.
//
// Records. Each open table has at most one current record.
// KOV_DB_CREATE_RECORD makes a new pending record the current one;
// KOV_DB_SET_FIELD_VALUE fills it and KOV_DB_ADD_RECORD inserts it, after
// which the inserted record is current. On a stored record
// KOV_DB_SET_FIELD_VALUE collects changes that KOV_DB_UPDATE_RECORD writes;
// reads see the collected changes. Moving the handle
// (KOV_DB_SELECT_RECORDS, KOV_DB_CLEAR_SELECTION, KOV_DB_MOVE_FIRST,
// KOV_DB_MOVE_NEXT) drops a pending record and unwritten changes.
//
// Selections are materialised (the identifiers of the matching records, in
// order) when KOV_DB_SELECT_RECORDS runs, so the module may delete records
// while it walks them: KOV_DB_MOVE_FIRST and KOV_DB_MOVE_NEXT skip records that
// no longer exist. The selection also keeps the records' values as it read them
// (up to a limit), and a handle that moves onto one of them makes it current
// without asking the engine again, for as long as the session writes nothing;
// after a write a move reads the record anew, which is also how it finds one
// gone.
//
// Transactions. A session begins deferred: it reads from a snapshot taken at
// its first read (WAL readers never wait for a writer) and takes the write
// lock at its first write. When that write or the commit finds the lock
// taken, or finds that another session committed since the snapshot, the
// session ends at once, nothing of it lands, and the call that met the
// conflict answers HostResult::kConflict; the host then runs the module
// request again (Host::process). A session begun with write intent takes the
// lock at its start instead, so it cannot meet a conflict: retries use it.
//
// The first field read of a stored current record that the selection did
// not bring reads the whole record, and later reads are served from it until
// the handle moves. Within the snapshot only the session itself changes what
// it sees, so the copy is dropped on every handle whenever the session writes
// (a trigger may change records of any table).
//
// Not thread-safe; a session belongs to the thread of its request.
#ifndef KOVHOST_HOST_DATABASE_SESSION_H
#define KOVHOST_HOST_DATABASE_SESSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_database.h"
#include "core/host_result_codes.h"
#include "core/value_conversion.h"

namespace kovhost {

class DatabaseSession {
 public:
  // Begins a session on `database` (HostDatabase::beginSession);
  // HostResult::kNotFound without a database.
  static std::unique_ptr<DatabaseSession> Begin(const std::shared_ptr<HostDatabase> &database,
                                                bool writeIntent, HostResult *code);
  // Rolls back unless committed.
  virtual ~DatabaseSession() = default;

  // Commits (KOV_DB_TERMINATE). On failure everything is rolled back
  // (HostResult::kConflict when another session got there first). Either way
  // the session is over and every later call fails.
  virtual HostResult commit() = 0;
  virtual void rollback() = 0;

  // KOV_DB_OPEN_TABLE: creates the table on first use. Any mode opens; only
  // KOV_OPEN_DEFINE allows addField.
  virtual HostResult openTable(const std::string &name, uint32_t mode, uint32_t *handle) = 0;
  virtual HostResult closeTable(uint32_t handle) = 0;
  virtual HostResult addField(uint32_t handle, const std::string &name, uint32_t word) = 0;
  virtual HostResult fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) = 0;
  virtual HostResult fieldCount(uint32_t handle, uint32_t *count) = 0;

  virtual HostResult createRecord(uint32_t handle) = 0;
  virtual HostResult addRecord(uint32_t handle) = 0;
  virtual HostResult updateRecord(uint32_t handle) = 0;
  virtual HostResult deleteRecord(uint32_t handle, int64_t id) = 0;
  // `value` as decoded from the module's slots; converted for the field.
  virtual HostResult setFieldValue(uint32_t handle, const std::string &name,
                                   const SqlValue &value) = 0;
  // The stored (or pending) value, to be converted for the module.
  virtual HostResult getFieldValue(uint32_t handle, const std::string &name, SqlValue *value) = 0;
  // KOV_DB_GET_RECORD: the values of the fields `fieldList` names (TAB between
  // two names), in its order, as getFieldValue gives them, written into the
  // module's out-slots as WriteRecordOut writes them. The names are resolved
  // once per handle for as long as the same list comes again.
  virtual HostResult getRecord(uint32_t handle, std::string_view fieldList, void *buffer,
                               void *sizeSlot) = 0;

  virtual HostResult clearSelection(uint32_t handle) = 0;
  virtual HostResult selectRecords(uint32_t handle, const std::string &selectionText) = 0;
  virtual HostResult moveFirst(uint32_t handle) = 0;
  virtual HostResult moveNext(uint32_t handle) = 0;

  // Trusted SQL of the host's own (HostDatabase::run), run inside the
  // session's transaction on a kept statement of the session's connection:
  // a lookup the host makes for the request then sees what the request sees
  // and borrows no connection of its own. False when it fails; a failure
  // that ends the transaction ends the session, as for any service.
  [[nodiscard]] virtual bool runHostStatement(const std::string &sql,
                                              const std::vector<std::string> &parameters,
                                              std::vector<ResultRow> *rows) = 0;

  // The database the session was begun on (Begin).
  const HostDatabase *database() const { return database_; }
  virtual bool isOpen() const = 0;
  // Lets go of the connection of a session that failed. Called once the call
  // that failed has returned, when none of its statements is alive any more:
  // the connection may go to another thread at once.
  virtual void settle() = 0;

 private:
  const HostDatabase *database_ = nullptr;
};

}  // namespace kovhost

#endif  // KOVHOST_HOST_DATABASE_SESSION_H
