#include "shop/rule_segments.h"

#include <cassert>

#include "foundation/memory/allocator.h"

const char kKOVSegmentSeparator[] = "|";

namespace {

// Working numbers for step counting: room for any quotient of two rule
// numbers (34 integer digits over a step as small as 0.00001) with every
// fraction digit a rule number can carry kept exactly.
constexpr int32_t kWidePrecision = 100;
constexpr int32_t kWideScale = 10;

// The constants of rule and step arithmetic, made once in the module's own
// heap since they outlive every request; read-only from then on.
struct RuleConstants {
  KOVNumber ruleZero;
  KOVNumber ruleOne;
  KOVNumber wideZero;
  KOVNumber wideOne;
  RuleConstants() {
    KOVModuleHeapScope ownHeap;
    ruleZero = KOVNumber(kRulePrecision, kRuleScale, "0");
    ruleOne = KOVNumber(kRulePrecision, kRuleScale, "1");
    wideZero = KOVNumber(kWidePrecision, kWideScale, "0");
    wideOne = KOVNumber(kWidePrecision, kWideScale, "1");
  }
};

const RuleConstants &Constants() {
  static const RuleConstants constants;
  return constants;
}

KOVNumber Wide(const KOVNumber &value) {
  KOVNumber wide = value;
  if (!wide.hasValue()) wide = Constants().wideZero;
  // Never refused: rule and line numbers (38 digits) hold far fewer integer
  // digits than the wide room of 90.
  (void)wide.setPrecisionAndScale(kWidePrecision, kWideScale);
  return wide;
}

// The integer part of a non-negative number: its text up to the point, read
// again (an empty text, no value, reads as zero).
KOVNumber WholePart(const KOVNumber &value) {
  char text[KOVNumber::kTextRoom];
  uint32_t length = value.writeText(text);
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] == '.') length = i;
  }
  if (length == 0) return Constants().wideZero;
  KOVNumber whole(kWidePrecision, kWideScale);
  whole.assign(text, length);
  return whole;
}

// start + count x step, exactly.
KOVNumber CounterAfter(const KOVNumber &start, const KOVNumber &step, const KOVNumber &count) {
  KOVNumber offset = step * count;
  return start + offset;
}

// perStep x count at the rules' precision and scale.
KOVNumber StepTotal(const KOVNumber &perStep, const KOVNumber &count) {
  KOVNumber total = Wide(perStep);
  total *= count;
  return KOVRuleNumber(total);
}

// ---- step counts in 128 bits ----
//
// Rule numbers have at most 4 fraction digits and 38 digits in all: scaled
// to their common fraction they are integers, and the count is
// (limit - start) / step + 1 cut to a whole number, exactly.
using i128 = __int128;
constexpr int32_t kCoefficientDigits = 38;

// The value scaled by 10^fraction, as Wide() reads it (no value as zero);
// false when it has more fraction digits than Wide() keeps, or would pass
// 37 digits scaled.
[[nodiscard]] bool ScaledForCount(const KOVNumber &value, int32_t fraction, i128 &scaled) {
  KOVNumberParts parts;
  if (!value.hasValue()) {
    scaled = 0;
    return true;
  }
  if (!value.toParts(parts) || parts.fraction > fraction ||
      parts.digits + fraction - parts.fraction > kCoefficientDigits - 1) {
    return false;
  }
  const i128 magnitude =
      static_cast<i128>(parts.coefficient * KOVPowerOfTen(fraction - parts.fraction));
  scaled = parts.negative ? -magnitude : magnitude;
  return true;
}

// span / step + 1, cut to a whole number; step is positive.
unsigned __int128 CountFrom(unsigned __int128 span, unsigned __int128 step) {
  assert(step != 0);
  if ((span >> 64) == 0 && (step >> 64) == 0) {
    return static_cast<uint64_t>(span) / static_cast<uint64_t>(step) + 1;
  }
  return span / step + 1;
}

// A count (below 10^38) as the step counting's number.
KOVNumber CountNumber(unsigned __int128 count) {
  KOVNumber number = Constants().wideZero;
  KOVNumberParts parts;
  parts.coefficient = count;
  (void)number.assignParts(parts);  // a whole number below 10^38 fits the wide room
  return number;
}

