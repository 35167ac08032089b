// The module session of host_database_session.h over one engine. An engine E
// gives the types Lease (a borrowed connection with its schema cache),
// Connection and Statement (the interfaces of SqliteConnection and
// SqliteStatement), and these functions over its Connection:
// BeginTransaction, ReadSchemaStamp, EnsureModuleTable, LoadFields and
// AddTableField (sqlite/sqlite_schema.h describes them). Statements are written
// once, with ?1, ?2 ... parameters; an engine that numbers them otherwise
// translates them.
//
// The bodies are in engine_session_impl.h, which only the engines' database
// files include: each instantiates the session for its own engine once.
#ifndef KOVHOST_ENGINE_SESSION_H
#define KOVHOST_ENGINE_SESSION_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/host_database.h"
#include "core/host_database_session.h"
#include "core/host_result_codes.h"
#include "core/record_rows.h"
#include "core/table_schema.h"
#include "core/table_schema_cache.h"

namespace kovhost {

// Makes `table` when it is missing and adds the fields it lacks, inside the
// caller's transaction on `connection` (a host-defined table). HostResult::kOk,
// or another code with `error` saying what could not be made.
template <class Connection>
HostResult DefineTableFields(Connection &connection, const std::string &table,
                             const std::vector<FieldDefinition> &fields, std::string *error);

template <class E>
class EngineSession final : public DatabaseSession {
 public:
  using Lease = typename E::Lease;
  using Connection = typename E::Connection;
  using Statement = typename E::Statement;

  // Begins the transaction on the leased connection. Null with a host code
  // when the engine refuses.
  static std::unique_ptr<DatabaseSession> Start(std::unique_ptr<Lease> lease, bool writeIntent,
                                                HostResult *code);
  explicit EngineSession(std::unique_ptr<Lease> lease) : lease_(std::move(lease)) {}
  ~EngineSession() override { rollback(); }

  HostResult commit() override;
  void rollback() override;
  HostResult openTable(const std::string &name, uint32_t mode, uint32_t *handle) override;
  HostResult closeTable(uint32_t handle) override;
  HostResult addField(uint32_t handle, const std::string &name, uint32_t word) override;
  HostResult fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) override;
  HostResult fieldCount(uint32_t handle, uint32_t *count) override;
  HostResult createRecord(uint32_t handle) override;
  HostResult addRecord(uint32_t handle) override;
  HostResult updateRecord(uint32_t handle) override;
  HostResult deleteRecord(uint32_t handle, int64_t id) override;
  HostResult setFieldValue(uint32_t handle, const std::string &name,
                           const SqlValue &value) override;
  HostResult getFieldValue(uint32_t handle, const std::string &name, SqlValue *value) override;
  HostResult getRecord(uint32_t handle, std::string_view fieldList, void *buffer,
                       void *sizeSlot) override;
  HostResult clearSelection(uint32_t handle) override;
  HostResult selectRecords(uint32_t handle, const std::string &selectionText) override;
  HostResult moveFirst(uint32_t handle) override;
  HostResult moveNext(uint32_t handle) override;
  [[nodiscard]] bool runHostStatement(const std::string &sql,
                                      const std::vector<std::string> &parameters,
                                      std::vector<ResultRow> *rows) override;
  bool isOpen() const override { return lease_ != nullptr; }
  void settle() override { spent_.reset(); }

 private:
  struct OpenTable {
    std::shared_ptr<const TableSchema> schema;
    uint32_t mode = 0;
    bool pending = false;            // current record is a new one
    std::optional<int64_t> current;  // identifier of a stored current record
    // Where the current record's values are, once read: a row of `selected`
    // or the one row of `own`.
    enum class Source { kNone, kSelected, kOwn } source = Source::kNone;
    size_t row = 0;
    RecordRows own;
    std::map<std::string, SqlValue> changes;  // by stored field name
    bool hasSelection = false;
    std::vector<int64_t> selection;
    size_t position = 0;  // index of the current record in the selection
    // The first records of the selection as the selection read them. They
    // stand for the stored records while the session has written nothing
    // since: until then the transaction's snapshot cannot change under them.
    RecordRows selected;
    uint64_t selectedAtWrite = 0;
    // The last getRecord list, and what its names are in `boundSchema`: each
    // name's column of the rows (kBoundAbsent for a name the table lacks),
    // and the same as runs of adjacent columns, whose entries leave in one
    // copy.
    std::string boundList;
    std::shared_ptr<const TableSchema> boundSchema;
    std::vector<int> bound;
    std::vector<std::pair<int, int>> boundRuns;  // [first, end); {kBoundAbsent, 0} alone
    bool boundReadsStored = false;               // a name other than KOVIDFIELD is a field

    bool hasRecord() const { return source != Source::kNone; }
    const RecordRows &rows() const { return source == Source::kOwn ? own : selected; }
  };

  // A name of a getRecord list that the table lacks.
  static constexpr int kBoundAbsent = -1;

  // Records kept from one selection; the rest of a longer one are looked up
  // one by one as they become current.
  static constexpr size_t kMaxSelectedRecords = 1024;

  OpenTable *find(uint32_t handle);
  // A failed statement may end SQLite's transaction by itself, and a conflict
  // dooms it; from then on nothing the module does can land, so the session
  // refuses everything. HostResult::kConflict or HostResult::kDatabaseError.
  HostResult failed();
  void leaveRecord(OpenTable &table);
  // After any write: no handle's copy of its record can be trusted.
  void forgetRecords();
  HostResult readRecord(OpenTable &table);
  HostResult recordExists(const OpenTable &table, int64_t id, bool *exists);
  HostResult positionFrom(OpenTable &table, size_t start);
  // Makes record `id` of the selection known when it still exists.
  HostResult arriveAt(OpenTable &table, int64_t id, bool *exists);
  HostResult readSelection(OpenTable &table, Statement &statement);
  static void bindFields(OpenTable &table, std::string_view fieldList);
  // getRecord for a record with changes not yet written, or a new one.
  static HostResult writeChangedRecord(const OpenTable &table, void *buffer, void *sizeSlot);

  std::unique_ptr<Lease> lease_;
  std::unique_ptr<Lease> spent_;  // see settle()
  std::map<uint32_t, OpenTable> tables_;
  uint32_t nextHandle_ = 1;
  // The session made a table or added a field: the connection's schema cache
  // cannot be kept past the session's end.
  bool changedSchema_ = false;
  uint64_t writes_ = 0;  // writes so far, counted by forgetRecords()
  // The schema stamp read when the session began, in its snapshot.
  std::optional<SchemaStamp> startStamp_;
};

}  // namespace kovhost

#endif  // KOVHOST_ENGINE_SESSION_H
