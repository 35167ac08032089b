/*
 * Checks that planned failures reach a caller of the host's services as result codes, and that the
 * host's allocator can be told to refuse. The fixture tests set a plan through host_.faults(),
 * make service calls through calls_, then compare the codes, the page output and the plan's own
 * counts. The plan belongs to the fixture's Host, so a test starts without another's faults. The
 * allocator functions take no host: their settings and counts outlast a test, so that test lifts
 * its refusals and measures against counts read beforehand.
 */
#include "core/fault_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host.h"
#include "core/host_allocator.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/service_calls.h"

namespace {

using kovhost::Host;
using kovhost::ServiceKind;
using kovtest::ServiceCalls;
using kovtest::TextIn;

class FaultPlanTest : public ::testing::Test {
 protected:
  FaultPlanTest() {
    host_.setDefaultDatabase(kovhost::Database::OpenInMemory());
    calls_.request().tagParameters = {{"handle", "shop"}};
  }
  // Declared before calls_, which is built from it and has to be destroyed first.
  Host host_;
  ServiceCalls calls_{host_};
};

TEST_F(FaultPlanTest, FailAlwaysHitsOnlyTheChosenServiceUntilCleared) {
  host_.faults().failAlways(ServiceKind::kPage, KOV_PAGE_GET_TAG_PARAMETER,
                            kovhost::HostResultFromCode(0x1234));
  std::string value;
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "handle", &value), 0x1234u);
  // Asked twice, since the fault must not wear off after its first hit.
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "handle", &value), 0x1234u);
  EXPECT_EQ(calls_.writeText("still works"), 0u);
  EXPECT_EQ(calls_.begin(), 0u);  // same code, other callback
  host_.faults().clear();
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "handle", &value), 0u);
  EXPECT_EQ(value, "shop");
}

TEST_F(FaultPlanTest, FailOnCallHitsOnlyTheNthCall) {
  // Calls count from one, and the failed third write leaves no text, hence the output 124. With no
  // code given the answer is kInjectedFault.
  host_.faults().failOnCall(ServiceKind::kPage, KOV_PAGE_WRITE_TEXT, 3);
  EXPECT_EQ(calls_.writeText("1"), 0u);
  EXPECT_EQ(calls_.writeText("2"), 0u);
  EXPECT_EQ(calls_.writeText("3"), kovhost::HostResultCode(kovhost::HostResult::kInjectedFault));
  EXPECT_EQ(calls_.writeText("4"), 0u);
  EXPECT_EQ(calls_.request().output, "124");

  // The count is kept for this selector alone: begin() also calls the database but is not counted,
  // so "a" is call 1 and "b" is call 2.
  host_.faults().failOnCall(ServiceKind::kDatabase, KOV_DB_OPEN_TABLE, 2,
                            kovhost::HostResultFromCode(0x77));
  ASSERT_EQ(calls_.begin(), 0u);
  uint32_t handle = 0;
  EXPECT_EQ(calls_.open("a", KOV_OPEN_NORMAL, &handle), 0u);
  EXPECT_EQ(calls_.open("b", KOV_OPEN_NORMAL, &handle), 0x77u);
  EXPECT_EQ(calls_.open("c", KOV_OPEN_NORMAL, &handle), 0u);
}

TEST_F(FaultPlanTest, BufferTooSmallOnEveryCallDefeatsTheOneRetry) {
  host_.faults().answerBufferTooSmall(ServiceKind::kPage, KOV_PAGE_GET_TAG_PARAMETER, 500);
  std::string value = "default";
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "handle", &value),
            KOV_RESULT_BUFFER_TOO_SMALL);
  // A failed read must leave the caller's value as it was.
  EXPECT_EQ(value, "default");
  TextIn name("handle");
  char buffer[8];
  uint32_t size = sizeof buffer;
  uint32_t occurrence = 0;
  // Called without the helper's retry to see the size slot itself: it goes in as 8, the room in
  // buffer, and comes back as the 500 the plan demands.
  EXPECT_EQ(calls_.page(KOV_PAGE_GET_TAG_PARAMETER, name.data(), name.sizeSlot(), buffer, &size,
                        &occurrence),
            KOV_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 500u);
  // Two calls came from readNamed, which asks once more after the first refusal, and one from the
  // direct call.
  EXPECT_EQ(host_.faults().callCount(ServiceKind::kPage, KOV_PAGE_GET_TAG_PARAMETER), 3u);

  host_.faults().answerBufferTooSmall(ServiceKind::kDatabase, KOV_DB_GET_FIELD_VALUE, 80);
  ASSERT_EQ(calls_.begin(), 0u);
  uint32_t handle = 0;
  ASSERT_EQ(calls_.open("t", KOV_OPEN_NORMAL, &handle), 0u);
  EXPECT_EQ(calls_.getText(handle, "KOVIDFIELD", &value), KOV_RESULT_BUFFER_TOO_SMALL);
}

