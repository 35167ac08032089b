/*
 * Checks the decimal number type from its byte encoding and text forms through rounding, type
 * changes, arithmetic and comparison. Small helpers build a number of a given precision and scale
 * and turn it back into text or bytes, so most tests are tables of inputs and expected texts.
 * Three outcomes are kept apart throughout: a value, zero, and no value. The last test runs cases
 * generated by a Python script through the same operations and compares both the results and the
 * resulting types.
 */
#include "foundation/numbers/decimal_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Stands for a number without value in expected results, so it can't be confused with "0" or an
// empty text.
const char *const kNoValue = "<no value>";

std::string shown(const KOVNumber &n) { return n.hasValue() ? n.toText().text() : kNoValue; }

// Precision counts all digits and scale the decimals, so precision minus scale is the room for
// integer digits.
KOVNumber make(int32_t precision, int32_t scale, const char *text) {
  return KOVNumber(precision, scale, KOVString(text));
}

std::vector<int> bytesOf(const KOVNumber &n) {
  std::vector<int> bytes;
  const KOVString &e = n.encoding();
  // The cast goes through signed char because plain char may be unsigned, and then the negative
  // bytes would read as values above 127.
  for (uint32_t i = 0; i < e.length(); ++i) bytes.push_back(static_cast<signed char>(e.at(i)));
  return bytes;
}

// ---- encoding ----

TEST(DecimalNumberEncoding, MatchesTheDocumentedBytes) {
  struct Case {
    const char *text;
    std::vector<int> bytes;
  } cases[] = {
      {"12.5", {'p', 11, 22, 60}},
      {"0.05", {'p', -12, 60}},
      {"-3", {'n', -10, -40}},
      {"100", {'p', 12, 20}},  // trailing 00 pairs dropped
      {"0", {'o'}},
      {"-0.000", {'o'}},
      {"", {}},
  };
  // Zero has a single encoding whatever its spelling or sign, and an empty text gives no bytes at
  // all, which keeps zero and no value distinct.
  for (const Case &c : cases) EXPECT_EQ(bytesOf(KOVNumber(c.text)), c.bytes) << c.text;
}

TEST(DecimalNumberEncoding, ExtremeExponentsHaveNoZeroByte) {
  // The widest exponents: 100 integer digits, and 101 fraction digits.
  std::string whole(100, '9');
  // The 5 stands at decimal 101, one past the scale of 100. It survives because the parse keeps
  // one extra decimal when that digit is 5 or more.
  std::string tiny = "0." + std::string(100, '0') + "5";
  for (const KOVNumber &n : {make(100, 0, whole.c_str()), make(100, 100, tiny.c_str()),
                             make(100, 0, ("-" + whole).c_str())}) {
    ASSERT_TRUE(n.hasValue());
    for (int b : bytesOf(n)) EXPECT_NE(b, 0);
  }
  EXPECT_EQ(shown(make(100, 100, tiny.c_str())), tiny);
}

// ---- parsing and text ----

TEST(DecimalNumberParse, Defaults) {
  std::string thirty(30, '7');
  std::string thirtyOne(31, '7');
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"12.50", "12.5"},
      {"  -0.50  ", "-0.5"},
      {"007", "7"},
      {"1,000", kNoValue},
      {"1.2.3", "0"},
      {"12-", kNoValue},
      {"12 -", kNoValue},
      {"", kNoValue},
      {thirty.c_str(), thirty.c_str()},
      {thirtyOne.c_str(), kNoValue},
      {"12.5abc", kNoValue},
      {"12.5   ", "12.5"},
      {"12 5", kNoValue},
      {"+.5", "0.5"},
      {".", "0"},
      {"-", "0"},
      {"   ", "0"},
      {"--5", kNoValue},
      {"0.000000005", "0.000000005"},  // ninth decimal kept: it is 5 or more
      {"0.000000004", "0"},
      {"1.123456789999", "1.123456789"},  // later digits ignored, not rounded
      {"1.123456784999", "1.12345678"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(shown(KOVNumber(c.text)), c.expected) << '"' << c.text << '"';
  // The cast selects the constructor taking a C string; a null pointer gives no value, as an empty
  // text does.
  EXPECT_FALSE(KOVNumber(static_cast<const char *>(nullptr)).hasValue());
}

TEST(DecimalNumberParse, ScaleTwoKeepsAThirdDecimalOfFiveOrMore) {
  // The third decimal is 4, below 5, so it is dropped at once.
  EXPECT_EQ(shown(make(38, 2, "1.234")), "1.23");
  EXPECT_EQ(shown(make(38, 2, "1.235")), "1.235");
  // Only the one decimal after the scale can be kept; the fourth is ignored even though the third
  // stays.
  EXPECT_EQ(shown(make(38, 2, "1.2351")), "1.235");
  // The kept digit makes a later rounding match a rounding of the text.
  KOVNumber n = make(38, 2, "1.2351");
  n.round(2);
  EXPECT_EQ(shown(n), "1.24");
}

