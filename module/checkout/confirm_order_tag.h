// The kovConfirmOrder tag: the order confirmation page.
#ifndef KOV_CHECKOUT_CONFIRM_ORDER_TAG_H
#define KOV_CHECKOUT_CONFIRM_ORDER_TAG_H

#include "host/handler.h"

KOVResult KOVConfirmOrderTag(KOVRequest *request, KOVString &output);

#endif  // KOV_CHECKOUT_CONFIRM_ORDER_TAG_H
