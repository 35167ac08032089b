// Addition, subtraction, multiplication and division of KOVNumbers: a
// 128-bit path for operands and results within 38 digits, and the exact
// result in base 10^9 limbs for the rest, rounded to the left operand's
// scale.
#include <cassert>

#include "foundation/numbers/decimal_internal.h"
#include "foundation/numbers/wide_integer.h"

// The decimal files' shared helpers (decimal_internal.h), by their short names.
using namespace kov_decimal;

namespace {

// What a division by zero or by no value parses into the dividend: more
// integer digits than any room short of 50 holds.
const char kFiftyNines[] = "99999999999999999999999999999999999999999999999999";

// Digits in a coefficient that holds `fraction` digits after the point.
int32_t CoefficientLength(const Digits &d, int32_t fraction) { return d.exponent + 1 + fraction; }

// ---- wide coefficients ----
//
// Only values that do not fit 38 digits come here, as KOVWideInteger. The
// largest is a dividend scaled for the quotient: up to 101 digits, shifted by
// up to 202 places, about 303 digits (34 limbs).
constexpr int kLimbDigits = KOVWideInteger::kLimbDigits;
constexpr uint32_t kLimbPowers[kLimbDigits + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

void ToWide(const Digits &d, int32_t fraction, KOVWideInteger &w) {
  int32_t total = CoefficientLength(d, fraction);
  int32_t zeros = total - d.count;
  w.size = (total + kLimbDigits - 1) / kLimbDigits;
  for (int32_t i = 0; i < w.size; ++i) w.limb[i] = 0;
  for (int32_t k = 0; k < d.count; ++k) {
    int32_t position = zeros + k;  // decimal position within the coefficient
    w.limb[position / kLimbDigits] +=
        d.digit[d.count - 1 - k] * kLimbPowers[position % kLimbDigits];
  }
  w.trim();
}

void FromWide(const KOVWideInteger &w, int32_t fraction, bool negative, Digits &d) {
  d.negative = negative;
  int32_t n = 0;
  if (w.size > 0) {
    uint32_t top = w.limb[w.size - 1];
    uint8_t reversed[kLimbDigits];
    int32_t t = 0;
    for (; top != 0; top /= 10) reversed[t++] = static_cast<uint8_t>(top % 10);
    while (t > 0) d.digit[n++] = reversed[--t];
    for (int32_t i = w.size - 2; i >= 0; --i) {
      uint32_t limb = w.limb[i];
      for (int k = kLimbDigits - 1; k >= 0; --k) {
        d.digit[n + k] = static_cast<uint8_t>(limb % 10);
        limb /= 10;
      }
      n += kLimbDigits;
    }
  }
  d.count = n;
  d.exponent = n - 1 - fraction;
  TrimTrailingZeros(d);
}

// The digit form of an operand, for the wide arithmetic.
const Digits &DigitsOf(Exact &x) {
  if (x.small) FromSmall(x.coefficient, x.fraction, x.negative, x.digits);
  return x.digits;
}

void SetSmall(Exact &r, u128 coefficient, int32_t fraction, bool negative) {
  r.small = true;
  r.coefficient = coefficient;
  r.fraction = fraction;
  r.negative = negative;
}

// ---- exact results ----

// r = a + b with the signs the operands carry.
void ExactSum(Exact &a, Exact &b, Exact &r) {
  bool same = a.negative == b.negative;
  if (a.small && b.small) {
    int32_t f = a.fraction > b.fraction ? a.fraction : b.fraction;
    int32_t la = a.length + f - a.fraction;
    int32_t lb = b.length + f - b.fraction;
    if (la <= kMaxSmallDigits && lb <= kMaxSmallDigits) {
      u128 x = a.coefficient * kPowers.value[f - a.fraction];
      u128 y = b.coefficient * kPowers.value[f - b.fraction];
      if (same) {
        SetSmall(r, x + y, f, a.negative);
      } else if (x >= y) {
        SetSmall(r, x - y, f, a.negative);
      } else {
        SetSmall(r, y - x, f, b.negative);
      }
      return;
    }
  }
  const Digits &da = DigitsOf(a);
  const Digits &db = DigitsOf(b);
  int32_t fa = FractionDigits(da);
  int32_t fb = FractionDigits(db);
  int32_t f = fa > fb ? fa : fb;
  KOVWideInteger x, y, s;
  ToWide(da, f, x);
  ToWide(db, f, y);
  r.small = false;
  if (same) {
    KOVAddWide(x, y, s);
    FromWide(s, f, a.negative, r.digits);
  } else if (KOVCompareWide(x, y) >= 0) {
    KOVSubtractWide(x, y, s);
    FromWide(s, f, a.negative, r.digits);
  } else {
    KOVSubtractWide(y, x, s);
    FromWide(s, f, b.negative, r.digits);
  }
}

void ExactProduct(Exact &a, Exact &b, Exact &r) {
  bool negative = a.negative != b.negative;
  if (a.small && b.small && a.length + b.length <= kMaxSmallDigits) {
    SetSmall(r, a.coefficient * b.coefficient, a.fraction + b.fraction, negative);
    return;
  }
  const Digits &da = DigitsOf(a);
  const Digits &db = DigitsOf(b);
  int32_t fa = FractionDigits(da);
  int32_t fb = FractionDigits(db);
  KOVWideInteger x, y, p;
  ToWide(da, fa, x);
  ToWide(db, fb, y);
  KOVMultiplyWide(x, y, p);
  r.small = false;
  FromWide(p, fa + fb, negative, r.digits);
}

// a / b cut off after `places` fraction digits; b nonzero. With A and B the
// coefficients at their own fractions this is floor(A * 10^shift / B).
void TruncatedQuotient(Exact &a, Exact &b, int32_t places, Exact &r) {
  assert(b.small ? b.coefficient != 0 : b.digits.count != 0);
  bool negative = a.negative != b.negative;
  if (a.small && b.small) {
    int32_t shift = places + b.fraction - a.fraction;
    int32_t up = shift > 0 ? shift : 0;
    int32_t down = shift < 0 ? -shift : 0;
    if (a.length + up <= kMaxSmallDigits && b.length + down <= kMaxSmallDigits) {
      u128 x = a.coefficient * kPowers.value[up];
      u128 y = b.coefficient * kPowers.value[down];
      u128 q;
      if ((x >> 64) == 0 && (y >> 64) == 0) {  // the common case: one 64-bit division
        q = static_cast<uint64_t>(x) / static_cast<uint64_t>(y);
      } else {
        q = x / y;
      }
      SetSmall(r, q, places, negative);
      return;
    }
  }
  const Digits &da = DigitsOf(a);
  const Digits &db = DigitsOf(b);
  int32_t fa = FractionDigits(da);
  int32_t fb = FractionDigits(db);
  int32_t shift = places + fb - fa;
  KOVWideInteger x, y, q;
  ToWide(da, fa + (shift > 0 ? shift : 0), x);
  ToWide(db, fb + (shift < 0 ? -shift : 0), y);
  KOVDivideWide(x, y, q);
  r.small = false;
  FromWide(q, places, negative, r.digits);
}

// ---- the 128-bit fast paths ----
//
// Both operands small and the exact result within 38 digits: the operations
// below work on the coefficients alone. Each returns false, with nothing
// changed, when the general path has to do it. Integer digits of a
// coefficient of n digits with f after the point are n - f (or none); the
// room is never negative, so n - f > room is the overflow test.

// a = a + b (b negated when asked); rounded to `places` when it is not -1.
[[nodiscard]] bool AddSmall(KOVDecimalValue &a, const KOVDecimalValue &b, bool negateB,
                            int32_t room, int32_t places) {
  const int32_t f = a.fraction > b.fraction ? a.fraction : b.fraction;
  const int32_t la = a.length + f - a.fraction;
  const int32_t lb = b.length + f - b.fraction;
  if (la > kMaxSmallDigits || lb > kMaxSmallDigits) return false;
  const u128 x = TimesPowerOfTen(a.coefficient, f - a.fraction);
  const u128 y = TimesPowerOfTen(b.coefficient, f - b.fraction);
  const bool bNegative = b.negative != negateB;
  u128 r;
  int32_t n;
  bool negative = a.negative;
  if (a.negative == bNegative) {
    // A sum has the digits of the longer operand or one more.
    r = x + y;
    const int32_t longer = la > lb ? la : lb;
    n = r >= kPowers.value[longer] ? longer + 1 : longer;
  } else {
    if (x >= y) {
      r = x - y;
    } else {
      r = y - x;
      negative = bNegative;
    }
    n = DigitCount(r);
  }
  if (n > kMaxSmallDigits) return false;
  if (n - f > room) return true;  // overflow: a stays
  if (places >= 0 && f > places) {
    RoundAndSet(a, r, f, n, negative, places, room);
  } else {
    SetSmallValue(a, r, f, n, negative);
  }
  return true;
}

// a = a * b rounded to `scale`.
[[nodiscard]] bool MultiplySmall(KOVDecimalValue &a, const KOVDecimalValue &b, int32_t room,
                                 int32_t scale) {
  if (a.length + b.length > kMaxSmallDigits) return false;
  const u128 r = (a.coefficient >> 64) == 0 && (b.coefficient >> 64) == 0
                     ? static_cast<u128>(static_cast<uint64_t>(a.coefficient)) *
                           static_cast<uint64_t>(b.coefficient)
                     : a.coefficient * b.coefficient;
  const int32_t f = a.fraction + b.fraction;
  const int32_t n = DigitCount(r);
  if (n - f > room) return true;  // overflow: a stays
  RoundAndSet(a, r, f, n, a.negative != b.negative, scale, room);
  return true;
}

// a = a / b rounded to `scale`: the quotient cut after scale + 1 places is
// floor(A * 10^shift / B) for the coefficients A and B, then rounded.
[[nodiscard]] bool DivideSmall(KOVDecimalValue &a, const KOVDecimalValue &b, int32_t room,
                               int32_t scale) {
  const int32_t ea = a.length - 1 - a.fraction;
  const int32_t eb = b.length - 1 - b.fraction;
  if (ea - eb - 1 >= room) return true;  // too large whatever the digits: a stays
  const int32_t places = scale + 1;
  const int32_t shift = places + b.fraction - a.fraction;
  const int32_t up = shift > 0 ? shift : 0;
  const int32_t down = shift < 0 ? -shift : 0;
  if (a.length + up > kMaxSmallDigits || b.length + down > kMaxSmallDigits) return false;
  const u128 x = TimesPowerOfTen(a.coefficient, up);
  const u128 y = TimesPowerOfTen(b.coefficient, down);
  u128 q;
  if ((x >> 64) == 0 && (y >> 64) == 0) {
    q = static_cast<uint64_t>(x) / static_cast<uint64_t>(y);
  } else {
    q = x / y;
  }
  const int32_t n = DigitCount(q);
  if (n - places > room) return true;  // overflow: a stays
  RoundAndSet(a, q, places, n, a.negative != b.negative, scale, room);
  return true;
}

}  // namespace

// ---- arithmetic ----

void KOVNumber::add(const KOVNumber &other) { addSigned(other, false); }

void KOVNumber::subtract(const KOVNumber &other) { addSigned(other, true); }

void KOVNumber::addSigned(const KOVNumber &other, bool negateOther) {
  if (other.isZeroOrEmpty()) return;
  if (isZeroOrEmpty()) {
    *this = other;
    if (negateOther) negate();
    return;
  }
  if (value_.form == KOVDecimalValue::kSmall && other.value_.form == KOVDecimalValue::kSmall &&
      AddSmall(value_, other.value_, negateOther, integerRoom(),
               other.scale_ > scale_ ? scale_ : -1)) {
    return;
  }
  Exact a, b, r;
  Load(value_, a);
  Load(other.value_, b);
  if (negateOther) b.negative = !b.negative;
  ExactSum(a, b, r);
  if (IntegerDigits(r) > integerRoom()) return;
  if (other.scale_ > scale_ && HasMoreFractionDigits(r, scale_)) {
    RoundExact(r, scale_);
    if (IntegerDigits(r) > integerRoom()) {
      value_.form = KOVDecimalValue::kNone;
      return;
    }
  }
  Store(r, value_);
}

void KOVNumber::multiply(const KOVNumber &other) {
  if (isZeroOrEmpty()) return;
  if (other.isZeroOrEmpty()) {
    value_ = other.value_;
    return;
  }
  if (value_.form == KOVDecimalValue::kSmall && other.value_.form == KOVDecimalValue::kSmall &&
      MultiplySmall(value_, other.value_, integerRoom(), scale_)) {
    return;
  }
  Exact a, b, r;
  Load(value_, a);
  Load(other.value_, b);
  ExactProduct(a, b, r);
  if (IntegerDigits(r) > integerRoom()) return;
  if (HasMoreFractionDigits(r, scale_)) {
    RoundExact(r, scale_);
    if (IntegerDigits(r) > integerRoom()) {
      value_.form = KOVDecimalValue::kNone;
      return;
    }
  }
  Store(r, value_);
}

void KOVNumber::divide(const KOVNumber &other) {
  if (isZeroOrEmpty()) return;
  if (other.isZeroOrEmpty()) {
    assign(kFiftyNines);
    return;
  }
  if (value_.form == KOVDecimalValue::kSmall && other.value_.form == KOVDecimalValue::kSmall &&
      DivideSmall(value_, other.value_, integerRoom(), scale_)) {
    return;
  }
  Exact a, b, r;
  Load(value_, a);
  Load(other.value_, b);
  // a / b > 10^(Ea - Eb - 1): too large for the room whatever the digits.
  if (a.exponent - b.exponent - 1 >= integerRoom()) return;
  TruncatedQuotient(a, b, scale_ + 1, r);
  if (IntegerDigits(r) > integerRoom()) return;
  RoundExact(r, scale_);
  if (IntegerDigits(r) > integerRoom()) {
    value_.form = KOVDecimalValue::kNone;
    return;
  }
  Store(r, value_);
}

KOVNumber &KOVNumber::operator+=(const KOVNumber &other) {
  add(other);
  return *this;
}

KOVNumber &KOVNumber::operator-=(const KOVNumber &other) {
  subtract(other);
  return *this;
}

KOVNumber &KOVNumber::operator*=(const KOVNumber &other) {
  multiply(other);
  return *this;
}

KOVNumber &KOVNumber::operator/=(const KOVNumber &other) {
  divide(other);
  return *this;
}

KOVNumber &KOVNumber::operator*=(int32_t factor) {
  multiply(KOVNumber(factor));
  return *this;
}

KOVNumber operator+(const KOVNumber &a, const KOVNumber &b) {
  KOVNumber result(a);
  result.add(b);
  return result;
}

KOVNumber operator-(const KOVNumber &a, const KOVNumber &b) {
  KOVNumber result(a);
  result.subtract(b);
  return result;
}

KOVNumber operator*(const KOVNumber &a, const KOVNumber &b) {
  KOVNumber result(a);
  result.multiply(b);
  return result;
}

KOVNumber operator/(const KOVNumber &a, const KOVNumber &b) {
  KOVNumber result(a);
  result.divide(b);
  return result;
}

KOVNumber operator*(const KOVNumber &a, int32_t factor) {
  KOVNumber result(a);
  result.multiply(KOVNumber(factor));
  return result;
}
