// Region properties: named texts the module keeps per page region (for
// example which of its tags are disabled there). The page services reach them
// through this interface so a server can keep them wherever it likes.
#ifndef KOVHOST_REGION_PROPERTY_STORE_H
#define KOVHOST_REGION_PROPERTY_STORE_H

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kovhost {

// Implementations must be safe to call from many threads at once.
class RegionPropertyStore {
 public:
  virtual ~RegionPropertyStore() = default;
  // The value, or nullopt when the region has no such property.
  virtual std::optional<std::string> get(const std::string &regionKey,
                                         const std::string &name) const = 0;
  // False when the store could not keep the value.
  virtual bool set(const std::string &regionKey, const std::string &name,
                   const std::string &value) = 0;
  // Removing a property that does not exist succeeds. False on a store failure.
  virtual bool remove(const std::string &regionKey, const std::string &name) = 0;
};

// Kept in memory for the life of the object; names are exact-case.
class InMemoryRegionPropertyStore final : public RegionPropertyStore {
 public:
  std::optional<std::string> get(const std::string &regionKey,
                                 const std::string &name) const override;
  bool set(const std::string &regionKey, const std::string &name,
           const std::string &value) override;
  bool remove(const std::string &regionKey, const std::string &name) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace kovhost

#endif  // KOVHOST_REGION_PROPERTY_STORE_H
