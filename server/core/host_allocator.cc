#include "core/host_allocator.h"

#include <atomic>
#include <cstdlib>

namespace kovhost {
namespace {

constexpr int64_t kNeverRefuse = -1;

// kNeverRefuse, or how many allocations may still succeed.
std::atomic<int64_t> allowance{kNeverRefuse};
std::atomic<int64_t> liveBlocks{0};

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
  if (block != nullptr) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void HostRelease(void *block) {
  if (block == nullptr) return;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void SetHostAllocatorRefusing(bool refusing) { allowance = refusing ? 0 : kNeverRefuse; }

void RefuseHostAllocationsAfter(uint64_t successes) { allowance = static_cast<int64_t>(successes); }

int64_t HostAllocatorLiveBlocks() { return liveBlocks.load(); }

}  // namespace kovhost
