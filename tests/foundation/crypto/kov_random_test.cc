/*
 * Checks the Park-Miller step and the shift-register generator KOVRandom. The step is compared
 * with a published value and with plain 64-bit arithmetic, and the generator with fixed reference
 * values and its own recurrence. The clock tests install a fixed local time so that a generator
 * built without a seed becomes predictable. The last test lets threads share one such generator
 * and compares the pooled draws with a single-threaded run.
 */
#include "foundation/crypto/kov_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "foundation/text/hashed_string.h"
#include "foundation/time/local_clock.h"

namespace {

// Takes the generator by reference, so a second call would continue the sequence rather than
// repeat it.
std::vector<uint32_t> draw(KOVRandom &generator, size_t n) {
  std::vector<uint32_t> values(n);
  for (uint32_t &v : values) v = generator.next();
  return values;
}

TEST(KOVParkMillerTest, ReachesTheMinimalStandardCheckValue) {
  // Park and Miller's published check: 10 000 steps from 1.
  uint32_t state = 1;
  for (int i = 0; i < 10000; ++i) state = KOVParkMillerNext(state);
  EXPECT_EQ(state, 1043618065u);
}

TEST(KOVParkMillerTest, MatchesTheDirectProductForEveryKindOfState) {
  const uint64_t m = 2147483647u;
  // Around Schrage's quotient, near the modulus, and seeds above it (hashes
  // are full 32-bit values).
  for (uint32_t state : {1u, 2u, 127772u, 127773u, 127774u, 255546u, 2147483646u, 2147483647u,
                         2147483648u, 0x80000001u, 0xDEADBEEFu, 0xFFFFFFFFu, 0u}) {
    // The 64-bit product cannot overflow, since 16807 times a 32-bit value stays far below 2^64.
    // State 127773 gives 2147480811, still under the modulus, while 127774 gives 2147497618 and
    // reduces to 13971.
    uint64_t direct = 16807u * uint64_t{state} % m;
    // Multiples of the modulus, here 0 and 2147483647, must come out as the modulus and not as 0.
    if (direct == 0) direct = m;
    EXPECT_EQ(KOVParkMillerNext(state), direct) << state;
  }
}

// Values from a separate implementation of the generator written from its
// description (direct modular products, no Schrage).
TEST(KOVRandomTest, GivesTheReferenceSequenceForAFixedSeed) {
  struct Case {
    uint32_t seed;
    uint32_t first[4];
    uint32_t at249, at250, at1000;
  };
  const Case cases[] = {
      {1, {0x96d33093, 0x837b2250, 0xa99c50c7, 0x5c003733}, 0x4f2f9e53, 0x41a0, 0xbf4f6f2a},
      {0xDEADBEEF,
       {0x1d9654aa, 0x1c0e25b1, 0x1a6a7b3a, 0x0d304e6a},
       0x557dba5e,
       0x60d2af1b,
       0x047e772d},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seed);
    KOVRandom generator(c.seed);
    // 1001 values are needed for index 1000 to exist. Index 250 is the first one that the
    // recurrence can derive from earlier outputs.
    std::vector<uint32_t> values = draw(generator, 1001);
    EXPECT_EQ(std::vector<uint32_t>(values.begin(), values.begin() + 4),
              std::vector<uint32_t>(c.first, c.first + 4));
    EXPECT_EQ(values[249], c.at249);
    EXPECT_EQ(values[250], c.at250);
    EXPECT_EQ(values[1000], c.at1000);
  }
}

TEST(KOVRandomTest, FollowsTheShiftRegisterRecurrence) {
  KOVRandom generator(20240102u);
  std::vector<uint32_t> x = draw(generator, 3000);
  // The first 250 outputs have no predecessor 250 places back, so checking starts there: x[250]
  // must equal x[0] ^ x[103].
  for (size_t n = 250; n < x.size(); ++n) ASSERT_EQ(x[n], x[n - 250] ^ x[n - 147]) << n;
  KOVRandom again(20240102u);
  EXPECT_EQ(draw(again, 3000), x);
  KOVRandom other(20240103u);
  EXPECT_NE(draw(other, 3000), x);
}

KOVLocalTime fixedClock() { return KOVLocalTime{2024, 1, 2, 3, 4, 5}; }

class KOVRandomClockTest : public ::testing::Test {
 protected:
  void SetUp() override { KOVSetLocalClock(fixedClock); }
  // Taking the fixed clock out after each test keeps it from reaching tests that run later in the
  // same process.
  void TearDown() override { KOVSetLocalClock(nullptr); }
  static uint32_t fixedSeed() {
    // The text is the fixed time written as year, month, day, hour, minute and second, with two
    // digits for each field after the year. It must change together with fixedClock.
    return KOVHashedString("20240102030405", KOVHashedString::kIgnoreCase).hash();
  }
};

TEST_F(KOVRandomClockTest, SeedsFromTheLocalTimeOfTheFirstDraw) {
  EXPECT_EQ(KOVRandom::seedFromClock(), fixedSeed());
  KOVRandom clockSeeded;
  KOVRandom expected(fixedSeed());
  EXPECT_EQ(draw(clockSeeded, 300), draw(expected, 300));
}

// Many threads share one generator, the first draws racing the lazy seeding:
// together they must get exactly the values of one sequence, none twice.
TEST_F(KOVRandomClockTest, SharedGeneratorHandsOutOneSequenceAcrossThreads) {
  constexpr size_t kThreads = 8, kDraws = 5000;
  KOVRandom shared;
  // The outer vector gets its full size before any thread starts, so each thread can assign its
  // own element without moving the others.
  std::vector<std::vector<uint32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared, &got, t] { got[t] = draw(shared, kDraws); });
  }
  for (std::thread &thread : threads) thread.join();

  std::vector<uint32_t> all;
  for (const auto &values : got) all.insert(all.end(), values.begin(), values.end());
  KOVRandom single(fixedSeed());
  std::vector<uint32_t> expected = draw(single, kThreads * kDraws);
  // The split of values among threads varies from run to run, so both lists of 40000 are sorted
  // first. A lost or doubly issued value still changes the sorted list.
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

}  // namespace
