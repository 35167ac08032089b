#include "store/configs_action.h"

// Not served yet: the tag is registered and answers with nothing.
uint32_t KOVShoppingBasketConfigsAction(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
