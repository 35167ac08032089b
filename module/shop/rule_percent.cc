#include "shop/rule_percent.h"

#include <algorithm>

#include "shop/rule_segments.h"

namespace {

// Room for a percent with 40 fraction digits times rule amounts (4 fraction
// digits each) with the products still exact, and 60 integer digits.
constexpr int32_t kExactPrecision = 100;
constexpr int32_t kExactScale = 40;

KOVNumber Exact(const char *text) { return KOVNumber(kExactPrecision, kExactScale, text); }

// The value at the exact precision and scale; no value reads as zero. Every
// operand is widened first: the number type hands the left operand the right
// one's precision when the left is zero.
KOVNumber Exact(const KOVNumber &value) {
  if (!value.hasValue()) return Exact("0");
  KOVNumber exact = value;
  if (!exact.setPrecisionAndScale(kExactPrecision, kExactScale)) return Exact("0");
  return exact;
}

KOVNumber ExactPercent(const KOVString &percent) {
  KOVNumber exact(kExactPrecision, kExactScale, percent);
  return exact.hasValue() ? exact : Exact("0");
}

bool IsNegative(const KOVNumber &value) { return value < Exact("0"); }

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
  if (n.isZeroOrEmpty()) return KOVRuleNumber("0");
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
  const KOVNumber cent = Exact("0.01");
  const KOVNumber half = Exact("0.005");
  // The rounding is right when (q - half) x d <= n < (q + half) x d.
  while ((q + half) * d <= n) q += cent;
  while (q > Exact("0") && (q - half) * d > n) q -= cent;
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
  if (percent.isZeroOrEmpty() || b.isZeroOrEmpty()) return KOVRuleNumber("0");
  KOVNumber product = percent;
  product *= b;
  // A hundredth of the product is exact while it has room for two more
  // places, and then its rounding is the rounded quotient itself.
  if (KOVFractionDigits(product) + 2 > kExactScale) {
    return RoundedQuotient(product, Exact("100"));
  }
  product *= Exact("0.01");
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
    return KOVRuleNumber("0");
  }
  KOVNumber numerator = p;
  numerator *= b;
  numerator *= s;
  KOVNumber denominator = w;
  denominator *= Exact("100");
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
    addition *= Exact("0.01");
    sum += addition;
  }
  sum.round(2);
  running = KOVRuleNumber(sum);
}
