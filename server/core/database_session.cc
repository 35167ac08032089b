/*
 * Runs one transaction on a leased SQLite connection and lets a caller edit records through
 * numbered table handles. Begin takes the lease and opens the transaction; commit, rollback or a
 * fatal error gives up lease_, and a null lease_ makes the public operations answer
 * kHostNoSession. Each handle has its own record state: field changes gather in memory until
 * addRecord or updateRecord writes them, and a selection is a list of identifiers that moveFirst
 * and moveNext walk. Table descriptions come from a cache kept with the connection, which is
 * trusted only while the schema stamp agrees.
 */
#include "core/database_session.h"

#include <utility>

#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "core/selection_text.h"
#include "kov/module.h"

namespace kovhost {

std::unique_ptr<DatabaseSession> DatabaseSession::Begin(const std::shared_ptr<Database> &database,
                                                        bool writeIntent, uint32_t *code) {
  if (database == nullptr) {
    *code = kHostNotFound;
    return nullptr;
  }
  // Returning early below destroys the lease, so a failed BEGIN does not keep the connection.
  std::unique_ptr<Database::Lease> lease = database->acquire();
  // Views never take the write lock; a session that meets a conflict is run
  // again with the lock taken up front (waiting up to the busy timeout).
  if (lease == nullptr ||
      !lease->connection().executeKept(writeIntent ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED")) {
    *code = kHostDatabaseError;
    return nullptr;
  }
  SchemaStamp stamp;
  // Read inside the transaction, so the stamp belongs to the same snapshot as the reads that
  // follow: BEGIN DEFERRED takes none by itself, the first read does. An unreadable stamp is
  // passed on as null.
  const bool stamped = ReadSchemaStamp(lease->connection(), &stamp);
  if (lease->schemas().resume(stamped ? &stamp : nullptr)) {
    lease->connection().forgetKeptStatements();
  }
  *code = kHostOk;
  return std::unique_ptr<DatabaseSession>(new DatabaseSession(std::move(lease)));
}

// Takes over a lease whose transaction Begin has already started.
DatabaseSession::DatabaseSession(std::unique_ptr<Database::Lease> lease)
    : lease_(std::move(lease)) {}

// After a commit lease_ is null, so this touches the connection only when the session was left
// open.
DatabaseSession::~DatabaseSession() { rollback(); }

uint32_t DatabaseSession::commit() {
  if (lease_ == nullptr) return kHostNoSession;
  SqliteConnection &connection = lease_->connection();
  // The stamp is read before COMMIT, in the session's snapshot.
  SchemaStamp stamp;
  // A session that changed the schema does not even read the stamp, and its cached descriptions
  // are thrown away by the rollback() below.
  const bool keepSchemas = !changedSchema_ && ReadSchemaStamp(connection, &stamp);
  const bool committed = connection.executeKept("COMMIT");
  if (committed && keepSchemas) {
    lease_->schemas().keepUntilChanged(stamp);
    tables_.clear();
    lease_.reset();
    return kHostOk;
  }
  // Must be read before rollback(), which may run another statement on the connection and then
  // gives up the lease that the reference depends on.
  const bool conflict = !committed && connection.lastFailureIsConflict();
  // Also reached after a successful COMMIT whose schemas are not to be kept. The connection is
  // then in autocommit mode, so no ROLLBACK is sent and only the cache, the lease and the tables
  // are cleared.
  rollback();  // after a failed COMMIT the transaction may still be open
  if (committed) return kHostOk;
  return conflict ? kHostConflict : kHostDatabaseError;
}

void DatabaseSession::rollback() {
  if (lease_ != nullptr) {
    // SQLite ends the transaction by itself on some errors, and a ROLLBACK without one would fail.
    if (!lease_->connection().inAutocommit()) lease_->connection().executeKept("ROLLBACK");
    // The descriptions may include tables or fields that this transaction made and that are now
    // undone.
    lease_->schemas().clear();
  }
  lease_.reset();
  spent_.reset();
  tables_.clear();
}

// Decides what an SQL failure does to the session. A conflict, or an error after which SQLite has
// already dropped the transaction, ends it; any other error is reported and leaves the session
// usable. Since this may clear tables_, a caller must not touch an OpenTable afterwards and should
// return the code at once.
uint32_t DatabaseSession::failed() {
  if (lease_ == nullptr) return kHostDatabaseError;
  const bool conflict = lease_->connection().lastFailureIsConflict();
  if (conflict || lease_->connection().inAutocommit()) {
    // The caller may still hold a statement of the connection, so the lease
    // (and with it the rollback) is kept until settle().
    lease_->schemas().clear();
    spent_ = std::move(lease_);
    tables_.clear();
  }
  return conflict ? kHostConflict : kHostDatabaseError;
}

// Null for a handle that was never given out or has been closed. The pointer is good only until
// the table is closed or the session ends.
DatabaseSession::OpenTable *DatabaseSession::find(uint32_t handle) {
  auto found = tables_.find(handle);
  return found == tables_.end() ? nullptr : &found->second;
}

// Drops unsaved changes along with the record, but keeps the selection and the position in it, so
// a walk can go on afterwards.
void DatabaseSession::leaveRecord(OpenTable &table) {
  table.pending = false;
  table.current.reset();
  table.record.reset();
  table.changes.clear();
}

// Drops the cached row of every handle, since several may be open on the table about to be
// written. Current records and unsaved changes stay, and getFieldValue reads the row again when
// next asked.
void DatabaseSession::forgetRecords() {
  for (auto &entry : tables_) entry.second.record.reset();
}

uint32_t DatabaseSession::openTable(const std::string &name, uint32_t mode, uint32_t *handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable table;
  table.mode = mode;
  table.schema = lease_->schemas().find(name);
  if (table.schema == nullptr) {
    SqliteConnection &connection = lease_->connection();
    std::string stored;
    std::vector<FieldInfo> fields;
    bool created = false;
    uint32_t code = EnsureModuleTable(connection, name, &stored, &created);
    // Noted before the code is looked at, so a table that was created still counts when a later
    // step fails.
    if (created) changedSchema_ = true;
    if (code == kHostOk) code = LoadFields(connection, stored, &fields);
    if (code == kHostDatabaseError) return failed();
    if (code != kHostOk) return code;
    table.schema = DescribeTable(std::move(stored), std::move(fields));
    lease_->schemas().remember(table.schema);
  }
  // Numbers only go up, so a closed handle's number does not soon come to mean another table.
  // Opening the same table twice gives two handles with their own mode, record and selection.
  const uint32_t opened = nextHandle_++;
  tables_.emplace(opened, std::move(table));
  *handle = opened;
  return kHostOk;
}

uint32_t DatabaseSession::closeTable(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  // Closing writes nothing: a pending record or unsaved changes go with the handle.
  return tables_.erase(handle) == 1 ? kHostOk : kHostBadHandle;
}

uint32_t DatabaseSession::addField(uint32_t handle, const std::string &name, uint32_t word) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (table->mode != KOV_OPEN_DEFINE) return kHostRefused;
  SqliteConnection &connection = lease_->connection();
  // A copy of the pointer, because the loop below replaces this handle's schema too while
  // old->name is still being compared.
  const std::shared_ptr<const TableSchema> old = table->schema;
  uint32_t code = AddTableField(connection, old->name, old->fields, name, word);
  // Refusals come before any SQL; anything else may have changed the table.
  if (code == kHostOk || code == kHostDatabaseError) {
    changedSchema_ = true;
    forgetRecords();
  }
  std::vector<FieldInfo> fields;
  // The fields are read back from the database, so the description holds what was stored and not
  // what was asked for.
  if (code == kHostOk) code = LoadFields(connection, old->name, &fields);
  if (code == kHostDatabaseError) return failed();
  if (code != kHostOk) return code;
  // Every handle on the same table must see the new field.
  std::shared_ptr<const TableSchema> updated = DescribeTable(old->name, std::move(fields));
  for (auto &entry : tables_) {
    if (EqualsIgnoringAsciiCase(entry.second.schema->name, old->name)) {
      entry.second.schema = updated;
    }
  }
  lease_->schemas().remember(std::move(updated));
  return kHostOk;
}

uint32_t DatabaseSession::fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  // The identifier is answered here, before the table's own fields are searched.
  if (EqualsIgnoringAsciiCase(name, kIdField)) {
    *word = IdFieldInfo().word;
    return kHostOk;
  }
  const FieldInfo *field = FindField(table->schema->fields, name);
  if (field == nullptr) return kHostNotFound;
  *word = field->word;
  return kHostOk;
}

