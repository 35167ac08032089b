// Dispatch through ProcessKOVRequest: selectors, tag names, tags a region
// disables, and the C boundary that no exhausted allocator gets through.
#include <gtest/gtest.h>

#include <string>

#include "core/host_allocator.h"
#include "kov/module.h"
#include "support/module_harness.h"

namespace {

using kovtest::ModuleHarness;

// Enough for kovBuyMe to give output, so an empty answer in the tests below means the tag was not
// served.
const kovhost::NameValueList kBuyMeParameters = {
    {"productID", "P1"}, {"name", "Mug"}, {"price", "4.50"}};

// A page callback that fails the test when it is called at all. The 0 lets the module carry on, so
// the test still reaches its own checks.
uint32_t failIfCalled(void *, uint32_t, void *, void *, void *, void *, void *) {
  ADD_FAILURE() << "the host was called";
  return 0;
}
// The same guard for the database callback, which takes one more pointer.
uint32_t failIfCalledDb(void *, uint32_t, void *, void *, void *, void *, void *, void *) {
  ADD_FAILURE() << "the database was called";
  return 0;
}

TEST(DispatchTest, UnknownSelectorTouchesNothing) {
  KOVRequest request{};
  request.pageService = failIfCalled;
  request.databaseService = failIfCalledDb;
  // Zero and an all lower-case code must be refused just like a made-up one.
  for (uint32_t selector : {KOV_FOURCC('M', 'X', 'y', 'z'), 0u, KOV_FOURCC('m', 't', 'a', 'g')}) {
    request.selector = selector;
    EXPECT_EQ(ProcessKOVRequest(&request), KOV_RESULT_UNKNOWN_SELECTOR);
  }
  // Terminate succeeds although this test sent no initialize, and it too must leave both callbacks
  // alone.
  request.selector = KOV_REQUEST_TERMINATE;
  EXPECT_EQ(ProcessKOVRequest(&request), 0u);
}

TEST(DispatchTest, TagNamesMatchWithoutRegardToCase) {
  ModuleHarness harness;
  kovtest::RunResult lower = harness.runTag("kovbuyme", kBuyMeParameters);
  EXPECT_EQ(lower.code, 0u);
  // The output has the tag's own spelling, not the lower-case one of the request.
  EXPECT_NE(lower.output.find("kovBuyMe="), std::string::npos) << lower.output;
  EXPECT_EQ(harness.runTag("kovNoSuchTag", kBuyMeParameters).output, "");
}

// Only the exact text "no" disables: other capitals or a trailing blank leave the tag served. A
// disabled tag still answers code 0, with empty output, so the output is what tells the cases
// apart.
TEST(DispatchTest, RegionPropertyNoDisablesTheTag) {
  ModuleHarness harness;
  harness.page().regionKey = "/shop";
  struct Case {
    const char *value;
    bool served;
  } cases[] = {{"no", false}, {"No", true}, {"NO", true}, {"yes", true}, {"no ", true}};
  for (const Case &c : cases) {
    ASSERT_TRUE(harness.host().regionStore()->set("/shop", "kovBuyMe", c.value));
    kovtest::RunResult shown = harness.runTag("kovBuyMe", kBuyMeParameters);
    EXPECT_EQ(shown.code, 0u);
    EXPECT_EQ(!shown.output.empty(), c.served) << c.value;
  }
  harness.page().regionKey = "/elsewhere";
  EXPECT_FALSE(harness.runTag("kovBuyMe", kBuyMeParameters).output.empty());
}

TEST(BoundaryTest, RefusedAllocationEndsTheRequestWithGeneralFailure) {
  ModuleHarness harness;
  kovhost::RefuseHostAllocationsAfter(0);
  kovtest::RunResult shown = harness.runTag("kovBuyMe", kBuyMeParameters);
  // Lifted before the checks, since the second request needs the allocator again.
  kovhost::SetHostAllocatorRefusing(false);
  EXPECT_EQ(shown.code, KOV_RESULT_GENERAL);
  // The process lives on and the next request is served.
  EXPECT_EQ(harness.runTag("kovBuyMe", kBuyMeParameters).code, 0u);
}

TEST(BoundaryTest, RefusedAllocationDuringInitialization) {
  // Passing false leaves the initialize call to the test, which needs the refusal in place first.
  ModuleHarness harness(false);
  kovhost::RefuseHostAllocationsAfter(0);
  uint32_t code = harness.host().initialize();
  kovhost::SetHostAllocatorRefusing(false);
  EXPECT_EQ(code, KOV_RESULT_GENERAL);
  // The failed attempt must leave nothing behind that stops a second one.
  EXPECT_EQ(harness.host().initialize(), 0u);
}

}  // namespace
