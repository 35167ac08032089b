// The bodies of engine_session.h. Included only by the engines' database
// files, each of which instantiates EngineSession for its engine: the
// template keeps every statement step and bind a direct call into the
// engine, with no virtual call per field or row.
#ifndef KOVHOST_ENGINE_SESSION_IMPL_H
#define KOVHOST_ENGINE_SESSION_IMPL_H

#include <cassert>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine_session.h"
#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "core/record_rows.h"
#include "core/selection_sql.h"
#include "core/statement_rows.h"
#include "core/table_schema.h"
#include "core/table_schema_cache.h"
#include "core/text_slots.h"
#include "kov/module.h"

namespace kovhost {

// Makes `table` when it is missing and adds the fields it lacks, inside the
// caller's transaction on `connection` (a host-defined table). HostResult::kOk,
// or another code with `error` saying what could not be made.
template <class Connection>
HostResult DefineTableFields(Connection &connection, const std::string &table,
                             const std::vector<FieldDefinition> &fields, std::string *error) {
  // The table and its fields take several statements. The caller's transaction makes them land
  // together or not at all, so a failure half way leaves no table with only some of its fields.
  assert(!connection.inAutocommit());
  std::string stored;
  std::vector<FieldInfo> existing;
  HostResult code = EnsureModuleTable(connection, table, &stored);
  if (code == HostResult::kOk) code = LoadFields(connection, stored, &existing);
  for (const FieldDefinition &field : fields) {
    if (code != HostResult::kOk) break;
    // A field that exists is left as it is, even when its word differs from the one asked for.
    if (FindField(existing, field.name) != nullptr) continue;
    code = AddTableField(connection, stored, existing, field.name, field.word);
    // The list is read again after each addition, so the next one is checked against the table as
    // it now stands. With fields A, B, A the second A is found and skipped.
    if (code == HostResult::kOk) code = LoadFields(connection, stored, &existing);
    if (code != HostResult::kOk && error != nullptr) *error = "cannot add field " + field.name;
  }
  // This covers a failure before the first field was tried. It shows only when `*error` came in
  // empty, so callers must pass an empty string.
  if (code != HostResult::kOk && error != nullptr && error->empty()) {
    *error = "cannot create table " + table;
  }
  return code;
}

// Takes over the lease: when the begin is refused, the lease ends with this call. The stamp is
// read after the transaction has begun, so it describes the same snapshot that the session's later
// reads use.
template <class E>
std::unique_ptr<DatabaseSession> EngineSession<E>::Start(std::unique_ptr<Lease> lease,
                                                         bool writeIntent, HostResult *code) {
  if (lease == nullptr || !BeginTransaction(lease->connection(), writeIntent)) {
    *code = HostResult::kDatabaseError;
    return nullptr;
  }
  SchemaStamp stamp;
  const bool stamped = ReadSchemaStamp(lease->connection(), &stamp);
  // A stamp that could not be read is passed as null, so the cache is never resumed on a
  // half-filled one. The connection's kept statements go when resume() answers true.
  if (lease->schemas().resume(stamped ? &stamp : nullptr)) {
    lease->connection().forgetKeptStatements();
  }
  *code = HostResult::kOk;
  auto session = std::make_unique<EngineSession<E>>(std::move(lease));
  // Without a stamp the member stays empty, and commit() then reads one of its own instead of
  // reusing this one.
  if (stamped) session->startStamp_ = stamp;
  return session;
}

// Commits and then ends the session on every path. The connection's schema cache outlives it only
// when COMMIT succeeded, the session changed no schema and a stamp is at hand to check the cache
// against later. In the other cases rollback() clears the cache.
template <class E>
HostResult EngineSession<E>::commit() {
  if (lease_ == nullptr) return HostResult::kNoSession;
  Connection &connection = lease_->connection();
  // The stamp is read before COMMIT, in the session's snapshot. A session
  // that wrote nothing (a page view) still sees the stamp it began with: its
  // snapshot has not moved and every part of a stamp only grows, so taking
  // the first one again can at worst make the next session read a schema
  // anew.
  SchemaStamp stamp;
  bool keepSchemas = false;
  if (!changedSchema_ && writes_ == 0 && startStamp_.has_value()) {
    stamp = *startStamp_;
    keepSchemas = true;
  } else if (!changedSchema_) {
    // A failed read of the stamp does not stop the commit; it only costs the cache.
    keepSchemas = ReadSchemaStamp(connection, &stamp);
  }
  const bool committed = connection.executeKept("COMMIT");
  if (committed && keepSchemas) {
    // The cache belongs to the lease, so it must be marked before the lease is let go.
    lease_->schemas().keepUntilChanged(stamp);
    tables_.clear();
    lease_.reset();
    return HostResult::kOk;
  }
  // The kind of failure has to be asked for before rollback(), which runs another statement and
  // gives up the lease that `connection` refers to.
  const bool conflict = !committed && connection.lastFailureIsConflict();
  rollback();  // after a failed COMMIT the transaction may still be open
  // The commit landed but the schemas could not be kept. No transaction was open any more, so
  // rollback() sent no ROLLBACK and only cleaned up.
  if (committed) return HostResult::kOk;
  return conflict ? HostResult::kConflict : HostResult::kDatabaseError;
}

// Can be called in any state and more than once: the destructor calls it after a commit too, when
// there is no lease left and only empty members are reset.
template <class E>
void EngineSession<E>::rollback() {
  if (lease_ != nullptr) {
    // A rollback that fails is the lease's to finish: its end rolls back
    // again or drops the connection.
    if (!lease_->connection().inAutocommit()) (void)lease_->connection().executeKept("ROLLBACK");
    // The cached schemas may describe tables or fields that the rollback has just undone, so they
    // must not reach the connection's next user.
    lease_->schemas().clear();
  }
  lease_.reset();
  spent_.reset();
  tables_.clear();
}

// Turns the connection's last failure into a host code and decides whether the session survives. A
// failure that is no conflict and leaves the transaction open, such as a refused unique value,
// keeps the session and its handles. Otherwise the handles are destroyed here, so a caller must
// not touch its OpenTable after this call.
template <class E>
HostResult EngineSession<E>::failed() {
  if (lease_ == nullptr) return HostResult::kDatabaseError;
  const bool conflict = lease_->connection().lastFailureIsConflict();
  if (conflict || lease_->connection().inAutocommit()) {
    // The caller may still hold a statement of the connection, so the lease
    // (and with it the rollback) is kept until settle().
    lease_->schemas().clear();
    // With `lease_` empty, isOpen() turns false and later module calls answer kNoSession, while
    // the connection itself stays alive for the statement still in use.
    spent_ = std::move(lease_);
    tables_.clear();
  }
  return conflict ? HostResult::kConflict : HostResult::kDatabaseError;
}

// Runs a statement of the host itself inside the module's transaction. After an ordinary failure
// the session stays open, and settle() then has nothing to release; after a conflict the
// connection is given back before this returns.
template <class E>
bool EngineSession<E>::runHostStatement(const std::string &sql,
                                        const std::vector<std::string> &parameters,
                                        std::vector<ResultRow> *rows) {
  if (lease_ == nullptr) return false;
  if (RunOnLease<Statement>(*lease_, sql, parameters, rows, nullptr)) return true;
  (void)failed();  // the caller is told by the false; this ends a doomed session
  settle();        // the statement is gone already
  return false;
}

// The pointer stays valid while other handles are opened or closed, since a map does not move its
// entries. It dies when this handle is closed or when the session ends, which failed() can cause.
template <class E>
typename EngineSession<E>::OpenTable *EngineSession<E>::find(uint32_t handle) {
  auto found = tables_.find(handle);
  return found == tables_.end() ? nullptr : &found->second;
}

// Clears the record but not the selection or the position in it. A module at position 2 may create
// and add a record, and its next "MMNR" still goes on from position 3. The old row data stays
// behind, unreachable once the source is kNone.
template <class E>
void EngineSession<E>::leaveRecord(OpenTable &table) {
  table.pending = false;
  table.current.reset();
  table.source = OpenTable::Source::kNone;
  table.changes.clear();
}

// Raising the counter also outdates the rows kept from selections on every handle, because their
// `selectedAtWrite` no longer matches. The current identifiers and unwritten changes stay, so the
// next read fetches the record again and lays the changes over it. Writers call this before the
// step, so a step that fails is covered as well.
template <class E>
void EngineSession<E>::forgetRecords() {
  ++writes_;
  for (auto &entry : tables_) entry.second.source = OpenTable::Source::kNone;
}

// A schema in the connection's cache saves all SQL here. Several handles may be open on one table;
// they share the schema, but each has its own record, changes and selection.
template <class E>
HostResult EngineSession<E>::openTable(const std::string &name, uint32_t mode, uint32_t *handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable table;
  table.mode = mode;
  table.schema = lease_->schemas().find(name);
  if (table.schema == nullptr) {
    Connection &connection = lease_->connection();
    std::string stored;
    std::vector<FieldInfo> fields;
    bool created = false;
    HostResult code = EnsureModuleTable(connection, name, &stored, &created);
    // Noted before the code is checked: the table may have been made even when reading its fields
    // then fails.
    if (created) changedSchema_ = true;
    if (code == HostResult::kOk) code = LoadFields(connection, stored, &fields);
    // Only a database error can have ended the transaction. Other codes are refusals and leave the
    // session as it was.
    if (code == HostResult::kDatabaseError) return failed();
    if (code != HostResult::kOk) return code;
    table.schema = DescribeTable(std::move(stored), std::move(fields));
    lease_->schemas().remember(table.schema);
  }
  // Numbers count up from 1 and a closed handle's number is not handed out again, so using a stale
  // handle gives kBadHandle and not some other table.
  const uint32_t opened = nextHandle_++;
  tables_.emplace(opened, std::move(table));
  *handle = opened;
  return HostResult::kOk;
}

// Drops a pending record and unwritten changes along with the handle. What was already written
// stays in the transaction.
template <class E>
HostResult EngineSession<E>::closeTable(uint32_t handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  return tables_.erase(handle) == 1 ? HostResult::kOk : HostResult::kBadHandle;
}

// Adds the column, reads the fields back from the database and gives the new schema to the cache
// and to every handle on the table. Pending and changed values survive, as they are kept by field
// name and not by column number.
template <class E>
HostResult EngineSession<E>::addField(uint32_t handle, const std::string &name, uint32_t word) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  if (table->mode != KOV_OPEN_DEFINE) return HostResult::kRefused;
  Connection &connection = lease_->connection();
  // Holds a reference of its own: the loop below replaces `table->schema` while `old->name` is
  // still being compared.
  const std::shared_ptr<const TableSchema> old = table->schema;
  HostResult code = AddTableField(connection, old->name, old->fields, name, word);
  // Refusals come before any SQL; anything else may have changed the table.
  if (code == HostResult::kOk || code == HostResult::kDatabaseError) {
    changedSchema_ = true;
    // Rows read earlier have the old number of columns and must not be read through the new
    // schema.
    forgetRecords();
  }
  std::vector<FieldInfo> fields;
  if (code == HostResult::kOk) code = LoadFields(connection, old->name, &fields);
  if (code == HostResult::kDatabaseError) return failed();
  if (code != HostResult::kOk) return code;
  // Every handle on the same table must see the new field.
  std::shared_ptr<const TableSchema> updated = DescribeTable(old->name, std::move(fields));
  // A handle's bound getRecord list follows by itself, because bindFields() compares the schema
  // pointer and sees a new one.
  for (auto &entry : tables_) {
    if (EqualsIgnoringAsciiCase(entry.second.schema->name, old->name)) {
      entry.second.schema = updated;
    }
  }
  lease_->schemas().remember(std::move(updated));
  return HostResult::kOk;
}

