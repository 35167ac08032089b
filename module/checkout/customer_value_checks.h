// The shape checks of the customer values that can be told wrong without
// asking anyone: a card number, a card's expiry, an email address. The
// confirmation and send pages refuse such values as they refuse missing
// ones.
#ifndef KOV_CHECKOUT_CUSTOMER_VALUE_CHECKS_H
#define KOV_CHECKOUT_CUSTOMER_VALUE_CHECKS_H

#include <cstdint>

#include "foundation/text/kov_string.h"

// 12 to 19 digits that pass the Luhn check; spaces and "-" may group them,
// any other byte makes it no card number.
bool KOVIsCardNumber(const KOVString &number);

// The month as a number, 1 to 12, from one or two digits; 0 for anything
// else.
uint32_t KOVCardExpirationMonth(const KOVString &month);

// The year as a number from four digits, or from two digits as a year of
// this century (31 is 2031); 0 for anything else.
uint32_t KOVCardExpirationYear(const KOVString &year);

// Whether a card that expires at the end of `month` of `year` (as read
// above) has expired by the local clock's now.
bool KOVCardHasExpired(uint32_t month, uint32_t year);

// Exactly one "@", something before it, and a domain with a "." that is
// neither its first nor its last byte.
bool KOVIsEmailAddress(const KOVString &address);

#endif  // KOV_CHECKOUT_CUSTOMER_VALUE_CHECKS_H
