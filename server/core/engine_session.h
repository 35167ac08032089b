// The module session of database_session.h over one engine. An engine E
// gives the types Lease (a borrowed connection with its schema cache),
// Connection and Statement (the interfaces of SqliteConnection and
// SqliteStatement), and these functions over its Connection:
// BeginTransaction, ReadSchemaStamp, EnsureModuleTable, LoadFields and
// AddTableField (table_schema.h describes them). Statements are written
// once, with ?1, ?2 ... parameters; an engine that numbers them otherwise
// translates them.
//
// Included only by the engines' database files, which instantiate it.
#ifndef KOVHOST_ENGINE_SESSION_H
#define KOVHOST_ENGINE_SESSION_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/database_session.h"
#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "core/selection_text.h"
#include "core/statement_rows.h"
#include "core/table_schema.h"
#include "core/table_schema_cache.h"
#include "kov/module.h"

namespace kovhost {

// Makes `table` when it is missing and adds the fields it lacks, inside the
// caller's transaction on `connection` (a host-defined table). kHostOk, or
// another code with `error` saying what could not be made.
template <class Connection>
uint32_t DefineTableFields(Connection &connection, const std::string &table,
                           const std::vector<FieldDefinition> &fields, std::string *error) {
  std::string stored;
  std::vector<FieldInfo> existing;
  uint32_t code = EnsureModuleTable(connection, table, &stored);
  if (code == kHostOk) code = LoadFields(connection, stored, &existing);
  for (const FieldDefinition &field : fields) {
    if (code != kHostOk) break;
    if (FindField(existing, field.name) != nullptr) continue;
    code = AddTableField(connection, stored, existing, field.name, field.word);
    if (code == kHostOk) code = LoadFields(connection, stored, &existing);
    if (code != kHostOk && error != nullptr) *error = "cannot add field " + field.name;
  }
  if (code != kHostOk && error != nullptr && error->empty())
    *error = "cannot create table " + table;
  return code;
}

template <class E>
class EngineSession final : public DatabaseSession {
 public:
  using Lease = typename E::Lease;
  using Connection = typename E::Connection;
  using Statement = typename E::Statement;

  // Begins the transaction on the leased connection. Null with a host code
  // when the engine refuses.
  static std::unique_ptr<DatabaseSession> Start(std::unique_ptr<Lease> lease, bool writeIntent,
                                                uint32_t *code);
  explicit EngineSession(std::unique_ptr<Lease> lease) : lease_(std::move(lease)) {}
  ~EngineSession() override { rollback(); }

  uint32_t commit() override;
  void rollback() override;
  uint32_t openTable(const std::string &name, uint32_t mode, uint32_t *handle) override;
  uint32_t closeTable(uint32_t handle) override;
  uint32_t addField(uint32_t handle, const std::string &name, uint32_t word) override;
  uint32_t fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) override;
  uint32_t fieldCount(uint32_t handle, uint32_t *count) override;
  uint32_t createRecord(uint32_t handle) override;
  uint32_t addRecord(uint32_t handle) override;
  uint32_t updateRecord(uint32_t handle) override;
  uint32_t deleteRecord(uint32_t handle, int64_t id) override;
  uint32_t setFieldValue(uint32_t handle, const std::string &name, const SqlValue &value) override;
  uint32_t getFieldValue(uint32_t handle, const std::string &name, SqlValue *value) override;
  uint32_t getRecord(uint32_t handle, std::string_view fieldList,
                     std::vector<const SqlValue *> *values) override;
  uint32_t clearSelection(uint32_t handle) override;
  uint32_t selectRecords(uint32_t handle, const std::string &selectionText) override;
  uint32_t moveFirst(uint32_t handle) override;
  uint32_t moveNext(uint32_t handle) override;
  bool runHostStatement(const std::string &sql, const std::vector<std::string> &parameters,
                        std::vector<ResultRow> *rows) override;
  bool isOpen() const override { return lease_ != nullptr; }
  void settle() override { spent_.reset(); }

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
    // The first records of the selection as the selection read them, each
    // taken (and emptied) when it becomes the current record. They stand for
    // the stored records while the session has written nothing since: until
    // then the transaction's snapshot cannot change under them.
    std::vector<std::optional<std::vector<SqlValue>>> selected;
    uint64_t selectedAtWrite = 0;
    // The last getRecord list, and what its names are in `boundSchema`.
    std::string boundList;
    std::shared_ptr<const TableSchema> boundSchema;
    std::vector<int> bound;  // a field's index, kBoundIdentifier or kBoundAbsent
    SqlValue identifier;     // the current record's KOVIDFIELD, for getRecord
  };

  // What a name of a getRecord list stands for, beside a field's index.
  static constexpr int kBoundIdentifier = -1;
  static constexpr int kBoundAbsent = -2;

  // Records kept from one selection; the rest of a longer one are looked up
  // one by one as they become current.
  static constexpr size_t kMaxSelectedRecords = 1024;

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
  // Makes record `id` of the selection known when it still exists.
  uint32_t arriveAt(OpenTable &table, int64_t id, bool *exists);
  uint32_t readSelection(OpenTable &table, Statement &statement);
  static void bindFields(OpenTable &table, std::string_view fieldList);
  static const SqlValue *boundValue(const OpenTable &table, int index);

  std::unique_ptr<Lease> lease_;
  std::unique_ptr<Lease> spent_;  // see settle()
  std::map<uint32_t, OpenTable> tables_;
  uint32_t nextHandle_ = 1;
  // The session made a table or added a field: the connection's schema cache
  // cannot be kept past the session's end.
  bool changedSchema_ = false;
  uint64_t writes_ = 0;  // writes so far, counted by forgetRecords()
};

