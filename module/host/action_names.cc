#include "host/action_names.h"

#include <mutex>

#include "foundation/memory/allocator.h"
#include "foundation/text/hashed_string.h"

namespace {

const char *const kOwnNames[kKOVActionCount] = {
    "ShoppingBasketConfigs",
    "SBBuildConfirmOrderProductList",
    "SBBuildSendOrderProductList",
};

// The names as ignore-case keys. A host that initialises late, or twice,
// must not race its own requests: every access takes the lock.
class RegisteredNames {
 public:
  RegisteredNames() {
    for (uint32_t i = 0; i < kKOVActionCount; ++i) names_[i] = KOVName(kOwnNames[i]);
  }
  KOVString get(uint32_t index) const {
    std::lock_guard<std::mutex> hold(lock_);
    return names_[index].name().string();
  }
  void set(uint32_t index, const KOVString &name) {
    // The names outlive the host's allocator: a copy of our own, not the
    // store the host's answer came in.
    KOVModuleHeapScope ownHeap;
    KOVName own(KOVString(name.text(), name.length()));
    std::lock_guard<std::mutex> hold(lock_);
    names_[index] = own;
  }
  [[nodiscard]] int find(const KOVName &name) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (uint32_t i = 0; i < kKOVActionCount; ++i) {
      if (names_[i] == name) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  mutable std::mutex lock_;
  KOVName names_[kKOVActionCount];
};

RegisteredNames &Names() {
  static RegisteredNames names;
  return names;
}

uint32_t IndexOf(KOVAction action) {
  uint32_t index = static_cast<uint32_t>(action);
  return index < kKOVActionCount ? index : 0;
}

}  // namespace

const char *KOVActionOwnName(KOVAction action) { return kOwnNames[IndexOf(action)]; }

KOVString KOVRegisteredActionName(KOVAction action) { return Names().get(IndexOf(action)); }

void KOVSetRegisteredActionName(KOVAction action, const KOVString &name) {
  Names().set(IndexOf(action), name);
}

bool KOVFindRegisteredAction(const KOVString &name, KOVAction *action) {
  int index = Names().find(KOVName(name));
  if (index < 0) return false;
  *action = static_cast<KOVAction>(index);
  return true;
}
