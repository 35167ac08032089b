// The table schemas one connection has loaded, kept from session to session
// so that opening a table the connection already knows runs no SQL.
//
// A remembered schema is trusted only while nothing can have changed it. A
// session holds the write lock from its start to its end, so nothing but the
// session itself changes the database meanwhile, and the session tells the
// cache (or has it forget everything) when it adds a table or a field.
// Between sessions anything may happen: the host's own SQL on this or another
// connection, or another connection's session. The stamp (SQLite's schema
// version, its data version, which moves when another connection commits,
// and this connection's count of changed rows) is taken as a session ends and
// compared when the next one begins; any difference drops every schema.
//
// Used only by the holder of the connection's lease, like the connection.
#ifndef KOVHOST_TABLE_SCHEMA_CACHE_H
#define KOVHOST_TABLE_SCHEMA_CACHE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/table_schema.h"

namespace kovhost {

struct SchemaStamp {
  int64_t schemaVersion = 0;
  int64_t dataVersion = 0;
  int64_t changedRows = 0;

  bool operator==(const SchemaStamp &other) const {
    return schemaVersion == other.schemaVersion && dataVersion == other.dataVersion &&
           changedRows == other.changedRows;
  }
};

class TableSchemaCache {
 public:
  // At the start of a session, with the stamp read in its transaction (null
  // when it could not be read): drops every schema unless the stamp is the
  // one the last session ended with. True when the database's schema version
  // differs from the one last seen, so that statements made for the old
  // schema may be let go too.
  bool resume(const SchemaStamp *now);
  // At the end of a session that committed, with the stamp read just before
  // its COMMIT: the schemas stay for the next session.
  void keepUntilChanged(const SchemaStamp &now);
  // Forgets every schema (a session that added tables or fields, or that did
  // not commit).
  void clear();

  // By the table's name, without regard to ASCII case. Null when unknown.
  std::shared_ptr<const TableSchema> find(std::string_view name) const;
  void remember(std::shared_ptr<const TableSchema> schema);

 private:
  std::optional<SchemaStamp> kept_;  // set between sessions only
  std::optional<int64_t> lastSchemaVersion_;
  std::unordered_map<std::string, std::shared_ptr<const TableSchema>> tables_;  // by folded name
};

}  // namespace kovhost

#endif  // KOVHOST_TABLE_SCHEMA_CACHE_H
