// The ShoppingBasketConfigs action: one shop configuration for checkout pages elsewhere.
#ifndef KOV_STORE_CONFIGS_ACTION_H
#define KOV_STORE_CONFIGS_ACTION_H

#include "host/handler.h"

// The page argument that names the configuration.
extern const KOVString kConfigsHandleArgument;  // "handle"

uint32_t KOVShoppingBasketConfigsAction(KOVRequest *request, KOVString &output);

#endif  // KOV_STORE_CONFIGS_ACTION_H
