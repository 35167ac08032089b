#include "app/sqlite_region_store.h"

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
  return database_->execute(kCreate, error);
}

std::optional<std::string> SqliteRegionPropertyStore::get(const std::string &regionKey,
                                                          const std::string &name) const {
  std::unique_ptr<Database::Lease> lease = database_->acquire();
  if (lease == nullptr) return std::nullopt;
  SqliteStatement statement;
  if (!lease->connection().prepareKept(kSelect, &statement) || !statement.bindText(1, regionKey) ||
      !statement.bindText(2, name) || statement.step() != SQLITE_ROW) {
    return std::nullopt;
  }
  const SqlValue value = statement.column(0);
  if (const std::string *text = std::get_if<std::string>(&value)) return *text;
  return std::string();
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
  std::unique_ptr<Database::Lease> lease = database_->acquire();
  if (lease == nullptr) return false;
  SqliteStatement statement;
  if (!lease->connection().prepareKept(sql, &statement) || !statement.bindText(1, region) ||
      !statement.bindText(2, name)) {
    return false;
  }
  if (value != nullptr && !statement.bindText(3, *value)) return false;
  return statement.step() == SQLITE_DONE;
}

}  // namespace kovhost
