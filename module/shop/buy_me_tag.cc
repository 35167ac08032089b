#include "shop/buy_me_tag.h"

// Not served yet: the tag is registered and answers with nothing.
uint32_t KOVBuyMeTag(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