template <class E>
HostResult EngineSession<E>::fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  // The identifier is not among the schema's fields, so it is answered apart; for the same reason
  // fieldCount() leaves it out.
  if (EqualsIgnoringAsciiCase(name, kIdField)) {
    *word = IdFieldInfo().word;
    return HostResult::kOk;
  }
  const FieldInfo *field = FindField(table->schema->fields, name);
  if (field == nullptr) return HostResult::kNotFound;
  *word = field->word;
  return HostResult::kOk;
}

template <class E>
HostResult EngineSession<E>::fieldCount(uint32_t handle, uint32_t *count) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  *count = static_cast<uint32_t>(table->schema->fields.size());
  return HostResult::kOk;
}

// Nothing reaches the database until addRecord(), so a pending record that is abandoned needs no
// undoing.
template <class E>
HostResult EngineSession<E>::createRecord(uint32_t handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  leaveRecord(*table);
  table->pending = true;
  return HostResult::kOk;
}

// Inserts only the fields that were set, so the table's defaults fill the rest. If the insert
// fails and the session survives, the record stays pending with its values, and the module may
// correct one and add it again.
template <class E>
HostResult EngineSession<E>::addRecord(uint32_t handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  if (!table->pending) return HostResult::kRefused;
  Connection &connection = lease_->connection();
  std::string sql = "INSERT INTO " + QuoteIdentifier(table->schema->name);
  // SQL has no INSERT with an empty column list, so a record with nothing set needs this form.
  if (table->changes.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string columns;
    std::string values;
    int index = 0;
    // The map is sorted by name, so the order of setting does not matter. B then A gives columns
    // A, B with values ?1, ?2, and the bind loop below walks the same order.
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
  sql += " RETURNING " + QuoteIdentifier(kIdField);
  Statement insert;
  if (!connection.prepareKept(sql, &insert)) return failed();
  int index = 0;
  // A value the engine refuses fails the step.
  for (const auto &change : table->changes) (void)insert.bind(++index, change.second);
  forgetRecords();
  // A refused insert (a unique field) leaves the session usable.
  connection.beginGuardedWrite();
  // The first step does the whole insert and returns the new identifier as a row, so anything but
  // a row means that nothing was inserted.
  const bool inserted = insert.step() == kStepRow;
  connection.endGuardedWrite(inserted);
  if (!inserted) return failed();
  const int64_t id = insert.columnInteger(0);
  // An identifier out of range is taken back by deleting the record in the same transaction. The
  // record remains pending and the session goes on.
  if (id < 1 || id > kMaxRecordId) {
    // The module reads identifiers as signed 32-bit values.
    Statement undo;
    if (!connection.prepareKept(table->schema->deleteRecordSql, &undo) ||
        !undo.bindInteger(1, id) || undo.step() != kStepDone) {
      return failed();
    }
    return HostResult::kRefused;
  }
  leaveRecord(*table);
  // Only the identifier is set. The first read then fetches the row from the table, with any
  // defaults and trigger changes. The position in the selection does not move.
  table->current = id;
  return HostResult::kOk;
}

// Writes only the changed fields, so the other columns keep what is stored. A pending record is
// refused with kNotFound, since it has no row to update.
template <class E>
HostResult EngineSession<E>::updateRecord(uint32_t handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  if (table->pending || !table->current.has_value()) return HostResult::kNotFound;
  // An UPDATE needs at least one column, so with no changes the record is only looked up, and the
  // answer is still kNotFound when it is gone.
  if (table->changes.empty()) {
    bool exists = false;
    if (HostResult code = recordExists(*table, *table->current, &exists); code != HostResult::kOk) {
      return code;
    }
    return exists ? HostResult::kOk : HostResult::kNotFound;
  }
  std::string sql = "UPDATE " + QuoteIdentifier(table->schema->name) + " SET ";
  int index = 0;
  for (const auto &change : table->changes) {
    if (index++ > 0) sql += ", ";
    sql += QuoteIdentifier(change.first) + " = ?" + std::to_string(index);
  }
  // The identifier takes the number after the last change: with two changed fields they are ?1 and
  // ?2, and the record is ?3.
  sql += " WHERE " + QuoteIdentifier(kIdField) + " = ?" + std::to_string(index + 1);
  Statement update;
  if (!lease_->connection().prepareKept(sql, &update)) return failed();
  index = 0;
  // A value the engine refuses fails the step.
  for (const auto &change : table->changes) (void)update.bind(++index, change.second);
  (void)update.bindInteger(index + 1, *table->current);
  forgetRecords();
  lease_->connection().beginGuardedWrite();
  const bool updated = update.step() == kStepDone;
  lease_->connection().endGuardedWrite(updated);
  if (!updated) return failed();
  // The statement ran but matched no row, so the record no longer exists. The changes are kept, as
  // they are when the step fails and the session survives.
  if (lease_->connection().changes() == 0) return HostResult::kNotFound;
  table->changes.clear();
  return HostResult::kOk;
}

// Deletes any record of the handle's table by identifier; it need not be the current one.
template <class E>
HostResult EngineSession<E>::deleteRecord(uint32_t handle, int64_t id) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  Statement remove;
  if (!lease_->connection().prepareKept(table->schema->deleteRecordSql, &remove)) return failed();
  (void)remove.bindInteger(1, id);  // a refused value fails the step
  forgetRecords();
  if (remove.step() != kStepDone) return failed();
  if (lease_->connection().changes() == 0) return HostResult::kNotFound;
  // Every handle standing on the record loses it, this one included, but keeps its place in its
  // selection. With selection 4, 7, 9 and 7 current, deleting 7 leaves position 1, and "MMNR" goes
  // on to 9. A pending record is not touched.
  for (auto &entry : tables_) {
    OpenTable &other = entry.second;
    if (!other.pending && other.current == id &&
        EqualsIgnoringAsciiCase(other.schema->name, table->schema->name)) {
      other.current.reset();
      other.changes.clear();
    }
  }
  return HostResult::kOk;
}