TEST(DecimalNumberParse, IntegerRoomIsPrecisionMinusScale) {
  // Precision 4 less scale 2 leaves two integer digits, so 99.99 fits and 100 does not.
  EXPECT_EQ(shown(make(4, 2, "99.99")), "99.99");
  EXPECT_EQ(shown(make(4, 2, "100")), kNoValue);
  EXPECT_EQ(shown(make(4, 2, "0099")), "99");  // leading zeros are not digits
  // With scale equal to precision there is no integer room: a zero before the point is fine, but 1
  // gives no value.
  EXPECT_EQ(shown(make(5, 5, "0.12345")), "0.12345");
  EXPECT_EQ(shown(make(5, 5, "1")), kNoValue);
}

TEST(DecimalNumberParse, AssignParsesIntoTheNumbersOwnType) {
  // Each assignment replaces the value and leaves the type at 38 and 2, checked at the end. The
  // extra-decimal rule applies here too: 3.14159 loses its third decimal, a 1, while 2.005 keeps
  // its 5.
  KOVNumber n(38, 2);
  n = "3.14159";
  EXPECT_EQ(shown(n), "3.14");
  n = KOVString("2.005");
  EXPECT_EQ(shown(n), "2.005");
  n = 12;
  EXPECT_EQ(shown(n), "12");
  n = 2.5;
  EXPECT_EQ(shown(n), "2.5");
  EXPECT_EQ(n.precision(), 38);
  EXPECT_EQ(n.scale(), 2);
  KOVNumber small(2, 0);
  // Assigning an integer is subject to the room as well: 100 needs three digits and the type has
  // two.
  small = 100;
  EXPECT_EQ(shown(small), kNoValue);
}

TEST(DecimalNumberConstruct, FromIntegersAndFloatingPoint) {
  // The smallest int32_t is written as a subtraction because 2147483648 by itself does not fit an
  // int.
  EXPECT_EQ(shown(KOVNumber(int32_t{-2147483647 - 1})), "-2147483648");
  // Above the int32_t range, so reading it as signed would give -1.
  EXPECT_EQ(shown(KOVNumber(uint32_t{4294967295u})), "4294967295");
  EXPECT_EQ(shown(KOVNumber(0.1)), "0.1");
  EXPECT_EQ(shown(KOVNumber(1.0 / 3.0)), "0.333333");
  EXPECT_EQ(shown(KOVNumber(2.0 / 3.0)), "0.666667");  // six decimals, rounded
  EXPECT_EQ(shown(KOVNumber(-19.99)), "-19.99");
  // 1e40 has 41 integer digits, past the 30 that the default type has room for.
  EXPECT_EQ(shown(KOVNumber(1e40)), kNoValue);
  EXPECT_EQ(shown(KOVNumber(std::nan(""))), kNoValue);
  KOVNumber n;
  EXPECT_EQ(shown(n), kNoValue);
  EXPECT_EQ(n.precision(), 38);
  EXPECT_EQ(n.scale(), 8);
}

TEST(DecimalNumberConstruct, InvalidTypeAcceptsNoDigits) {
  // In turn: precision zero, precision above 100, scale above precision, and a negative scale.
  // Each leaves the number with precision and scale 0 instead of the values asked for.
  const int32_t types[][2] = {{0, 0}, {101, 2}, {5, 6}, {5, -1}};
  for (const auto &type : types) {
    KOVNumber n(type[0], type[1]);
    EXPECT_EQ(n.precision(), 0);
    EXPECT_EQ(n.scale(), 0);
    n = "5";
    EXPECT_EQ(shown(n), kNoValue);
    // A fraction alone reads as zero here. The 7 is not kept as an extra decimal, unlike in a
    // valid type of scale 0.
    n = "0.7";
    EXPECT_EQ(shown(n), "0");
  }
}

// The fixed form pads with zeros up to the given places, so 12.5 becomes "12.50". It shortens a
// longer fraction only when rounding is asked for. No value prints as "0.00" at two places but as
// an empty text at zero places, while the plain form is empty for it in both.
TEST(DecimalNumberText, PlainAndFixedForms) {
  struct Case {
    int32_t scale;
    const char *text;
    int32_t places;
    bool round;
    const char *plain;
    const char *fixed;
  } cases[] = {
      {8, "12.5", 2, false, "12.5", "12.50"},
      {8, "100", 2, false, "100", "100.00"},
      {8, "0.05", 2, false, "0.05", "0.05"},
      {8, "-3", 2, false, "-3", "-3.00"},
      {8, "2.50", 2, false, "2.5", "2.50"},
      {8, "7", 2, false, "7", "7.00"},
      {2, "1.235", 2, false, "1.235", "1.235"},  // longer fractions are never cut
      {2, "1.235", 2, true, "1.235", "1.24"},
      {8, "0.5", 2, false, "0.5", "0.50"},
      {8, "-0.05", 2, false, "-0.05", "-0.05"},
      {8, "", 2, false, "", "0.00"},
      {8, "", 0, false, "", ""},
      {8, "0", 2, false, "0", "0.00"},
      {8, "12.345", 0, false, "12.345", "12.345"},
      {8, "12.345", 0, true, "12.345", "12"},
      {8, "9.995", 2, true, "9.995", "10.00"},
  };
  for (const Case &c : cases) {
    KOVNumber n = make(38, c.scale, c.text);
    EXPECT_EQ(std::string(n.toText().text()), c.plain) << c.text;
    EXPECT_EQ(std::string(n.toFixedText(c.places, c.round).text()), c.fixed) << c.text;
  }
}

