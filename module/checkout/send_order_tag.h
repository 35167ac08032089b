// The kovSendOrder tag: sends the order.
#ifndef KOV_CHECKOUT_SEND_ORDER_TAG_H
#define KOV_CHECKOUT_SEND_ORDER_TAG_H

#include "host/handler.h"

KOVResult KOVSendOrderTag(KOVRequest *request, KOVString &output);

#endif  // KOV_CHECKOUT_SEND_ORDER_TAG_H
