#include "core/host_allocator.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace kovhost {
namespace {

constexpr int64_t kNeverRefuse = -1;

// kNeverRefuse, or how many allocations may still succeed. Written only by
// tests, so on the request path every thread just reads a shared line.
std::atomic<int64_t> allowance{kNeverRefuse};

// Live blocks are counted per thread, each count on a cache line of its own,
// so that the module's allocations on many threads share nothing. A block
// released on another thread than the one that made it moves one count down
// and another up; only the sum means anything.
struct alignas(64) ThreadCount {
  std::atomic<int64_t> live{0};
};

struct CountRegistry {
  std::mutex mutex;
  // Counts outlive their threads: the blocks a thread made may be released
  // after it ended.
  std::vector<std::unique_ptr<ThreadCount>> counts;
};

CountRegistry &Registry() {
  static CountRegistry *registry = new CountRegistry();  // never destroyed: used at exit
  return *registry;
}

ThreadCount &ThisThreadsCount() {
  thread_local ThreadCount *count = [] {
    CountRegistry &registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.counts.push_back(std::make_unique<ThreadCount>());
    return registry.counts.back().get();
  }();
  return *count;
}

bool TakeAllowance() {
  int64_t left = allowance.load(std::memory_order_relaxed);
  while (left != kNeverRefuse) {
    if (left == 0) return false;
    if (allowance.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
  }
  return true;
}

}  // namespace

void *HostAllocate(size_t byteCount) {
  if (!TakeAllowance()) return nullptr;
  void *block = std::malloc(byteCount == 0 ? 1 : byteCount);
  if (block != nullptr) ThisThreadsCount().live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void HostRelease(void *block) {
  if (block == nullptr) return;
  ThisThreadsCount().live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void SetHostAllocatorRefusing(bool refusing) { allowance = refusing ? 0 : kNeverRefuse; }

void RefuseHostAllocationsAfter(uint64_t successes) { allowance = static_cast<int64_t>(successes); }

int64_t HostAllocatorLiveBlocks() {
  CountRegistry &registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  int64_t live = 0;
  for (const auto &count : registry.counts) live += count->live.load(std::memory_order_relaxed);
  return live;
}

}  // namespace kovhost
