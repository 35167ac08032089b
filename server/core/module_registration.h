// What the module told the host about itself during KOV_REQUEST_INITIALIZE:
// its name, version, author and version tracker, its tags and its actions.
//
// Thread-safe: registration happens on the initialising thread, while a
// server may read the record from its request threads.
#ifndef KOVHOST_MODULE_REGISTRATION_H
#define KOVHOST_MODULE_REGISTRATION_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kovhost {

struct RegisteredTag {
  std::string name;
  uint32_t flags = 0;
};

struct RegisteredAction {
  std::string requestedName;  // the name the module asked for
  std::string name;           // the name the host registered it under
};

struct RegistrationSnapshot {
  std::string moduleName;
  std::string moduleVersion;
  std::string moduleAuthor;
  std::string versionTracker;
  std::vector<RegisteredTag> tags;
  std::vector<RegisteredAction> actions;
};

class ModuleRegistration {
 public:
  void setModuleName(const std::string &value);
  void setModuleVersion(const std::string &value);
  void setModuleAuthor(const std::string &value);
  void setVersionTracker(const std::string &value);
  // A tag registered twice (names compared without regard to ASCII case)
  // keeps one entry with the latest flags.
  void addTag(const std::string &name, uint32_t flags);
  // Registers an action and answers the name the host gives it: the rename
  // map's entry for the name (ASCII case ignored) or the name itself.
  std::string addAction(const std::string &requestedName);

  // Makes the host register the action `from` as `to`.
  void setActionRename(const std::string &from, const std::string &to);

  RegistrationSnapshot snapshot() const;
  // Tag and action lookups ignore ASCII case, as the host matches tags.
  std::optional<RegisteredTag> findTag(const std::string &name) const;
  std::optional<RegisteredAction> findAction(const std::string &registeredName) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  RegistrationSnapshot record_;
  std::vector<std::pair<std::string, std::string>> renames_;
};

}  // namespace kovhost

#endif  // KOVHOST_MODULE_REGISTRATION_H