TEST(DecimalNumberText, WritingIntoAKeptStringReusesOnlyItsOwnStore) {
  KOVString kept;
  KOVNumber(38, 4, KOVString("-123456789012.3456")).writeText(kept);
  // The address is remembered after a fairly long text, so the check below can tell whether the
  // store was kept.
  const char *store = kept.text();
  for (const char *text : {"0.0001", "7", "", "-0.5", "99999999999999999999.25", "12.5"}) {
    const KOVNumber n(38, 4, KOVString(text));
    n.writeText(kept);
    // The texts grow and shrink in turn, so characters left over from a longer one would show in
    // this comparison by length.
    EXPECT_EQ(std::string(kept.text(), kept.length()), std::string(n.toText().text())) << text;
  }
  // Short texts land in the same store; a wide value's text needs more room.
  KOVNumber(38, 4, KOVString("12.5")).writeText(kept);
  EXPECT_EQ(kept.text(), store);
  // A string that shares its store is given one of its own, the other keeps its text.
  const KOVString other = kept;
  KOVNumber(38, 4, KOVString("-0.0001")).writeText(kept);
  EXPECT_EQ(std::string(kept.text()), "-0.0001");
  EXPECT_EQ(std::string(other.text()), "12.5");
  EXPECT_NE(kept.text(), other.text());
}

// The fraction is cut, not rounded: -12.99 gives -12. No value gives 0, and 4294967296, which is 2
// to the 32nd, gives 0 because only the low 32 bits remain.
TEST(DecimalNumberText, ToIntegerCutsTowardZero) {
  struct Case {
    const char *text;
    int32_t expected;
  } cases[] = {{"12.99", 12},    {"-12.99", -12}, {"0.5", 0}, {"", 0}, {"2147483647", 2147483647},
               {"4294967296", 0}};  // wraps as the text conversion does
  for (const Case &c : cases) EXPECT_EQ(KOVNumber(c.text).toInteger(), c.expected) << c.text;
}

// Counted on the value, whatever form it is held in: trailing zeros of the
// text or of a product are not fraction digits.
TEST(DecimalNumberText, DigitCountsOfTheValue) {
  const std::string fortyDigits = "1234567890123456789012345678901234567890";
  struct Case {
    KOVNumber number;
    int32_t integers;
    int32_t fractions;
  } cases[] = {
      {make(38, 4, "12.50"), 2, 1},
      {make(38, 4, "-0.0500"), 0, 2},
      {make(38, 8, "1000"), 4, 0},
      {make(38, 4, "2.5") * make(38, 4, "4"), 2, 0},  // 10.0 as computed
      {make(38, 4, "0"), 0, 0},
      {make(38, 4, ""), 0, 0},
      {make(100, 50, (fortyDigits + "." + fortyDigits).c_str()), 40, 39},  // ends in 0
      {make(100, 50, (fortyDigits + ".5000").c_str()), 40, 1},
      {make(100, 10, "1") / make(100, 10, "3"), 0, 10},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.number.integerDigits(), c.integers) << shown(c.number);
    EXPECT_EQ(c.number.fractionDigits(), c.fractions) << shown(c.number);
  }
}

// ---- rounding and type changes ----

TEST(DecimalNumberRound, HalfAwayFromZero) {
  struct Case {
    const char *text;
    int32_t places;
    const char *expected;
  } cases[] = {
      {"2.345", 2, "2.35"},       {"-2.345", 2, "-2.35"}, {"2.344", 2, "2.34"},
      {"0.004", 2, "0"},          {"-0.004", 2, "0"},     {"9.995", 2, "10"},
      {"-2.5", 0, "-3"},          {"2.4999", 0, "2"},     {"0.5", 0, "1"},
      {"0.05", 1, "0.1"},         {"0.0049", 2, "0"},     {"1.23456789", -1, "1.23456789"},
      {"1.23456789", 3, "1.235"},
  };
  for (const Case &c : cases) {
    KOVNumber n(c.text);
    n.round(c.places);
    EXPECT_EQ(shown(n), c.expected) << c.text << " at " << c.places;
  }
  KOVNumber z("-0.004");  // rounds to zero, not to a negative zero
  z.round(2);
  // Compared through the encoding, because this is the form that tells a plain zero from one with
  // a sign left on it.
  EXPECT_EQ(z.encoding(), "o");
}

TEST(DecimalNumberRound, PlacesAboveTheScaleMeanTheScale) {
  KOVNumber n = make(38, 2, "1.235");  // holds the extra digit
  // Five places exceed the scale of 2, so the call rounds at 2 and removes the extra digit instead
  // of leaving 1.235 alone.
  n.round(5);
  EXPECT_EQ(shown(n), "1.24");
}

