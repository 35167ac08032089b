// The names the host registered the module's three actions under. A basket
// server's host may rename an action at registration (to keep it unique
// among its modules); the checkout tags put these names, not the module's
// own spelling, into the addresses they ask a basket server for, so a shop
// whose checkout and basket run on the same kind of host finds its actions.
//
// Set only while the module initialises; read from any request thread.
// Thread-safe.
#ifndef KOV_HOST_ACTION_NAMES_H
#define KOV_HOST_ACTION_NAMES_H

#include <cstdint>

#include "foundation/text/kov_string.h"

enum class KOVAction : uint32_t {
  kShoppingBasketConfigs = 0,
  kConfirmOrderProductList = 1,
  kSendOrderProductList = 2,
};
constexpr uint32_t kKOVActionCount = 3;

// The module's own spelling ("ShoppingBasketConfigs", ...).
const char *KOVActionOwnName(KOVAction action);
// The name the host registered, or the module's own before registration.
KOVString KOVRegisteredActionName(KOVAction action);
void KOVSetRegisteredActionName(KOVAction action, const KOVString &name);
// The action whose registered name equals `name` without regard to case;
// false when none does.
[[nodiscard]] bool KOVFindRegisteredAction(const KOVString &name, KOVAction *action);

#endif  // KOV_HOST_ACTION_NAMES_H