TEST_F(FaultPlanTest, RefusedTagRegistration) {
  // The plan spells the name in mixed case and the module asks in capitals: the match ignores
  // case.
  host_.faults().refuseTagRegistration("kovSendOrder");
  uint32_t flags = 0;
  TextIn refused("KOVSENDORDER");
  TextIn accepted("kovBuyMe");
  EXPECT_NE(calls_.page(KOV_PAGE_REGISTER_TAG, refused.data(), refused.sizeSlot(), nullptr, nullptr,
                        &flags),
            0u);
  EXPECT_EQ(calls_.page(KOV_PAGE_REGISTER_TAG, accepted.data(), accepted.sizeSlot(), nullptr,
                        nullptr, &flags),
            0u);
  auto record = host_.registration().snapshot();
  // The refused tag must leave no trace in the registration, not merely return an error.
  ASSERT_EQ(record.tags.size(), 1u);
  EXPECT_EQ(record.tags[0].name, "kovBuyMe");
}

TEST(HostAllocatorTest, RefusesWhenToldAndCountsLiveBlocks) {
  const int64_t live = kovhost::HostAllocatorLiveBlocks();
  kovhost::SetHostAllocatorRefusing(true);
  EXPECT_EQ(kovhost::HostAllocate(16), nullptr);
  kovhost::SetHostAllocatorRefusing(false);
  void *block = kovhost::HostAllocate(16);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), live + 1);
  kovhost::HostRelease(block);
  // Releasing null must not lower the count, or the next comparison would be off by one.
  kovhost::HostRelease(nullptr);
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), live);

  kovhost::RefuseHostAllocationsAfter(2);
  void *first = kovhost::HostAllocate(8);
  void *second = kovhost::HostAllocate(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(kovhost::HostAllocate(8), nullptr);
  // Asked again because this refusal lasts, unlike the single one tested further down.
  EXPECT_EQ(kovhost::HostAllocate(8), nullptr);
  // Also ends the countdown set by RefuseHostAllocationsAfter; otherwise the allocations below
  // would still be refused.
  kovhost::SetHostAllocatorRefusing(false);
  kovhost::HostRelease(first);
  kovhost::HostRelease(second);
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), live);

  // One refusal only, counted with the rest.
  const uint64_t asked = kovhost::HostAllocationCount();
  // One allocation passes, the second is refused and the third passes again. The braces evaluate
  // in order, so the null is in blocks[1].
  kovhost::RefuseOneHostAllocationAfter(1);
  void *blocks[3] = {kovhost::HostAllocate(8), kovhost::HostAllocate(8), kovhost::HostAllocate(8)};
  EXPECT_NE(blocks[0], nullptr);
  EXPECT_EQ(blocks[1], nullptr);
  EXPECT_NE(blocks[2], nullptr);
  // A refused request counts as asked, so the total rises by 3 although two blocks were made.
  EXPECT_EQ(kovhost::HostAllocationCount(), asked + 3);
  for (void *block : blocks) kovhost::HostRelease(block);
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), live);
}

TEST_F(FaultPlanTest, FailNthCallCountsEveryServiceOnceOrFromThenOn) {
  // Counts calls across all services; false means that one call fails and later ones succeed.
  host_.faults().failNthCall(3, false);
  std::string value;
  EXPECT_EQ(calls_.writeText("1"), 0u);
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "handle", &value), 0u);
  EXPECT_EQ(
      calls_.begin(),
      kovhost::HostResultCode(kovhost::HostResult::kInjectedFault));  // the third, another callback
  EXPECT_EQ(calls_.writeText("4"), 0u);
  EXPECT_EQ(host_.faults().totalCalls(), 4u);
  EXPECT_EQ(host_.faults().failedSelectors(), std::vector<uint32_t>{KOV_DB_INITIALIZE});

  host_.faults().clear();
  // Counting starts anew after clear(), so the second write from here is call 2. With true, that
  // call and those after it fail, whatever their selector.
  host_.faults().failNthCall(2, true);
  EXPECT_EQ(calls_.writeText("1"), 0u);
  EXPECT_EQ(calls_.writeText("2"), kovhost::HostResultCode(kovhost::HostResult::kInjectedFault));
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "handle", &value),
            kovhost::HostResultCode(kovhost::HostResult::kInjectedFault));
  EXPECT_EQ(host_.faults().failedSelectors().size(), 2u);
  host_.faults().clear();
  EXPECT_EQ(calls_.writeText("3"), 0u);
}

}  // namespace