TEST(DecimalNumberRound, CarryPastTheRoomGivesNoValue) {
  KOVNumber n = make(4, 2, "99.995");
  // 99.995 has two integer digits and fits, but rounds to 100.00, which needs three. The number
  // then loses its value instead of keeping the old one.
  n.round(2);
  EXPECT_FALSE(n.hasValue());
}

// Parts out and in, and a value taken over from a number of another type:
// each either gives the same value at the target's type or refuses and
// leaves the target alone.
TEST(DecimalNumberPrecision, PartsAndTakenValuesKeepTheValueOrRefuse) {
  struct Case {
    int32_t precision, scale;
    const char *text;
    const char *taken;  // at 38/4, or kNoValue when refused
  } cases[] = {
      {75, 25, "9.99", "9.99"},
      {75, 25, "-0.0001", "-0.0001"},
      {75, 25, "0", "0"},
      {75, 25, "1.23456", kNoValue},                              // a fifth fraction digit
      {75, 25, "1.2000", "1.2"},                                  // trailing zeros within the scale
      {75, 25, "12345678901234567890123456789012345", kNoValue},  // 35 integer digits
      {75, 25, "1234567890123456789012345678901234.5", "1234567890123456789012345678901234.5"},
      {100, 50, "1234567890123456789012345678901234567890", kNoValue},  // past 38 digits
      {75, 25, "", kNoValue},
  };
  for (const Case &c : cases) {
    const KOVNumber from = make(c.precision, c.scale, c.text);
    // The target starts at 7, a value no row uses, so an untouched target can be told from one
    // that was written.
    KOVNumber taken = make(38, 4, "7");
    const bool took = taken.takeValueOf(from);
    EXPECT_EQ(took, std::string(c.taken) != kNoValue) << c.text;
    EXPECT_EQ(shown(taken), took ? c.taken : "7") << c.text;
    EXPECT_EQ(taken.precision(), 38);
    EXPECT_EQ(taken.scale(), 4);

    KOVNumberParts parts;
    if (!from.toParts(parts)) {
      // Parts can be refused for two reasons only: the number has no value, or its digits on both
      // sides of the point come to more than 38.
      EXPECT_TRUE(!from.hasValue() || from.integerDigits() + from.fractionDigits() > 38) << c.text;
      continue;
    }
    KOVNumber assigned = make(38, 4, "7");
    // Trailing zeros past the scale are dropped; other digits refuse.
    const bool fits = assigned.assignParts(parts);
    EXPECT_EQ(shown(assigned), fits ? shown(from) : "7") << c.text;
    // This type leaves 60 integer and 40 fraction digits, more than any row with parts needs, so a
    // refusal here can't come from lack of room.
    KOVNumber wide = make(100, 40, "7");
    ASSERT_TRUE(wide.assignParts(parts)) << c.text;
    EXPECT_EQ(shown(wide), shown(from)) << c.text;
  }
  KOVNumberParts trailing;
  // The value is the coefficient divided by ten to the power of the fraction count, so 1250000
  // with 6 is 1.25. The two zeros past scale 4 are dropped without loss.
  trailing.coefficient = 1250000;  // 1.250000
  trailing.fraction = 6;
  KOVNumber rule = make(38, 4, "0");
  ASSERT_TRUE(rule.assignParts(trailing));
  EXPECT_EQ(shown(rule), "1.25");
  // Now the sixth decimal is 1 and can't be dropped without changing the value, so the call
  // refuses and 1.25 stays.
  trailing.coefficient = 1250001;
  EXPECT_FALSE(rule.assignParts(trailing));
  EXPECT_EQ(shown(rule), "1.25");
}

// A refused call changes neither value nor type. Room is judged on the integer digits held before
// rounding: 99.995 has two and is accepted at 4 and 2, then rounds to 100.00 and ends with no
// value but with the new type. Keeping both settings still rounds an extra decimal away, turning
// 1.235 into 1.24.
TEST(DecimalNumberPrecision, SetPrecisionAndScale) {
  struct Case {
    int32_t p, s;
    const char *text;
    int32_t newP, newS;
    bool accepted;
    const char *expected;
    int32_t resultP, resultS;
  } cases[] = {
      {38, 8, "12.345", 38, 2, true, "12.35", 38, 2},
      {38, 8, "12.345", KOVNumber::kKeep, 1, true, "12.3", 38, 1},
      {38, 8, "12.345", 10, KOVNumber::kKeep, true, "12.345", 10, 8},
      {38, 8, "12.345", 0, 0, false, "12.345", 38, 8},
      {38, 8, "12.345", 101, 0, false, "12.345", 38, 8},
      {38, 8, "12.345", 10, 11, false, "12.345", 38, 8},
      {38, 8, "12.345", 10, -2, false, "12.345", 38, 8},
      {38, 8, "12345", 6, 2, false, "12345", 38, 8},  // room 4 < 5 digits held
      {38, 8, "1234", 6, 2, true, "1234", 6, 2},      // exactly the room
      {38, 2, "1.235", KOVNumber::kKeep, KOVNumber::kKeep, true, "1.24", 38, 2},
      {5, 3, "99.995", 4, 2, true, kNoValue, 4, 2},  // the rounding carries past the room
      {38, 8, "", 4, 2, true, kNoValue, 4, 2},
  };
  for (const Case &c : cases) {
    KOVNumber n = make(c.p, c.s, c.text);
    EXPECT_EQ(n.setPrecisionAndScale(c.newP, c.newS), c.accepted) << c.text << " " << c.newP;
    EXPECT_EQ(shown(n), c.expected) << c.text << " " << c.newP << "," << c.newS;
    EXPECT_EQ(n.precision(), c.resultP);
    EXPECT_EQ(n.scale(), c.resultS);
  }
}

