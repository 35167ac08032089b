// Posted values carried on by a checkout page as hidden inputs, so that the
// shopper's details travel to the next page without being typed again.
#ifndef KOV_CHECKOUT_HIDDEN_INPUTS_H
#define KOV_CHECKOUT_HIDDEN_INPUTS_H

#include "foundation/text/kov_string.h"
#include "kov/module.h"

// The form field that carries the reviewed basket's digest from the review
// page to the send page.
extern const char kKOVBasketDigestField[];  // "kovBasketDigest"

// One hidden input, name and value HTML-escaped.
KOVString KOVHiddenInput(const KOVString &name, const KOVString &value);

// "\r\n\r\n", a hidden input per posted form field in the order posted, then
// "\r\n\r\n\r\n". The digest field of an earlier review is left out: the
// page that carries the values on gives the digest of its own list.
KOVString KOVPostedValuesAsHiddenInputs(KOVRequest *request);

#endif  // KOV_CHECKOUT_HIDDEN_INPUTS_H
