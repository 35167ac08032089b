#include "checkout/collect_user_info_tag.h"

// Not served yet: the tag is registered and answers with nothing.
uint32_t KOVCollectUserInfoTag(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
