// The byte encoding of a KOVNumber's value (decimal_number.h describes it)
// and the forms a value is unpacked into for the general paths: the digit
// form and the operand form.
#include <cassert>
#include <cstring>

#include "foundation/numbers/decimal_internal.h"

namespace kov_decimal {
namespace {

// Reads a nonzero encoding into the small form when its coefficient (the
// digits with any integer zeros after them) has at most 38 digits; false
// otherwise, with `v` unchanged.
[[nodiscard]] bool SmallFromEncoding(const signed char *bytes, int32_t length, KOVDecimalValue &v) {
  assert(length >= 2 && (bytes[0] == 'p' || bytes[0] == 'n'));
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

}  // namespace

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

void Decode(const signed char *bytes, int32_t length, Digits &d) {
  assert(length >= 2 && (bytes[0] == 'p' || bytes[0] == 'n'));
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

void StoreDigits(const Digits &d, KOVDecimalValue &v) {
  signed char bytes[kEncodingRoom];
  AdoptEncoding(bytes, Encode(d, bytes), v);
}

void Load(const KOVDecimalValue &v, Exact &x) {
  assert(v.form == KOVDecimalValue::kSmall || v.form == KOVDecimalValue::kWide);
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

}  // namespace kov_decimal
