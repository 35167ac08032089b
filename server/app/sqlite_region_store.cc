/*
 * Keeps region properties as rows keyed by region and name, and reads, overwrites or deletes them
 * with fixed parameterised statements. Those statements need the table, so prepare has to succeed
 * first on a new database. Writes and deletions share one private helper, while reads fetch their
 * row directly.
 */
#include "app/sqlite_region_store.h"

#include <string>

namespace kovhost {
namespace {

constexpr char kCreate[] =
    "CREATE TABLE IF NOT EXISTS __kovhost_region_properties__ ("
    "region TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, "
    "PRIMARY KEY (region, name))";
constexpr char kSelect[] =
    "SELECT value FROM __kovhost_region_properties__ WHERE region = ?1 AND name = ?2";
constexpr char kUpsert[] =
    "INSERT INTO __kovhost_region_properties__ (region, name, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (region, name) DO UPDATE SET value = excluded.value";
constexpr char kDelete[] =
    "DELETE FROM __kovhost_region_properties__ WHERE region = ?1 AND name = ?2";

}  // namespace

bool SqliteRegionPropertyStore::prepare(std::string *error) {
  // The lock needs __kovhost_schema_version__ to exist already. EXCLUSIVE mode conflicts with
  // itself and is held until COMMIT, so a second host waits, and IF NOT EXISTS then skips the
  // creation.
  if (std::string(database_->engine()) == "postgresql") {
    // Hosts starting together take turns, or PostgreSQL's catalog refuses
    // the second CREATE of one name.
    return database_->execute(std::string("BEGIN; LOCK TABLE \"__kovhost_schema_version__\" IN "
                                          "EXCLUSIVE MODE; ") +
                                  kCreate + "; COMMIT;",
                              error);
  }
  return database_->execute(kCreate, error);
}

std::optional<std::string> SqliteRegionPropertyStore::get(const std::string &regionKey,
                                                          const std::string &name) const {
  std::vector<ResultRow> rows;
  // A failed query gives the same answer as a missing row, so callers cannot tell the two apart.
  if (!database_->run(kSelect, {regionKey, name}, &rows) || rows.empty() || rows[0].empty()) {
    return std::nullopt;
  }
  return rows[0][0].value_or(std::string());
}

bool SqliteRegionPropertyStore::set(const std::string &regionKey, const std::string &name,
                                    const std::string &value) {
  return run(kUpsert, regionKey, name, &value);
}

bool SqliteRegionPropertyStore::remove(const std::string &regionKey, const std::string &name) {
  return run(kDelete, regionKey, name, nullptr);
}

bool SqliteRegionPropertyStore::run(const char *sql, const std::string &region,
                                    const std::string &name, const std::string *value) const {
  // The order follows ?1, ?2 and ?3; the deletion has no ?3, so a null value leaves it out.
  std::vector<std::string> parameters = {region, name};
  if (value != nullptr) parameters.push_back(*value);
  return database_->run(sql, parameters, nullptr);
}

}  // namespace kovhost
