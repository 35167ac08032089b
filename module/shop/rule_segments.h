// The pieces every rule operation shares: numbers read from rule texts, the
// scope, scale and scheme words, and the stepping of one segment.
#ifndef KOV_SHOP_RULE_SEGMENTS_H
#define KOV_SHOP_RULE_SEGMENTS_H

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/kov_string.h"
#include "shop/rule_scope.h"

// Separates the segments in each text field of a rule row.
extern const char kKOVSegmentSeparator[];  // "|"

// Rule amounts are precision 38, scale 4.
constexpr int32_t kRulePrecision = 38;
constexpr int32_t kRuleScale = 4;

// The text parsed at precision 38, scale 4; the empty text reads as zero.
KOVNumber KOVRuleNumber(const KOVString &text);
// Zero and one at the rules' precision and scale, made once.
const KOVNumber &KOVRuleZero();
const KOVNumber &KOVRuleOne();
// The number's value carried over to precision 38, scale 4 (no value reads
// as zero), so that arithmetic on values from the database (75/25) keeps the
// rules' scale.
KOVNumber KOVRuleNumber(const KOVNumber &value);

// What the price and shipping rules read of a line (or of the basket), as
// rule numbers, with units = quantity x multiplier made once.
struct KOVRuleOperands {
  KOVRuleOperands(const KOVNumber &quantity, const KOVNumber &multiplier, const KOVNumber &price,
                  const KOVNumber &weight);
  KOVNumber quantity;
  KOVNumber multiplier;
  KOVNumber price;  // price rules: the price; shipping rules: the amount
  KOVNumber weight;
  KOVNumber units;
};

// "item" at item scope, "basket" at basket scope, letter case ignored.
bool KOVIsScopeWord(const KOVString &word, RuleScope scope);
// "percent", letter case ignored; any other word is an amount.
bool KOVIsPercentWord(const KOVString &word);

enum class RuleScheme { kQuantity, kWeight, kDollarAmount };
// "weight" or "dollar amount" (letter case ignored); anything else is quantity.
RuleScheme KOVRuleSchemeOf(const KOVString &word);

// The measure a segment's scheme names. Weight: units x weight at item
// scope (weight per unit), the weight at basket scope (the total); dollar
// amount: `dollarAmount`, which each rule kind chooses; quantity: the
// quantity alone, without the multiplier.
KOVNumber KOVSegmentMeasure(RuleScheme scheme, RuleScope scope, const KOVNumber &quantity,
                            const KOVNumber &units, const KOVNumber &weight,
                            const KOVNumber &dollarAmount);

// start <= measure and (end >= measure or end is zero); both bounds inclusive.
bool KOVSegmentApplies(const KOVNumber &start, const KOVNumber &end, const KOVNumber &measure);

// How many times an applying segment acts: the count of counter values
// start, start + step, ... that are <= measure and, unless end is zero,
// <= end; at least 1. A step that is not positive acts once. Counted
// arithmetically, so a tiny step against a huge measure costs no more than
// any other. The count is an integer of precision 100, scale 10.
KOVNumber KOVSegmentStepCount(const KOVNumber &start, const KOVNumber &end, const KOVNumber &step,
                              const KOVNumber &measure);

// Adds (or subtracts) `perStep` `count` times to `result`, exactly as that
// many single additions would, without the loop.
void KOVAddSteps(KOVNumber &result, const KOVNumber &perStep, const KOVNumber &count);
void KOVSubtractSteps(KOVNumber &result, const KOVNumber &perStep, const KOVNumber &count);

// A segment's start, end and step as integers in ten-thousandths, made once
// when its rule is read, so that the test whether it applies and its step
// count take a few integer operations per line. `scaled` is false when one
// of them has no value or does not fit 37 digits so scaled; the functions
// above are then the ones to use.
struct KOVScaledBounds {
  bool scaled = false;
  __int128 start = 0;
  __int128 end = 0;
  __int128 step = 0;
};
KOVScaledBounds KOVScaleBounds(const KOVNumber &start, const KOVNumber &end, const KOVNumber &step);
// The measure in ten-thousandths; false when it has no value, more than 4
// fraction digits or does not fit.
[[nodiscard]] bool KOVScaleMeasure(const KOVNumber &measure, __int128 &scaled);
// KOVSegmentApplies and KOVSegmentStepCount on scaled bounds and measure.
inline bool KOVScaledApplies(const KOVScaledBounds &bounds, __int128 measure) {
  return bounds.start <= measure && (bounds.end >= measure || bounds.end == 0);
}
unsigned __int128 KOVScaledStepCount(const KOVScaledBounds &bounds, __int128 measure);
// KOVAddSteps and KOVSubtractSteps for a count given as an integer.
void KOVAddSteps(KOVNumber &result, const KOVNumber &perStep, unsigned __int128 count);
void KOVSubtractSteps(KOVNumber &result, const KOVNumber &perStep, unsigned __int128 count);

// How many digits the number holds after the point (0 for zero and no value).
int32_t KOVFractionDigits(const KOVNumber &value);

// The text trimmed of spaces, tabs, CR and LF at both ends.
KOVString KOVTrimmedLocation(const KOVString &text);

#endif  // KOV_SHOP_RULE_SEGMENTS_H
