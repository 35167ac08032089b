// Line identifiers and the controls that name them, through
// ProcessKOVRequest: adds within one second, the identifier's field size,
// and a bin that takes out exactly one line.
#include "shop/basket_lines.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/time/local_clock.h"
#include "shop/buy_me_payload.h"
#include "shop_fixture.h"

namespace {

using shoptest::offer;

KOVLocalTime FixedNoon() { return KOVLocalTime{2026, 12, 25, 12, 0, 0}; }

// Every request of these tests runs at the same second.
class LineIdentifiers : public shoptest::ShopTest {
 protected:
  void SetUp() override { KOVSetLocalClock(FixedNoon); }
  void TearDown() override { KOVSetLocalClock(nullptr); }
};

TEST_F(LineIdentifiers, ThreeAddsWithinOneSecondGiveThreeIdentifiers) {
  for (const char *product : {"candles", "backpack", "mug"}) {
    addToBasket({{offer(product, "5"), "1"}});
  }
  const std::vector<std::string> ids = column("UniqueID");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
  for (const std::string &id : ids) EXPECT_LE(id.size(), kKOVUniqueIDSize) << id;

  // A quantity typed for the candles changes the candles alone.
  addToBasket({{"kovSBModifiableQuantity---" + ids[0] + "---1", "4"}});
  EXPECT_EQ(column("Quantity"), (std::vector<std::string>{"4", "1", "1"}));
}

TEST_F(LineIdentifiers, OneBinTakesOutOneLine) {
  addToBasket({{offer("candles", "5"), "1"}});
  addToBasket({{offer("backpack", "5"), "1"}});
  // Lines written before identifiers were kept apart may share one.
  harness.execute(std::string("UPDATE ") + shoptest::kBasketTable +
                  " SET \"UniqueID\" = 'shared.0'");
  const std::string bin = "kovSBDeleteItem---shared.0---";
  kovtest::RunResult shown = showBasket({{bin + ".x", "9"}, {bin + ".y", "11"}});
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(lineCount(), 1u);
}

TEST(LineIdentifier, FitsTheFieldWhateverTheIndex) {
  const KOVString stamp("2461400.12345678.");
  EXPECT_STREQ(KOVLineIdentifier(stamp, 7).text(), "2461400.12345678.7");
  const KOVString longest = KOVLineIdentifier(stamp, 4000000000u);
  EXPECT_EQ(longest.length(), kKOVUniqueIDSize);
  EXPECT_STREQ(longest.text(), "2461400.123456.4000000000");
}

}  // namespace
