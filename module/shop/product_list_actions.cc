#include "shop/product_list_actions.h"

// Not served yet: the tag is registered and answers with nothing.
uint32_t KOVConfirmOrderProductListAction(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
uint32_t KOVSendOrderProductListAction(KOVRequest * /*request*/, KOVString & /*output*/) { return KOV_RESULT_OK; }
