#include "foundation/numbers/decimal_number.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/numbers/wide_integer.h"
#include "foundation/text/text_conversions.h"

namespace {

using u128 = unsigned __int128;

// ---- digit form ----
//
// The sign, the decimal position of the leading digit and the significant
// digits, one per byte: the encoding unpacked. Parsing builds it, and values
// too wide for 128 bits go through it to and from the limb arithmetic. The
// largest content is a wide quotient or the digits of a full KOVWideInteger.
constexpr int kMaxDigits = 368;

struct Digits {
  bool negative = false;
  int32_t exponent = 0;  // position of digit[0]: 0 = units, -1 = tenths
  int32_t count = 0;     // 0 means zero
  uint8_t digit[kMaxDigits];
};

void TrimTrailingZeros(Digits &d) {
  while (d.count > 0 && d.digit[d.count - 1] == 0) --d.count;
}

int32_t IntegerDigits(const Digits &d) {
  if (d.count == 0 || d.exponent < 0) return 0;
  return d.exponent + 1;
}

int32_t FractionDigits(const Digits &d) {
  int32_t f = d.count - d.exponent - 1;
  return f > 0 ? f : 0;
}

// Precondition: a nonzero encoding ("p" or "n" and its bytes).
void Decode(const signed char *bytes, int32_t length, Digits &d) {
  d.negative = bytes[0] == 'n';
  int sign = d.negative ? -1 : 1;
  int stored = sign * bytes[1];
  d.exponent = stored >= 10 ? stored - 10 : stored + 10;
  int32_t n = 0;
  for (int32_t i = 2; i < length; ++i) {
    int pair = sign * bytes[i] - 10;
    d.digit[n++] = static_cast<uint8_t>(pair / 10);
    d.digit[n++] = static_cast<uint8_t>(pair % 10);
  }
  d.count = n;
  TrimTrailingZeros(d);
}

// Room for the encoding of any digit form.
constexpr int32_t kEncodingRoom = 2 + kMaxDigits / 2 + 1;

// Writes the encoding of `d` into `bytes` (kEncodingRoom) and returns its
// length.
int32_t Encode(const Digits &d, signed char *bytes) {
  int32_t n = d.count;
  while (n > 0 && d.digit[n - 1] == 0) --n;
  if (n == 0) {
    bytes[0] = 'o';
    return 1;
  }
  int sign = d.negative ? -1 : 1;
  int32_t stored = d.exponent >= 0 ? d.exponent + 10 : d.exponent - 10;
  int32_t length = 0;
  bytes[length++] = d.negative ? 'n' : 'p';
  bytes[length++] = static_cast<signed char>(sign * stored);
  for (int32_t i = 0; i < n; i += 2) {
    int pair = 10 + 10 * d.digit[i] + (i + 1 < n ? d.digit[i + 1] : 0);
    bytes[length++] = static_cast<signed char>(sign * pair);
  }
  return length;
}

// Half away from zero at `places` fraction digits: the first dropped digit
// decides. A result of zero has count 0.
void RoundDigits(Digits &d, int32_t places) {
  if (d.count == 0) return;
  int32_t keep = d.exponent + 1 + places;
  if (keep >= d.count) return;
  if (keep < 0) {
    d.count = 0;
    return;
  }
  bool up = d.digit[keep] >= 5;
  d.count = keep;
  if (up) {
    int32_t i = keep - 1;
    while (i >= 0 && d.digit[i] == 9) --i;
    if (i < 0) {  // all nines (or nothing kept): the carry adds a digit
      d.digit[0] = 1;
      d.count = 1;
      d.exponent += 1;
    } else {
      d.digit[i] += 1;
      d.count = i + 1;
    }
  }
  TrimTrailingZeros(d);
}

// ---- 128-bit coefficients ----

constexpr int kMaxSmallDigits = 38;  // 10^38 < 2^128

struct Powers {
  u128 value[kMaxSmallDigits + 1];
};

constexpr Powers MakePowers() {
  Powers p{};
  p.value[0] = 1;
  for (int i = 1; i <= kMaxSmallDigits; ++i) p.value[i] = p.value[i - 1] * 10;
  return p;
}

// Constant-initialised, so numbers built by other static initialisers work.
constexpr Powers kPowers = MakePowers();

// Digits in a coefficient that holds `fraction` digits after the point.
int32_t CoefficientLength(const Digits &d, int32_t fraction) { return d.exponent + 1 + fraction; }

void FromSmall(u128 v, int32_t fraction, bool negative, Digits &d) {
  uint8_t reversed[40];
  int32_t n = 0;
  const uint64_t kChunk = 10000000000000000000ull;  // 10^19
  while (v > static_cast<u128>(UINT64_MAX)) {
    u128 q = v / kChunk;
    uint64_t r = static_cast<uint64_t>(v - q * kChunk);
    for (int k = 0; k < 19; ++k) {
      reversed[n++] = static_cast<uint8_t>(r % 10);
      r /= 10;
    }
    v = q;
  }
  for (uint64_t w = static_cast<uint64_t>(v); w != 0; w /= 10) {
    reversed[n++] = static_cast<uint8_t>(w % 10);
  }
  d.negative = negative;
  d.count = n;
  for (int32_t i = 0; i < n; ++i) d.digit[i] = reversed[n - 1 - i];
  d.exponent = n - 1 - fraction;
  TrimTrailingZeros(d);
}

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

// ---- operands and results ----
//
// A value is held as a signed coefficient scaled by 10^-fraction: in 128 bits
// when it has at most 38 digits (every amount a basket sees), otherwise in
// digit form, from which the wide arithmetic takes its limbs.
struct Exact {
  bool negative = false;
  bool small = true;
  int32_t exponent = 0;  // position of the leading digit (decoded operands only)
  int32_t fraction = 0;  // small: digits of the coefficient after the point
  int32_t length = 0;    // small: digits of the coefficient, at most 38
  u128 coefficient = 0;  // small
  Digits digits;         // not small
};

struct Powers64 {
  uint64_t value[20];
};

constexpr Powers64 MakePowers64() {
  Powers64 p{};
  p.value[0] = 1;
  for (int i = 1; i < 20; ++i) p.value[i] = p.value[i - 1] * 10;
  return p;
}

constexpr Powers64 kPowers64 = MakePowers64();

inline int32_t DigitCount(u128 v) {
  const uint64_t high = static_cast<uint64_t>(v >> 64);
  if (high == 0) {
    const uint64_t w = static_cast<uint64_t>(v);
    if (w == 0) return 0;
    const int32_t estimate = ((64 - __builtin_clzll(w)) * 1233) >> 12;  // at most one short
    return w >= kPowers64.value[estimate] ? estimate + 1 : estimate;
  }
  const int32_t estimate = ((128 - __builtin_clzll(high)) * 1233) >> 12;
  return v >= kPowers.value[estimate] ? estimate + 1 : estimate;
}

// c * 10^k, with one 64-bit multiplication when c and 10^k fit 64 bits.
inline u128 TimesPowerOfTen(u128 c, int32_t k) {
  if (k == 0) return c;
  if ((c >> 64) == 0 && k < 20) {
    return static_cast<u128>(static_cast<uint64_t>(c)) * kPowers64.value[k];
  }
  return c * kPowers.value[k];
}

// Rounds half away from zero, dropping `drop` (1 to 38) digits.
u128 DropDigits(u128 c, int32_t drop) {
  if ((c >> 64) == 0 && drop < 20) {  // one 64-bit division
    const uint64_t unit = kPowers64.value[drop];
    const uint64_t w = static_cast<uint64_t>(c);
    const uint64_t q = w / unit;
    return w - q * unit >= unit / 2 ? q + 1 : q;
  }
  const u128 unit = kPowers.value[drop];
  const u128 q = c / unit;
  return c - q * unit >= unit / 2 ? q + 1 : q;  // unit / 2 is 5 followed by zeros
}

// Reads a nonzero encoding into the small form when its coefficient (the
// digits with any integer zeros after them) has at most 38 digits; false
// otherwise, with `v` unchanged.
bool SmallFromEncoding(const signed char *bytes, int32_t length, KOVDecimalValue &v) {
  const int32_t pairs = length - 2;
  const bool negative = bytes[0] == 'n';
  const int sign = negative ? -1 : 1;
  const int stored = sign * bytes[1];
  const int32_t exponent = stored >= 10 ? stored - 10 : stored + 10;
  int32_t digits = 2 * pairs;
  int last = sign * bytes[pairs + 1] - 10;
  bool padded = last % 10 == 0;  // an odd digit count: the last pair ends in 0
  if (padded) --digits;
  int32_t zeros = exponent + 1 - digits;  // integer zeros after the digits
  int32_t total = zeros > 0 ? digits + zeros : digits;
  if (total > kMaxSmallDigits) return false;
  uint64_t head = 0;
  int32_t i = 0;
  for (; i < pairs - 1 && i < 9; ++i)
    head = head * 100 + static_cast<uint64_t>(sign * bytes[i + 2] - 10);
  u128 c = head;
  for (; i < pairs - 1; ++i) c = c * 100 + static_cast<uint64_t>(sign * bytes[i + 2] - 10);
  c = padded ? c * 10 + static_cast<uint64_t>(last / 10) : c * 100 + static_cast<uint64_t>(last);
  v.form = KOVDecimalValue::kSmall;
  v.negative = negative;
  if (zeros > 0) {
    c *= kPowers.value[zeros];
    v.fraction = 0;
  } else {
    v.fraction = static_cast<int16_t>(-zeros);
  }
  v.length = static_cast<int16_t>(total);
  v.coefficient = c;
  return true;
}

// Takes over an encoding: zero, the small form when it fits, the encoding
// itself otherwise.
void AdoptEncoding(const signed char *bytes, int32_t length, KOVDecimalValue &v) {
  if (length == 1) {
    v.form = KOVDecimalValue::kZero;
    return;
  }
  if (SmallFromEncoding(bytes, length, v)) return;
  if (length > KOVDecimalValue::kWideBytes) {  // more than 101 digits: no number holds them
    v.form = KOVDecimalValue::kNone;
    return;
  }
  v.form = KOVDecimalValue::kWide;
  v.negative = bytes[0] == 'n';
  v.length = static_cast<int16_t>(length);
  std::memcpy(v.encoding, bytes, static_cast<size_t>(length));
}

void StoreDigits(const Digits &d, KOVDecimalValue &v) {
  signed char bytes[kEncodingRoom];
  AdoptEncoding(bytes, Encode(d, bytes), v);
}

// The operand form of a nonzero value.
void Load(const KOVDecimalValue &v, Exact &x) {
  x.negative = v.negative;
  if (v.form == KOVDecimalValue::kSmall) {
    x.small = true;
    x.fraction = v.fraction;
    x.length = v.length;
    x.coefficient = v.coefficient;
    x.exponent = v.length - 1 - v.fraction;
    return;
  }
  x.small = false;
  Decode(v.encoding, v.length, x.digits);
  x.exponent = x.digits.exponent;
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

// A result becomes the value: zero, small when its coefficient has at most
// 38 digits, otherwise through its encoding.
void Store(const Exact &r, KOVDecimalValue &v) {
  if (!r.small) {
    StoreDigits(r.digits, v);
    return;
  }
  const u128 c = r.coefficient;
  if (c == 0) {
    v.form = KOVDecimalValue::kZero;
    return;
  }
  const int32_t n = DigitCount(c);
  if (n > kMaxSmallDigits) {
    Digits d;
    FromSmall(c, r.fraction, r.negative, d);
    StoreDigits(d, v);
    return;
  }
  v.form = KOVDecimalValue::kSmall;
  v.negative = r.negative;
  v.fraction = static_cast<int16_t>(r.fraction);
  v.length = static_cast<int16_t>(n);
  v.coefficient = c;
}

int32_t IntegerDigits(const Exact &r) {
  if (!r.small) return IntegerDigits(r.digits);
  int32_t whole = DigitCount(r.coefficient) - r.fraction;
  return whole > 0 ? whole : 0;
}

bool HasMoreFractionDigits(const Exact &r, int32_t places) {
  return r.small ? r.fraction > places : FractionDigits(r.digits) > places;
}

void RoundExact(Exact &r, int32_t places) {
  if (!r.small) {
    RoundDigits(r.digits, places);
    return;
  }
  int32_t drop = r.fraction - places;
  if (drop <= 0) return;
  // Past 38 digits the coefficient is below half a unit of the last place.
  r.coefficient = drop > kMaxSmallDigits ? 0 : DropDigits(r.coefficient, drop);
  r.fraction = places;
}

// Writes the encoding of a small value (at most 38 digits) and returns its
// length.
int32_t EncodeSmall(const KOVDecimalValue &v, signed char *bytes) {
  u128 c = v.coefficient;
  const int32_t n = v.length;
  const int32_t exponent = n - 1 - v.fraction;
  if (n % 2 != 0) c *= 10;  // the pairs start at the leading digit
  uint8_t pairs[20];        // least significant first
  int32_t count = 0;
  const uint64_t kNinePairs = 1000000000000000000ull;  // 10^18
  while ((c >> 64) != 0) {
    u128 q = c / kNinePairs;
    uint64_t low = static_cast<uint64_t>(c - q * kNinePairs);
    for (int k = 0; k < 9; ++k) {
      pairs[count++] = static_cast<uint8_t>(low % 100);
      low /= 100;
    }
    c = q;
  }
  for (uint64_t w = static_cast<uint64_t>(c); w != 0; w /= 100) {
    pairs[count++] = static_cast<uint8_t>(w % 100);
  }
  int32_t lowest = 0;
  while (pairs[lowest] == 0) ++lowest;  // trailing 00 pairs are not stored
  const int sign = v.negative ? -1 : 1;
  int32_t length = 0;
  bytes[length++] = v.negative ? 'n' : 'p';
  bytes[length++] =
      static_cast<signed char>(sign * (exponent >= 0 ? exponent + 10 : exponent - 10));
  for (int32_t i = count - 1; i >= lowest; --i) {
    bytes[length++] = static_cast<signed char>(sign * (10 + pairs[i]));
  }
  return length;
}

// Writes the encoding of any value (kEncodingRoom bytes) and returns its
// length.
int32_t EncodingOf(const KOVDecimalValue &v, signed char *bytes) {
  switch (v.form) {
    case KOVDecimalValue::kNone:
      return 0;
    case KOVDecimalValue::kZero:
      bytes[0] = 'o';
      return 1;
    case KOVDecimalValue::kSmall:
      return EncodeSmall(v, bytes);
    case KOVDecimalValue::kWide:
      break;
  }
  std::memcpy(bytes, v.encoding, static_cast<size_t>(v.length));
  return v.length;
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

void SetSmallValue(KOVDecimalValue &v, u128 c, int32_t fraction, int32_t length, bool negative) {
  if (c == 0) {
    v.form = KOVDecimalValue::kZero;
    return;
  }
  v.form = KOVDecimalValue::kSmall;
  v.negative = negative;
  v.fraction = static_cast<int16_t>(fraction);
  v.length = static_cast<int16_t>(length);
  v.coefficient = c;
}

// Rounds the result to `places` when it has more fraction digits (a carry
// past the room gives no value), then stores it.
void RoundAndSet(KOVDecimalValue &v, u128 c, int32_t fraction, int32_t length, bool negative,
                 int32_t places, int32_t room) {
  if (fraction > places) {
    const int32_t drop = fraction - places;
    c = drop > kMaxSmallDigits ? 0 : DropDigits(c, drop);
    fraction = places;
    length = DigitCount(c);
    if (length - fraction > room) {
      v.form = KOVDecimalValue::kNone;
      return;
    }
  }
  SetSmallValue(v, c, fraction, length, negative);
}

// a = a + b (b negated when asked); rounded to `places` when it is not -1.
bool AddSmall(KOVDecimalValue &a, const KOVDecimalValue &b, bool negateB, int32_t room,
              int32_t places) {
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
bool MultiplySmall(KOVDecimalValue &a, const KOVDecimalValue &b, int32_t room, int32_t scale) {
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
bool DivideSmall(KOVDecimalValue &a, const KOVDecimalValue &b, int32_t room, int32_t scale) {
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

// ---- parsing ----

// The text is read up to its length or its first zero byte.
struct TextReader {
  const char *text;
  uint32_t length;
  char at(uint32_t k) const { return k < length ? text[k] : '\0'; }
};

// The integer room, the scale and whether the digit after the scale may be
// kept, of the number being parsed into.
struct ParseRoom {
  int32_t integers;
  int32_t scale;
  bool keepsExtraDigit;
};

// After the digits only spaces may follow; a misplaced sign or any other
// character there makes the text invalid.
bool OnlySpacesFrom(const TextReader &r, uint32_t i) {
  for (char c; (c = r.at(i)) != '\0'; ++i) {
    if (c != ' ') return false;
  }
  return true;
}

// Where the sign and the leading zeros end; sets `negative`.
uint32_t SkipToDigits(const TextReader &r, bool &negative) {
  uint32_t i = 0;
  while (r.at(i) == ' ') ++i;
  negative = false;
  if (r.at(i) == '-' || r.at(i) == '+') {
    negative = r.at(i) == '-';
    ++i;
  }
  while (r.at(i) == '0') ++i;
  return i;
}

// The general parse, into digit form: the outcome for texts of any length.
void ParseDigits(const TextReader &r, const ParseRoom &room, KOVDecimalValue &v) {
  Digits d;
  uint32_t i = SkipToDigits(r, d.negative);
  d.count = 0;
  int32_t whole = 0;         // integer digits stored
  int32_t position = 0;      // fraction digits read
  int32_t leadingZeros = 0;  // fraction zeros before the first stored digit
  bool inFraction = false;
  char c;
  for (; (c = r.at(i)) != '\0'; ++i) {
    if (c >= '0' && c <= '9') {
      if (!inFraction) {
        if (whole == room.integers) {  // one integer digit too many
          v.form = KOVDecimalValue::kNone;
          return;
        }
        d.digit[d.count++] = static_cast<uint8_t>(c - '0');
        ++whole;
        continue;
      }
      ++position;
      bool stored = position <= room.scale ||
                    (position == room.scale + 1 && c >= '5' && room.keepsExtraDigit);
      if (!stored) continue;
      if (d.count == 0 && c == '0') {
        ++leadingZeros;
      } else {
        d.digit[d.count++] = static_cast<uint8_t>(c - '0');
      }
    } else if (c == '.') {
      if (inFraction) {  // a second point
        v.form = KOVDecimalValue::kZero;
        return;
      }
      inFraction = true;
    } else {
      break;
    }
  }
  if (!OnlySpacesFrom(r, i)) {
    v.form = KOVDecimalValue::kNone;
    return;
  }
  d.exponent = whole > 0 ? whole - 1 : -(leadingZeros + 1);
  StoreDigits(d, v);
}

// The parse of texts whose stored digits fit 64 bits (19 digits, every amount
// as typed), in one pass; false when they do not.
bool ParseShort(const TextReader &r, const ParseRoom &room, KOVDecimalValue &v) {
  bool negative = false;
  const char *p = r.text + SkipToDigits(r, negative);
  const char *const end = r.text + r.length;
  uint64_t c = 0;
  int32_t whole = 0;
  for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p, ++whole) {
    c = c * 10 + static_cast<uint64_t>(*p - '0');  // wraps only past 19 digits, then unused
  }
  if (whole > room.integers) {  // an integer digit too many
    v.form = KOVDecimalValue::kNone;
    return true;
  }
  if (whole > 19) return false;
  int32_t significant = whole;  // the skipped zeros leave the first digit nonzero
  int32_t fraction = 0;
  if (p < end && *p == '.') {
    ++p;
    int32_t position = 0;
    for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
      const uint32_t digit = static_cast<uint32_t>(*p - '0');
      ++position;
      if (position > room.scale &&
          !(position == room.scale + 1 && digit >= 5 && room.keepsExtraDigit)) {
        continue;
      }
      c = c * 10 + digit;
      fraction = position;
      if (significant > 0 || digit != 0) ++significant;
    }
    if (significant > 19) return false;
    if (p < end && *p == '.') {  // a second point
      v.form = KOVDecimalValue::kZero;
      return true;
    }
  }
  if (!OnlySpacesFrom(r, static_cast<uint32_t>(p - r.text))) {
    v.form = KOVDecimalValue::kNone;
    return true;
  }
  SetSmallValue(v, c, fraction, significant, negative);
  return true;
}

// The same parse straight into the small form; false when the stored digits
// pass 38 (the general parse then reads the text again).
bool ParseSmall(const TextReader &r, const ParseRoom &room, KOVDecimalValue &v) {
  bool negative = false;
  uint32_t i = SkipToDigits(r, negative);
  u128 high = 0;            // digits folded in groups of 19
  uint64_t low = 0;         // the digits since
  int32_t lowDigits = 0;    // count of those
  int32_t significant = 0;  // digits from the first nonzero one
  int32_t whole = 0;        // integer digits
  int32_t position = 0;     // fraction digits read
  int32_t fraction = 0;     // fraction digits stored
  bool inFraction = false;
  char c;
  for (; (c = r.at(i)) != '\0'; ++i) {
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    if (digit <= 9) {
      if (!inFraction) {
        if (whole == room.integers) {
          v.form = KOVDecimalValue::kNone;
          return true;
        }
        ++whole;
      } else {
        ++position;
        bool stored = position <= room.scale ||
                      (position == room.scale + 1 && digit >= 5 && room.keepsExtraDigit);
        if (!stored) continue;
        fraction = position;
      }
      if (significant > 0 || digit != 0) {
        if (++significant > kMaxSmallDigits) return false;
      }
      low = low * 10 + digit;
      if (++lowDigits == 19) {
        high = high * kPowers.value[19] + low;
        low = 0;
        lowDigits = 0;
      }
    } else if (c == '.') {
      if (inFraction) {
        v.form = KOVDecimalValue::kZero;
        return true;
      }
      inFraction = true;
    } else {
      break;
    }
  }
  if (!OnlySpacesFrom(r, i)) {
    v.form = KOVDecimalValue::kNone;
    return true;
  }
  const u128 coefficient = high * kPowers.value[lowDigits] + low;
  if (coefficient == 0) {
    v.form = KOVDecimalValue::kZero;
    return true;
  }
  v.form = KOVDecimalValue::kSmall;
  v.negative = negative;
  v.fraction = static_cast<int16_t>(fraction);
  v.length = static_cast<int16_t>(significant);
  v.coefficient = coefficient;
  return true;
}

// ---- text ----

char *WriteInteger(uint64_t magnitude, bool negative, char *end) {
  char *p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  return p;
}

const char kFiftyNines[] = "99999999999999999999999999999999999999999999999999";

// "00" to "99".
struct DigitPairs {
  char text[200];
};

constexpr DigitPairs MakeDigitPairs() {
  DigitPairs p{};
  for (int i = 0; i < 100; ++i) {
    p.text[2 * i] = static_cast<char>('0' + i / 10);
    p.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return p;
}

constexpr DigitPairs kDigitPairs = MakeDigitPairs();

// Writes the 8 digits of r (below 10^8, with leading zeros) at p; the four
// pairs come from independent divisions.
inline void WriteEightDigits(uint32_t r, char *p) {
  const uint32_t high = r / 10000;
  const uint32_t low = r - high * 10000;
  std::memcpy(p, kDigitPairs.text + 2 * (high / 100), 2);
  std::memcpy(p + 2, kDigitPairs.text + 2 * (high % 100), 2);
  std::memcpy(p + 4, kDigitPairs.text + 2 * (low / 100), 2);
  std::memcpy(p + 6, kDigitPairs.text + 2 * (low % 100), 2);
}

// Writes exactly `count` digits of `w` (with leading zeros) ending at `end`.
char *WriteDigitsTo(uint64_t w, int32_t count, char *end) {
  char *p = end;
  while (count >= 8) {
    const uint64_t q = w / 100000000u;
    p -= 8;
    WriteEightDigits(static_cast<uint32_t>(w - q * 100000000u), p);
    w = q;
    count -= 8;
  }
  while (count >= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs.text + 2 * (w % 100), 2);
    w /= 100;
    count -= 2;
  }
  if (count == 1) *--p = static_cast<char>('0' + w % 10);
  return p;
}

// The `length` digits of a small coefficient, leading digit first.
void WriteCoefficient(u128 c, int32_t length, char *digits) {
  char *end = digits + length;
  const uint64_t kChunk = 10000000000000000000ull;  // 10^19
  while ((c >> 64) != 0) {
    u128 q = c / kChunk;
    end = WriteDigitsTo(static_cast<uint64_t>(c - q * kChunk), 19, end);
    length -= 19;
    c = q;
  }
  WriteDigitsTo(static_cast<uint64_t>(c), length, end);
}

// The longest text WriteShortText writes: a sign, "0." and 19 fraction
// digits (a sign, 19 digits and a point is shorter).
constexpr uint32_t kShortTextRoom = 1 + 2 + 19;

// True when WriteShortText writes the value: a coefficient of at most 19
// digits (64 bits) with at most 19 fraction digits, every amount as typed.
bool IsShortValue(const KOVDecimalValue &v) { return v.length <= 19 && v.fraction <= 19; }

// Writes the `count` lowest digits of `w` (with leading zeros) ending at
// `end`, and returns what is left of w above them.
uint64_t WriteLowDigits(uint64_t w, int32_t count, char *end) {
  char *p = end;
  while (count >= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs.text + 2 * (w % 100), 2);
    w /= 100;
    count -= 2;
  }
  if (count == 1) {
    *--p = static_cast<char>('0' + w % 10);
    w /= 10;
  }
  return w;
}

// Plain text of a nonzero value that IsShortValue accepts: the fraction's
// digits from the low end of the coefficient, which leaves the whole part
// without a division by a variable power of ten, the point, the whole part,
// each in its place; then the fraction's trailing zeros dropped. Returns the
// length; writes nothing past the text.
uint32_t WriteShortText(const KOVDecimalValue &v, char *text) {
  const uint64_t c = static_cast<uint64_t>(v.coefficient);
  const int32_t n = v.length;
  const int32_t f = v.fraction;
  text[0] = '-';  // kept for a negative value, written over otherwise
  char *p = text + (v.negative ? 1 : 0);
  if (f == 0) {
    WriteDigitsTo(c, n, p + n);
    return static_cast<uint32_t>(p - text) + static_cast<uint32_t>(n);
  }
  if (n <= f) {  // below one: "0." and the fraction with its leading zeros
    p[0] = '0';
    p[1] = '.';
    WriteDigitsTo(c, f, p + 2 + f);
    p += 2 + f;
  } else {
    char *point = p + (n - f);
    const uint64_t whole = WriteLowDigits(c, f, point + 1 + f);
    *point = '.';
    WriteDigitsTo(whole, n - f, point);
    p = point + 1 + f;
  }
  while (p[-1] == '0') --p;  // no trailing fraction zeros, nor a bare point
  if (p[-1] == '.') --p;
  return static_cast<uint32_t>(p - text);
}

// Plain text of a nonzero small value; returns its length. The digits are
// written in their place and the fraction moved by one for the point, as a
// block of 40 bytes (within the text's room), which costs less than a move of
// its exact length.
uint32_t WriteSmallText(const KOVDecimalValue &v, char *text) {
  int32_t n = v.length;
  int32_t f = v.fraction;
  uint32_t k = 0;
  if (v.negative) text[k++] = '-';
  if (f >= n) {  // below one: "0.", the zeros after the point, the digits
    text[k++] = '0';
    text[k++] = '.';
    std::memset(text + k, '0', static_cast<size_t>(f - n));
    char *digits = text + k + (f - n);
    WriteCoefficient(v.coefficient, n, digits);
    while (digits[n - 1] == '0') --n;  // no trailing fraction zeros
    return static_cast<uint32_t>(digits - text) + static_cast<uint32_t>(n);
  }
  char *digits = text + k;
  WriteCoefficient(v.coefficient, n, digits);
  while (f > 0 && digits[n - 1] == '0') {
    --n;
    --f;
  }
  const int32_t whole = n - f;
  if (f == 0) return k + static_cast<uint32_t>(whole);
  char tail[kMaxSmallDigits + 2];
  std::memcpy(tail, digits + whole, sizeof tail);
  std::memcpy(digits + whole + 1, tail, sizeof tail);
  digits[whole] = '.';
  return k + static_cast<uint32_t>(n) + 1;
}

// Plain text of a nonzero encoding; returns its length.
uint32_t WriteEncodedText(const signed char *bytes, int32_t length, char *text) {
  const bool negative = bytes[0] == 'n';
  const int sign = negative ? -1 : 1;
  const int stored = sign * bytes[1];
  const int32_t exponent = stored >= 10 ? stored - 10 : stored + 10;
  char digits[2 * KOVNumber::kTextRoom];
  int32_t count = 0;
  for (int32_t i = 2; i < length; ++i) {
    int pair = sign * bytes[i] - 10;
    digits[count++] = static_cast<char>('0' + pair / 10);
    digits[count++] = static_cast<char>('0' + pair % 10);
  }
  if (digits[count - 1] == '0') --count;  // the pad of an odd digit count
  uint32_t n = 0;
  if (negative) text[n++] = '-';
  if (exponent < 0) {
    text[n++] = '0';
    text[n++] = '.';
    for (int32_t i = 0; i < -exponent - 1; ++i) text[n++] = '0';
    std::memcpy(text + n, digits, count);
    n += count;
    return n;
  }
  const int32_t whole = exponent + 1;
  if (count <= whole) {
    std::memcpy(text + n, digits, count);
    n += count;
    for (int32_t i = count; i < whole; ++i) text[n++] = '0';
    return n;
  }
  std::memcpy(text + n, digits, whole);
  n += whole;
  text[n++] = '.';
  std::memcpy(text + n, digits + whole, count - whole);
  return n + (count - whole);
}

// -1, 0 or 1 as the magnitude of a is below, equal to or above b's; both
// small and nonzero.
int CompareSmallMagnitudes(const KOVDecimalValue &a, const KOVDecimalValue &b) {
  const int32_t ea = a.length - 1 - a.fraction;
  const int32_t eb = b.length - 1 - b.fraction;
  if (ea != eb) return ea < eb ? -1 : 1;
  // The same leading position: the one with fewer fraction digits has fewer
  // digits, so widening it stays within 38.
  u128 x = a.coefficient;
  u128 y = b.coefficient;
  if (a.fraction < b.fraction) x = TimesPowerOfTen(x, b.fraction - a.fraction);
  if (b.fraction < a.fraction) y = TimesPowerOfTen(y, a.fraction - b.fraction);
  if (x == y) return 0;
  return x < y ? -1 : 1;
}

int CompareEncodings(const KOVDecimalValue &a, const KOVDecimalValue &b) {
  signed char x[kEncodingRoom];
  signed char y[kEncodingRoom];
  const int32_t la = EncodingOf(a, x);
  const int32_t lb = EncodingOf(b, y);
  const int32_t n = la > lb ? la : lb;
  for (int32_t i = 0; i < n; ++i) {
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
      return v.negative ? -1 : 1;
  }
}

}  // namespace

unsigned __int128 KOVPowerOfTen(int32_t k) { return kPowers.value[k]; }

// ---- construction and assignment ----

KOVNumber::KOVNumber() = default;

KOVNumber::KOVNumber(int32_t precision, int32_t scale) {
  if (precision < 1 || precision > kMaximumPrecision || scale < 0 || scale > precision) {
    precision = 0;
    scale = 0;
  }
  precision_ = precision;
  scale_ = scale;
}

KOVNumber::KOVNumber(int32_t precision, int32_t scale, const KOVString &text)
    : KOVNumber(precision, scale) {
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

void KOVNumber::assign(const KOVString &text) { assign(text.text(), text.length()); }

void KOVNumber::assign(const char *text) {
  assign(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

void KOVNumber::assign(int32_t value) {
  char buffer[16];
  char *end = buffer + sizeof buffer;
  uint64_t magnitude = value < 0 ? 0ull - static_cast<int64_t>(value) : value;
  char *begin = WriteInteger(magnitude, value < 0, end);
  assign(begin, static_cast<uint32_t>(end - begin));
}

void KOVNumber::assign(uint32_t value) {
  char buffer[16];
  char *end = buffer + sizeof buffer;
  char *begin = WriteInteger(value, false, end);
  assign(begin, static_cast<uint32_t>(end - begin));
}

void KOVNumber::assign(double value) {
  if (!std::isfinite(value)) {
    value_.form = KOVDecimalValue::kNone;
    return;
  }
  char buffer[400];  // DBL_MAX has 309 integer digits
  int length = std::snprintf(buffer, sizeof buffer, "%.6f", value);
  if (length <= 0 || length >= static_cast<int>(sizeof buffer)) {
    value_.form = KOVDecimalValue::kNone;
    return;
  }
  assign(buffer, static_cast<uint32_t>(length));
}

void KOVNumber::assign(const char *text, uint32_t length) {
  if (text == nullptr || length == 0 || text[0] == '\0') {
    value_.form = KOVDecimalValue::kNone;
    return;
  }
  const TextReader reader{text, length};
  const ParseRoom room{integerRoom(), scale_, precision_ > 0};
  if (ParseShort(reader, room, value_) || ParseSmall(reader, room, value_)) return;
  ParseDigits(reader, room, value_);
}

// ---- precision and scale ----

bool KOVNumber::setPrecisionAndScale(int32_t precision, int32_t scale) {
  if (scale < kKeep) return false;
  int32_t newPrecision = precision == kKeep ? precision_ : precision;
  int32_t newScale = scale == kKeep ? scale_ : scale;
  if (newPrecision < 1 || newPrecision > kMaximumPrecision || newScale > newPrecision) return false;
  int32_t newRoom = newPrecision - newScale;
  if (newRoom < integerRoom() && newRoom < integerDigits()) return false;
  precision_ = newPrecision;
  scale_ = newScale;
  round(newScale);
  return true;
}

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

// ---- queries and rounding ----

void KOVNumber::negate() {
  if (isZeroOrEmpty()) return;
  value_.negative = !value_.negative;
  if (value_.form != KOVDecimalValue::kWide) return;
  signed char *bytes = value_.encoding;
  bytes[0] = bytes[0] == 'n' ? 'p' : 'n';
  for (int32_t i = 1; i < value_.length; ++i) bytes[i] = static_cast<signed char>(-bytes[i]);
}

void KOVNumber::round(int32_t places) {
  if (isZeroOrEmpty()) return;
  if (places < 0 || places > scale_) places = scale_;
  if (value_.form == KOVDecimalValue::kSmall) {
    if (value_.fraction > places) {
      RoundAndSet(value_, value_.coefficient, value_.fraction, value_.length, value_.negative,
                  places, integerRoom());
    }
    return;
  }
  Exact x;
  Load(value_, x);
  if (!HasMoreFractionDigits(x, places)) return;
  RoundExact(x, places);
  if (IntegerDigits(x) > integerRoom()) {
    value_.form = KOVDecimalValue::kNone;
    return;
  }
  Store(x, value_);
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
  if (sa == 0 || sa == -2) return 0;
  return CompareEncodings(value_, other.value_);
}

int32_t KOVNumber::integerDigits() const {
  if (isZeroOrEmpty()) return 0;
  if (value_.form == KOVDecimalValue::kSmall) {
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

// ---- text ----

uint32_t KOVNumber::writeText(char *text) const {
  switch (value_.form) {
    case KOVDecimalValue::kNone:
      return 0;
    case KOVDecimalValue::kZero:
      text[0] = '0';
      return 1;
    case KOVDecimalValue::kSmall:
      return IsShortValue(value_) ? WriteShortText(value_, text) : WriteSmallText(value_, text);
    case KOVDecimalValue::kWide:
      break;
  }
  return WriteEncodedText(value_.encoding, value_.length, text);
}

void KOVNumber::writeText(KOVString &text) const {
  if (value_.form == KOVDecimalValue::kSmall && IsShortValue(value_)) {
    // Straight into the string: its own store is reused when large enough.
    char *out = text.lockForWriting(kShortTextRoom);
    if (out != nullptr) {
      text.unlock(static_cast<int32_t>(WriteShortText(value_, out)));
      return;
    }
  }
  char buffer[kTextRoom];
  const uint32_t length = writeText(buffer);
  text.assign(buffer, length);
}

KOVString KOVNumber::toText() const {
  char text[kTextRoom];
  return KOVString(text, writeText(text));
}

KOVString KOVNumber::toFixedText(int32_t places, bool roundFirst) const {
  if (roundFirst) {
    KOVNumber copy(*this);
    copy.round(places);
    return copy.toFixedText(places, false);
  }
  char text[kTextRoom];
  uint32_t n = writeText(text);
  if (places <= 0) return KOVString(text, n);
  // A text without digits before its point (no value) gets a leading 0.
  uint32_t point = n;
  for (uint32_t i = 0; i < n; ++i) {
    if (text[i] == '.') point = i;
  }
  int32_t have = point < n ? static_cast<int32_t>(n - point - 1) : 0;
  int32_t padding = places > have ? places - have : 0;
  if (n == 0 || point == n || padding > 0) {
    uint32_t total = (n == 0 ? 1 : 0) + n + (point == n ? 1 : 0) + static_cast<uint32_t>(padding);
    KOVString result;
    char *out = result.lockForWriting(total);
    uint32_t k = 0;
    if (n == 0) out[k++] = '0';
    std::memcpy(out + k, text, n);
    k += n;
    if (point == n) out[k++] = '.';
    std::memset(out + k, '0', static_cast<size_t>(padding));
    result.unlock(static_cast<int32_t>(total));
    return result;
  }
  return KOVString(text, n);
}

int32_t KOVNumber::toInteger() const {
  KOVString text = toText();
  if (text.isEmpty()) return 0;
  return KOVTextToInteger(text, 10);
}
