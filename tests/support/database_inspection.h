// Seeding and inspecting a host database from a test, written once for
// SQLite and PostgreSQL: names are quoted (PostgreSQL folds unquoted names
// to lower case, so `KOVIDFIELD` unquoted is another column there), values
// travel as ?1, ?2 ... parameters, and what only a catalog knows (does the
// table exist, which columns has it) is asked of the engine's own catalog.
//
//   harness.query("SELECT " + kovtest::Quoted("Stock") + " FROM " + kovtest::Quoted(table) +
//                 " WHERE " + kovtest::Quoted("Code") + " = ?1", {code});
//   EXPECT_TRUE(kovtest::HasTable(*harness.database(), "__KOVDB__SB_Configs__"));
#ifndef KOV_TESTS_SUPPORT_DATABASE_INSPECTION_H
#define KOV_TESTS_SUPPORT_DATABASE_INSPECTION_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host_database.h"

namespace kovtest {

// `name` as an SQL identifier, double quotes inside it doubled.
std::string Quoted(const std::string &name);
[[nodiscard]] bool OnPostgres(const kovhost::HostDatabase &database);

// Whether the database holds a table of exactly this name.
[[nodiscard]] bool HasTable(kovhost::HostDatabase &database, const std::string &table);

// The table's columns in their order, KOVIDFIELD left out, with the type
// word the host keeps for each (none for a column made by plain SQL).
using ColumnList = std::vector<std::pair<std::string, std::optional<uint32_t>>>;
ColumnList TableColumns(kovhost::HostDatabase &database, const std::string &table);

// An SQL expression naming how the engine stores `column`'s value, the
// same words on both engines: "integer", "real", "text" or "null".
std::string StorageClassOf(const kovhost::HostDatabase &database, const std::string &column);

// A table made as the shop's own tools would make it, without the host:
// KOVIDFIELD as the engine's identity column, then the columns with their
// declared SQL types ("integer", "real" or "text"). A column with a word
// has it registered with the host as well.
struct PlainColumn {
  std::string name;
  std::string type;
  uint32_t word = 0;  // 0: none kept
};
[[nodiscard]] bool CreatePlainTable(kovhost::HostDatabase &database, const std::string &table,
                                    const std::vector<PlainColumn> &columns,
                                    std::string *error = nullptr);

}  // namespace kovtest

#endif  // KOV_TESTS_SUPPORT_DATABASE_INSPECTION_H
