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

// The integer part of a non-negative number.
KOVNumber WholePart(const KOVNumber &value) {
  KOVString text = value.toText();
  uint32_t point = 0;
  if (text.find(".", 0, KOVString::kUnlimited, 0, &point)) text.setLength(point);
  if (text.isEmpty()) text = "0";
  return KOVNumber(kWidePrecision, kWideScale, text);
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

// The integer and fraction digit counts of a number that has a nonzero
// value, read from its encoding: sign, exponent byte, digit pairs.
void DigitCounts(const KOVString &encoding, int32_t &integerDigits, int32_t &fractionDigits) {
  const bool negative = encoding.at(0) == 'n';
  const auto byteAt = [&](uint32_t i) {
    // The encoding's bytes are signed.
    int32_t b = static_cast<unsigned char>(encoding.at(i));
    if (b > 127) b -= 256;
    return negative ? -b : b;
  };
  const int32_t exponentByte = byteAt(1);
  const int32_t exponent = exponentByte >= 10 ? exponentByte - 10 : exponentByte + 10;
  const uint32_t last = encoding.length() - 1;
  const int32_t pairs = static_cast<int32_t>(encoding.length()) - 2;
  const int32_t digits = 2 * pairs - ((byteAt(last) - 10) % 10 == 0 ? 1 : 0);
  integerDigits = exponent >= 0 ? exponent + 1 : 0;
  fractionDigits = digits - (exponent + 1);
  if (fractionDigits < 0) fractionDigits = 0;
}

// True when the value reads back from its text at the rules' precision and
// scale unchanged: no more integer digits than the rules allow and no
// fraction digit that parsing would drop.
bool FitsRuleScale(const KOVNumber &value) {
  const KOVString &encoding = value.encoding();
  if (encoding.length() < 3) return encoding.length() == 1;  // zero
  int32_t integerDigits = 0;
  int32_t fractionDigits = 0;
  DigitCounts(encoding, integerDigits, fractionDigits);
  return integerDigits <= kRulePrecision - kRuleScale && fractionDigits <= kRuleScale;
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

int32_t KOVFractionDigits(const KOVNumber &value) {
  const KOVString &encoding = value.encoding();
  if (encoding.length() < 3) return 0;
  int32_t integerDigits = 0;
  int32_t fractionDigits = 0;
  DigitCounts(encoding, integerDigits, fractionDigits);
  return fractionDigits;
}

KOVString KOVTrimmedLocation(const KOVString &text) {
  KOVString trimmed = text;
  trimmed.trim(kLocationSpace);
  return trimmed;
}