template <class E>
std::unique_ptr<DatabaseSession> EngineSession<E>::Start(std::unique_ptr<Lease> lease,
                                                         bool writeIntent, uint32_t *code) {
  if (lease == nullptr || !BeginTransaction(lease->connection(), writeIntent)) {
    *code = kHostDatabaseError;
    return nullptr;
  }
  SchemaStamp stamp;
  const bool stamped = ReadSchemaStamp(lease->connection(), &stamp);
  if (lease->schemas().resume(stamped ? &stamp : nullptr)) {
    lease->connection().forgetKeptStatements();
  }
  *code = kHostOk;
  return std::make_unique<EngineSession<E>>(std::move(lease));
}

template <class E>
uint32_t EngineSession<E>::commit() {
  if (lease_ == nullptr) return kHostNoSession;
  Connection &connection = lease_->connection();
  // The stamp is read before COMMIT, in the session's snapshot.
  SchemaStamp stamp;
  const bool keepSchemas = !changedSchema_ && ReadSchemaStamp(connection, &stamp);
  const bool committed = connection.executeKept("COMMIT");
  if (committed && keepSchemas) {
    lease_->schemas().keepUntilChanged(stamp);
    tables_.clear();
    lease_.reset();
    return kHostOk;
  }
  const bool conflict = !committed && connection.lastFailureIsConflict();
  rollback();  // after a failed COMMIT the transaction may still be open
  if (committed) return kHostOk;
  return conflict ? kHostConflict : kHostDatabaseError;
}

template <class E>
void EngineSession<E>::rollback() {
  if (lease_ != nullptr) {
    if (!lease_->connection().inAutocommit()) lease_->connection().executeKept("ROLLBACK");
    lease_->schemas().clear();
  }
  lease_.reset();
  spent_.reset();
  tables_.clear();
}