// ---- arithmetic ----

TEST(DecimalNumberArithmetic, KnownResults) {
  EXPECT_EQ(shown(KOVNumber("0.1") + KOVNumber("0.2")), "0.3");
  // The left operand's scale sets the decimals of the result: eight here for the default type,
  // four in the next line for the same division.
  EXPECT_EQ(shown(KOVNumber("10") / KOVNumber("3")), "3.33333333");
  EXPECT_EQ(shown(make(38, 4, "10") / KOVNumber("3")), "3.3333");
  EXPECT_EQ(shown(make(38, 4, "2") / KOVNumber("3")), "0.6667");
  KOVNumber product = make(38, 4, "19.99") * make(38, 4, "0.0725");
  EXPECT_EQ(shown(product), "1.4493");  // 1.449275
  product.round(2);
  // This rounds the stored 1.4493, not the exact product, since the product was already rounded to
  // scale 4.
  EXPECT_EQ(shown(product), "1.45");
  EXPECT_EQ(shown(make(38, 4, "2.5") * 3), "7.5");
  KOVNumber half = KOVNumber("33");
  half /= KOVNumber("2");
  EXPECT_EQ(shown(half), "16.5");
}

// A left operand with no value or zero takes the right one's type along with its value, and
// subtraction flips the sign. A right operand with no value or zero changes nothing, so adding
// zero to no value still gives no value.
TEST(DecimalNumberArithmetic, EmptyLeftTakesOverTheRightOperand) {
  KOVNumber sum;
  sum += make(10, 3, "5");
  EXPECT_EQ(shown(sum), "5");
  EXPECT_EQ(sum.precision(), 10);
  EXPECT_EQ(sum.scale(), 3);
  KOVNumber difference = make(38, 8, "0");
  difference -= make(12, 2, "5.25");
  EXPECT_EQ(shown(difference), "-5.25");
  EXPECT_EQ(difference.scale(), 2);
  KOVNumber unchanged = make(38, 4, "1.5");
  unchanged += KOVNumber();
  unchanged -= KOVNumber("0");
  EXPECT_EQ(shown(unchanged), "1.5");
  KOVNumber none;
  none += KOVNumber("0");
  EXPECT_FALSE(none.hasValue());
}

TEST(DecimalNumberArithmetic, ZeroAndNoValueInProductsAndQuotients) {
  KOVNumber left = make(38, 4, "3");
  left *= KOVNumber();
  EXPECT_FALSE(left.hasValue());
  EXPECT_EQ(left.scale(), 4);  // the value only is copied
  left = make(38, 4, "3") * KOVNumber("0");
  EXPECT_EQ(left.encoding(), "o");
  EXPECT_FALSE((KOVNumber() * KOVNumber("3")).hasValue());

  // Division by zero depends on the dividend and its type: 1 at the default type gives no value,
  // while zero divided by zero stays zero.
  KOVNumber byZero = KOVNumber("1") / KOVNumber("0");
  EXPECT_FALSE(byZero.hasValue());
  EXPECT_EQ(std::string(byZero.toFixedText(2).text()), "0.00");
  EXPECT_FALSE((KOVNumber("1") / KOVNumber()).hasValue());
  EXPECT_EQ((KOVNumber("0") / KOVNumber("0")).encoding(), "o");
  // With room for fifty integer digits the dividend becomes fifty nines.
  EXPECT_EQ(shown(make(100, 50, "1") / KOVNumber("0")), std::string(50, '9'));
}

// When the exact result needs more integer digits than the left type has room for, the left
// operand is left as it was. At 4 and 2, 50 times 2 is 100 and is refused, while 10 divided by
// 0.11 is 90.909... and is stored as 90.91.
TEST(DecimalNumberArithmetic, OverflowKeepsTheLeftOperand) {
  struct Case {
    const char *left;
    char op;
    const char *right;
    const char *expected;
  } cases[] = {
      {"99.99", '+', "0.01", "99.99"},  // 100 needs three integer digits
      {"50", '+', "49.99", "99.99"},    // exactly the room is allowed
      {"-99.99", '-', "1", "-99.99"},  {"50", '*', "2", "50"},       {"9.9", '*', "10", "99"},
      {"99", '/', "0.5", "99"},        {"10", '/', "0.11", "90.91"},
  };
  for (const Case &c : cases) {
    KOVNumber n = make(4, 2, c.left);
    KOVNumber r = make(4, 2, c.right);
    if (c.op == '+') n += r;
    if (c.op == '-') n -= r;
    if (c.op == '*') n *= r;
    if (c.op == '/') n /= r;
    EXPECT_EQ(shown(n), c.expected) << c.left << c.op << c.right;
  }
}

