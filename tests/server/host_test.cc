/*
 * Drives a Host with a fake module to check what passes between them: memory functions,
 * registration, page services, result codes and database sessions. A test puts its module code in
 * moduleBody; the host enters through FakeModule, which notes the selector and runs that code, and
 * the code calls back into the host through the request it was given. Both globals outlive a test,
 * so the fixture resets them. Failures inside the module come back as small distinct numbers that
 * name the step. Allocator counts are compared with a value read at the start of the test.
 */
#include "core/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/host_allocator.h"
#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/module_side_calls.h"
#include "support/service_calls.h"

namespace {

using kovhost::Host;
using kovhost::HostRequest;

// The module under test is a function the test supplies.
std::function<uint32_t(KOVRequest *)> moduleBody;
// Requests may run on several threads at once, and each adds to selectorsSeen.
std::mutex seenMutex;
std::vector<uint32_t> selectorsSeen;

uint32_t FakeModule(KOVRequest *request) {
  {
    std::lock_guard<std::mutex> lock(seenMutex);
    selectorsSeen.push_back(request->selector);
  }
  // Read without the lock, so a test must not change moduleBody while requests are running.
  return moduleBody ? moduleBody(request) : 0;
}

// Passes the request's own hostUserData back with the call; arguments a selector does not use stay
// null.
uint32_t Page(KOVRequest *r, uint32_t selector, void *a1 = nullptr, void *a2 = nullptr,
              void *a3 = nullptr, void *a4 = nullptr, void *a5 = nullptr) {
  return r->pageService(r->hostUserData, selector, a1, a2, a3, a4, a5);
}

// Adds one record to table "t" (defining its field on first use), and ends
// the session only when asked.
uint32_t AddRecord(KOVRequest *r, bool terminate) {
  // The results 1 to 4 tell which step failed; a failing terminate returns the service's own code.
  if (kovtest::CallDatabase(r, KOV_DB_INITIALIZE) != 0) return 1;
  kovtest::TextIn table("t");
  kovtest::TextIn empty("");
  kovtest::TextIn field("Name");
  uint32_t mode = KOV_OPEN_DEFINE;
  uint32_t handle = 0;
  uint32_t word = KOV_FIELD_WORD(0, KOV_KIND_MEMO, 0);
  if (kovtest::CallDatabase(r, KOV_DB_OPEN_TABLE, &handle, table.data(), table.sizeSlot(),
                            empty.data(), empty.sizeSlot(), &mode) != 0) {
    return 2;
  }
  uint32_t count = 0;
  // A new table has no fields yet, so the first caller defines one; later callers find a count
  // above zero and skip that step.
  kovtest::CallDatabase(r, KOV_DB_GET_FIELD_COUNT, &handle, nullptr, nullptr, nullptr, nullptr,
                        &count);
  if (count == 0 && kovtest::CallDatabase(r, KOV_DB_ADD_FIELD, &handle, field.data(),
                                          field.sizeSlot(), nullptr, nullptr, &word)) {
    return 3;
  }
  if (kovtest::CallDatabase(r, KOV_DB_CREATE_RECORD, &handle) != 0 ||
      kovtest::CallDatabase(r, KOV_DB_ADD_RECORD, &handle) != 0) {
    return 4;
  }
  kovtest::CallDatabase(r, KOV_DB_CLOSE_TABLE, &handle);
  // Without this call the module returns with its session still open, the case the rollback test
  // needs.
  if (terminate) return kovtest::CallDatabase(r, KOV_DB_TERMINATE);
  return 0;
}

// Shares one in-memory database between the host and the test, so that a test can look past the
// module's result and see which records were kept.
class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    moduleBody = nullptr;
    selectorsSeen.clear();
    host_.setDefaultDatabase(database_);
  }
  // Drops the test's function, so that nothing it captured is called after the test.
  ~HostTest() override { moduleBody = nullptr; }

  std::string count() {
    std::vector<kovhost::ResultRow> rows;
    // A failed query becomes a text of its own, which no expected number can match.
    if (!database_->query("SELECT count(*) FROM t", &rows)) return "no table";
    return rows.at(0).at(0).value_or("null");
  }

  std::shared_ptr<kovhost::Database> database_ = kovhost::Database::OpenInMemory();
  Host host_{&FakeModule};
};

TEST_F(HostTest, InitializeHandsOverMemoryFunctionsThatWorkOnAnyThread) {
  moduleBody = [](KOVRequest *r) -> uint32_t {
    if (r->allocate == nullptr || r->release == nullptr) return 1;
    void *block = nullptr;
    // Allocated on another thread and released on this one: a block must not be tied to the thread
    // that made it.
    std::thread other([&] { block = r->allocate(64); });
    other.join();
    if (block == nullptr) return 2;
    std::memset(block, 0xAB, 64);
    r->release(block);
    kovtest::TextIn name("Shopping Basket Module");
    kovtest::TextIn tag("kovBuyMe");
    uint32_t flags = 0;
    if (Page(r, KOV_PAGE_REGISTER_NAME, name.data(), name.sizeSlot()) != 0) return 3;
    return Page(r, KOV_PAGE_REGISTER_TAG, tag.data(), tag.sizeSlot(), nullptr, nullptr, &flags);
  };
  const int64_t liveBefore = kovhost::HostAllocatorLiveBlocks();
  EXPECT_EQ(host_.initialize(), 0u);
  // The module released its block, and the host must hold none of its own after initialize.
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), liveBefore);
  EXPECT_EQ(host_.registration().snapshot().moduleName, "Shopping Basket Module");
  EXPECT_TRUE(host_.registration().findTag("KOVBUYME").has_value());
  // With no body FakeModule returns 0, so terminate does not run the allocation and registration
  // steps again.
  moduleBody = nullptr;
  EXPECT_EQ(host_.terminate(), 0u);
  EXPECT_EQ(selectorsSeen, std::vector<uint32_t>({KOV_REQUEST_INITIALIZE, KOV_REQUEST_TERMINATE}));
}

