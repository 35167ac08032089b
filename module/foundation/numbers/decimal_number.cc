// A KOVNumber as a value: construction and assignment, precision and scale,
// sign, comparison, digit counts, parts and the encoding. Text, arithmetic
// and rounding have files of their own beside this one.
#include "foundation/numbers/decimal_number.h"

#include <cassert>

#include "foundation/numbers/decimal_internal.h"

// The decimal files' shared helpers (decimal_internal.h), by their short names.
using namespace kov_decimal;

namespace {

// -1, 0 or 1 as the magnitude of a is below, equal to or above b's; both
// small and nonzero.
int CompareSmallMagnitudes(const KOVDecimalValue &a, const KOVDecimalValue &b) {
  assert(a.form == KOVDecimalValue::kSmall && b.form == KOVDecimalValue::kSmall);
  // Position of the leading digit, 0 being units: 12.5 (length 3, fraction 1) gives 1, 0.05
  // (length 1, fraction 2) gives -2. Unequal positions decide without any scaling.
  const int32_t ea = a.length - 1 - a.fraction;
  const int32_t eb = b.length - 1 - b.fraction;
  if (ea != eb) return ea < eb ? -1 : 1;
  // The same leading position: the one with fewer fraction digits has fewer
  // digits, so widening it stays within 38.
  u128 x = a.coefficient;
  u128 y = b.coefficient;
  // A small value may carry trailing zeros, so 1.5 as 15 and 1.50 as 150 must meet at the same
  // fraction: 15 becomes 150 and they compare equal.
  if (a.fraction < b.fraction) x = TimesPowerOfTen(x, b.fraction - a.fraction);
  if (b.fraction < a.fraction) y = TimesPowerOfTen(y, a.fraction - b.fraction);
  if (x == y) return 0;
  return x < y ? -1 : 1;
}

// Byte order of two nonzero values of one sign, for pairs with a wide one. The buffers are signed
// char because a negative number's bytes are stored negated.
int CompareEncodings(const KOVDecimalValue &a, const KOVDecimalValue &b) {
  signed char x[kEncodingRoom];
  signed char y[kEncodingRoom];
  const int32_t la = EncodingOf(a, x);
  const int32_t lb = EncodingOf(b, y);
  const int32_t n = la > lb ? la : lb;
  for (int32_t i = 0; i < n; ++i) {
    // Pair bytes have a magnitude of at least 10, so 0 sorts below a positive one and above a
    // negated one: 12 against 12.5 is 0 against 60, -12 against -12.5 is 0 against -60.
    int p = i < la ? x[i] : 0;  // a missing byte counts as 0
    int q = i < lb ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

// -1, 0 or 1 for negative, zero and positive values; no value is below all.
int SignRank(const KOVDecimalValue &v) {
  switch (v.form) {
    case KOVDecimalValue::kNone:
      return -2;
    case KOVDecimalValue::kZero:
      return 0;
    default:
      // Small and wide both end here, so a wide value must keep `negative` in step with its sign
      // byte.
      return v.negative ? -1 : 1;
  }
}

}  // namespace

unsigned __int128 KOVPowerOfTen(int32_t k) {
  assert(k >= 0 && k <= kMaxSmallDigits);
  return kPowers.value[k];
}

// ---- construction and assignment ----

KOVNumber::KOVNumber() = default;

KOVNumber::KOVNumber(int32_t precision, int32_t scale) {
  // With both at 0 the integer room is 0 and the parser keeps no extra digit, so no digit is ever
  // stored.
  if (precision < 1 || precision > kMaximumPrecision || scale < 0 || scale > precision) {
    precision = 0;
    scale = 0;
  }
  precision_ = precision;
  scale_ = scale;
}

KOVNumber::KOVNumber(int32_t precision, int32_t scale, const KOVString &text)
    : KOVNumber(precision, scale) {
  // Runs after the delegated constructor, since parsing reads the precision and scale it sets.
  assign(text);
}

KOVNumber::KOVNumber(int32_t value) { assign(value); }
KOVNumber::KOVNumber(uint32_t value) { assign(value); }
KOVNumber::KOVNumber(double value) { assign(value); }
KOVNumber::KOVNumber(const KOVString &text) { assign(text); }
KOVNumber::KOVNumber(const char *text) { assign(text); }

KOVNumber &KOVNumber::operator=(const KOVString &text) {
  assign(text);
  return *this;
}

KOVNumber &KOVNumber::operator=(const char *text) {
  assign(text);
  return *this;
}

KOVNumber &KOVNumber::operator=(int32_t value) {
  assign(value);
  return *this;
}

KOVNumber &KOVNumber::operator=(uint32_t value) {
  assign(value);
  return *this;
}

KOVNumber &KOVNumber::operator=(double value) {
  assign(value);
  return *this;
}

// ---- precision and scale ----

bool KOVNumber::setPrecisionAndScale(int32_t precision, int32_t scale) {
  if (scale < kKeep) return false;
  int32_t newPrecision = precision == kKeep ? precision_ : precision;
  int32_t newScale = scale == kKeep ? scale_ : scale;
  if (newPrecision < 1 || newPrecision > kMaximumPrecision || newScale > newPrecision) return false;
  int32_t newRoom = newPrecision - newScale;
  // A narrower room is refused only when the digits held would not fit: 12.5 can go to precision
  // 4, scale 2 but not to precision 4, scale 3.
  if (newRoom < integerRoom() && newRoom < integerDigits()) return false;
  // Both are set before round(), which limits its places by scale_ and checks the carry against
  // the new room. 99.96 taken to precision 3, scale 1 carries to 100.0, loses its value, and the
  // call still returns true.
  precision_ = newPrecision;
  scale_ = newScale;
  round(newScale);
  return true;
}

// ---- queries ----

void KOVNumber::negate() {
  if (isZeroOrEmpty()) return;
  value_.negative = !value_.negative;
  if (value_.form != KOVDecimalValue::kWide) return;
  // A wide value holds its sign in the bytes too. Magnitudes stay within signed char, a pair being
  // at most 109, so negating cannot overflow.
  signed char *bytes = value_.encoding;
  bytes[0] = bytes[0] == 'n' ? 'p' : 'n';
  for (int32_t i = 1; i < value_.length; ++i) bytes[i] = static_cast<signed char>(-bytes[i]);
}

int KOVNumber::compare(const KOVNumber &other) const {
  if (value_.form == KOVDecimalValue::kSmall && other.value_.form == KOVDecimalValue::kSmall) {
    if (value_.negative != other.value_.negative) return value_.negative ? -1 : 1;
    const int magnitude = CompareSmallMagnitudes(value_, other.value_);
    return value_.negative ? -magnitude : magnitude;
  }
  const int sa = SignRank(value_);
  const int sb = SignRank(other.value_);
  if (sa != sb) return sa < sb ? -1 : 1;
  // Equal ranks without digits: two zeros are equal, and so are two numbers with no value.
  if (sa == 0 || sa == -2) return 0;
  // The bytes of negative numbers already sort in reverse, so the result is not flipped as it is
  // for small values.
  return CompareEncodings(value_, other.value_);
}

int32_t KOVNumber::integerDigits() const {
  if (isZeroOrEmpty()) return 0;
  if (value_.form == KOVDecimalValue::kSmall) {
    // Negative for values such as 0.05 (1 - 2), which have no integer digits.
    const int32_t whole = value_.length - value_.fraction;
    return whole > 0 ? whole : 0;
  }
  Exact x;
  Load(value_, x);
  return IntegerDigits(x);
}

int32_t KOVNumber::fractionDigits() const {
  if (value_.form == KOVDecimalValue::kSmall) {
    int32_t f = value_.fraction;
    u128 c = value_.coefficient;
    // Strips trailing zeros by 64-bit division while the coefficient fits; the second loop serves
    // wider ones. Stopping at f == 0 spares integer zeros: 1200 with fraction 1 ends as 120 with
    // 0.
    while (f > 0 && (c >> 64) == 0 && static_cast<uint64_t>(c) % 10 == 0) {
      c = static_cast<uint64_t>(c) / 10;
      --f;
    }
    while (f > 0 && c % 10 == 0) {
      c /= 10;
      --f;
    }
    return f;
  }
  if (value_.form != KOVDecimalValue::kWide) return 0;
  Digits d;
  Decode(value_.encoding, value_.length, d);
  return FractionDigits(d);
}

bool KOVNumber::assignParts(const KOVNumberParts &parts) {
  u128 c = parts.coefficient;
  int32_t fraction = parts.fraction;
  if (c == 0) {
    value_.form = KOVDecimalValue::kZero;
    return true;
  }
  if (fraction < 0 || c >= kPowers.value[kMaxSmallDigits]) return false;
  // Drops zeros only down to the scale. At scale 2, 12500 with fraction 3 becomes 1250 with
  // fraction 2, while 12505 is refused. value_ is not written until the checks have passed.
  while (fraction > scale_ && c % 10 == 0) {
    c /= 10;
    --fraction;
  }
  if (fraction > scale_) return false;
  const int32_t n = DigitCount(c);
  if (n - fraction > integerRoom()) return false;
  SetSmallValue(value_, c, fraction, n, parts.negative);
  return true;
}

bool KOVNumber::takeValueOf(const KOVNumber &other) {
  const KOVDecimalValue &v = other.value_;
  if (v.form == KOVDecimalValue::kZero) {
    value_.form = KOVDecimalValue::kZero;
    return true;
  }
  // Trailing zeros are not trimmed here, unlike in assignParts: 1.500 held with fraction 3 is
  // refused at scale 2.
  if (v.form != KOVDecimalValue::kSmall || v.fraction > scale_ ||
      v.length - v.fraction > integerRoom()) {
    return false;
  }
  value_ = v;
  return true;
}

KOVString KOVNumber::encoding() const {
  signed char bytes[kEncodingRoom];
  const int32_t length = EncodingOf(value_, bytes);
  return KOVString(reinterpret_cast<const char *>(bytes), static_cast<uint32_t>(length));
}