// Only collects the value; addRecord() or updateRecord() writes it. Conversion happens here, so
// the module learns of an unsuitable value at once, and a value set earlier for the field stays in
// place.
template <class E>
HostResult EngineSession<E>::setFieldValue(uint32_t handle, const std::string &name,
                                           const SqlValue &value) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  if (EqualsIgnoringAsciiCase(name, kIdField)) return HostResult::kRefused;  // the host's to set
  const FieldInfo *field = FindField(table->schema->fields, name);
  if (field == nullptr) return HostResult::kNotFound;
  if (!table->pending && !table->current.has_value()) return HostResult::kNotFound;
  SqlValue stored;
  if (HostResult code =
          ConvertForField(value, field->storage, KOV_FIELD_KIND(field->word), &stored);
      code != HostResult::kOk) {
    return code;
  }
  // Keyed by the schema's spelling of the name and not the caller's, so setting a field again
  // replaces its value and the SQL names each column once.
  table->changes[field->name] = std::move(stored);
  return HostResult::kOk;
}

// Looks in the unwritten changes first, then in the stored row, which is read only when needed.
// The identifier is known without a read, so it is given even if the record has since gone.
template <class E>
HostResult EngineSession<E>::getFieldValue(uint32_t handle, const std::string &name,
                                           SqlValue *value) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  if (!table->pending && !table->current.has_value()) return HostResult::kNotFound;
  if (EqualsIgnoringAsciiCase(name, kIdField)) {
    // A pending record has no identifier until it is added.
    if (table->pending) {
      *value = std::monostate();
    } else {
      *value = *table->current;
    }
    return HostResult::kOk;
  }
  const std::vector<FieldInfo> &fields = table->schema->fields;
  const FieldInfo *field = FindField(fields, name);
  if (field == nullptr) return HostResult::kNotFound;
  auto changed = table->changes.find(field->name);
  if (changed != table->changes.end()) {
    *value = changed->second;
    return HostResult::kOk;
  }
  // A field not yet set in a new record reads as no value, even if the column has a default,
  // because the default is applied only by the insert.
  if (table->pending) {
    *value = std::monostate();
    return HostResult::kOk;
  }
  // Column 0 of a row is the identifier, so a field's column is its index plus one: the third
  // field, index 2, is in column 3.
  if (!table->hasRecord()) {
    if (HostResult code = readRecord(*table); code != HostResult::kOk) return code;
  }
  *value = table->rows().value(table->row, static_cast<size_t>(field - fields.data()) + 1);
  return HostResult::kOk;
}

