// The kovBuyMe tag: offers one product through a protected form input.
#ifndef KOV_SHOP_BUY_ME_TAG_H
#define KOV_SHOP_BUY_ME_TAG_H

#include "host/handler.h"

KOVResult KOVBuyMeTag(KOVRequest *request, KOVString &output);

#endif  // KOV_SHOP_BUY_ME_TAG_H