// Unlike the overflow above, these results fit before rounding and outgrow the room only through
// the carry. They end with no value, not with the old left operand.
TEST(DecimalNumberArithmetic, RoundingCarryPastTheRoomGivesNoValue) {
  KOVNumber sum = make(4, 2, "99.99");
  // The exact sum is 99.995, with two integer digits; the third decimal comes from the right
  // operand's scale of 3.
  sum += make(10, 3, "0.005");  // larger right scale: rounded to 100.00
  EXPECT_FALSE(sum.hasValue());
  KOVNumber product = make(4, 2, "99.995");  // extra digit kept by the parse
  product *= KOVNumber("1");
  EXPECT_FALSE(product.hasValue());
  KOVNumber quotient = make(4, 2, "99.999");
  quotient /= make(10, 5, "1.00001");  // 99.998000... rounds to 100.00
  EXPECT_FALSE(quotient.hasValue());
}

TEST(DecimalNumberArithmetic, RoundingDropsALongTail) {
  // 0.9 x 0.999...9 (37 nines) at scale 0: 38 digits are dropped and the
  // first of them still decides.
  KOVNumber product = make(38, 0, "0.9") * make(38, 37, ("0." + std::string(37, '9')).c_str());
  EXPECT_EQ(shown(product), "1");
  KOVNumber small = make(38, 0, "0.5") * make(38, 37, ("0." + std::string(37, '9')).c_str());
  EXPECT_EQ(small.encoding(), "o");  // 0.4999...95
}

TEST(DecimalNumberArithmetic, EqualScalesDoNotRoundASum) {
  // The extra parse digits survive an addition of like-typed numbers and are
  // only rounded away later.
  KOVNumber sum = make(38, 2, "1.235") + make(38, 2, "1.235");
  EXPECT_EQ(shown(sum), "2.47");
  // The sum ends in 1, a digit the parse would have dropped, yet it stays because both scales are
  // 2 and nothing is rounded.
  KOVNumber three = make(38, 2, "1.235") + make(38, 2, "1.006");
  EXPECT_EQ(shown(three), "2.241");
}

// In each step the right operand is the number being written, so its value must be read in full
// before the result replaces it. The values run 1.5, 3, 9, 1 and 0.
TEST(DecimalNumberArithmetic, OperandsMayBeTheSameNumber) {
  KOVNumber n("1.5");
  const KOVNumber &same = n;  // through a reference, as aliasing code would
  n += same;
  EXPECT_EQ(shown(n), "3");
  n *= same;
  EXPECT_EQ(shown(n), "9");
  n /= same;
  EXPECT_EQ(shown(n), "1");
  n -= same;
  EXPECT_EQ(n.encoding(), "o");
}

TEST(DecimalNumberArithmetic, OperatorsLeaveTheirOperandsAlone) {
  KOVNumber a = make(38, 4, "2");
  KOVNumber b("3");
  KOVNumber c = a + b;
  c = a - b;
  c = a * b;
  c = a / b;
  EXPECT_EQ(shown(a), "2");
  EXPECT_EQ(shown(b), "3");
  EXPECT_EQ(shown(c), "0.6667");
  // The scale comes from the left operand, not from the default type of the right one.
  EXPECT_EQ(c.scale(), 4);
}

TEST(DecimalNumberArithmetic, WideValuesOutsideTheFastPath) {
  // Products, sums and quotients of more than 38 digits.
  KOVNumber a = make(100, 20, "123456789012345678901234567890.12345678901234567890");
  KOVNumber b = make(100, 20, "987654321098765432109876543210.98765432109876543210");
  EXPECT_EQ(shown(a + b), "1111111110111111111011111111101.111111110111111111");
  EXPECT_EQ(shown(a * b),
            "121932631137021795226185032733866788594511507391561194939744.87120865336229233322");
  EXPECT_EQ(shown(b / a), "8.00000007290000066339");
  // The dividend has 61 digits and the whole quotient 60; the next digit would be 1, so it rounds
  // down.
  EXPECT_EQ(shown(make(100, 0, ("1" + std::string(60, '0')).c_str()) / make(100, 0, "7")),
            "142857142857142857142857142857142857142857142857142857142857");
}

TEST(DecimalNumberArithmetic, QuotientDigitEstimatedOneTooHigh) {
  // Divisors built so that the long division's first guess of a quotient
  // limb survives the two-limb test and is still one too large (the rare
  // add-back step); a missed correction shows in the rounding digit or in
  // the limbs after it. Expected values from Python's decimal module.
  const char *divisor = "600000000123456789987654321111111111222222222";
  EXPECT_EQ(shown(make(100, 0, "46666666509602194665706447500000000000000000000000000") /
                  make(100, 0, divisor)),
            "77777777");
  EXPECT_EQ(shown(make(100, 0,
                       "46666666629602194690397805300000000000000000000000000012345678098765432") /
                  make(100, 0, divisor)),
            "77777777699999999871970736");
}

