// Loads the module library with dlopen and finds its entry point. The
// library stays loaded for the life of the object.
#ifndef KOVHOST_APP_MODULE_LOADER_H
#define KOVHOST_APP_MODULE_LOADER_H

#include <string>

#include "core/host.h"

namespace kovhost {

class LoadedModule {
 public:
  LoadedModule() = default;
  ~LoadedModule();
  LoadedModule(const LoadedModule &) = delete;
  LoadedModule &operator=(const LoadedModule &) = delete;

  // False with dlerror's reason when the library or ProcessKOVRequest is
  // missing.
  [[nodiscard]] bool load(const std::string &path, std::string *error);
  Host::ModuleEntry entry() const { return entry_; }
  // Unloads the library; the entry point must not be called afterwards.
  void unload();

 private:
  void *handle_ = nullptr;
  Host::ModuleEntry entry_ = nullptr;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_MODULE_LOADER_H