// The largest fraction of the four, or -1 when one of them is not small.
int32_t CommonFraction(const KOVNumber *const (&values)[4]) {
  int32_t fraction = 0;
  for (const KOVNumber *value : values) {
    KOVNumberParts parts;
    if (!value->hasValue()) continue;
    if (!value->toParts(parts) || parts.fraction > kWideScale) return -1;
    if (parts.fraction > fraction) fraction = parts.fraction;
  }
  return fraction;
}

[[nodiscard]] bool StepCountIn128(const KOVNumber &start, const KOVNumber &end,
                                  const KOVNumber &step, const KOVNumber &measure,
                                  KOVNumber &count) {
  const KOVNumber *const values[4] = {&start, &end, &step, &measure};
  const int32_t fraction = CommonFraction(values);
  i128 a, e, t, m;
  if (fraction < 0 || !ScaledForCount(start, fraction, a) || !ScaledForCount(end, fraction, e) ||
      !ScaledForCount(step, fraction, t) || !ScaledForCount(measure, fraction, m)) {
    return false;
  }
  count = Constants().wideOne;
  if (t <= 0) return true;
  const i128 limit = e != 0 && e < m ? e : m;
  if (limit < a) return true;
  count = CountNumber(
      CountFrom(static_cast<unsigned __int128>(limit - a), static_cast<unsigned __int128>(t)));
  return true;
}

const char kLocationSpace[] = " \t\r\n";

// True when the value reads back from its text at the rules' precision and
// scale unchanged: no more integer digits than the rules allow and no
// fraction digit that parsing would drop.
bool FitsRuleScale(const KOVNumber &value) {
  return value.integerDigits() <= kRulePrecision - kRuleScale &&
         value.fractionDigits() <= kRuleScale;
}

}  // namespace

const KOVNumber &KOVRuleZero() { return Constants().ruleZero; }
const KOVNumber &KOVRuleOne() { return Constants().ruleOne; }

KOVNumber KOVRuleNumber(const KOVString &text) {
  if (text.isEmpty()) return KOVRuleZero();
  return KOVNumber(kRulePrecision, kRuleScale, text);
}

KOVNumber KOVRuleNumber(const KOVNumber &value) {
  // A rule number already: the same value.
  if (value.precision() == kRulePrecision && value.scale() == kRuleScale) {
    return value.hasValue() ? value : KOVRuleZero();
  }
  // The common case needs no trip through the text: the same value, only
  // with the rules' precision and scale.
  KOVNumber number = Constants().ruleZero;
  if (number.takeValueOf(value)) return number;
  KOVNumberParts parts;
  if (value.toParts(parts) && number.assignParts(parts)) return number;
  if (value.hasValue() && FitsRuleScale(value)) {
    KOVNumber number = value;
    if (number.setPrecisionAndScale(kRulePrecision, kRuleScale)) return number;
  }
  return KOVRuleNumber(value.toText());
}

KOVRuleOperands::KOVRuleOperands(const KOVNumber &quantity, const KOVNumber &multiplier,
                                 const KOVNumber &price, const KOVNumber &weight)
    : quantity(KOVRuleNumber(quantity)),
      multiplier(KOVRuleNumber(multiplier)),
      price(KOVRuleNumber(price)),
      weight(KOVRuleNumber(weight)),
      units(this->quantity * this->multiplier) {}

bool KOVIsScopeWord(const KOVString &word, RuleScope scope) {
  return word.equalsIgnoringCase(scope == RuleScope::kItem ? "item" : "basket");
}

bool KOVIsPercentWord(const KOVString &word) { return word.equalsIgnoringCase("percent"); }

RuleScheme KOVRuleSchemeOf(const KOVString &word) {
  if (word.equalsIgnoringCase("weight")) return RuleScheme::kWeight;
  if (word.equalsIgnoringCase("dollar amount")) return RuleScheme::kDollarAmount;
  return RuleScheme::kQuantity;
}

