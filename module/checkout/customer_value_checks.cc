/*
 * Judges typed customer values by their bytes alone, reading the local clock only for two-digit
 * years and for expiry. The month and year readers turn text into numbers and give 0 for a
 * refusal. A caller must rule out that 0 before KOVCardHasExpired, which only compares numbers:
 * month 0 of a later year would pass as not expired.
 */
#include "checkout/customer_value_checks.h"

#include "foundation/time/local_clock.h"

namespace {

constexpr uint32_t kFewestCardDigits = 12;
constexpr uint32_t kMostCardDigits = 19;  // the longest primary account number

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a text of one to `most` digits; false for anything else.
bool ReadDigits(const KOVString &text, uint32_t fewest, uint32_t most, uint32_t &value) {
  if (text.length() < fewest || text.length() > most) return false;
  value = 0;
  for (uint32_t i = 0; i < text.length(); ++i) {
    if (!IsDigit(text.at(i))) return false;
    value = value * 10 + static_cast<uint32_t>(text.at(i) - '0');
  }
  return true;
}

}  // namespace

bool KOVIsCardNumber(const KOVString &number) {
  uint32_t digits = 0;
  uint32_t sum = 0;
  // From the last digit: every second one doubled, its digits added.
  for (uint32_t i = number.length(); i > 0; --i) {
    const char c = number.at(i - 1);
    if (c == ' ' || c == '-') continue;
    if (!IsDigit(c)) return false;
    uint32_t digit = static_cast<uint32_t>(c - '0');
    if (digits % 2 == 1) {
      digit *= 2;
      // Same as adding the two digits of 10 to 18: 7 doubled is 14, and 14 - 9 = 5 = 1 + 4.
      if (digit > 9) digit -= 9;
    }
    sum += digit;
    ++digits;
  }
  return digits >= kFewestCardDigits && digits <= kMostCardDigits && sum % 10 == 0;
}

uint32_t KOVCardExpirationMonth(const KOVString &month) {
  uint32_t value = 0;
  if (!ReadDigits(month, 1, 2, value) || value < 1 || value > 12) return 0;
  return value;
}

uint32_t KOVCardExpirationYear(const KOVString &year) {
  uint32_t value = 0;
  if (year.length() == 2 && ReadDigits(year, 2, 2, value)) {
    // Integer division drops the last two digits: with the clock in 2025, 2000 + 31 = 2031. "00"
    // is accepted here, while "0000" is refused below.
    return KOVReadLocalClock().year / 100 * 100 + value;
  }
  if (!ReadDigits(year, 4, 4, value) || value == 0) return 0;
  return value;
}

bool KOVCardHasExpired(uint32_t month, uint32_t year) {
  const KOVLocalTime now = KOVReadLocalClock();
  // The card's own month still counts as valid; it expires when the next month begins.
  return year < now.year || (year == now.year && month < now.month);
}

bool KOVIsEmailAddress(const KOVString &address) {
  uint32_t at = 0;
  uint32_t ats = 0;
  for (uint32_t i = 0; i < address.length(); ++i) {
    if (address.at(i) != '@') continue;
    at = i;
    ++ats;
  }
  if (ats != 1 || at == 0) return false;
  const uint32_t domainStart = at + 1;
  const uint32_t domainEnd = address.length();  // one past the last byte
  for (uint32_t i = domainStart + 1; i + 1 < domainEnd; ++i) {
    if (address.at(i) == '.') return true;
  }
  return false;
}
