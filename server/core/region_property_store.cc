#include "core/region_property_store.h"

namespace kovhost {

std::optional<std::string> InMemoryRegionPropertyStore::get(const std::string &regionKey,
                                                            const std::string &name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find({regionKey, name});
  if (found == values_.end()) return std::nullopt;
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
  values_.erase({regionKey, name});
  return true;
}

}  // namespace kovhost
