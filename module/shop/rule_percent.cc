#include "shop/rule_percent.h"

#include <algorithm>

#include "foundation/allocator.h"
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
  q.setPrecisionAndScale(kExactPrecision, places);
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

}  // namespace

KOVNumber KOVExactPercent(const KOVString &percent) { return ExactPercent(percent); }

KOVNumber KOVPercentOf(const KOVString &percent, const KOVNumber &base) {
  return KOVExactPercentOf(ExactPercent(percent), base);
}

KOVNumber KOVExactPercentOf(const KOVNumber &percent, const KOVNumber &base) {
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
