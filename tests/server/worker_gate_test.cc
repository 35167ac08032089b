// The page workers' gate: never more answers at once than workers, and no
// worker's number (the key to its buffers) held by two answers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/http/connection_threads.h"

namespace {

TEST(WorkerGate, HandsEachHeldNumberToOneAnswerAtATime) {
  constexpr size_t kWorkers = 3;
  constexpr int kThreads = 12;
  constexpr int kRounds = 2000;
  kovhost::WorkerGate gate(kWorkers);
  std::vector<std::atomic<int>> holders(kWorkers);
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const kovhost::WorkerGate::Held held(gate);
        ASSERT_LT(held.worker(), kWorkers);
        if (holders[held.worker()].fetch_add(1) != 0) ++clashes;
        const int now = ++inside;
        int most = mostInside.load();
        while (now > most && !mostInside.compare_exchange_weak(most, now)) {
        }
        std::this_thread::yield();
        --inside;
        holders[held.worker()].fetch_sub(1);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_LE(mostInside.load(), static_cast<int>(kWorkers));
  EXPECT_EQ(inside.load(), 0);
}

}  // namespace
