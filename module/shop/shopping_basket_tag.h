// The kovShoppingBasket tag: the basket page, or the shop owner's administration.
#ifndef KOV_SHOP_SHOPPING_BASKET_TAG_H
#define KOV_SHOP_SHOPPING_BASKET_TAG_H

#include "host/handler.h"

// With mode "admin" the request goes to `administrationScreen`, run inside the
// database session the tag has begun. The module's tag table supplies that
// screen, so that the shop does not depend on the administration.
KOVResult KOVShoppingBasketTag(KOVRequest *request, KOVString &output,
                               KOVHandler administrationScreen);

#endif  // KOV_SHOP_SHOPPING_BASKET_TAG_H
