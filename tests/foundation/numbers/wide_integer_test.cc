// The wide-integer arithmetic against Python's integers: operands with limbs
// chosen to reach the carries, borrows and quotient corrections (all zeros,
// all 999999999, a divisor whose top limb is small), the answers computed by
// python3 from the same decimal texts.
#include "foundation/numbers/wide_integer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes the limbs from the most significant down. All but the first are padded to nine digits, so
// limbs 7 and 1, lowest first, give "1000000007" and not "17". Size 0 is zero.
std::string Text(const KOVWideInteger &w) {
  if (w.size == 0) return "0";
  std::string text = std::to_string(w.limb[w.size - 1]);
  char limb[16];
  for (int32_t i = w.size - 2; i >= 0; --i) {
    std::snprintf(limb, sizeof limb, "%09u", static_cast<unsigned>(w.limb[i]));
    text += limb;
  }
  return text;
}

// `size` limbs drawn from a few shapes; the result is trimmed.
KOVWideInteger Draw(std::mt19937 &random, int32_t size) {
  const uint32_t top = KOVWideInteger::kLimbBase - 1;
  const int shape = static_cast<int>(random() % 5);
  KOVWideInteger w;
  for (int32_t i = 0; i < size; ++i) {
    // Shape 0 keeps this random value; the other shapes replace some or all of them.
    uint32_t value = random() % KOVWideInteger::kLimbBase;
    if (shape == 1) value = top;                                // carries everywhere
    if (shape == 2) value = (random() % 4 == 0) ? 0 : top;      // long borrows
    if (shape == 3 && i == size - 1) value = 1 + random() % 3;  // small top limb
    if (shape == 4) value = (i == size - 1) ? KOVWideInteger::kLimbBase / 2 : random() % 2;
    w.limb[i] = value;
  }
  w.size = size;
  // The top limbs drawn may be zero, so the final size can be smaller than asked for, even 0.
  w.trim();
  return w;
}

struct Case {
  KOVWideInteger a, b;
};

TEST(WideIntegerTest, ArithmeticAgreesWithPythonIntegers) {
  // The fixed seed gives the same operands on every run, so a failure can be repeated.
  std::mt19937 random(20240611);
  std::vector<Case> cases;
  for (int i = 0; i < 3000; ++i) {
    const int32_t na = 1 + static_cast<int32_t>(random() % 20);
    const int32_t nb = 1 + static_cast<int32_t>(random() % 20);
    Case c{Draw(random, na), Draw(random, nb)};
    // A zero divisor would stop the Python script with an error, so it becomes 7.
    if (c.b.size == 0) c.b.limb[c.b.size++] = 7;
    cases.push_back(c);
  }

  const std::string input = ::testing::TempDir() + "wide_integer_cases.txt";
  {
    std::ofstream out(input);
    for (const Case &c : cases) out << Text(c.a) << ' ' << Text(c.b) << '\n';
  }
  // Python prints five answers per line. A dash replaces the difference when a is below b, where
  // it would be negative, and the subtraction is skipped for that pair.
  const std::string command =
      "python3 -c \"import sys\n"
      "for line in open(sys.argv[1]):\n"
      "    a, b = map(int, line.split())\n"
      "    print(a + b, a - b if a >= b else '-', a * b, a // b, (a > b) - (a < b))\" " +
      input;
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string answers;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) answers.append(chunk, n);
  ASSERT_EQ(pclose(pipe), 0) << "python3 is needed for this test";

  std::istringstream lines(answers);
  size_t checked = 0;
  for (const Case &c : cases) {
    std::string sum, difference, product, quotient;
    int order = 0;
    // Answers are matched to cases by order alone, so a missing one ends the test here.
    ASSERT_TRUE(lines >> sum >> difference >> product >> quotient >> order);
    const std::string operands = Text(c.a) + " and " + Text(c.b);
    // One result object serves all four operations, so each must replace the limbs and size left
    // by the one before.
    KOVWideInteger r;
    KOVAddWide(c.a, c.b, r);
    EXPECT_EQ(Text(r), sum) << operands;
    if (difference != "-") {
      KOVSubtractWide(c.a, c.b, r);
      EXPECT_EQ(Text(r), difference) << operands;
    }
    KOVMultiplyWide(c.a, c.b, r);
    EXPECT_EQ(Text(r), product) << operands;
    KOVDivideWide(c.a, c.b, r);
    EXPECT_EQ(Text(r), quotient) << operands;
    // The order must be exactly -1, 0 or 1, as Python computes it; the right sign alone isn't
    // enough.
    EXPECT_EQ(KOVCompareWide(c.a, c.b), order) << operands;
    ++checked;
  }
  EXPECT_EQ(checked, cases.size());
}

}  // namespace
