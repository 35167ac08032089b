#include "foundation/decimal_number.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/text_conversions.h"
#include "foundation/wide_integer.h"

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

// Precondition: the encoding is a nonzero value ("p" or "n" and its bytes).
void Decode(const KOVString &value, Digits &d) {
  const signed char *bytes = reinterpret_cast<const signed char *>(value.text());
  uint32_t length = value.length();
  d.negative = bytes[0] == 'n';
  int sign = d.negative ? -1 : 1;
  int stored = sign * bytes[1];
  d.exponent = stored >= 10 ? stored - 10 : stored + 10;
  int32_t n = 0;
  for (uint32_t i = 2; i < length; ++i) {
    int pair = sign * bytes[i] - 10;
    d.digit[n++] = static_cast<uint8_t>(pair / 10);
    d.digit[n++] = static_cast<uint8_t>(pair % 10);
  }
  d.count = n;
  TrimTrailingZeros(d);
}

void Encode(const Digits &d, KOVString &value) {
  int32_t n = d.count;
  while (n > 0 && d.digit[n - 1] == 0) --n;
  if (n == 0) {
    value.assign("o", 1);
    return;
  }
  char bytes[2 + kMaxDigits / 2 + 1];
  int sign = d.negative ? -1 : 1;
  int32_t stored = d.exponent >= 0 ? d.exponent + 10 : d.exponent - 10;
  uint32_t length = 0;
  bytes[length++] = d.negative ? 'n' : 'p';
  bytes[length++] = static_cast<char>(sign * stored);
  for (int32_t i = 0; i < n; i += 2) {
    int pair = 10 + 10 * d.digit[i] + (i + 1 < n ? d.digit[i + 1] : 0);
    bytes[length++] = static_cast<char>(sign * pair);
  }
  value.assign(bytes, length);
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

int32_t DigitCount(u128 v) {
  if (v == 0) return 0;
  uint64_t high = static_cast<uint64_t>(v >> 64);
  int bits =
      high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<uint64_t>(v));
  int32_t estimate = (bits * 1233) >> 12;  // floor(bits * log10(2)), never more than one short
  return v >= kPowers.value[estimate] ? estimate + 1 : estimate;
}

// Precondition: a nonzero encoding. Reads the pairs straight into the
// coefficient when it has at most 38 digits.
void DecodeExact(const KOVString &value, Exact &x) {
  const signed char *bytes = reinterpret_cast<const signed char *>(value.text());
  const int32_t pairs = static_cast<int32_t>(value.length()) - 2;
  x.negative = bytes[0] == 'n';
  const int sign = x.negative ? -1 : 1;
  const int stored = sign * bytes[1];
  x.exponent = stored >= 10 ? stored - 10 : stored + 10;
  int32_t digits = 2 * pairs;
  int last = sign * bytes[pairs + 1] - 10;
  bool padded = last % 10 == 0;  // an odd digit count: the last pair ends in 0
  if (padded) --digits;
  int32_t zeros = x.exponent + 1 - digits;  // integer zeros after the digits
  int32_t length = zeros > 0 ? digits + zeros : digits;
  if (length > kMaxSmallDigits) {
    x.small = false;
    Decode(value, x.digits);
    return;
  }
  x.small = true;
  uint64_t head = 0;
  int32_t i = 0;
  for (; i < pairs - 1 && i < 9; ++i)
    head = head * 100 + static_cast<uint64_t>(sign * bytes[i + 2] - 10);
  u128 c = head;
  for (; i < pairs - 1; ++i) c = c * 100 + static_cast<uint64_t>(sign * bytes[i + 2] - 10);
  c = padded ? c * 10 + static_cast<uint64_t>(last / 10) : c * 100 + static_cast<uint64_t>(last);
  if (zeros > 0) {
    c *= kPowers.value[zeros];
    x.fraction = 0;
  } else {
    x.fraction = -zeros;
  }
  x.length = length;
  x.coefficient = c;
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
  if (drop > kMaxSmallDigits) {  // the coefficient is below half a unit of the last place
    r.coefficient = 0;
  } else {
    const u128 unit = kPowers.value[drop];
    u128 q = r.coefficient / unit;
    u128 rest = r.coefficient - q * unit;
    if (rest >= unit / 2)
      ++q;  // unit / 2 is 5 followed by zeros: the first dropped digit is 5 or more
    r.coefficient = q;
  }
  r.fraction = places;
}

