// What the decimal files share about a KOVNumber's value, inside the
// module only: the digit form and the operand form a value is unpacked into,
// the powers of ten, and the helpers of the 128-bit paths. The inline ones
// are inlined into those paths in every file, so that the split into files
// costs the common cases no call; the others are ordinary calls, direct ones
// since the module's symbols are hidden.
//
//   decimal_number.cc      construction, precision and scale, comparison,
//                          queries, parts
//   decimal_encoding.cc    the byte encoding and the forms in between
//   decimal_text.cc        parsing and plain text
//   decimal_arithmetic.cc  add, subtract, multiply, divide
//   decimal_rounding.cc    half away from zero, in every form
#ifndef KOV_FOUNDATION_DECIMAL_INTERNAL_H
#define KOV_FOUNDATION_DECIMAL_INTERNAL_H

#include <cstdint>

#include "foundation/numbers/decimal_number.h"

namespace kov_decimal {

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

// Room for the encoding of any digit form.
constexpr int32_t kEncodingRoom = 2 + kMaxDigits / 2 + 1;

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
inline constexpr Powers kPowers = MakePowers();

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

inline constexpr Powers64 kPowers64 = MakePowers64();

// Digits of v; 0 for 0.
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

// Makes `v` the small value c x 10^-fraction of `length` digits, or zero.
inline void SetSmallValue(KOVDecimalValue &v, u128 c, int32_t fraction, int32_t length,
                          bool negative) {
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

// ---- the byte encoding and the forms in between (decimal_encoding.cc) ----

void TrimTrailingZeros(Digits &d);
int32_t IntegerDigits(const Digits &d);
int32_t FractionDigits(const Digits &d);
// Precondition: a nonzero encoding ("p" or "n" and its bytes).
void Decode(const signed char *bytes, int32_t length, Digits &d);
// Writes the encoding of `d` into `bytes` (kEncodingRoom) and returns its
// length.
int32_t Encode(const Digits &d, signed char *bytes);
// The digit form of the coefficient `v` with `fraction` digits after the point.
void FromSmall(u128 v, int32_t fraction, bool negative, Digits &d);
// Makes `v` the value of `d`: zero, small when it fits 38 digits, wide
// otherwise, no value past 101 digits.
void StoreDigits(const Digits &d, KOVDecimalValue &v);
// Writes the encoding of any value (kEncodingRoom bytes) and returns its
// length.
int32_t EncodingOf(const KOVDecimalValue &v, signed char *bytes);
// The operand form of a nonzero value.
void Load(const KOVDecimalValue &v, Exact &x);
// A result becomes the value: zero, small when its coefficient has at most
// 38 digits, otherwise through its encoding.
void Store(const Exact &r, KOVDecimalValue &v);
int32_t IntegerDigits(const Exact &r);
bool HasMoreFractionDigits(const Exact &r, int32_t places);

// ---- rounding (decimal_rounding.cc) ----

// Half away from zero at `places` fraction digits: the first dropped digit
// decides. A result of zero has count 0.
void RoundDigits(Digits &d, int32_t places);
// The same for an operand, in whichever form it is.
void RoundExact(Exact &r, int32_t places);
// Rounds the small result to `places` when it has more fraction digits (a
// carry past the room gives no value), then stores it.
void RoundAndSet(KOVDecimalValue &v, u128 c, int32_t fraction, int32_t length, bool negative,
                 int32_t places, int32_t room);

}  // namespace kov_decimal

#endif  // KOV_FOUNDATION_DECIMAL_INTERNAL_H
