#include "checkout/confirm_order_tag.h"

// Not served yet: the tag is registered and answers with nothing.
KOVResult KOVConfirmOrderTag(KOVRequest * /*request*/, KOVString & /*output*/) {
  return KOVResult::kOK;
}