template <class E>
void EngineSession<E>::bindFields(OpenTable &table, std::string_view fieldList) {
  // A module walking a selection tends to ask for the same list for each record, so the work is
  // done once. Holding the schema in `boundSchema` keeps its address from being reused by a newer
  // one, so comparing pointers is enough.
  if (table.boundSchema == table.schema && table.boundList == fieldList) return;
  const std::vector<FieldInfo> &fields = table.schema->fields;
  table.bound.clear();
  table.boundRuns.clear();
  table.boundReadsStored = false;
  // Lists often name the fields in column order, so the column after the
  // last one found is tried first; where names are distinct, a match there
  // is the one a search would find.
  size_t next = 0;
  // An empty list has no names. A tab at the end yields one more, empty, name: "A" and a tab gives
  // two entries.
  for (size_t start = 0; !fieldList.empty() && start <= fieldList.size();) {
    size_t tab = fieldList.find('\t', start);
    if (tab == std::string_view::npos) tab = fieldList.size();
    const std::string_view name = fieldList.substr(start, tab - start);
    start = tab + 1;
    int column = 0;  // the identifier
    if (!EqualsIgnoringAsciiCase(name, kIdField)) {
      const bool inOrder = table.schema->distinctNames && next < fields.size() &&
                           EqualsIgnoringAsciiCase(fields[next].name, name);
      const FieldInfo *field = inOrder ? &fields[next] : FindField(fields, name);
      // `next` serves twice: it is the column number of the field just found and the index of the
      // field to try after it.
      if (field != nullptr) next = static_cast<size_t>(field - fields.data()) + 1;
      column = field == nullptr ? kBoundAbsent : static_cast<int>(next);
      table.boundReadsStored = table.boundReadsStored || field != nullptr;
    }
    table.bound.push_back(column);
    // A column that continues the last run extends it. With fields A, B, C, the list KOVIDFIELD,
    // A, C, X gives columns 0, 1, 3, -1 and runs [0, 2), [3, 4) and {-1, 0}. The last test keeps
    // the identifier, column 0, from joining an absent entry, whose end is also 0.
    if (column != kBoundAbsent && !table.boundRuns.empty() &&
        table.boundRuns.back().second == column && table.boundRuns.back().first != kBoundAbsent) {
      ++table.boundRuns.back().second;
    } else {
      table.boundRuns.emplace_back(column, column == kBoundAbsent ? 0 : column + 1);
    }
  }
  table.boundList.assign(fieldList);
  table.boundSchema = table.schema;
}

