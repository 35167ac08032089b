#include "shop/rule_percent.h"

#include <algorithm>
#include <cassert>

#include "foundation/memory/allocator.h"
#include "shop/rule_segments.h"

namespace {

// Room for a percent with 40 fraction digits times rule amounts (4 fraction
// digits each) with the products still exact, and 60 integer digits.
constexpr int32_t kExactPrecision = 100;
constexpr int32_t kExactScale = 40;

// The constants the percentages use, made once, in the module's own heap
// since they outlive every request; read-only from then on.
struct ExactConstants {
  KOVNumber zero;
  KOVNumber one;
  KOVNumber hundred;
  KOVNumber hundredth;
  KOVNumber halfCent;
  ExactConstants() {
    KOVModuleHeapScope ownHeap;
    zero = KOVNumber(kExactPrecision, kExactScale, "0");
    one = KOVNumber(kExactPrecision, kExactScale, "1");
    hundred = KOVNumber(kExactPrecision, kExactScale, "100");
    hundredth = KOVNumber(kExactPrecision, kExactScale, "0.01");
    halfCent = KOVNumber(kExactPrecision, kExactScale, "0.005");
  }
};

const ExactConstants &Constants() {
  static const ExactConstants constants;
  return constants;
}

// The value at the exact precision and scale; no value reads as zero. Every
// operand is widened first: the number type hands the left operand the right
// one's precision when the left is zero.
KOVNumber Exact(const KOVNumber &value) {
  if (!value.hasValue()) return Constants().zero;
  KOVNumber exact = value;
  if (!exact.setPrecisionAndScale(kExactPrecision, kExactScale)) return Constants().zero;
  return exact;
}

KOVNumber ExactPercent(const KOVString &percent) {
  KOVNumber exact(kExactPrecision, kExactScale, percent);
  return exact.hasValue() ? exact : Constants().zero;
}

bool IsNegative(const KOVNumber &value) { return value < Constants().zero; }

KOVNumber Magnitude(const KOVNumber &value) {
  KOVNumber magnitude = value;
  if (IsNegative(magnitude)) magnitude.negate();
  return magnitude;
}

// numerator / denominator rounded to 2 places, half away from zero, for a
// nonzero denominator. The quotient of the number type is itself rounded at
// the 40th place, which could push a value just below a half cent onto it;
// the candidate is checked against the exact bounds and moved by a cent when
// it falls outside them.
KOVNumber RoundedQuotient(const KOVNumber &numerator, const KOVNumber &denominator) {
  assert(!denominator.isZeroOrEmpty());
  const bool negative = IsNegative(numerator) != IsNegative(denominator);
  const KOVNumber n = Magnitude(numerator);
  const KOVNumber d = Magnitude(denominator);
  if (n.isZeroOrEmpty()) return KOVRuleZero();
  // Any candidate ends at the same cent through the checks below; one near
  // it saves steps. The dividend is cut to as many places as the divisor
  // needs for the candidate to be within a tenth of a cent, which costs far
  // less than a quotient to the 40th place.
  const int32_t places = std::min(kExactScale, KOVFractionDigits(d) + 3);
  KOVNumber q = n;
  // Never refused: n has the exact room of 60 integer digits, and a scale of
  // at most 40 keeps at least that.
  (void)q.setPrecisionAndScale(kExactPrecision, places);
  q /= d;
  q.round(2);
  q = Exact(q);
  const KOVNumber cent = Constants().hundredth;
  const KOVNumber half = Constants().halfCent;
  // The rounding is right when (q - half) x d <= n < (q + half) x d.
  while ((q + half) * d <= n) q += cent;
  while (q > Constants().zero && (q - half) * d > n) q -= cent;
  if (negative) q.negate();
  return KOVRuleNumber(q);
}

// ---- exact in 128 bits ----
//
// Where every operand has at most 38 digits and the products below stay
// within 38 digits, the exact rational is rounded straight from integer
// coefficients. The number type's own steps give the same cents there (each
// step is exact at the 40th place), so these only save the work; anything
// wider takes the steps above.
using u128 = unsigned __int128;
constexpr int32_t kCoefficientDigits = 38;

// The value as parts; no value reads as zero, as Exact() reads it.
[[nodiscard]] bool PartsOrZero(const KOVNumber &value, KOVNumberParts &parts) {
  if (value.hasValue()) return value.toParts(parts);
  parts = KOVNumberParts();
  return true;
}

// n / d rounded half away from zero to a whole number; d is not zero.
u128 RoundedDivision(u128 n, u128 d) {
  assert(d != 0);
  u128 q;
  if ((n >> 64) == 0 && (d >> 64) == 0) {
    q = static_cast<uint64_t>(n) / static_cast<uint64_t>(d);
  } else {
    q = n / d;
  }
  const u128 r = n - q * d;
  return r >= d - r ? q + 1 : q;
}

// cents / 100 as a rule number; false when it does not fit one.
[[nodiscard]] bool RuleCents(bool negative, u128 cents, KOVNumber &result) {
  KOVNumberParts parts;
  parts.negative = negative;
  parts.coefficient = cents;
  parts.fraction = 2;
  result = KOVRuleZero();
  return result.assignParts(parts);
}

// A percent the steps above use as it is: read exactly, at their precision.
bool IsExactPercent(const KOVNumber &percent) {
  return percent.precision() == kExactPrecision && percent.scale() == kExactScale;
}

// percent % of base x share / whole: the cents are
// P B S 10^fw / (W 10^(fp + fb + fs)) for the coefficients and fractions.
[[nodiscard]] bool PercentOfShareIn128(const KOVNumber &percent, const KOVNumber &base,
                                       const KOVNumber &share, const KOVNumber &whole,
                                       KOVNumber &result) {
  KOVNumberParts p, b, s, w;
  if (!IsExactPercent(percent) || !PartsOrZero(percent, p) || !PartsOrZero(base, b) ||
      !PartsOrZero(share, s) || !PartsOrZero(whole, w)) {
    return false;
  }
  if (p.coefficient == 0 || b.coefficient == 0 || s.coefficient == 0 || w.coefficient == 0) {
    result = KOVRuleZero();
    return true;
  }
  const int32_t shift = p.fraction + b.fraction + s.fraction;
  if (p.digits + b.digits + s.digits + w.fraction > kCoefficientDigits ||
      w.digits + shift > kCoefficientDigits) {
    return false;
  }
  const u128 n = p.coefficient * b.coefficient * s.coefficient * KOVPowerOfTen(w.fraction);
  const u128 d = w.coefficient * KOVPowerOfTen(shift);
  const bool negative = (p.negative != b.negative) != (s.negative != w.negative);
  return RuleCents(negative, RoundedDivision(n, d), result);
}

// (running + percent % of base) to the cent: with F fraction digits for
// both terms, R 10^(F - fr) + P B 10^(F - fp - fb - 2), rounded at F - 2.
[[nodiscard]] bool AddPercentIn128(KOVNumber &running, const KOVNumber &percent,
                                   const KOVNumber &base) {
  KOVNumberParts r, p, b;
  if (!IsExactPercent(percent) || !PartsOrZero(running, r) || !PartsOrZero(percent, p) ||
      !PartsOrZero(base, b) || r.fraction > kExactScale) {
    return false;
  }
  const bool adds = p.coefficient != 0 && b.coefficient != 0;
  const int32_t k = adds ? p.fraction + b.fraction + 2 : 0;
  const int32_t f = r.fraction > k ? r.fraction : k;
  // One digit short of 38 each, so that the sum fits too.
  if (r.digits + f - r.fraction > kCoefficientDigits - 1) return false;
  if (adds && p.digits + b.digits + f - k > kCoefficientDigits - 1) return false;
  const u128 x = r.coefficient * KOVPowerOfTen(f - r.fraction);
  const u128 y = adds ? p.coefficient * b.coefficient * KOVPowerOfTen(f - k) : 0;
  const bool yNegative = p.negative != b.negative;
  u128 sum;
  bool negative = r.negative;
  if (r.negative == yNegative) {
    sum = x + y;
  } else if (x >= y) {
    sum = x - y;
  } else {
    sum = y - x;
    negative = yNegative;
  }
  const u128 cents =
      f <= 2 ? sum * KOVPowerOfTen(2 - f) : RoundedDivision(sum, KOVPowerOfTen(f - 2));
  KOVNumber result;
  if (!RuleCents(negative, cents, result)) return false;
  running = result;
  return true;
}

}  // namespace

