// The ShoppingBasketConfigs action: one shop configuration for checkout pages elsewhere.
#ifndef KOV_STORE_CONFIGS_ACTION_H
#define KOV_STORE_CONFIGS_ACTION_H

#include "host/handler.h"

// The name the action is registered and asked for under.
extern const char kKOVConfigsActionName[];  // "ShoppingBasketConfigs"

// The page argument that names the configuration.
extern const KOVString kConfigsHandleArgument;  // "handle"

KOVResult KOVShoppingBasketConfigsAction(KOVRequest *request, KOVString &output);

#endif  // KOV_STORE_CONFIGS_ACTION_H