// Builds the answer value by value, since changed fields have no ready entry in the rows. If the
// list names a stored field of a record that is not pending, the row must have been read first;
// getRecord() sees to that.
template <class E>
HostResult EngineSession<E>::writeChangedRecord(const OpenTable &table, void *buffer,
                                                void *sizeSlot) {
  static const SqlValue kNoValue;
  // The stored values the list reads, materialised first: `values` points
  // into them.
  std::vector<SqlValue> stored;
  // At most one value is stored per column, so this reservation keeps the vector from growing,
  // which would leave the pointers in `values` dangling.
  stored.reserve(table.bound.size());
  std::vector<const SqlValue *> values;
  values.reserve(table.bound.size());
  for (int column : table.bound) {
    if (column == kBoundAbsent) {
      // A null pointer marks a name the table lacks, unlike `kNoValue`, which is a field that
      // exists but holds nothing.
      values.push_back(nullptr);
      continue;
    }
    if (column == 0) {
      // A pending record has no identifier until it is added.
      stored.push_back(table.pending ? SqlValue() : SqlValue(*table.current));
      values.push_back(&stored.back());
      continue;
    }
    auto changed = table.changes.find(table.schema->fields[static_cast<size_t>(column - 1)].name);
    if (changed != table.changes.end()) {
      values.push_back(&changed->second);
    } else if (table.pending) {
      values.push_back(&kNoValue);
    } else {
      stored.push_back(table.rows().value(table.row, static_cast<size_t>(column)));
      values.push_back(&stored.back());
    }
  }
  return WriteRecordOut(values, buffer, sizeSlot);
}

