// Percentages of amounts for the rules: the exact value, rounded once.
//
// A rule's percent text is read with every fraction digit it has (up to 40),
// multiplied and divided without intermediate rounding, and the result is
// rounded a single time to 2 places, half away from zero. So 8.875 % of
// 1000.00 is 88.75, not the 88.80 that rounding the fraction 0.08875 to four
// places first would give.
#ifndef KOV_SHOP_RULE_PERCENT_H
#define KOV_SHOP_RULE_PERCENT_H

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/kov_string.h"

// percent % of base, rounded to 2 places (precision 38, scale 4). A percent
// or base that is not a number counts as zero.
KOVNumber KOVPercentOf(const KOVString &percent, const KOVNumber &base);

// percent % of (base x share / whole), rounded once to 2 places; a whole of
// zero gives zero. The quotient is rounded exactly, not from a cut decimal
// expansion.
KOVNumber KOVPercentOfShare(const KOVString &percent, const KOVNumber &base, const KOVNumber &share,
                            const KOVNumber &whole);

// running = (running + percent % of base) rounded to 2 places: the addition
// itself is exact, only the running value is rounded.
void KOVAddPercentRounded(KOVNumber &running, const KOVString &percent, const KOVNumber &base);

// The same three for a percent already read by KOVExactPercent, so that a
// rule read once is not parsed again for every line.
KOVNumber KOVExactPercent(const KOVString &percent);
KOVNumber KOVExactPercentOf(const KOVNumber &percent, const KOVNumber &base);
KOVNumber KOVExactPercentOfShare(const KOVNumber &percent, const KOVNumber &base,
                                 const KOVNumber &share, const KOVNumber &whole);
void KOVAddExactPercentRounded(KOVNumber &running, const KOVNumber &percent, const KOVNumber &base);

#endif  // KOV_SHOP_RULE_PERCENT_H