KOVNumber KOVExactPercent(const KOVString &percent) { return ExactPercent(percent); }

KOVNumber KOVPercentOf(const KOVString &percent, const KOVNumber &base) {
  return KOVExactPercentOf(ExactPercent(percent), base);
}

KOVNumber KOVExactPercentOf(const KOVNumber &percent, const KOVNumber &base) {
  assert(IsExactPercent(percent));
  KOVNumber fast;
  if (PercentOfShareIn128(percent, base, KOVRuleOne(), KOVRuleOne(), fast)) return fast;
  const KOVNumber b = Exact(base);
  if (percent.isZeroOrEmpty() || b.isZeroOrEmpty()) return KOVRuleZero();
  KOVNumber product = percent;
  product *= b;
  // A hundredth of the product is exact while it has room for two more
  // places, and then its rounding is the rounded quotient itself.
  if (KOVFractionDigits(product) + 2 > kExactScale) {
    return RoundedQuotient(product, Constants().hundred);
  }
  product *= Constants().hundredth;
  product.round(2);
  return KOVRuleNumber(product);
}

KOVNumber KOVPercentOfShare(const KOVString &percent, const KOVNumber &base, const KOVNumber &share,
                            const KOVNumber &whole) {
  return KOVExactPercentOfShare(ExactPercent(percent), base, share, whole);
}