// ---- comparison and sign ----

TEST(DecimalNumberCompare, OrdersAsTheValues) {
  const char *ascending[] = {"-1000",  "-1.25", "-1.2", "-0.001", "0",
                             "0.0001", "0.5",   "5",    "10",     "100"};
  KOVNumber none;
  for (size_t i = 0; i < sizeof ascending / sizeof *ascending; ++i) {
    KOVNumber x(ascending[i]);
    // No value sorts below every number, including -1000, and so is not treated as zero.
    EXPECT_LT(none, x) << ascending[i];
    EXPECT_EQ(x, x);
    // Each pair is taken once with the smaller number first; the swapped comparisons below cover
    // the other direction.
    for (size_t j = i + 1; j < sizeof ascending / sizeof *ascending; ++j) {
      KOVNumber y(ascending[j]);
      EXPECT_LT(x, y) << ascending[i] << " < " << ascending[j];
      EXPECT_LE(x, y);
      EXPECT_GT(y, x);
      EXPECT_GE(y, x);
      EXPECT_NE(x, y);
    }
  }
  EXPECT_EQ(make(38, 2, "1.50"), make(10, 8, "1.5"));  // the type plays no part
  // Two numbers without value are equal, whether default-built or read from an empty text.
  EXPECT_EQ(KOVNumber(), KOVNumber(""));
}

TEST(DecimalNumberCompare, ZeroOrEmptyAndNegate) {
  EXPECT_TRUE(KOVNumber().isZeroOrEmpty());
  EXPECT_TRUE(KOVNumber("0").isZeroOrEmpty());
  EXPECT_FALSE(KOVNumber("0.01").isZeroOrEmpty());
  KOVNumber n("12.5");
  n.negate();
  EXPECT_EQ(shown(n), "-12.5");
  // Negating swaps the leading letter and flips the sign of each byte after it, so doing it twice
  // restores the original bytes.
  EXPECT_EQ(bytesOf(n), (std::vector<int>{'n', -11, -22, -60}));
  n.negate();
  EXPECT_EQ(bytesOf(n), (std::vector<int>{'p', 11, 22, 60}));
  KOVNumber zero("0");
  // Neither zero nor no value has a sign to flip, so both stay as they are.
  zero.negate();
  EXPECT_EQ(zero.encoding(), "o");
  KOVNumber none;
  none.negate();
  EXPECT_FALSE(none.hasValue());
}

// ---- generated cases against Python's decimal module ----

std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A tilde in the case lines stands for an empty text.
std::string unfield(const std::string &f) { return f == "~" ? "" : f; }

// One generated case: the operation, two operand texts with their types, and the expected text and
// type. Some operations use the right-hand fields otherwise: "round" reads its places from the
// right text, "fixed" takes places and the rounding switch from rp and rs, and "setps" takes the
// new type from them. The flag is read for "setps" alone.
struct OracleCase {
  std::string op, left, right, expected, flag;
  int32_t lp, ls, rp, rs, ep, es;
};

// Runs the script and reads one case per line. A pipe that can't be opened or a failing script
// gives an empty list, which the calling test reports through its minimum count.
std::vector<OracleCase> readOracleCases() {
  std::string command =
      std::string("python3 ") + KOV_SOURCE_DIR + "/tests/foundation/numbers/decimal_oracle.py";
  FILE *pipe = popen(command.c_str(), "r");
  std::vector<OracleCase> cases;
  if (pipe == nullptr) return cases;
  std::string line;
  char chunk[4096];
  while (fgets(chunk, sizeof chunk, pipe) != nullptr) {
    line += chunk;
    // fgets returns a line longer than the buffer in pieces, so they are collected until the
    // newline arrives.
    if (line.empty() || line.back() != '\n') continue;
    line.pop_back();
    std::vector<std::string> f = splitTabs(line);
    line.clear();
    // Lines without exactly eleven fields are skipped; the indexes below depend on that count.
    if (f.size() != 11) continue;
    OracleCase c;
    c.op = f[0];
    c.lp = std::atoi(f[1].c_str());
    c.ls = std::atoi(f[2].c_str());
    c.left = unfield(f[3]);
    c.rp = std::atoi(f[4].c_str());
    c.rs = std::atoi(f[5].c_str());
    c.right = unfield(f[6]);
    c.expected = unfield(f[7]);
    c.ep = std::atoi(f[8].c_str());
    c.es = std::atoi(f[9].c_str());
    c.flag = f[10];
    cases.push_back(c);
  }
  int status = pclose(pipe);
  // A script that fails midway may have printed some cases already, and these are dropped so that
  // a partial run can't pass.
  if (status != 0) cases.clear();
  return cases;
}

