#include "core/database_session.h"

#include <utility>

#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "core/selection_text.h"
#include "kov/module.h"

namespace kovhost {

std::unique_ptr<DatabaseSession> DatabaseSession::Begin(const std::shared_ptr<Database> &database,
                                                        uint32_t *code) {
  if (database == nullptr) {
    *code = kHostNotFound;
    return nullptr;
  }
  std::unique_ptr<Database::Lease> lease = database->acquire();
  // IMMEDIATE takes the write lock now: a session that would otherwise read
  // first and write later could fail half-way when another session writes.
  if (lease == nullptr || !lease->connection().execute("BEGIN IMMEDIATE")) {
    *code = kHostDatabaseError;
    return nullptr;
  }
  *code = kHostOk;
  return std::unique_ptr<DatabaseSession>(new DatabaseSession(std::move(lease)));
}

DatabaseSession::DatabaseSession(std::unique_ptr<Database::Lease> lease)
    : lease_(std::move(lease)) {}

DatabaseSession::~DatabaseSession() { rollback(); }

uint32_t DatabaseSession::commit() {
  if (lease_ == nullptr) return kHostNoSession;
  const bool committed = lease_->connection().execute("COMMIT");
  rollback();  // after a failed COMMIT the transaction may still be open
  return committed ? kHostOk : kHostDatabaseError;
}

void DatabaseSession::rollback() {
  if (lease_ != nullptr && !lease_->connection().inAutocommit()) {
    lease_->connection().execute("ROLLBACK");
  }
  lease_.reset();
  tables_.clear();
}

uint32_t DatabaseSession::failed() {
  if (lease_ != nullptr && lease_->connection().inAutocommit()) rollback();
  return kHostDatabaseError;
}

DatabaseSession::OpenTable *DatabaseSession::find(uint32_t handle) {
  auto found = tables_.find(handle);
  return found == tables_.end() ? nullptr : &found->second;
}

void DatabaseSession::leaveRecord(OpenTable &table) {
  table.pending = false;
  table.current.reset();
  table.changes.clear();
}

uint32_t DatabaseSession::openTable(const std::string &name, uint32_t mode, uint32_t *handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable table;
  table.mode = mode;
  uint32_t code = EnsureModuleTable(lease_->connection(), name, &table.name);
  if (code == kHostOk) code = LoadFields(lease_->connection(), table.name, &table.fields);
  if (code == kHostDatabaseError) return failed();
  if (code != kHostOk) return code;
  const uint32_t opened = nextHandle_++;
  tables_.emplace(opened, std::move(table));
  *handle = opened;
  return kHostOk;
}

uint32_t DatabaseSession::closeTable(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  return tables_.erase(handle) == 1 ? kHostOk : kHostBadHandle;
}

uint32_t DatabaseSession::addField(uint32_t handle, const std::string &name, uint32_t word) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (table->mode != KOV_OPEN_DEFINE) return kHostRefused;
  uint32_t code = AddTableField(lease_->connection(), table->name, table->fields, name, word);
  if (code == kHostOk) code = LoadFields(lease_->connection(), table->name, &table->fields);
  if (code == kHostDatabaseError) return failed();
  // Other handles on the same table must see the new field too.
  if (code == kHostOk) {
    for (auto &entry : tables_) {
      if (&entry.second != table && EqualsIgnoringAsciiCase(entry.second.name, table->name)) {
        entry.second.fields = table->fields;
      }
    }
  }
  return code;
}

uint32_t DatabaseSession::fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (EqualsIgnoringAsciiCase(name, kIdField)) {
    *word = IdFieldInfo().word;
    return kHostOk;
  }
  const FieldInfo *field = FindField(table->fields, name);
  if (field == nullptr) return kHostNotFound;
  *word = field->word;
  return kHostOk;
}

uint32_t DatabaseSession::fieldCount(uint32_t handle, uint32_t *count) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  *count = static_cast<uint32_t>(table->fields.size());
  return kHostOk;
}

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
  std::string sql = "INSERT INTO " + QuoteIdentifier(table->name);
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
  SqliteStatement insert;
  if (!connection.prepare(sql, &insert)) return failed();
  int index = 0;
  for (const auto &change : table->changes) insert.bind(++index, change.second);
  if (insert.step() != SQLITE_DONE) return failed();
  const int64_t id = connection.lastInsertRowId();
  if (id < 1 || id > kMaxRecordId) {
    // The module reads identifiers as signed 32-bit values.
    SqliteStatement undo;
    if (!connection.prepare("DELETE FROM " + QuoteIdentifier(table->name) + " WHERE " +
                                QuoteIdentifier(kIdField) + " = ?1",
                            &undo) ||
        !undo.bindInteger(1, id) || undo.step() != SQLITE_DONE) {
      return failed();
    }
    return kHostRefused;
  }
  leaveRecord(*table);
  table->current = id;
  return kHostOk;
}

