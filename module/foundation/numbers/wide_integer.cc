/*
 * Compares, adds, subtracts, multiplies and divides unsigned integers held as base 10^9 limbs.
 * Each function counts on trimmed operands and leaves a trimmed result, so one result can serve as
 * the next operand. The base squared, 10^18, fits 64 bits, which is why a limb product plus its
 * carries never needs a wider type. Size limits and the rule that a result is not an operand are
 * expressed as asserts, so callers have to guarantee them.
 */
#include "foundation/numbers/wide_integer.h"

#include <cassert>

namespace {

constexpr uint32_t kBase = KOVWideInteger::kLimbBase;
constexpr int32_t kMaxLimbs = KOVWideInteger::kMaxLimbs;

}  // namespace

void KOVWideInteger::trim() {
  while (size > 0 && limb[size - 1] == 0) --size;
}

int KOVCompareWide(const KOVWideInteger &a, const KOVWideInteger &b) {
  // Sizes decide only because operands are trimmed: an untrimmed {7, 0} would rank above {8}.
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int32_t i = a.size - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

void KOVAddWide(const KOVWideInteger &a, const KOVWideInteger &b, KOVWideInteger &r) {
  assert(&r != &a && &r != &b);
  int32_t n = a.size > b.size ? a.size : b.size;
  uint32_t carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    // At most 2 * 999999999 + 1, which fits 32 bits and makes the carry 0 or 1. Adding {999999999}
    // and {1} gives s = 10^9, so limb 0 becomes 0 and the carry adds a limb: {0, 1}.
    uint32_t s = carry + (i < a.size ? a.limb[i] : 0) + (i < b.size ? b.limb[i] : 0);
    carry = s >= kBase ? 1 : 0;
    r.limb[i] = s - carry * kBase;
  }
  r.size = n;
  assert(carry == 0 || n < kMaxLimbs);  // the sum fits
  if (carry != 0) r.limb[r.size++] = carry;
}

void KOVSubtractWide(const KOVWideInteger &a, const KOVWideInteger &b, KOVWideInteger &r) {
  assert(&r != &a && &r != &b);
  assert(KOVCompareWide(a, b) >= 0);
  int64_t borrow = 0;
  for (int32_t i = 0; i < a.size; ++i) {
    int64_t t = static_cast<int64_t>(a.limb[i]) - (i < b.size ? b.limb[i] : 0) - borrow;
    borrow = t < 0 ? 1 : 0;
    r.limb[i] = static_cast<uint32_t>(t + borrow * kBase);
  }
  r.size = a.size;
  // High limbs can cancel: {0, 1} - {1} leaves {999999999, 0}, which has to shrink to one limb.
  r.trim();
}

void KOVMultiplyWide(const KOVWideInteger &a, const KOVWideInteger &b, KOVWideInteger &r) {
  assert(&r != &a && &r != &b);
  assert(a.size + b.size <= kMaxLimbs);
  if (a.size == 0 || b.size == 0) {
    r.size = 0;
    return;
  }
  r.size = a.size + b.size;
  for (int32_t i = 0; i < r.size; ++i) r.limb[i] = 0;
  for (int32_t i = 0; i < a.size; ++i) {
    uint64_t carry = 0;
    for (int32_t j = 0; j < b.size; ++j) {
      // At most (10^9 - 1)^2 + 2 * (10^9 - 1) = 10^18 - 1, so the next carry is again below the
      // base.
      uint64_t t = r.limb[i + j] + static_cast<uint64_t>(a.limb[i]) * b.limb[j] + carry;
      r.limb[i + j] = static_cast<uint32_t>(t % kBase);
      carry = t / kBase;
    }
    // Earlier rows end one limb lower, so this store overwrites only the initial zero.
    r.limb[i + b.size] = static_cast<uint32_t>(carry);
  }
  r.trim();
}

// Knuth's algorithm D in base 10^9.
void KOVDivideWide(const KOVWideInteger &u, const KOVWideInteger &v, KOVWideInteger &q) {
  assert(&q != &u && &q != &v);
  assert(v.size > 0);  // v is not zero (a trimmed zero has no limbs)
  const int32_t n = v.size;
  const int32_t m = u.size - n;
  if (m < 0) {
    q.size = 0;
    return;
  }
  // The general path reads vn[n - 2] and so needs two divisor limbs. Here r stays below the
  // divisor, which keeps each quotient limb below the base.
  if (n == 1) {
    uint64_t r = 0;
    for (int32_t i = u.size - 1; i >= 0; --i) {
      uint64_t t = r * kBase + u.limb[i];
      q.limb[i] = static_cast<uint32_t>(t / v.limb[0]);
      r = t % v.limb[0];
    }
    q.size = u.size;
    q.trim();
    return;
  }
  // Scale both so that the divisor's top limb is at least half the base;
  // the estimated quotient limb is then at most two too large.
  const uint64_t scale = kBase / (static_cast<uint64_t>(v.limb[n - 1]) + 1);
  uint32_t un[kMaxLimbs + 1];
  uint32_t vn[kMaxLimbs];
  uint64_t carry = 0;
  for (int32_t i = 0; i < u.size; ++i) {
    uint64_t t = u.limb[i] * scale + carry;
    un[i] = static_cast<uint32_t>(t % kBase);
    carry = t / kBase;
  }
  // Scaling can carry out of the top limb, hence the extra limb in un; it is stored even when 0
  // because the first round reads it.
  un[u.size] = static_cast<uint32_t>(carry);
  carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t t = v.limb[i] * scale + carry;
    vn[i] = static_cast<uint32_t>(t % kBase);
    carry = t / kBase;
  }
  for (int32_t j = m; j >= 0; --j) {
    uint64_t numerator = static_cast<uint64_t>(un[j + n]) * kBase + un[j + n - 1];
    uint64_t qhat = numerator / vn[n - 1];
    uint64_t rhat = numerator % vn[n - 1];
    while (qhat >= kBase || qhat * vn[n - 2] > rhat * kBase + un[j + n - 2]) {
      --qhat;
      rhat += vn[n - 1];
      // With rhat at the base or above, the second-limb test can no longer hold.
      if (rhat >= kBase) break;
    }
    int64_t borrow = 0;
    uint64_t product_carry = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint64_t p = qhat * vn[i] + product_carry;
      product_carry = p / kBase;
      int64_t t = static_cast<int64_t>(un[i + j]) - static_cast<int64_t>(p % kBase) - borrow;
      borrow = t < 0 ? 1 : 0;
      un[i + j] = static_cast<uint32_t>(t + borrow * kBase);
    }
    int64_t top = static_cast<int64_t>(un[j + n]) - static_cast<int64_t>(product_carry) - borrow;
    if (top < 0) {  // one too many: add the divisor back
      un[j + n] = static_cast<uint32_t>(top + kBase);
      --qhat;
      uint64_t c = 0;
      for (int32_t i = 0; i < n; ++i) {
        uint64_t s = static_cast<uint64_t>(un[i + j]) + vn[i] + c;
        un[i + j] = static_cast<uint32_t>(s % kBase);
        c = s / kBase;
      }
      // The borrow left 999999999 here; the carry of 1 from adding back wraps it to 0.
      un[j + n] = static_cast<uint32_t>((un[j + n] + c) % kBase);
    } else {
      un[j + n] = static_cast<uint32_t>(top);
    }
    q.limb[j] = static_cast<uint32_t>(qhat);
  }
  // Scaling both operands alike leaves the quotient unchanged, so only the remainder in un is
  // scaled, and it is dropped.
  q.size = m + 1;
  q.trim();
}