// The text the oracle states for a result; a number without value is "".
// Written into a string kept from case to case too, which must say the same.
std::string textOf(const KOVNumber &n) {
  // Static, so each call writes over the text of the one before, and leftovers of a longer text
  // would show.
  static KOVString kept;
  n.writeText(kept);
  const std::string written(kept.text(), kept.length());
  const std::string text = n.toText().text();
  // When the two forms differ, the description is returned in place of the number's text, so the
  // caller's comparison fails and shows both.
  return written == text ? text : "toText \"" + text + "\", written \"" + written + "\"";
}

// The encoding of a computed number is that of its text read into a type
// that holds every digit of it: the value's forms inside the number all give
// the one canonical encoding. Returns a description of a mismatch or "".
std::string encodingMismatch(const KOVNumber &n) {
  std::string text = textOf(n);
  if (text.empty()) return "";
  size_t point = text.find('.');
  int32_t fraction = point == std::string::npos ? 0 : static_cast<int32_t>(text.size() - point - 1);
  // For "-12.5" the size is 5; less one fraction digit, the point and the sign, that leaves 2
  // integer digits.
  int32_t whole =
      static_cast<int32_t>(text.size()) - fraction - (fraction ? 1 : 0) - (text[0] == '-' ? 1 : 0);
  // Without a type wide enough to reread every digit there is nothing to compare with, so such a
  // text counts as a match.
  if (whole + fraction > KOVNumber::kMaximumPrecision) return "";
  KOVNumber reread = make(whole + fraction > 0 ? whole + fraction : 1, fraction, text.c_str());
  if (n.encoding() == reread.encoding()) return "";
  return "encoding differs from that of its text " + text;
}

// Runs one case; returns a description of the mismatch or "".
std::string check(const OracleCase &c) {
  KOVNumber left = make(c.lp, c.ls, c.left.c_str());
  std::string got;
  // The left operand's type is the expected one unless a branch below replaces it with that of its
  // result.
  int32_t p = left.precision(), s = left.scale();
  if (c.op == "parse") {
    got = textOf(left);
    std::string mismatch = encodingMismatch(left);
    if (!mismatch.empty()) return mismatch;
  } else if (c.op == "add" || c.op == "sub" || c.op == "mul" || c.op == "div") {
    KOVNumber right = make(c.rp, c.rs, c.right.c_str());
    KOVNumber result = c.op == "add"   ? left + right
                       : c.op == "sub" ? left - right
                       : c.op == "mul" ? left * right
                                       : left / right;
    got = textOf(result);
    p = result.precision();
    s = result.scale();
    std::string mismatch = encodingMismatch(result);
    if (!mismatch.empty()) return mismatch;
  } else if (c.op == "round") {
    left.round(std::atoi(c.right.c_str()));
    got = textOf(left);
    std::string mismatch = encodingMismatch(left);
    if (!mismatch.empty()) return mismatch;
  } else if (c.op == "fixed") {
    got = left.toFixedText(c.rp, c.rs != 0).text();
  } else if (c.op == "setps") {
    bool accepted = left.setPrecisionAndScale(c.rp, c.rs);
    if ((accepted ? "1" : "0") != c.flag) return "accepted=" + std::to_string(accepted);
    got = textOf(left);
    p = left.precision();
    s = left.scale();
  } else if (c.op == "cmp") {
    KOVNumber right = make(c.rp, c.rs, c.right.c_str());
    int order = left.compare(right);
    got = std::to_string(order);
    // Checks that the operators follow the sign of compare and that swapping the operands gives
    // exactly the negated result.
    bool consistent = (left < right) == (order < 0) && (left == right) == (order == 0) &&
                      (left > right) == (order > 0) && (right.compare(left) == -order);
    if (!consistent) return "operators disagree with compare";
    // Returns here because a comparison yields no number whose type could be checked below.
    return got == c.expected ? "" : "got " + got;
  } else if (c.op == "toint") {
    got = std::to_string(left.toInteger());
    return got == c.expected ? "" : "got " + got;
  } else {
    return "unknown operation";
  }
  if (got != c.expected) return "got \"" + got + "\"";
  if (p != c.ep || s != c.es) return "type " + std::to_string(p) + "," + std::to_string(s);
  return "";
}

TEST(DecimalNumberOracle, GeneratedCasesMatchPythonDecimal) {
  std::vector<OracleCase> cases = readOracleCases();
  // A missing interpreter or script would leave few or no cases, and the loop below would then
  // pass without testing anything.
  ASSERT_GT(cases.size(), 5000u) << "python3 and " KOV_SOURCE_DIR
                                    "/tests/foundation/numbers/decimal_oracle.py must run";
  int failures = 0;
  for (const OracleCase &c : cases) {
    std::string problem = check(c);
    if (problem.empty()) continue;
    // Prints the first 25 mismatches only, but counts them all for the final check.
    if (++failures <= 25) {
      ADD_FAILURE() << c.op << " [" << c.lp << "," << c.ls << "] \"" << c.left << "\" [" << c.rp
                    << "," << c.rs << "] \"" << c.right << "\": expected \"" << c.expected << "\" ("
                    << c.ep << "," << c.es << "), " << problem;
    }
  }
  EXPECT_EQ(failures, 0) << "of " << cases.size() << " cases";
}

}  // namespace
