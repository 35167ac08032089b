// The registered action names: what the checkout puts into its addresses and
// what dispatch matches, read by request threads while a late or repeated
// initialisation sets them.
#include "host/action_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Str(const KOVString &text) { return std::string(text.text(), text.length()); }

// Four readers spin while this thread flips the name between two spellings. Each copies the name
// into its own string before comparing, so a mixture of the two counts as torn.
TEST(ActionNames, ReadersSeeOneWholeNameWhileItChanges) {
  const KOVAction action = KOVAction::kSendOrderProductList;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string name = Str(KOVRegisteredActionName(action));
        if (name != "SBBuildSendOrderProductList" && name != "Basket.SendList") ++torn;
        // The answer is ignored because it depends on which spelling is set at that moment; the
        // call runs the lookup alongside the writes.
        KOVAction found;
        (void)KOVFindRegisteredAction("BASKET.SENDLIST", &found);
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    KOVSetRegisteredActionName(action, i % 2 ? "Basket.SendList" : "SBBuildSendOrderProductList");
  }
  stop = true;
  for (std::thread &reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
  // The last pass, i = 1999, left Basket.SendList registered; putting the own name back is what
  // makes the final lookup below fail.
  KOVSetRegisteredActionName(action, KOVActionOwnName(action));
  EXPECT_EQ(Str(KOVRegisteredActionName(action)), "SBBuildSendOrderProductList");
  KOVAction found;
  ASSERT_TRUE(KOVFindRegisteredAction("ShoppingBasketConfigs", &found));
  EXPECT_EQ(found, KOVAction::kShoppingBasketConfigs);
  EXPECT_FALSE(KOVFindRegisteredAction("Basket.SendList", &found));
}

}  // namespace
