#include "checkout/send_order_tag.h"

// Not served yet: the tag is registered and answers with nothing.
KOVResult KOVSendOrderTag(KOVRequest * /*request*/, KOVString & /*output*/) {
  return KOVResult::kOK;
}
