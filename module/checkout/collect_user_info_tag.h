// The kovCollectUserInfo tag: the checkout's payment, billing and shipping form.
#ifndef KOV_CHECKOUT_COLLECT_USER_INFO_TAG_H
#define KOV_CHECKOUT_COLLECT_USER_INFO_TAG_H

#include "host/handler.h"

KOVResult KOVCollectUserInfoTag(KOVRequest *request, KOVString &output);

#endif  // KOV_CHECKOUT_COLLECT_USER_INFO_TAG_H
