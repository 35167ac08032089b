/*
 * Counts all digits first, so that one pass from the left knows when to stop: 16 digits give 12
 * stars, while four or fewer are left as they are.
 */
#include "checkout/card_number_mask.h"

namespace {

constexpr uint32_t kDigitsShown = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

KOVString KOVMaskCardNumber(const KOVString &number) {
  uint32_t digits = 0;
  for (uint32_t i = 0; i < number.length(); ++i) digits += IsDigit(number.at(i)) ? 1 : 0;
  KOVString masked(number);
  uint32_t toMask = digits > kDigitsShown ? digits - kDigitsShown : 0;
  for (uint32_t i = 0; i < masked.length() && toMask > 0; ++i) {
    if (!IsDigit(masked.at(i))) continue;
    masked.setAt(i, '*');
    --toMask;
  }
  return masked;
}
