// KOVWideInteger: unsigned integers of up to 360 decimal digits, the
// arithmetic behind decimal numbers too wide for 128 bits. A plain value; the
// functions write their result into `r` (or `q`), which must not be an
// operand.
#ifndef KOV_FOUNDATION_WIDE_INTEGER_H
#define KOV_FOUNDATION_WIDE_INTEGER_H

#include <cstdint>

struct KOVWideInteger {
  static constexpr uint32_t kLimbBase = 1000000000u;  // 10^9
  static constexpr int32_t kLimbDigits = 9;
  static constexpr int32_t kMaxLimbs = 40;

  // Base 10^9 limbs, least significant first; only the first `size` count.
  uint32_t limb[kMaxLimbs];
  int32_t size = 0;  // no leading zero limbs; 0 means zero

  // Drops leading zero limbs.
  void trim();
};

// -1, 0 or 1 as a is less than, equal to or greater than b.
int KOVCompareWide(const KOVWideInteger &a, const KOVWideInteger &b);
// r = a + b. The sum must fit kMaxLimbs limbs.
void KOVAddWide(const KOVWideInteger &a, const KOVWideInteger &b, KOVWideInteger &r);
// r = a - b. Precondition: a >= b.
void KOVSubtractWide(const KOVWideInteger &a, const KOVWideInteger &b, KOVWideInteger &r);
// r = a * b. a.size + b.size must not exceed kMaxLimbs.
void KOVMultiplyWide(const KOVWideInteger &a, const KOVWideInteger &b, KOVWideInteger &r);
// q = floor(u / v). Precondition: v is not zero.
void KOVDivideWide(const KOVWideInteger &u, const KOVWideInteger &v, KOVWideInteger &q);

#endif  // KOV_FOUNDATION_WIDE_INTEGER_H
