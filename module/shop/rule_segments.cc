#include "shop/rule_segments.h"

#include "foundation/allocator.h"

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
  wide.setPrecisionAndScale(kWidePrecision, kWideScale);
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
  // The common case needs no trip through the text: the same value, only
  // with the rules' precision and scale.
  if (value.hasValue() && FitsRuleScale(value)) {
    KOVNumber number = value;
    if (number.setPrecisionAndScale(kRulePrecision, kRuleScale)) return number;
  }
  return KOVRuleNumber(value.toText());
}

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

int32_t KOVFractionDigits(const KOVNumber &value) { return value.fractionDigits(); }

KOVString KOVTrimmedLocation(const KOVString &text) {
  KOVString trimmed = text;
  trimmed.trim(kLocationSpace);
  return trimmed;
}