uint32_t DatabaseSession::updateRecord(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (table->pending || !table->current.has_value()) return kHostNotFound;
  if (table->changes.empty()) {
    bool exists = false;
    if (uint32_t code = recordExists(*table, *table->current, &exists)) return code;
    return exists ? kHostOk : kHostNotFound;
  }
  std::string sql = "UPDATE " + QuoteIdentifier(table->name) + " SET ";
  int index = 0;
  for (const auto &change : table->changes) {
    if (index++ > 0) sql += ", ";
    sql += QuoteIdentifier(change.first) + " = ?" + std::to_string(index);
  }
  sql += " WHERE " + QuoteIdentifier(kIdField) + " = ?" + std::to_string(index + 1);
  SqliteStatement update;
  if (!lease_->connection().prepare(sql, &update)) return failed();
  index = 0;
  for (const auto &change : table->changes) update.bind(++index, change.second);
  update.bindInteger(index + 1, *table->current);
  if (update.step() != SQLITE_DONE) return failed();
  if (lease_->connection().changes() == 0) return kHostNotFound;
  table->changes.clear();
  return kHostOk;
}

uint32_t DatabaseSession::deleteRecord(uint32_t handle, int64_t id) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  SqliteStatement remove;
  if (!lease_->connection().prepare("DELETE FROM " + QuoteIdentifier(table->name) + " WHERE " +
                                        QuoteIdentifier(kIdField) + " = ?1",
                                    &remove)) {
    return failed();
  }
  remove.bindInteger(1, id);
  if (remove.step() != SQLITE_DONE) return failed();
  if (lease_->connection().changes() == 0) return kHostNotFound;
  for (auto &entry : tables_) {
    OpenTable &other = entry.second;
    if (!other.pending && other.current == id && EqualsIgnoringAsciiCase(other.name, table->name)) {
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
  const FieldInfo *field = FindField(table->fields, name);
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
  const FieldInfo *field = FindField(table->fields, name);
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
  SqliteStatement read;
  if (!lease_->connection().prepare("SELECT " + QuoteIdentifier(field->name) + " FROM " +
                                        QuoteIdentifier(table->name) + " WHERE " +
                                        QuoteIdentifier(kIdField) + " = ?1",
                                    &read)) {
    return failed();
  }
  read.bindInteger(1, *table->current);
  const int rc = read.step();
  if (rc == SQLITE_DONE) return kHostNotFound;
  if (rc != SQLITE_ROW) return failed();
  *value = read.column(0);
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
  if (uint32_t code = clearSelection(handle)) return code;
  OpenTable &table = *find(handle);
  SelectionText selection;
  if (!ParseSelectionText(selectionText, &selection)) return kHostRefused;
  SelectionQuery query;
  if (uint32_t code = BuildSelectionQuery(table.name, table.fields, selection, &query)) {
    return code;
  }
  SqliteStatement statement;
  if (!lease_->connection().prepare(query.sql, &statement)) return failed();
  for (size_t i = 0; i < query.parameters.size(); ++i) {
    statement.bind(static_cast<int>(i + 1), query.parameters[i]);
  }
  std::vector<int64_t> ids;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) ids.push_back(statement.columnInteger(0));
  if (rc != SQLITE_DONE) return failed();
  table.selection = std::move(ids);
  table.hasSelection = true;
  table.position = table.selection.size();
  return kHostOk;
}

uint32_t DatabaseSession::recordExists(const OpenTable &table, int64_t id, bool *exists) {
  SqliteStatement probe;
  if (!lease_->connection().prepare("SELECT 1 FROM " + QuoteIdentifier(table.name) + " WHERE " +
                                        QuoteIdentifier(kIdField) + " = ?1",
                                    &probe)) {
    return failed();
  }
  probe.bindInteger(1, id);
  const int rc = probe.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed();
  *exists = rc == SQLITE_ROW;
  return kHostOk;
}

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
  table.position = table.selection.size();
  return kHostNotFound;
}

uint32_t DatabaseSession::moveFirst(uint32_t handle) {
  if (lease_ == nullptr) return kHostNoSession;
  OpenTable *table = find(handle);
  if (table == nullptr) return kHostBadHandle;
  if (!table->hasSelection) {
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