// The counts behind the leak checks stay exact when many threads allocate
// at once and release each other's blocks.
TEST(HostAllocatorTest, CountsStayExactAcrossThreadsThatReleaseEachOthersBlocks) {
  constexpr int kThreads = 8;
  constexpr int kBlocks = 2000;
  const int64_t liveBefore = kovhost::HostAllocatorLiveBlocks();
  const uint64_t askedBefore = kovhost::HostAllocationCount();
  std::vector<std::vector<void *>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread fills its own inner vector, and the outer one already has its full size, so no
    // lock is needed.
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kBlocks; ++i) made[t].push_back(kovhost::HostAllocate(16));
      // Half of its own blocks go back at once, on this thread.
      for (int i = 0; i < kBlocks / 2; ++i) kovhost::HostRelease(made[t][i]);
    });
  }
  for (std::thread &thread : threads) thread.join();
  // All threads have ended by now, so the numbers are final: 8 times 2000 makes 16000 asked for,
  // and half of them, 8000, still live.
  EXPECT_EQ(kovhost::HostAllocationCount() - askedBefore, uint64_t{kThreads} * kBlocks);
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks() - liveBefore, int64_t{kThreads} * kBlocks / 2);
  // The other half each on the next thread over.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      // The modulo wraps the last thread round to the first list: thread 7 releases the blocks of
      // made[0], so each remaining block is released exactly once.
      const std::vector<void *> &blocks = made[(t + 1) % kThreads];
      for (size_t i = kBlocks / 2; i < blocks.size(); ++i) kovhost::HostRelease(blocks[i]);
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), liveBefore);
}

TEST_F(HostTest, ProcessServesTheGivenRequestAndPassesTheResultBack) {
  moduleBody = [](KOVRequest *r) -> uint32_t {
    char name[32];
    // The size goes in as the room in the buffer and comes back as the length of the name, which
    // is why the text is built from both and not from a terminator.
    uint32_t size = sizeof name;
    if (Page(r, KOV_PAGE_GET_TAG_NAME, name, &size) != 0) return 1;
    std::string text = "<p>" + std::string(name, size) + "</p>";
    uint32_t length = static_cast<uint32_t>(text.size());
    Page(r, KOV_PAGE_WRITE_TEXT, text.data(), &length);
    // A result other than 0 must reach the caller unchanged, and the text written before it must
    // stay in the output.
    return KOV_RESULT_MISSING_PARAMETER;
  };
  HostRequest request;
  request.tagName = "kovSendOrder";
  EXPECT_EQ(host_.process(KOV_REQUEST_TAG, request), KOV_RESULT_MISSING_PARAMETER);
  EXPECT_EQ(request.output, "<p>kovSendOrder</p>");
  EXPECT_EQ(selectorsSeen, std::vector<uint32_t>({KOV_REQUEST_TAG}));
}

TEST_F(HostTest, SessionLeftOpenByTheModuleIsRolledBack) {
  HostRequest request;
  moduleBody = [](KOVRequest *r) { return AddRecord(r, true); };
  ASSERT_EQ(host_.process(KOV_REQUEST_TAG, request), 0u);
  EXPECT_EQ(count(), "1");
  // Nothing of it landed, so the request failed, whatever the module said.
  moduleBody = [](KOVRequest *r) { return AddRecord(r, false); };
  // AddRecord itself returns 0 here; the host replaces that with a general error because the open
  // session's changes were lost.
  EXPECT_EQ(host_.process(KOV_REQUEST_TAG, request), KOV_RESULT_GENERAL);
  ASSERT_EQ(request.errorPages.size(), 1u);
  EXPECT_EQ(request.errorPages[0].message, Host::kLostChangesMessage);
  // Still the one record from the first request.
  EXPECT_EQ(count(), "1");
  // The rolled-back session released the in-memory database for the next one.
  moduleBody = [](KOVRequest *r) { return AddRecord(r, true); };
  ASSERT_EQ(host_.process(KOV_REQUEST_ACTION, request), 0u);
  EXPECT_EQ(count(), "2");
}

TEST_F(HostTest, RequestsOnManyThreadsShareTheHost) {
  moduleBody = [](KOVRequest *r) { return AddRecord(r, true); };
  std::vector<std::thread> threads;
  // Starts at 99 so that a request that never stored its result shows up as a failure. Each thread
  // writes its own element.
  std::vector<uint32_t> results(8, 99);
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      // A request belongs to one thread; what they share is the host and its database.
      HostRequest request;
      results[i] = host_.process(KOV_REQUEST_TAG, request);
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (uint32_t result : results) EXPECT_EQ(result, 0u);
  // One record for each of the eight requests: none was lost or rolled back while sessions
  // competed for the same database.
  EXPECT_EQ(count(), "8");
}

TEST(HostWithoutModuleTest, ProcessRefusesWithoutAnEntryPoint) {
  Host host;
  HostRequest request;
  EXPECT_NE(host.process(KOV_REQUEST_TAG, request), 0u);
}

}  // namespace