// Answers several fields in one call. A stored record without changes is copied straight from its
// row; a pending or changed one goes through writeChangedRecord().
template <class E>
HostResult EngineSession<E>::getRecord(uint32_t handle, std::string_view fieldList, void *buffer,
                                       void *sizeSlot) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  if (!table->pending && !table->current.has_value()) return HostResult::kNotFound;
  bindFields(*table, fieldList);
  if (!table->pending && !table->hasRecord()) {
    // A list of the identifier alone needs no read (the record may be gone).
    if (!table->boundReadsStored) return writeChangedRecord(*table, buffer, sizeSlot);
    if (HostResult code = readRecord(*table); code != HostResult::kOk) return code;
  }
  if (table->pending || !table->changes.empty()) {
    return writeChangedRecord(*table, buffer, sizeSlot);
  }
  // The entries are ready in the rows: copied as they are, a run at a time.
  uint32_t capacity = 0;
  if (!ReadU32(sizeSlot, &capacity)) return HostResult::kBadArgument;
  const RecordRows &rows = table->rows();
  // The size is added up and checked before the first byte is copied, so a failed check leaves no
  // partly copied record. A run of 20 bytes and one absent name need 24. The sum is 64-bit so that
  // it cannot wrap before it is compared with the 32-bit room.
  uint64_t needed = 0;
  for (const auto &[first, end] : table->boundRuns) {
    needed +=
        first == kBoundAbsent
            ? sizeof(uint32_t)
            : rows.entries(table->row, static_cast<size_t>(first), static_cast<size_t>(end)).size();
  }
  if (HostResult code = CheckAnswerRoom(needed, capacity, buffer, sizeSlot);
      code != HostResult::kOk)
    return code;
  char *out = static_cast<char *>(buffer);
  for (const auto &[first, end] : table->boundRuns) {
    if (first == kBoundAbsent) {
      const uint32_t absent = KOV_RECORD_NO_FIELD;
      // Copied bytewise because `out` may stand at any address after entries of varying length.
      std::memcpy(out, &absent, sizeof absent);
      out += sizeof absent;
      continue;
    }
    const std::string_view run =
        rows.entries(table->row, static_cast<size_t>(first), static_cast<size_t>(end));
    std::memcpy(out, run.data(), run.size());
    out += run.size();
  }
  (void)WriteU32(sizeSlot, static_cast<uint32_t>(needed));  // read above, so not null
  return HostResult::kOk;
}

