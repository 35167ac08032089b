// The host allocator's block counts stay right while threads come and go:
// each ended thread's count goes to the next new thread, and a block made on
// one thread may be released on another, after its maker ended.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/host_allocator.h"

namespace {

TEST(HostAllocatorCounts, SumsStayRightAcrossManyShortThreads) {
  const int64_t liveBefore = kovhost::HostAllocatorLiveBlocks();
  const uint64_t askedBefore = kovhost::HostAllocationCount();
  constexpr int kRounds = 50;
  constexpr int kThreadsPerRound = 8;
  std::vector<void *> kept;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<void *> made(kThreadsPerRound);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerRound; ++t) {
      threads.emplace_back([&made, t] {
        void *released = kovhost::HostAllocate(32);
        made[t] = kovhost::HostAllocate(64);
        kovhost::HostRelease(released);
      });
    }
    for (std::thread &thread : threads) thread.join();
    kept.insert(kept.end(), made.begin(), made.end());
  }
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks() - liveBefore, kRounds * kThreadsPerRound);
  // Released here, long after the threads that made them ended.
  for (void *block : kept) kovhost::HostRelease(block);
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), liveBefore);
  EXPECT_EQ(kovhost::HostAllocationCount() - askedBefore,
            static_cast<uint64_t>(2 * kRounds * kThreadsPerRound));
}

}  // namespace