uint32_t DatabaseSession::fieldCount(uint32_t handle, uint32_t *count) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  *count = static_cast<uint32_t>(table->schema->fields.size());
  return kHostOk;
}

// Starts a record in memory only; addRecord inserts it. Whatever the handle held before, unsaved
// changes included, is dropped.
uint32_t DatabaseSession::createRecord(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  leaveRecord(*table);
  table->pending = true;
  return kHostOk;
}

uint32_t DatabaseSession::addRecord(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->pending) return kHostRefused;
  SqliteConnection &connection = lease_->connection();
  std::string sql = "INSERT INTO " + QuoteIdentifier(table->schema->name);
  // SQLite has no INSERT with an empty column list, so a record with no field set needs this form.
  if (table->changes.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string columns;
    std::string values;
    int index = 0;
    // For changes to Name and Price this gives the columns Name, Price and the values ?1, ?2. The
    // loop that binds walks the same unchanged container, so each value meets its own column.
    for (const auto &change : table->changes) {
      if (index++ > 0) {
        columns += ", ";
        values += ", ";
      }
      columns += QuoteIdentifier(change.first);
      values += "?" + std::to_string(index);
    }
    sql += " (" + columns + ") VALUES (" + values + ")";
  }
  SqliteStatement insert;
  if (!connection.prepareKept(sql, &insert)) return failed();
  int index = 0;
  for (const auto &change : table->changes) insert.bind(++index, change.second);
  // Done before the step, so no handle keeps an old row whatever the outcome.
  forgetRecords();
  if (insert.step() != SQLITE_DONE) return failed();
  const int64_t id = connection.lastInsertRowId();
  // An identifier out of range is taken out again by deleting the new row. The record stays
  // pending with its changes, as leaveRecord has not run yet.
  if (id < 1 || id > kMaxRecordId) {
    // The module reads identifiers as signed 32-bit values.
    SqliteStatement undo;
    if (!connection.prepareKept(table->schema->deleteRecordSql, &undo) ||
        !undo.bindInteger(1, id) || undo.step() != SQLITE_DONE) {
      return failed();
    }
    return kHostRefused;
  }
  leaveRecord(*table);
  // Set after leaveRecord, which would clear it. The handle now stands on the new record, so it
  // can be read or updated without a selection.
  table->current = id;
  return kHostOk;
}

