#include "shop/shopping_basket_tag.h"

// Not served yet: the tag is registered and answers with nothing.
uint32_t KOVShoppingBasketTag(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