KOVNumber KOVExactPercentOfShare(const KOVNumber &percent, const KOVNumber &base,
                                 const KOVNumber &share, const KOVNumber &whole) {
  assert(IsExactPercent(percent));
  KOVNumber fast;
  if (PercentOfShareIn128(percent, base, share, whole, fast)) return fast;
  const KOVNumber &p = percent;
  const KOVNumber b = Exact(base);
  const KOVNumber s = Exact(share);
  const KOVNumber w = Exact(whole);
  if (w.isZeroOrEmpty() || p.isZeroOrEmpty() || b.isZeroOrEmpty() || s.isZeroOrEmpty()) {
    return KOVRuleZero();
  }
  KOVNumber numerator = p;
  numerator *= b;
  numerator *= s;
  KOVNumber denominator = w;
  denominator *= Constants().hundred;
  return RoundedQuotient(numerator, denominator);
}

void KOVAddPercentRounded(KOVNumber &running, const KOVString &percent, const KOVNumber &base) {
  KOVAddExactPercentRounded(running, ExactPercent(percent), base);
}

void KOVAddExactPercentRounded(KOVNumber &running, const KOVNumber &percent,
                               const KOVNumber &base) {
  assert(IsExactPercent(percent));
  if (AddPercentIn128(running, percent, base)) return;
  KOVNumber sum = Exact(running);
  const KOVNumber &p = percent;
  const KOVNumber b = Exact(base);
  if (!p.isZeroOrEmpty() && !b.isZeroOrEmpty()) {
    KOVNumber addition = p;
    addition *= b;
    addition *= Constants().hundredth;
    sum += addition;
  }
  sum.round(2);
  running = KOVRuleNumber(sum);
}