uint32_t DatabaseSession::updateRecord(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (table->pending || !table->current.has_value()) return kHostNotFound;
  // Nothing to write, but the caller still learns whether the record is there.
  if (table->changes.empty()) {
    bool exists = false;
    if (uint32_t code = recordExists(*table, *table->current, &exists)) return code;
    return exists ? kHostOk : kHostNotFound;
  }
  std::string sql = "UPDATE " + QuoteIdentifier(table->schema->name) + " SET ";
  int index = 0;
  for (const auto &change : table->changes) {
    if (index++ > 0) sql += ", ";
    sql += QuoteIdentifier(change.first) + " = ?" + std::to_string(index);
  }
  // The identifier takes the number after the last change: with two changes index is 2 here, so
  // they use ?1 and ?2 and the identifier ?3. The binding below counts the same way.
  sql += " WHERE " + QuoteIdentifier(kIdField) + " = ?" + std::to_string(index + 1);
  SqliteStatement update;
  if (!lease_->connection().prepareKept(sql, &update)) return failed();
  index = 0;
  for (const auto &change : table->changes) update.bind(++index, change.second);
  update.bindInteger(index + 1, *table->current);
  forgetRecords();
  if (update.step() != SQLITE_DONE) return failed();
  // No row matched, so the record is gone. The changes are kept, as they are after a failed step
  // that does not end the session.
  if (lease_->connection().changes() == 0) return kHostNotFound;
  table->changes.clear();
  return kHostOk;
}

