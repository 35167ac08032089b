/*
 * Keeps what the module registers about itself in one record behind one mutex. Adding a tag or
 * action first searches by name, ignoring ASCII case, and updates a match instead of storing a
 * second entry. Actions also pass through the rename table, so a rename must be set before the
 * action it concerns is added. Readers get copies, so later changes do not reach them.
 */
#include "core/module_registration.h"

#include "core/host_request.h"

namespace kovhost {

void ModuleRegistration::setModuleName(const std::string &value) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_.moduleName = value;
}

void ModuleRegistration::setModuleVersion(const std::string &value) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_.moduleVersion = value;
}

void ModuleRegistration::setModuleAuthor(const std::string &value) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_.moduleAuthor = value;
}

void ModuleRegistration::setVersionTracker(const std::string &value) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_.versionTracker = value;
}

void ModuleRegistration::addTag(const std::string &name, uint32_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (RegisteredTag &tag : record_.tags) {
    if (EqualsIgnoringAsciiCase(tag.name, name)) {
      // The spelling of the first registration stays; only the flags are replaced.
      tag.flags = flags;
      return;
    }
  }
  record_.tags.push_back({name, flags});
}

// Returns the name the action is really registered under. With a rename from "Buy" to "ShopBuy", a
// request for "buy" returns "ShopBuy" and stores both names.
std::string ModuleRegistration::addAction(const std::string &requestedName) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string registered = requestedName;
  for (const auto &rename : renames_) {
    if (EqualsIgnoringAsciiCase(rename.first, requestedName)) {
      registered = rename.second;
      break;
    }
  }
  for (RegisteredAction &action : record_.actions) {
    // Matched on the requested name, so registering again after a rename was changed updates the
    // entry.
    if (EqualsIgnoringAsciiCase(action.requestedName, requestedName)) {
      action.name = registered;
      return registered;
    }
  }
  record_.actions.push_back({requestedName, registered});
  return registered;
}

void ModuleRegistration::setActionRename(const std::string &from, const std::string &to) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto &rename : renames_) {
    if (EqualsIgnoringAsciiCase(rename.first, from)) {
      rename.second = to;
      return;
    }
  }
  renames_.emplace_back(from, to);
}

RegistrationSnapshot ModuleRegistration::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_;
}

std::optional<RegisteredTag> ModuleRegistration::findTag(const std::string &name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const RegisteredTag &tag : record_.tags) {
    if (EqualsIgnoringAsciiCase(tag.name, name)) return tag;
  }
  return std::nullopt;
}

// Searches the names after renaming; a renamed action is not found under the name the module asked
// for.
std::optional<RegisteredAction> ModuleRegistration::findAction(
    const std::string &registeredName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const RegisteredAction &action : record_.actions) {
    if (EqualsIgnoringAsciiCase(action.name, registeredName)) return action;
  }
  return std::nullopt;
}

void ModuleRegistration::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rename table is left alone, so renames still apply when the module registers again.
  record_ = RegistrationSnapshot{};
}

}  // namespace kovhost