template <class E>
uint32_t EngineSession<E>::failed() {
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

template <class E>
bool EngineSession<E>::runHostStatement(const std::string &sql,
                                        const std::vector<std::string> &parameters,
                                        std::vector<ResultRow> *rows) {
  if (lease_ == nullptr) return false;
  if (RunOnLease<Statement>(*lease_, sql, parameters, rows, nullptr)) return true;
  failed();
  settle();  // the statement is gone already
  return false;
}

template <class E>
typename EngineSession<E>::OpenTable *EngineSession<E>::find(uint32_t handle) {
  auto found = tables_.find(handle);
  return found == tables_.end() ? nullptr : &found->second;
}

template <class E>
void EngineSession<E>::leaveRecord(OpenTable &table) {
  table.pending = false;
  table.current.reset();
  table.record.reset();
  table.changes.clear();
}

template <class E>
void EngineSession<E>::forgetRecords() {
  ++writes_;
  for (auto &entry : tables_) entry.second.record.reset();
}

template <class E>
uint32_t EngineSession<E>::openTable(const std::string &name, uint32_t mode, uint32_t *handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable table;
  table.mode = mode;
  table.schema = lease_->schemas().find(name);
  if (table.schema == nullptr) {
    Connection &connection = lease_->connection();
    std::string stored;
    std::vector<FieldInfo> fields;
    bool created = false;
    uint32_t code = EnsureModuleTable(connection, name, &stored, &created);
    if (created) changedSchema_ = true;
    if (code == kHostOk) code = LoadFields(connection, stored, &fields);
    if (code == kHostDatabaseError) return failed();
    if (code != kHostOk) return code;
    table.schema = DescribeTable(std::move(stored), std::move(fields));
    lease_->schemas().remember(table.schema);
  }
  const uint32_t opened = nextHandle_++;
  tables_.emplace(opened, std::move(table));
  *handle = opened;
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::closeTable(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  return tables_.erase(handle) == 1 ? kHostOk : kHostBadHandle;
}

template <class E>
uint32_t EngineSession<E>::addField(uint32_t handle, const std::string &name, uint32_t word) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (table->mode != KOV_OPEN_DEFINE) return kHostRefused;
  Connection &connection = lease_->connection();
  const std::shared_ptr<const TableSchema> old = table->schema;
  uint32_t code = AddTableField(connection, old->name, old->fields, name, word);
  // Refusals come before any SQL; anything else may have changed the table.
  if (code == kHostOk || code == kHostDatabaseError) {
    changedSchema_ = true;
    forgetRecords();
  }
  std::vector<FieldInfo> fields;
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

template <class E>
uint32_t EngineSession<E>::fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (EqualsIgnoringAsciiCase(name, kIdField)) {
    *word = IdFieldInfo().word;
    return kHostOk;
  }
  const FieldInfo *field = FindField(table->schema->fields, name);
  if (field == nullptr) return kHostNotFound;
  *word = field->word;
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::fieldCount(uint32_t handle, uint32_t *count) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  *count = static_cast<uint32_t>(table->schema->fields.size());
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::createRecord(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  leaveRecord(*table);
  table->pending = true;
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::addRecord(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->pending) return kHostRefused;
  Connection &connection = lease_->connection();
  std::string sql = "INSERT INTO " + QuoteIdentifier(table->schema->name);
  if (table->changes.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string columns;
    std::string values;
    int index = 0;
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
  for (const auto &change : table->changes) insert.bind(++index, change.second);
  forgetRecords();
  // A refused insert (a unique field) leaves the session usable.
  connection.beginGuardedWrite();
  const bool inserted = insert.step() == kStepRow;
  connection.endGuardedWrite(inserted);
  if (!inserted) return failed();
  const int64_t id = insert.columnInteger(0);
  if (id < 1 || id > kMaxRecordId) {
    // The module reads identifiers as signed 32-bit values.
    Statement undo;
    if (!connection.prepareKept(table->schema->deleteRecordSql, &undo) ||
        !undo.bindInteger(1, id) || undo.step() != kStepDone) {
      return failed();
    }
    return kHostRefused;
  }
  leaveRecord(*table);
  table->current = id;
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::updateRecord(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (table->pending || !table->current.has_value()) return kHostNotFound;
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
  sql += " WHERE " + QuoteIdentifier(kIdField) + " = ?" + std::to_string(index + 1);
  Statement update;
  if (!lease_->connection().prepareKept(sql, &update)) return failed();
  index = 0;
  for (const auto &change : table->changes) update.bind(++index, change.second);
  update.bindInteger(index + 1, *table->current);
  forgetRecords();
  lease_->connection().beginGuardedWrite();
  const bool updated = update.step() == kStepDone;
  lease_->connection().endGuardedWrite(updated);
  if (!updated) return failed();
  if (lease_->connection().changes() == 0) return kHostNotFound;
  table->changes.clear();
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::deleteRecord(uint32_t handle, int64_t id) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  Statement remove;
  if (!lease_->connection().prepareKept(table->schema->deleteRecordSql, &remove)) return failed();
  remove.bindInteger(1, id);
  forgetRecords();
  if (remove.step() != kStepDone) return failed();
  if (lease_->connection().changes() == 0) return kHostNotFound;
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

template <class E>
uint32_t EngineSession<E>::setFieldValue(uint32_t handle, const std::string &name,
                                         const SqlValue &value) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (EqualsIgnoringAsciiCase(name, kIdField)) return kHostRefused;  // the host's to set
  const FieldInfo *field = FindField(table->schema->fields, name);
  if (field == nullptr) return kHostNotFound;
  if (!table->pending && !table->current.has_value()) return kHostNotFound;
  SqlValue stored;
  if (uint32_t code =
          ConvertForField(value, field->storage, KOV_FIELD_KIND(field->word), &stored)) {
    return code;
  }
  table->changes[field->name] = std::move(stored);
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::getFieldValue(uint32_t handle, const std::string &name,
                                         SqlValue *value) {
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
  auto changed = table->changes.find(field->name);
  if (changed != table->changes.end()) {
    *value = changed->second;
    return kHostOk;
  }
  if (table->pending) {
    *value = std::monostate();
    return kHostOk;
  }
  if (!table->record.has_value()) {
    if (uint32_t code = readRecord(*table)) return code;
  }
  *value = (*table->record)[static_cast<size_t>(field - fields.data())];
  return kHostOk;
}

template <class E>
void EngineSession<E>::bindFields(OpenTable &table, std::string_view fieldList) {
  if (table.boundSchema == table.schema && table.boundList == fieldList) return;
  const std::vector<FieldInfo> &fields = table.schema->fields;
  table.bound.clear();
  // Lists often name the fields in column order, so the column after the
  // last one found is tried first; where names are distinct, a match there
  // is the one a search would find.
  size_t next = 0;
  for (size_t start = 0; !fieldList.empty() && start <= fieldList.size();) {
    size_t tab = fieldList.find('\t', start);
    if (tab == std::string_view::npos) tab = fieldList.size();
    const std::string_view name = fieldList.substr(start, tab - start);
    start = tab + 1;
    if (EqualsIgnoringAsciiCase(name, kIdField)) {
      table.bound.push_back(kBoundIdentifier);
      continue;
    }
    const bool inOrder = table.schema->distinctNames && next < fields.size() &&
                         EqualsIgnoringAsciiCase(fields[next].name, name);
    const FieldInfo *field = inOrder ? &fields[next] : FindField(fields, name);
    if (field == nullptr) {
      table.bound.push_back(kBoundAbsent);
      continue;
    }
    next = static_cast<size_t>(field - fields.data()) + 1;
    table.bound.push_back(static_cast<int>(next - 1));
  }
  table.boundList.assign(fieldList);
  table.boundSchema = table.schema;
}

template <class E>
const SqlValue *EngineSession<E>::boundValue(const OpenTable &table, int index) {
  static const SqlValue kNoValue;
  if (index == kBoundAbsent) return nullptr;
  if (index == kBoundIdentifier) return &table.identifier;
  const size_t at = static_cast<size_t>(index);
  if (!table.changes.empty()) {
    auto changed = table.changes.find(table.schema->fields[at].name);
    if (changed != table.changes.end()) return &changed->second;
  }
  if (table.pending) return &kNoValue;
  return &(*table.record)[at];
}

template <class E>
uint32_t EngineSession<E>::getRecord(uint32_t handle, std::string_view fieldList,
                                     std::vector<const SqlValue *> *values) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->pending && !table->current.has_value()) return kHostNotFound;
  bindFields(*table, fieldList);
  bool readsStored = false;
  for (int index : table->bound) readsStored = readsStored || index >= 0;
  if (readsStored && !table->pending && !table->record.has_value()) {
    if (uint32_t code = readRecord(*table)) return code;
  }
  // A pending record has no identifier until it is added.
  table->identifier = table->pending ? SqlValue() : SqlValue(*table->current);
  values->clear();
  values->reserve(table->bound.size());
  for (int index : table->bound) values->push_back(boundValue(*table, index));
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::readRecord(OpenTable &table) {
  const TableSchema &schema = *table.schema;
  Statement read;
  if (!lease_->connection().prepareKept(schema.selectRecordSql, &read)) return failed();
  read.bindInteger(1, *table.current);
  const int rc = read.step();
  if (rc == kStepDone) return kHostNotFound;
  if (rc != kStepRow) return failed();
  std::vector<SqlValue> values;
  values.reserve(schema.fields.size());
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    values.push_back(read.column(static_cast<int>(i)));
  }
  table.record = std::move(values);
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::clearSelection(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  leaveRecord(*table);
  table->hasSelection = false;
  table->selection.clear();
  table->selected.clear();
  table->position = 0;
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::selectRecords(uint32_t handle, const std::string &selectionText) {
  if (uint32_t code = clearSelection(handle)) return code;
  OpenTable &table = *find(handle);
  SelectionText selection;
  if (!ParseSelectionText(selectionText, &selection)) return kHostRefused;
  SelectionQuery query;
  if (uint32_t code =
          BuildSelectionQuery(table.schema->name, table.schema->fields, selection, &query, true)) {
    return code;
  }
  Statement statement;
  if (!lease_->connection().prepareKept(query.sql, &statement)) return failed();
  for (size_t i = 0; i < query.parameters.size(); ++i) {
    statement.bind(static_cast<int>(i + 1), query.parameters[i]);
  }
  return readSelection(table, statement);
}

template <class E>
uint32_t EngineSession<E>::readSelection(OpenTable &table, Statement &statement) {
  const size_t fieldCount = table.schema->fields.size();
  int rc;
  while ((rc = statement.step()) == kStepRow) {
    table.selection.push_back(statement.columnInteger(0));
    if (table.selected.size() == kMaxSelectedRecords) continue;
    std::vector<SqlValue> values;
    values.reserve(fieldCount);
    for (size_t i = 0; i < fieldCount; ++i)
      values.push_back(statement.column(static_cast<int>(i + 1)));
    table.selected.emplace_back(std::move(values));
  }
  if (rc != kStepDone) {
    table.selection.clear();
    table.selected.clear();
    return failed();
  }
  table.selectedAtWrite = writes_;
  table.hasSelection = true;
  table.position = table.selection.size();
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::recordExists(const OpenTable &table, int64_t id, bool *exists) {
  Statement probe;
  if (!lease_->connection().prepareKept(table.schema->probeRecordSql, &probe)) return failed();
  probe.bindInteger(1, id);
  const int rc = probe.step();
  if (rc != kStepRow && rc != kStepDone) return failed();
  *exists = rc == kStepRow;
  return kHostOk;
}

template <class E>
uint32_t EngineSession<E>::positionFrom(OpenTable &table, size_t start) {
  leaveRecord(table);
  if (start < table.selected.size() && table.selectedAtWrite == writes_ &&
      table.selected[start].has_value()) {
    table.position = start;
    table.current = table.selection[start];
    table.record = std::move(table.selected[start]);
    table.selected[start].reset();
    return kHostOk;
  }
  for (size_t i = start; i < table.selection.size(); ++i) {
    bool exists = false;
    if (uint32_t code = arriveAt(table, table.selection[i], &exists)) return code;
    if (exists) {
      table.position = i;
      table.current = table.selection[i];
      return kHostOk;
    }
  }
  table.position = table.selection.size();
  return kHostNotFound;
}

template <class E>
uint32_t EngineSession<E>::arriveAt(OpenTable &table, int64_t id, bool *exists) {
  if (table.schema->fields.empty()) return recordExists(table, id, exists);
  // Reading the record tells whether it still exists, and it is read anyway.
  table.current = id;
  const uint32_t code = readRecord(table);
  if (code == kHostNotFound) table.current.reset();
  *exists = code == kHostOk;
  return code == kHostNotFound ? kHostOk : code;
}

template <class E>
uint32_t EngineSession<E>::moveFirst(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->hasSelection) {
    leaveRecord(*table);
    return kHostNotFound;
  }
  return positionFrom(*table, 0);
}

template <class E>
uint32_t EngineSession<E>::moveNext(uint32_t handle) {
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

#endif  // KOVHOST_ENGINE_SESSION_H
