// The CAST-128 substitution boxes, kKOVCast128SBoxes[0] being S1.
#ifndef KOV_FOUNDATION_CAST128_SBOXES_H
#define KOV_FOUNDATION_CAST128_SBOXES_H

#include <cstdint>

extern const uint32_t kKOVCast128SBoxes[8][256];

#endif  // KOV_FOUNDATION_CAST128_SBOXES_H
