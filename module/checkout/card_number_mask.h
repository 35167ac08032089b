// A card number as it may be shown or stored outside an encrypted order:
// every digit but the last four written as "*".
#ifndef KOV_CHECKOUT_CARD_NUMBER_MASK_H
#define KOV_CHECKOUT_CARD_NUMBER_MASK_H

#include "foundation/text/kov_string.h"

// Digits other than the last four become "*"; spaces, dashes and any other
// bytes stay, so the number keeps its grouping ("**** **** **** 1111").
KOVString KOVMaskCardNumber(const KOVString &number);

#endif  // KOV_CHECKOUT_CARD_NUMBER_MASK_H