KOVNumber KOVSegmentMeasure(RuleScheme scheme, RuleScope scope, const KOVNumber &quantity,
                            const KOVNumber &units, const KOVNumber &weight,
                            const KOVNumber &dollarAmount) {
  switch (scheme) {
    case RuleScheme::kWeight:
      return scope == RuleScope::kItem ? units * weight : weight;
    case RuleScheme::kDollarAmount:
      return dollarAmount;
    case RuleScheme::kQuantity:
      break;
  }
  return quantity;
}

bool KOVSegmentApplies(const KOVNumber &start, const KOVNumber &end, const KOVNumber &measure) {
  return start <= measure && (end >= measure || end.isZeroOrEmpty());
}

KOVNumber KOVSegmentStepCount(const KOVNumber &start, const KOVNumber &end, const KOVNumber &step,
                              const KOVNumber &measure) {
  KOVNumber fast;
  if (StepCountIn128(start, end, step, measure, fast)) return fast;
  const KOVNumber one = Constants().wideOne;
  const KOVNumber wideStep = Wide(step);
  if (!(wideStep > Constants().wideZero)) return one;

  KOVNumber limit = Wide(measure);
  const KOVNumber wideEnd = Wide(end);
  if (!end.isZeroOrEmpty() && wideEnd < limit) limit = wideEnd;
  const KOVNumber wideStart = Wide(start);
  if (limit < wideStart) return one;

  // The quotient is rounded at the tenth decimal, so its whole part can be
  // one off; the exact checks below settle it.
  KOVNumber span = limit - wideStart;
  span /= wideStep;
  KOVNumber count = WholePart(span) + one;
  while (CounterAfter(wideStart, wideStep, count) <= limit) count += one;
  while (count > one && CounterAfter(wideStart, wideStep, count - one) > limit) count -= one;
  return count;
}

void KOVAddSteps(KOVNumber &result, const KOVNumber &perStep, const KOVNumber &count) {
  if (count == Constants().wideOne) {
    result += perStep;
    return;
  }
  result += StepTotal(perStep, count);
}

void KOVSubtractSteps(KOVNumber &result, const KOVNumber &perStep, const KOVNumber &count) {
  if (count == Constants().wideOne) {
    result -= perStep;
    return;
  }
  result -= StepTotal(perStep, count);
}

KOVScaledBounds KOVScaleBounds(const KOVNumber &start, const KOVNumber &end,
                               const KOVNumber &step) {
  KOVScaledBounds bounds;
  bounds.scaled = start.hasValue() && end.hasValue() && step.hasValue() &&
                  ScaledForCount(start, kRuleScale, bounds.start) &&
                  ScaledForCount(end, kRuleScale, bounds.end) &&
                  ScaledForCount(step, kRuleScale, bounds.step);
  return bounds;
}

bool KOVScaleMeasure(const KOVNumber &measure, __int128 &scaled) {
  return measure.hasValue() && ScaledForCount(measure, kRuleScale, scaled);
}

unsigned __int128 KOVScaledStepCount(const KOVScaledBounds &bounds, __int128 measure) {
  if (bounds.step <= 0) return 1;
  const i128 limit = bounds.end != 0 && bounds.end < measure ? bounds.end : measure;
  if (limit < bounds.start) return 1;
  return CountFrom(static_cast<unsigned __int128>(limit - bounds.start),
                   static_cast<unsigned __int128>(bounds.step));
}

void KOVAddSteps(KOVNumber &result, const KOVNumber &perStep, unsigned __int128 count) {
  if (count == 1) {
    result += perStep;
    return;
  }
  result += StepTotal(perStep, CountNumber(count));
}

void KOVSubtractSteps(KOVNumber &result, const KOVNumber &perStep, unsigned __int128 count) {
  if (count == 1) {
    result -= perStep;
    return;
  }
  result -= StepTotal(perStep, CountNumber(count));
}

int32_t KOVFractionDigits(const KOVNumber &value) { return value.fractionDigits(); }

KOVString KOVTrimmedLocation(const KOVString &text) {
  KOVString trimmed = text;
  trimmed.trim(kLocationSpace);
  return trimmed;
}
