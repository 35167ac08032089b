// Rounding half away from zero: of a small coefficient, of an operand and
// of the digit form, and KOVNumber::round on them.
#include "foundation/numbers/decimal_internal.h"

namespace kov_decimal {
namespace {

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

}  // namespace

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

}  // namespace kov_decimal

// The decimal files' shared helpers (decimal_internal.h), by their short names.
using namespace kov_decimal;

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