void EncodeExact(const Exact &r, KOVString &value) {
  if (!r.small) {
    Encode(r.digits, value);
    return;
  }
  u128 c = r.coefficient;
  if (c == 0) {
    value.assign("o", 1);
    return;
  }
  int32_t n = DigitCount(c);
  if (n > kMaxSmallDigits) {  // 39 digits leave no room to pad: take the digit form
    Digits d;
    FromSmall(c, r.fraction, r.negative, d);
    Encode(d, value);
    return;
  }
  const int32_t exponent = n - 1 - r.fraction;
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
  char bytes[2 + 20];
  const int sign = r.negative ? -1 : 1;
  uint32_t length = 0;
  bytes[length++] = r.negative ? 'n' : 'p';
  bytes[length++] = static_cast<char>(sign * (exponent >= 0 ? exponent + 10 : exponent - 10));
  for (int32_t i = count - 1; i >= lowest; --i) {
    bytes[length++] = static_cast<char>(sign * (10 + pairs[i]));
  }
  value.assign(bytes, length);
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

bool IsZeroEncoding(const KOVString &value) { return value.length() == 1 && value.at(0) == 'o'; }

const char kFiftyNines[] = "99999999999999999999999999999999999999999999999999";

}  // namespace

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
    value_.clear();
    return;
  }
  char buffer[400];  // DBL_MAX has 309 integer digits
  int length = std::snprintf(buffer, sizeof buffer, "%.6f", value);
  if (length <= 0 || length >= static_cast<int>(sizeof buffer)) {
    value_.clear();
    return;
  }
  assign(buffer, static_cast<uint32_t>(length));
}

// The text is read up to its length or its first zero byte.
void KOVNumber::assign(const char *text, uint32_t length) {
  if (text == nullptr || length == 0 || text[0] == '\0') {
    value_.clear();
    return;
  }
  uint32_t i = 0;
  auto at = [&](uint32_t k) { return k < length ? text[k] : '\0'; };
  while (at(i) == ' ') ++i;
  Digits d;
  d.negative = false;
  if (at(i) == '-' || at(i) == '+') {
    d.negative = at(i) == '-';
    ++i;
  }
  while (at(i) == '0') ++i;
  d.count = 0;
  const int32_t room = integerRoom();
  const bool keepsExtraDigit = precision_ > 0;
  int32_t whole = 0;         // integer digits stored
  int32_t position = 0;      // fraction digits read
  int32_t leadingZeros = 0;  // fraction zeros before the first stored digit
  bool inFraction = false;
  char c;
  for (; (c = at(i)) != '\0'; ++i) {
    if (c >= '0' && c <= '9') {
      if (!inFraction) {
        if (whole == room) {  // one integer digit too many
          value_.clear();
          return;
        }
        d.digit[d.count++] = static_cast<uint8_t>(c - '0');
        ++whole;
        continue;
      }
      ++position;
      bool stored = position <= scale_ || (position == scale_ + 1 && c >= '5' && keepsExtraDigit);
      if (!stored) continue;
      if (d.count == 0 && c == '0') {
        ++leadingZeros;
      } else {
        d.digit[d.count++] = static_cast<uint8_t>(c - '0');
      }
    } else if (c == '.') {
      if (inFraction) {  // a second point
        value_.assign("o", 1);
        return;
      }
      inFraction = true;
    } else {
      break;
    }
  }
  // Only spaces may follow the digits; a misplaced sign or any other
  // character there makes the text invalid.
  for (; (c = at(i)) != '\0'; ++i) {
    if (c != ' ') {
      value_.clear();
      return;
    }
  }
  d.exponent = whole > 0 ? whole - 1 : -(leadingZeros + 1);
  Encode(d, value_);
}

// ---- precision and scale ----

bool KOVNumber::setPrecisionAndScale(int32_t precision, int32_t scale) {
  if (scale < kKeep) return false;
  int32_t newPrecision = precision == kKeep ? precision_ : precision;
  int32_t newScale = scale == kKeep ? scale_ : scale;
  if (newPrecision < 1 || newPrecision > kMaximumPrecision || newScale > newPrecision) return false;
  int32_t newRoom = newPrecision - newScale;
  if (newRoom < integerRoom() && !isZeroOrEmpty()) {
    Digits d;
    Decode(value_, d);
    if (newRoom < IntegerDigits(d)) return false;
  }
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
  Exact a, b, r;
  DecodeExact(value_, a);
  DecodeExact(other.value_, b);
  if (negateOther) b.negative = !b.negative;
  ExactSum(a, b, r);
  if (IntegerDigits(r) > integerRoom()) return;
  if (other.scale_ > scale_ && HasMoreFractionDigits(r, scale_)) {
    RoundExact(r, scale_);
    if (IntegerDigits(r) > integerRoom()) {
      value_.clear();
      return;
    }
  }
  EncodeExact(r, value_);
}

