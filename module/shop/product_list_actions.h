// The actions that give another server a visitor's priced product list.
#ifndef KOV_SHOP_PRODUCT_LIST_ACTIONS_H
#define KOV_SHOP_PRODUCT_LIST_ACTIONS_H

#include "host/handler.h"

// The names the actions are registered and asked for under.
extern const char kKOVConfirmOrderProductListActionName[];  // "SBBuildConfirmOrderProductList"
extern const char kKOVSendOrderProductListActionName[];     // "SBBuildSendOrderProductList"

KOVResult KOVConfirmOrderProductListAction(KOVRequest *request, KOVString &output);
KOVResult KOVSendOrderProductListAction(KOVRequest *request, KOVString &output);

#endif  // KOV_SHOP_PRODUCT_LIST_ACTIONS_H
