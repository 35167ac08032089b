// The actions that give another server a visitor's priced product list.
#ifndef KOV_SHOP_PRODUCT_LIST_ACTIONS_H
#define KOV_SHOP_PRODUCT_LIST_ACTIONS_H

#include "host/handler.h"

uint32_t KOVConfirmOrderProductListAction(KOVRequest *request, KOVString &output);
uint32_t KOVSendOrderProductListAction(KOVRequest *request, KOVString &output);

#endif  // KOV_SHOP_PRODUCT_LIST_ACTIONS_H
