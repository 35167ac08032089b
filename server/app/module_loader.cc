/*
 * Keeps one dlopen handle and the entry pointer found in it, which unload clears together.
 */
#include "app/module_loader.h"

#include <dlfcn.h>

namespace kovhost {

LoadedModule::~LoadedModule() { unload(); }

bool LoadedModule::load(const std::string &path, std::string *error) {
  // Drops any earlier library first, so a failed reload leaves entry() null.
  unload();
  // RTLD_LOCAL: the module's own symbols must not stand in for the host's.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror clears its message once read, so the result is kept.
    const char *reason = dlerror();
    *error = "cannot load the module " + path + ": " + (reason != nullptr ? reason : "unknown");
    return false;
  }
  void *symbol = dlsym(handle_, "ProcessKOVRequest");
  if (symbol == nullptr) {
    *error = "the module " + path + " has no ProcessKOVRequest";
    unload();
    return false;
  }
  entry_ = reinterpret_cast<Host::ModuleEntry>(symbol);
  return true;
}

void LoadedModule::unload() {
  entry_ = nullptr;
  if (handle_ != nullptr) {
    dlclose(handle_);
    // Makes a repeated unload, as from the destructor, skip dlclose.
    handle_ = nullptr;
  }
}

}  // namespace kovhost