// Needs `table.current` to be set. When the row is gone the source stays kNone, so no old data is
// taken for this record.
template <class E>
HostResult EngineSession<E>::readRecord(OpenTable &table) {
  const TableSchema &schema = *table.schema;
  Statement read;
  if (!lease_->connection().prepareKept(schema.selectRecordSql, &read)) return failed();
  (void)read.bindInteger(1, *table.current);  // a refused value fails the step
  const int rc = read.step();
  if (rc == kStepDone) return HostResult::kNotFound;
  if (rc != kStepRow) return failed();
  const size_t fieldCount = schema.fields.size();
  table.own.clear(fieldCount + 1);
  // The statement returns only the fields, so the identifier is put in front by hand. That gives
  // the row the same layout as those kept from a selection, and readers need not know which one
  // they use.
  table.own.addInteger(*table.current);
  read.appendColumns(static_cast<int>(fieldCount), &table.own);
  // Set only once the row is complete.
  table.source = OpenTable::Source::kOwn;
  table.row = 0;
  return HostResult::kOk;
}

template <class E>
HostResult EngineSession<E>::clearSelection(uint32_t handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  leaveRecord(*table);
  table->hasSelection = false;
  table->selection.clear();
  table->selected.clear(0);
  table->position = 0;
  return HostResult::kOk;
}

template <class E>
HostResult EngineSession<E>::selectRecords(uint32_t handle, const std::string &selectionText) {
  // Also checks the session and the handle, which is why find() below cannot give null. The old
  // selection is gone from here on, even if the new text is then refused.
  if (HostResult code = clearSelection(handle); code != HostResult::kOk) return code;
  OpenTable &table = *find(handle);
  SelectionText selection;
  if (!ParseSelectionText(selectionText, &selection)) return HostResult::kRefused;
  SelectionQuery query;
  if (HostResult code = BuildSelectionQuery(*table.schema, selection, &query);
      code != HostResult::kOk)
    return code;
  Statement statement;
  if (!lease_->connection().prepareKept(query.sql, &statement)) return failed();
  for (size_t i = 0; i < query.parameters.size(); ++i) {
    (void)statement.bind(static_cast<int>(i + 1), query.parameters[i]);  // or the step fails
  }
  return readSelection(table, statement);
}