// Deletes by identifier, whichever record the handle stands on.
uint32_t DatabaseSession::deleteRecord(uint32_t handle, int64_t id) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  SqliteStatement remove;
  if (!lease_->connection().prepareKept(table->schema->deleteRecordSql, &remove)) return failed();
  remove.bindInteger(1, id);
  forgetRecords();
  if (remove.step() != SQLITE_DONE) return failed();
  if (lease_->connection().changes() == 0) return kHostNotFound;
  // Every handle standing on the deleted row, on whatever spelling of the table name, loses it and
  // its unsaved changes. Positions are left alone: with the selection 5, 7, 9 standing on 7,
  // moveNext still goes on to 9.
  for (auto &entry : tables_) {
    OpenTable &other = entry.second;
    if (!other.pending && other.current == id &&
        EqualsIgnoringAsciiCase(other.schema->name, table->schema->name)) {
      other.current.reset();
      other.changes.clear();
    }
  }
  return kHostOk;
}

uint32_t DatabaseSession::setFieldValue(uint32_t handle, const std::string &name,
                                        const SqlValue &value) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (EqualsIgnoringAsciiCase(name, kIdField)) return kHostRefused;  // the host's to set
  const FieldInfo *field = FindField(table->schema->fields, name);
  if (field == nullptr) return kHostNotFound;
  // A value needs a record to belong to, either a pending one or a current one.
  if (!table->pending && !table->current.has_value()) return kHostNotFound;
  SqlValue stored;
  // Converted now and not at the write, so a value that does not fit its field is refused by this
  // call and leaves earlier changes as they were.
  if (uint32_t code =
          ConvertForField(value, field->storage, KOV_FIELD_KIND(field->word), &stored)) {
    return code;
  }
  // Keyed by the schema's spelling of the name, the key getFieldValue looks up; setting a field
  // twice keeps the last value.
  table->changes[field->name] = std::move(stored);
  return kHostOk;
}

uint32_t DatabaseSession::getFieldValue(uint32_t handle, const std::string &name, SqlValue *value) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->pending && !table->current.has_value()) return kHostNotFound;
  if (EqualsIgnoringAsciiCase(name, kIdField)) {
    // A pending record has no identifier until it is added.
    if (table->pending) {
      *value = std::monostate();
    } else {
      *value = *table->current;
    }
    return kHostOk;
  }
  const std::vector<FieldInfo> &fields = table->schema->fields;
  const FieldInfo *field = FindField(fields, name);
  if (field == nullptr) return kHostNotFound;
  // Unsaved changes win over the stored row, so a caller reads back what it has set.
  auto changed = table->changes.find(field->name);
  if (changed != table->changes.end()) {
    *value = changed->second;
    return kHostOk;
  }
  if (table->pending) {
    *value = std::monostate();
    return kHostOk;
  }
  // The row is read once, on the first field that needs it, and kept until a write or a move. Its
  // values lie in the order of the fields, so the field's offset in the list is its index: the
  // third field is value 2.
  if (!table->record.has_value()) {
    if (uint32_t code = readRecord(*table)) return code;
  }
  *value = (*table->record)[static_cast<size_t>(field - fields.data())];
  return kHostOk;
}