void KOVNumber::multiply(const KOVNumber &other) {
  if (isZeroOrEmpty()) return;
  if (other.isZeroOrEmpty()) {
    value_ = other.value_;
    return;
  }
  Exact a, b, r;
  DecodeExact(value_, a);
  DecodeExact(other.value_, b);
  ExactProduct(a, b, r);
  if (IntegerDigits(r) > integerRoom()) return;
  if (HasMoreFractionDigits(r, scale_)) {
    RoundExact(r, scale_);
    if (IntegerDigits(r) > integerRoom()) {
      value_.clear();
      return;
    }
  }
  EncodeExact(r, value_);
}

void KOVNumber::divide(const KOVNumber &other) {
  if (isZeroOrEmpty()) return;
  if (other.isZeroOrEmpty()) {
    assign(kFiftyNines);
    return;
  }
  Exact a, b, r;
  DecodeExact(value_, a);
  DecodeExact(other.value_, b);
  // a / b > 10^(Ea - Eb - 1): too large for the room whatever the digits.
  if (a.exponent - b.exponent - 1 >= integerRoom()) return;
  TruncatedQuotient(a, b, scale_ + 1, r);
  if (IntegerDigits(r) > integerRoom()) return;
  RoundExact(r, scale_);
  if (IntegerDigits(r) > integerRoom()) {
    value_.clear();
    return;
  }
  EncodeExact(r, value_);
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

bool KOVNumber::isZeroOrEmpty() const { return value_.isEmpty() || IsZeroEncoding(value_); }

void KOVNumber::negate() {
  if (isZeroOrEmpty()) return;
  uint32_t length = value_.length();
  char *bytes = value_.lockForWriting(length);  // a private copy of the bytes
  bytes[0] = bytes[0] == 'n' ? 'p' : 'n';
  for (uint32_t i = 1; i < length; ++i) {
    bytes[i] = static_cast<char>(-static_cast<signed char>(bytes[i]));
  }
  value_.unlock(static_cast<int32_t>(length));
}

void KOVNumber::round(int32_t places) {
  if (isZeroOrEmpty()) return;
  if (places < 0 || places > scale_) places = scale_;
  Exact x;
  DecodeExact(value_, x);
  if (!HasMoreFractionDigits(x, places)) return;
  RoundExact(x, places);
  if (IntegerDigits(x) > integerRoom()) {
    value_.clear();
    return;
  }
  EncodeExact(x, value_);
}

int KOVNumber::compare(const KOVNumber &other) const {
  const signed char *a = reinterpret_cast<const signed char *>(value_.text());
  const signed char *b = reinterpret_cast<const signed char *>(other.value_.text());
  uint32_t la = value_.length();
  uint32_t lb = other.value_.length();
  uint32_t n = la > lb ? la : lb;
  for (uint32_t i = 0; i < n; ++i) {
    int x = i < la ? a[i] : 0;  // a missing byte counts as 0
    int y = i < lb ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// ---- text ----

namespace {

// Longest plain text of a stored value: sign, "0.", up to 101 zeros after the
// point and 101 digits, or 100 integer digits, a point and one digit.
constexpr uint32_t kTextRoom = 256;

// Writes the plain text of a nonzero encoding; returns its length.
uint32_t WritePlainText(const KOVString &value, char *text) {
  const signed char *bytes = reinterpret_cast<const signed char *>(value.text());
  const uint32_t length = value.length();
  const bool negative = bytes[0] == 'n';
  const int sign = negative ? -1 : 1;
  const int stored = sign * bytes[1];
  const int32_t exponent = stored >= 10 ? stored - 10 : stored + 10;
  char digits[2 * kTextRoom];
  int32_t count = 0;
  for (uint32_t i = 2; i < length; ++i) {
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

}  // namespace

KOVString KOVNumber::toText() const {
  if (value_.isEmpty()) return KOVString();
  if (IsZeroEncoding(value_)) return KOVString("0", 1);
  char text[kTextRoom];
  return KOVString(text, WritePlainText(value_, text));
}

KOVString KOVNumber::toFixedText(int32_t places, bool roundFirst) const {
  if (roundFirst) {
    KOVNumber copy(*this);
    copy.round(places);
    return copy.toFixedText(places, false);
  }
  char text[kTextRoom];
  uint32_t n = 0;
  if (IsZeroEncoding(value_)) {
    text[n++] = '0';
  } else if (value_.isNotEmpty()) {
    n = WritePlainText(value_, text);
  }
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
