// Counting a segment's steps arithmetically must give what stepping the
// counter one step at a time gives, wherever that loop ends.
#include "shop/rule_segments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const KOVNumber &number) { return number.toText().text(); }

// The counter loop itself, with the same numbers: counter from start, while
// counter <= measure (and <= end unless end is zero).
int LoopedSteps(const KOVNumber &start, const KOVNumber &end, const KOVNumber &step,
                const KOVNumber &measure) {
  int steps = 0;
  KOVNumber counter = start;
  while (counter <= measure && (end.isZeroOrEmpty() || counter <= end)) {
    ++steps;
    counter += step;
  }
  return steps;
}

TEST(RuleSegmentsTest, CountedStepsMatchTheCounterLoop) {
  const char *starts[] = {"0", "1", "0.5", "2.0001", "-3"};
  const char *ends[] = {"0", "10", "7.25", "100"};
  const char *steps[] = {"1", "3", "0.25", "0.3333", "2.5", "0.01", "7"};
  const char *measures[] = {"0", "1", "2.0001", "7.25", "9", "10", "11", "13.9999", "99.5"};
  int compared = 0;
  for (const char *s : starts) {
    for (const char *e : ends) {
      for (const char *st : steps) {
        for (const char *m : measures) {
          const KOVNumber start = KOVRuleNumber(KOVString(s));
          const KOVNumber end = KOVRuleNumber(KOVString(e));
          const KOVNumber step = KOVRuleNumber(KOVString(st));
          const KOVNumber measure = KOVRuleNumber(KOVString(m));
          if (!KOVSegmentApplies(start, end, measure)) continue;
          const KOVNumber counted = KOVSegmentStepCount(start, end, step, measure);
          EXPECT_EQ(counted.toInteger(), LoopedSteps(start, end, step, measure))
              << "start " << s << " end " << e << " step " << st << " measure " << m;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 300);
}

// The bounds a rule keeps in ten-thousandths must decide and count as the
// numbers do, and step aside for what they cannot hold.
TEST(RuleSegmentsTest, ScaledBoundsDecideAndCountAsTheNumbers) {
  const char *values[] = {"0",
                          "1",
                          "-3",
                          "0.0001",
                          "2.5",
                          "7.25",
                          "10",
                          "13.9999",
                          "abc",
                          "",
                          "-0.25",
                          "3000000",
                          "9999999999999999999999999999999999.9999",
                          "123456789012345678901234567890.1234",
                          "99999999999999999999999999999.5"};
  int scaled = 0;
  for (const char *s : values) {
    for (const char *e : values) {
      for (const char *st : values) {
        const KOVNumber start = KOVRuleNumber(KOVString(s));
        const KOVNumber end = KOVRuleNumber(KOVString(e));
        const KOVNumber step = KOVRuleNumber(KOVString(st));
        const KOVScaledBounds bounds = KOVScaleBounds(start, end, step);
        const bool anyEmpty = !start.hasValue() || !end.hasValue() || !step.hasValue();
        if (anyEmpty) {
          EXPECT_FALSE(bounds.scaled) << s << " " << e << " " << st;
        }
        for (const char *m : values) {
          const KOVNumber measure = KOVRuleNumber(KOVString(m));
          __int128 scaledMeasure = 0;
          if (!bounds.scaled || !KOVScaleMeasure(measure, scaledMeasure)) continue;
          ++scaled;
          const bool applies = KOVSegmentApplies(start, end, measure);
          ASSERT_EQ(KOVScaledApplies(bounds, scaledMeasure), applies)
              << "start " << s << " end " << e << " step " << st << " measure " << m;
          if (!applies) continue;
          KOVNumber counted = KOVRuleNumber(KOVString("5"));
          KOVNumber expected = counted;
          KOVAddSteps(counted, KOVRuleNumber(KOVString("0.0125")),
                      KOVScaledStepCount(bounds, scaledMeasure));
          KOVAddSteps(expected, KOVRuleNumber(KOVString("0.0125")),
                      KOVSegmentStepCount(start, end, step, measure));
          ASSERT_EQ(Text(counted), Text(expected))
              << "start " << s << " end " << e << " step " << st << " measure " << m;
        }
      }
    }
  }
  // The widest values (38 digits in ten-thousandths) are left to the numbers.
  EXPECT_FALSE(KOVScaleBounds(KOVRuleNumber(KOVString("0")),
                              KOVRuleNumber(KOVString("9999999999999999999999999999999999.9999")),
                              KOVRuleNumber(KOVString("1")))
                   .scaled);
  EXPECT_GT(scaled, 1000);
}

TEST(RuleSegmentsTest, HugeCountsAreExact) {
  const KOVNumber count = KOVSegmentStepCount(
      KOVRuleNumber(KOVString("1")), KOVRuleNumber(KOVString("0")),
      KOVRuleNumber(KOVString("0.0001")), KOVRuleNumber(KOVString("100000000000000000000")));
  EXPECT_EQ(Text(count), "999999999999999999990001");
  // Counter 0, 3000000, 6000000: the quotient 2.99999999997 of the span by
  // the step rounds to 3 at ten places, which must not become a fourth step.
  EXPECT_EQ(Text(KOVSegmentStepCount(KOVRuleNumber(KOVString("0")), KOVRuleNumber(KOVString("0")),
                                     KOVRuleNumber(KOVString("3000000")),
                                     KOVRuleNumber(KOVString("8999999.9999")))),
            "3");
}

TEST(RuleSegmentsTest, StepTotalsEqualRepeatedAdditions) {
  KOVNumber added = KOVRuleNumber(KOVString("5"));
  KOVNumber subtracted = KOVRuleNumber(KOVString("5"));
  const KOVNumber perStep = KOVRuleNumber(KOVString("0.0125"));
  const KOVNumber seven =
      KOVSegmentStepCount(KOVRuleNumber(KOVString("1")), KOVRuleNumber(KOVString("0")),
                          KOVRuleNumber(KOVString("1")), KOVRuleNumber(KOVString("7")));
  KOVAddSteps(added, perStep, seven);
  KOVSubtractSteps(subtracted, perStep, seven);
  EXPECT_EQ(Text(added), "5.0875");
  EXPECT_EQ(Text(subtracted), "4.9125");
  EXPECT_EQ(added.scale(), kRuleScale);
  // From zero the result takes the rules' precision and scale, not the
  // counting's wider ones.
  KOVNumber fromZero = KOVRuleNumber(KOVString(""));
  KOVAddSteps(fromZero, perStep, seven);
  EXPECT_EQ(Text(fromZero), "0.0875");
  EXPECT_EQ(fromZero.scale(), kRuleScale);
}

}  // namespace
