// The kovShoppingBasket tag: the basket page, or the shop owner's administration.
#ifndef KOV_SHOP_SHOPPING_BASKET_TAG_H
#define KOV_SHOP_SHOPPING_BASKET_TAG_H

#include "host/handler.h"

uint32_t KOVShoppingBasketTag(KOVRequest *request, KOVString &output);

#endif  // KOV_SHOP_SHOPPING_BASKET_TAG_H
