// Region properties kept in the host's default database (SQLite or
// PostgreSQL, so that every host sharing one sees them), in a table of the
// host's own (__kovhost_region_properties__, out of the module's reach), so
// the switches the region-property editor sets survive a restart.
//
// Regions are the folders of the site ("/", "/shop/", ...): a page's region
// is the folder it lies in. Thread-safe: every call borrows a pooled
// connection and its kept statement.
#ifndef KOVHOST_APP_SQLITE_REGION_STORE_H
#define KOVHOST_APP_SQLITE_REGION_STORE_H

#include <memory>
#include <optional>
#include <string>

#include "core/host_database.h"
#include "core/region_property_store.h"

namespace kovhost {

class SqliteRegionPropertyStore final : public RegionPropertyStore {
 public:
  explicit SqliteRegionPropertyStore(std::shared_ptr<HostDatabase> database)
      : database_(std::move(database)) {}

  // Creates the table. False with the reason on failure.
  bool prepare(std::string *error);

  std::optional<std::string> get(const std::string &regionKey,
                                 const std::string &name) const override;
  bool set(const std::string &regionKey, const std::string &name,
           const std::string &value) override;
  bool remove(const std::string &regionKey, const std::string &name) override;

 private:
  bool run(const char *sql, const std::string &region, const std::string &name,
           const std::string *value) const;

  std::shared_ptr<HostDatabase> database_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_SQLITE_REGION_STORE_H
