// Many requests on many threads at once, sharing the module-wide constants,
// the token generator and the rule cache. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kov/module.h"
#include "store/configs_action.h"
#include "support/module_harness.h"

namespace {

TEST(ConcurrentRequestsTest, TagsAndEditorsOnManyThreads) {
  kovtest::ModuleHarness harness;
  // Initialization finishes before any thread starts, so the threads only issue requests.
  ASSERT_EQ(harness.initializeResult(), 0u);
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  // Each thread appends to its own list, so no lock is needed; the lists are read only after the
  // joins.
  std::vector<std::string> tokens[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it. The other locals are captured
    // by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Copies the page, so each request can be changed without touching what the threads share.
        kovhost::HostRequest buy = harness.page();
        buy.tagName = "kovBuyMe";
        buy.tagParameters = {
            {"productID", "P" + std::to_string(i)}, {"name", "Mug"}, {"price", "4.50"}};
        if (harness.run(KOV_REQUEST_TAG, buy).output.empty()) ++failures;

        kovhost::HostRequest editor = harness.page();
        if (harness.run(KOV_REQUEST_GET_REGION_PROPERTIES, editor).output.empty()) ++failures;

        kovhost::HostRequest basket = harness.page();
        basket.tagName = "kovShoppingBasket";
        basket.tagParameters = {{"handle", "Main"}};
        basket.cgiVariables["REMOTE_ADDR"] = "10.0.0." + std::to_string(t);
        kovtest::RunResult shown = harness.run(KOV_REQUEST_TAG, basket);
        for (const kovhost::NameValue &header : shown.headers) tokens[t].push_back(header.value);

        kovhost::HostRequest action = harness.page();
        action.actionName = kKOVConfigsActionName;
        action.pageArguments = {{"handle", "Main"}};
        // The result is not checked; the action is there to run alongside the other requests.
        harness.run(KOV_REQUEST_ACTION, action);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Every cookie a basket page set carries a token no other request got.
  std::set<std::string> distinct;
  size_t total = 0;
  for (const auto &list : tokens) {
    total += list.size();
    distinct.insert(list.begin(), list.end());
  }
  // The set drops repeats, so a single value handed out twice makes it smaller than the total.
  EXPECT_EQ(distinct.size(), total);
}

}  // namespace
