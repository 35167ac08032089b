/*
 * Turns integers into text of a chosen radix and reads numbers back, doing the integer arithmetic
 * unsigned with the sign kept apart.
 */
#include "foundation/text/text_conversions.h"

#include <cstdlib>

namespace {
const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

KOVString KOVUnsignedToText(uint32_t value, uint8_t radix, uint8_t width) {
  KOVString text;
  if (radix < 2 || radix > 36) return text;
  text.reserve(10);
  do {
    text.append(kDigits[value % radix]);
    value /= radix;
  } while (value != 0);
  while (text.length() < width) text.append('0');
  // Digits come out lowest first and the padding follows them: 26 in radix 16 with width 4 builds
  // "A100", reversed to "001A".
  text.reverse();
  return text;
}

KOVString KOVSignedToText(int32_t value, uint8_t radix, uint8_t width) {
  if (value >= 0) return KOVUnsignedToText(static_cast<uint32_t>(value), radix, width);
  // Unsigned negation gives the magnitude even of -2147483648, which has no positive int32_t
  // counterpart.
  KOVString digits = KOVUnsignedToText(0u - static_cast<uint32_t>(value), radix, width);
  // Empty means the radix was refused, so no lone "-" is returned.
  if (digits.isEmpty()) return digits;
  digits.prepend("-");
  return digits;
}

int32_t KOVTextToInteger(const KOVString &text, uint8_t radix) {
  if (radix > 36) return 0;
  KOVString copy(text);
  copy.trim(" \t\r\n");
  if (copy.isEmpty()) return 0;
  copy.toUpper();
  uint32_t i = 0;
  bool negative = false;
  if (copy.at(0) == '-') {
    negative = true;
    ++i;
  } else if (copy.at(0) == '+') {
    ++i;
  }
  uint32_t result = 0;
  for (; i < copy.length(); ++i) {
    char c = copy.at(i);
    if (c == '\0') break;
    uint32_t digit;
    if (radix == 10) {
      if (c == ',') continue;
      if (c < '0' || c > '9') break;
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<uint32_t>(c - 'A') + 10;
    } else {
      break;
    }
    // A digit too large for the radix ends the number: "129" in radix 8 gives 1 * 8 + 2 = 10.
    if (digit >= radix) break;
    result = result * radix + digit;
  }
  return static_cast<int32_t>(negative ? 0u - result : result);
}

double KOVTextToDouble(const KOVString &text) { return std::strtod(text.text(), nullptr); }