template <class E>
HostResult EngineSession<E>::readSelection(OpenTable &table, Statement &statement) {
  // The identifier and then every field, as the rows keep them.
  const int columns = static_cast<int>(table.schema->fields.size()) + 1;
  table.selected.clear(static_cast<size_t>(columns));
  int rc;
  while ((rc = statement.step()) == kStepRow) {
    table.selection.push_back(statement.columnInteger(0));
    // Beyond the limit only identifiers are kept. Of 1500 matches, the first 1024 have rows and
    // the other 476 are read on arrival. Row i always belongs to `selection[i]`, which
    // positionFrom() relies on.
    if (table.selection.size() > kMaxSelectedRecords) continue;
    statement.appendColumns(columns, &table.selected);
  }
  if (rc != kStepDone) {
    // Emptied before failed(), which may destroy the table that this reference points to. A
    // half-read selection is not kept.
    table.selection.clear();
    table.selected.clear(0);
    return failed();
  }
  table.selectedAtWrite = writes_;
  table.hasSelection = true;
  // Starts past the end, so "MMNR" without an "MMFR" first finds nothing.
  table.position = table.selection.size();
  return HostResult::kOk;
}

template <class E>
HostResult EngineSession<E>::recordExists(const OpenTable &table, int64_t id, bool *exists) {
  Statement probe;
  if (!lease_->connection().prepareKept(table.schema->probeRecordSql, &probe)) return failed();
  (void)probe.bindInteger(1, id);  // a refused value fails the step
  const int rc = probe.step();
  if (rc != kStepRow && rc != kStepDone) return failed();
  *exists = rc == kStepRow;
  return HostResult::kOk;
}

template <class E>
HostResult EngineSession<E>::positionFrom(OpenTable &table, size_t start) {
  leaveRecord(table);
  // With nothing written since the selection was read, the record must still exist and its row is
  // at hand, so no SQL is needed. After a write, every step goes through the loop below.
  if (start < table.selected.rowCount() && table.selectedAtWrite == writes_) {
    table.position = start;
    table.current = table.selection[start];
    table.source = OpenTable::Source::kSelected;
    table.row = start;
    return HostResult::kOk;
  }
  // With selection 4, 7, 9 and 7 deleted, starting at 1 passes over 7 and stops at position 2,
  // record 9.
  for (size_t i = start; i < table.selection.size(); ++i) {
    bool exists = false;
    if (HostResult code = arriveAt(table, table.selection[i], &exists); code != HostResult::kOk) {
      return code;
    }
    if (exists) {
      table.position = i;
      table.current = table.selection[i];
      return HostResult::kOk;
    }
  }
  // Left past the end, so further "MMNR" calls keep answering kNotFound until "MMFR" starts again.
  table.position = table.selection.size();
  return HostResult::kNotFound;
}

template <class E>
HostResult EngineSession<E>::arriveAt(OpenTable &table, int64_t id, bool *exists) {
  // A table without fields has nothing to read, so a plain existence check is enough.
  if (table.schema->fields.empty()) return recordExists(table, id, exists);
  // Reading the record tells whether it still exists, and it is read anyway.
  table.current = id;
  const HostResult code = readRecord(table);
  // A vanished record is reported through `*exists` and not as an error, so that the caller's loop
  // goes on to the next one.
  if (code == HostResult::kNotFound) table.current.reset();
  *exists = code == HostResult::kOk;
  return code == HostResult::kNotFound ? HostResult::kOk : code;
}

template <class E>
HostResult EngineSession<E>::moveFirst(uint32_t handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  // Without a selection the move still drops the current record and its unwritten changes, as a
  // successful move would.
  if (!table->hasSelection) {
    leaveRecord(*table);
    return HostResult::kNotFound;
  }
  return positionFrom(*table, 0);
}

template <class E>
HostResult EngineSession<E>::moveNext(uint32_t handle) {
  if (lease_ == nullptr) return HostResult::kNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return HostResult::kBadHandle;
  // At the last record the position is still below the size, so positionFrom() gets a start equal
  // to the size, finds nothing and parks there. This test catches the calls after that.
  if (!table->hasSelection || table->position >= table->selection.size()) {
    leaveRecord(*table);
    return HostResult::kNotFound;
  }
  return positionFrom(*table, table->position + 1);
}

}  // namespace kovhost

#endif  // KOVHOST_ENGINE_SESSION_IMPL_H
