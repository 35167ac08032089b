// A KOVNumber's text: parsing into the number's precision and scale, and
// the plain decimal text, each with a one-pass path for amounts as typed.
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/numbers/decimal_internal.h"
#include "foundation/text/text_conversions.h"

// The decimal files' shared helpers (decimal_internal.h), by their short names.
using namespace kov_decimal;

namespace {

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
[[nodiscard]] bool ParseShort(const TextReader &r, const ParseRoom &room, KOVDecimalValue &v) {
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
[[nodiscard]] bool ParseSmall(const TextReader &r, const ParseRoom &room, KOVDecimalValue &v) {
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
  assert(v.form == KOVDecimalValue::kSmall && IsShortValue(v));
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
  assert(v.form == KOVDecimalValue::kSmall);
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
  assert(length >= 2 && (bytes[0] == 'p' || bytes[0] == 'n'));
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

}  // namespace

// ---- parsing into a number ----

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

// ---- the text of a number ----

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
