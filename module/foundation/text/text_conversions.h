// Conversions between texts and numbers.
#ifndef KOV_FOUNDATION_TEXT_CONVERSIONS_H
#define KOV_FOUNDATION_TEXT_CONVERSIONS_H

#include <cstdint>

#include "foundation/text/kov_string.h"

// Upper-case digits, most significant first, left-padded with "0" to width
// (0 counts as 1). A radix outside 2 to 36 gives the empty text.
KOVString KOVUnsignedToText(uint32_t value, uint8_t radix = 10, uint8_t width = 0);
// "-" and the magnitude's digits for negative values; width counts digits.
KOVString KOVSignedToText(int32_t value, uint8_t radix = 10, uint8_t width = 0);
// Reads the leading integer of the trimmed text; with radix 10 commas are
// skipped. Wraps on overflow. A radix over 36 gives 0.
int32_t KOVTextToInteger(const KOVString &text, uint8_t radix = 10);
// The standard conversion of the leading number; 0 when nothing converts.
double KOVTextToDouble(const KOVString &text);

#endif  // KOV_FOUNDATION_TEXT_CONVERSIONS_H
