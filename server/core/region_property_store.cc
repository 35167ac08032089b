/*
 * Keeps string values under a region key and a name, either in a map guarded by a mutex or in a
 * database table. For the table, prepare() must succeed before the other calls can work. Writes go
 * straight to the database, while a lookup can run inside the caller's session.
 */
#include "core/region_property_store.h"

namespace kovhost {
namespace {

constexpr char kCreate[] =
    "CREATE TABLE IF NOT EXISTS __kovhost_region_properties__ ("
    "region TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, "
    "PRIMARY KEY (region, name))";
constexpr char kSelect[] =
    "SELECT value FROM __kovhost_region_properties__ WHERE region = ?1 AND name = ?2";
// The primary key on (region, name) is what the conflict clause relies on: setting a pair twice
// leaves one row with the second value.
constexpr char kUpsert[] =
    "INSERT INTO __kovhost_region_properties__ (region, name, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (region, name) DO UPDATE SET value = excluded.value";
constexpr char kDelete[] =
    "DELETE FROM __kovhost_region_properties__ WHERE region = ?1 AND name = ?2";

}  // namespace

std::optional<std::string> InMemoryRegionPropertyStore::lookUp(
    const std::string &regionKey, const std::string &name, DatabaseSession * /*session*/) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find({regionKey, name});
  if (found == values_.end()) return std::nullopt;
  // Returned as a copy made under the lock, so a later set or remove cannot touch it.
  return found->second;
}

bool InMemoryRegionPropertyStore::set(const std::string &regionKey, const std::string &name,
                                      const std::string &value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[{regionKey, name}] = value;
  return true;
}

bool InMemoryRegionPropertyStore::remove(const std::string &regionKey, const std::string &name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removing an absent pair also counts as success.
  values_.erase({regionKey, name});
  return true;
}

bool DatabaseRegionPropertyStore::prepare(std::string *error) {
  // engine() returns a C string, so it is wrapped to compare characters rather than pointers.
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

std::optional<std::string> DatabaseRegionPropertyStore::lookUp(const std::string &regionKey,
                                                               const std::string &name,
                                                               DatabaseSession *session) const {
  std::vector<ResultRow> rows;
  // The session is used only if it is open on this very database object; one on another database
  // would look in the wrong place.
  const bool inSession =
      session != nullptr && session->isOpen() && session->database() == database_.get();
  const bool read = inSession ? session->runHostStatement(kSelect, {regionKey, name}, &rows)
                              : database_->run(kSelect, {regionKey, name}, &rows);
  // A failed read and a pair that was never set both give nullopt, whereas a stored empty string
  // comes back as a value.
  if (!read || rows.empty() || rows[0].empty()) return std::nullopt;
  return rows[0][0].value_or(std::string());
}

bool DatabaseRegionPropertyStore::set(const std::string &regionKey, const std::string &name,
                                      const std::string &value) {
  // An upsert returns no rows, so none are asked for.
  return database_->run(kUpsert, {regionKey, name, value}, nullptr);
}

bool DatabaseRegionPropertyStore::remove(const std::string &regionKey, const std::string &name) {
  return database_->run(kDelete, {regionKey, name}, nullptr);
}

}  // namespace kovhost
