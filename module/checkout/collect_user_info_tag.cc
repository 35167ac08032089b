#include "checkout/collect_user_info_tag.h"

// Not served yet: the tag is registered and answers with nothing.
KOVResult KOVCollectUserInfoTag(KOVRequest * /*request*/, KOVString & /*output*/) {
  return KOVResult::kOK;
}