uint32_t DatabaseSession::readRecord(OpenTable &table) {
  const TableSchema &schema = *table.schema;
  SqliteStatement read;
  if (!lease_->connection().prepareKept(schema.selectRecordSql, &read)) return failed();
  read.bindInteger(1, *table.current);
  const int rc = read.step();
  // The record was deleted since the handle came to stand on it.
  if (rc == SQLITE_DONE) return kHostNotFound;
  if (rc != SQLITE_ROW) return failed();
  std::vector<SqlValue> values;
  values.reserve(schema.fields.size());
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    values.push_back(read.column(static_cast<int>(i)));
  }
  table.record = std::move(values);
  return kHostOk;
}

uint32_t DatabaseSession::clearSelection(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  leaveRecord(*table);
  table->hasSelection = false;
  table->selection.clear();
  table->position = 0;
  return kHostOk;
}

uint32_t DatabaseSession::selectRecords(uint32_t handle, const std::string &selectionText) {
  // The old selection goes first, so a text that is refused or a query that fails leaves the
  // handle with none. It also checks the handle, which is why find() can be dereferenced on the
  // next line.
  if (uint32_t code = clearSelection(handle)) return code;
  OpenTable &table = *find(handle);
  SelectionText selection;
  if (!ParseSelectionText(selectionText, &selection)) return kHostRefused;
  SelectionQuery query;
  if (uint32_t code =
          BuildSelectionQuery(table.schema->name, table.schema->fields, selection, &query)) {
    return code;
  }
  SqliteStatement statement;
  if (!lease_->connection().prepareKept(query.sql, &statement)) return failed();
  for (size_t i = 0; i < query.parameters.size(); ++i) {
    statement.bind(static_cast<int>(i + 1), query.parameters[i]);
  }
  // All identifiers are fetched at once, so no statement stays open between calls and records
  // added later do not join the selection.
  std::vector<int64_t> ids;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) ids.push_back(statement.columnInteger(0));
  if (rc != SQLITE_DONE) return failed();
  table.selection = std::move(ids);
  table.hasSelection = true;
  // One past the end means no record yet: with three identifiers the position is 3 and moveNext
  // answers kHostNotFound until moveFirst is called.
  table.position = table.selection.size();
  return kHostOk;
}

// Sets the answer only on kHostOk; a missing row is not an error.
uint32_t DatabaseSession::recordExists(const OpenTable &table, int64_t id, bool *exists) {
  SqliteStatement probe;
  if (!lease_->connection().prepareKept(table.schema->probeRecordSql, &probe)) return failed();
  probe.bindInteger(1, id);
  const int rc = probe.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed();
  *exists = rc == SQLITE_ROW;
  return kHostOk;
}

// Moves to the first record at or after start that still exists. With 5, 7, 9 selected and 7
// deleted, starting at index 1 skips 7 and stops at index 2. On an SQL error it returns at once,
// as the table may be gone.
uint32_t DatabaseSession::positionFrom(OpenTable &table, size_t start) {
  leaveRecord(table);
  for (size_t i = start; i < table.selection.size(); ++i) {
    bool exists = false;
    if (uint32_t code = recordExists(table, table.selection[i], &exists)) return code;
    if (exists) {
      table.position = i;
      table.current = table.selection[i];
      return kHostOk;
    }
  }
  // Past the end, further calls of moveNext keep answering kHostNotFound; moveFirst can still
  // start over.
  table.position = table.selection.size();
  return kHostNotFound;
}

uint32_t DatabaseSession::moveFirst(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->hasSelection) {
    // Even a move that finds nothing leaves the record, so unsaved changes are dropped and later
    // reads answer kHostNotFound.
    leaveRecord(*table);
    return kHostNotFound;
  }
  return positionFrom(*table, 0);
}

uint32_t DatabaseSession::moveNext(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->hasSelection || table->position >= table->selection.size()) {
    leaveRecord(*table);
    return kHostNotFound;
  }
  return positionFrom(*table, table->position + 1);
}

}  // namespace kovhost
