// The digest of a basket as the shopper reviewed it: every line's product,
// name, qualifiers, quantity and unit price, and the totals, under a MAC
// keyed from the module's cipher key. The review page carries it; the
// send-order list compares it with the basket it is about to end, and a
// basket that changed in between is not ordered. Keyed, so that a page
// cannot make the digest of a basket it did not review.
#ifndef KOV_SHOP_BASKET_DIGEST_H
#define KOV_SHOP_BASKET_DIGEST_H

#include <vector>

#include "foundation/text/kov_string.h"
#include "shop/basket_lines.h"

// The answer header of the confirm-order list that carries the digest.
extern const char kKOVBasketDigestHeader[];  // "X-KOV-Basket-Digest"
// The send-order list's argument that brings it back.
extern const char kKOVBasketDigestArgument[];  // "basketDigest"
// The send-order list's answer header, value "yes", when the basket is not
// the one of the digest; nothing was ordered.
extern const char kKOVBasketChangedHeader[];  // "X-KOV-Basket-Changed"

// 64 lower-case hex digits of the token's lines, in the pass's order, and
// the list's totals text ("subtotal,shipping,tax,total"). Empty when the
// module has no usable key.
KOVString KOVBasketDigest(const KOVString &token, const std::vector<KOVBasketRecord> &lines,
                          const KOVString &totals);

// Whether `given` is the digest `expected`; compared in constant time.
[[nodiscard]] bool KOVSameBasketDigest(const KOVString &given, const KOVString &expected);

#endif  // KOV_SHOP_BASKET_DIGEST_H
