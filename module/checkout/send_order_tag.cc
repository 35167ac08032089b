#include "checkout/send_order_tag.h"

// Not served yet: the tag is registered and answers with nothing.
uint32_t KOVSendOrderTag(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
