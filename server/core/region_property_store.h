// Region properties: named texts the module keeps per page region (for
// example which of its tags are disabled there). The page services reach them
// through this interface so a server can keep them wherever it likes.
#ifndef KOVHOST_REGION_PROPERTY_STORE_H
#define KOVHOST_REGION_PROPERTY_STORE_H

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host_database.h"
#include "core/host_database_session.h"

namespace kovhost {

// Implementations must be safe to call from many threads at once.
class RegionPropertyStore {
 public:
  virtual ~RegionPropertyStore() = default;
  // The value, or nullopt when the region has no such property.
  std::optional<std::string> get(const std::string &regionKey, const std::string &name) const {
    return lookUp(regionKey, name, nullptr);
  }
  // The same for a request whose database session is `session` (null when
  // it has none): a store in that session's database reads in it.
  virtual std::optional<std::string> lookUp(const std::string &regionKey, const std::string &name,
                                            DatabaseSession *session) const = 0;
  // False when the store could not keep the value.
  [[nodiscard]] virtual bool set(const std::string &regionKey, const std::string &name,
                                 const std::string &value) = 0;
  // Removing a property that does not exist succeeds. False on a store failure.
  [[nodiscard]] virtual bool remove(const std::string &regionKey, const std::string &name) = 0;
  // The host database the store keeps its values in; null for one that
  // keeps them elsewhere.
  virtual std::shared_ptr<HostDatabase> database() const { return nullptr; }
};

// Kept in memory for the life of the object; names are exact-case.
class InMemoryRegionPropertyStore final : public RegionPropertyStore {
 public:
  std::optional<std::string> lookUp(const std::string &regionKey, const std::string &name,
                                    DatabaseSession *session) const override;
  [[nodiscard]] bool set(const std::string &regionKey, const std::string &name,
                         const std::string &value) override;
  [[nodiscard]] bool remove(const std::string &regionKey, const std::string &name) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

// Kept in a host database (SQLite or PostgreSQL, so that every host sharing
// one sees them), in a table of the host's own (__kovhost_region_properties__,
// out of the module's reach), so the switches the region-property editor
// sets survive a restart. Names are exact-case.
//
// A lookup for a request whose session is open on this database runs in
// that session, on a statement its connection keeps: the tag check that
// starts every tag request then costs no second connection, and reads from
// the request's own snapshot. Without such a session a lookup borrows a
// pooled connection and its kept statement. Setting and removing always go
// to a connection of their own and land at once, whatever becomes of a
// request's session.
class DatabaseRegionPropertyStore final : public RegionPropertyStore {
 public:
  explicit DatabaseRegionPropertyStore(std::shared_ptr<HostDatabase> database)
      : database_(std::move(database)) {}

  // Creates the table. False with the reason on failure.
  [[nodiscard]] bool prepare(std::string *error);

  std::optional<std::string> lookUp(const std::string &regionKey, const std::string &name,
                                    DatabaseSession *session) const override;
  [[nodiscard]] bool set(const std::string &regionKey, const std::string &name,
                         const std::string &value) override;
  [[nodiscard]] bool remove(const std::string &regionKey, const std::string &name) override;
  std::shared_ptr<HostDatabase> database() const override { return database_; }

 private:
  std::shared_ptr<HostDatabase> database_;
};

}  // namespace kovhost

#endif  // KOVHOST_REGION_PROPERTY_STORE_H
