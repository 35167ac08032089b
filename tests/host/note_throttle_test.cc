// The throttle of the operator's log lines: one line per interval, a count
// of what it held back, and the same answers from many threads at once (run
// under ThreadSanitizer by `make tsan`).
#include "host/note_throttle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> gNow{1000};
int64_t FakeClock() { return gNow.load(); }

TEST(NoteThrottle, OneLinePerIntervalWithTheCountHeldBack) {
  gNow = 1000;
  KOVNoteThrottle throttle(60, FakeClock);
  uint64_t heldBack = 99;
  ASSERT_TRUE(throttle.admit(&heldBack));
  EXPECT_EQ(heldBack, 0u);
  for (int64_t t : {1000, 1001, 1059}) {
    gNow = t;
    EXPECT_FALSE(throttle.admit(&heldBack)) << t;
  }
  gNow = 1060;
  ASSERT_TRUE(throttle.admit(&heldBack));
  EXPECT_EQ(heldBack, 3u);
  // The interval counts from the last line written, not the last event.
  gNow = 1119;
  EXPECT_FALSE(throttle.admit(&heldBack));
  gNow = 1120;
  ASSERT_TRUE(throttle.admit(&heldBack));
  EXPECT_EQ(heldBack, 1u);
  // After a quiet spell the first event writes at once, with nothing held back.
  gNow = 5000;
  ASSERT_TRUE(throttle.admit(&heldBack));
  EXPECT_EQ(heldBack, 0u);
  throttle.reset();
  EXPECT_TRUE(throttle.admit(&heldBack));
}

TEST(NoteThrottle, ManyThreadsGetOneLineAndEveryEventIsCounted) {
  gNow = 1000;
  KOVNoteThrottle throttle(60, FakeClock);
  constexpr int kThreads = 8;
  constexpr int kEvents = 2000;
  std::atomic<int> admitted{0};
  std::atomic<uint64_t> counted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEvents; ++i) {
        uint64_t heldBack = 0;
        if (throttle.admit(&heldBack)) {
          admitted.fetch_add(1);
          counted.fetch_add(heldBack);
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(admitted.load(), 1);
  EXPECT_EQ(counted.load(), 0u);
  gNow = 2000;
  uint64_t heldBack = 0;
  ASSERT_TRUE(throttle.admit(&heldBack));
  EXPECT_EQ(heldBack, uint64_t{kThreads} * kEvents - 1);
}

}  // namespace
