#include "checkout/confirm_order_tag.h"

// Not served yet: the tag is registered and answers with nothing.
uint32_t KOVConfirmOrderTag(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
