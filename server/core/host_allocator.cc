#include "core/host_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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
// Whether the allocation refused when the allowance runs out is the only one.
std::atomic<bool> refuseOnce{false};

// Live blocks are counted per thread, each count on a cache line of its own,
// so that the module's allocations on many threads share nothing. A block
// released on another thread than the one that made it moves one count down
// and another up; only the sum means anything.
//
// Only its own thread writes a count, so a step is a plain load and store
// (no locked read-modify-write on the allocation path); the atomics let the
// sums be read from another thread.
struct alignas(64) ThreadCount {
  std::atomic<int64_t> live{0};
  std::atomic<uint64_t> asked{0};  // allocations asked for, refused ones too
};

template <class T>
void Step(std::atomic<T> &count, T by) {
  count.store(count.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

struct CountRegistry {
  std::mutex mutex;
  // Counts outlive their threads: the blocks a thread made may be released
  // after it ended.
  std::vector<std::unique_ptr<ThreadCount>> counts;
  // Counts whose threads ended, for the next new thread: a connection's
  // thread lives for a hundred requests or so, and a count per thread ever
  // started would grow with the requests served.
  std::vector<ThreadCount *> unowned;
};

CountRegistry &Registry() {
  static CountRegistry *registry = new CountRegistry();  // never destroyed: used at exit
  return *registry;
}

// Trivially destructible, so it can be read at any point of a thread's exit.
thread_local ThreadCount *ownCount = nullptr;

// Hands the thread's count back as the thread ends.
struct CountReturn {
  ~CountReturn() {
    if (ownCount == nullptr) return;
    CountRegistry &registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.unowned.push_back(ownCount);
    ownCount = nullptr;
  }
};

ThreadCount &ThisThreadsCount() {
  if (ownCount != nullptr) return *ownCount;
  {
    CountRegistry &registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.unowned.empty()) {
      registry.counts.push_back(std::make_unique<ThreadCount>());
      ownCount = registry.counts.back().get();
    } else {
      ownCount = registry.unowned.back();
      registry.unowned.pop_back();
    }
  }
  // A thread that allocates again while it ends takes a count that is then
  // not handed back: one kept count, not a wrong sum.
  thread_local CountReturn handBack;
  (void)handBack;
  return *ownCount;
}

// The arena of UseHostArena: [begin, end), handed out from `next` upwards.
struct Arena {
  std::atomic<char *> begin{nullptr};
  char *end = nullptr;
  std::atomic<char *> next{nullptr};
  std::atomic<bool> closed{false};
};
Arena arena;

constexpr size_t kArenaAlignment = 16;
constexpr int kCalledAfterClose = 86;

[[noreturn]] void CalledAfterClose(const char *what) {
  std::fprintf(stderr, "%s called after the host's allocator was shut down\n", what);
  std::fflush(stderr);
  _exit(kCalledAfterClose);
}

void *ArenaAllocate(size_t byteCount) {
  const size_t size = (byteCount + kArenaAlignment - 1) / kArenaAlignment * kArenaAlignment;
  char *block = arena.next.fetch_add(static_cast<ptrdiff_t>(size), std::memory_order_relaxed);
  return block + size <= arena.end ? block : nullptr;
}

[[nodiscard]] bool TakeAllowance() {
  int64_t left = allowance.load(std::memory_order_relaxed);
  while (left != kNeverRefuse) {
    if (left == 0) {
      if (refuseOnce.exchange(false, std::memory_order_relaxed)) {
        allowance.store(kNeverRefuse, std::memory_order_relaxed);
      }
      return false;
    }
    if (allowance.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
  }
  return true;
}

}  // namespace

void *HostAllocate(size_t byteCount) {
  if (arena.closed.load(std::memory_order_relaxed)) CalledAfterClose("HostAllocate");
  ThreadCount &count = ThisThreadsCount();
  Step<uint64_t>(count.asked, 1);
  if (!TakeAllowance()) return nullptr;
  const size_t size = byteCount == 0 ? 1 : byteCount;
  void *block = arena.begin.load(std::memory_order_relaxed) != nullptr ? ArenaAllocate(size)
                                                                       : std::malloc(size);
  if (block != nullptr) Step<int64_t>(count.live, 1);
  return block;
}

void HostRelease(void *block) {
  if (arena.closed.load(std::memory_order_relaxed)) CalledAfterClose("HostRelease");
  if (block == nullptr) return;
  Step<int64_t>(ThisThreadsCount().live, -1);
  char *begin = arena.begin.load(std::memory_order_relaxed);
  const bool inArena = begin != nullptr && static_cast<char *>(block) >= begin &&
                       static_cast<char *>(block) < arena.end;
  if (!inArena) std::free(block);
}

void SetHostAllocatorRefusing(bool refusing) {
  refuseOnce = false;
  allowance = refusing ? 0 : kNeverRefuse;
}

void RefuseHostAllocationsAfter(uint64_t successes) {
  refuseOnce = false;
  allowance = static_cast<int64_t>(successes);
}

void RefuseOneHostAllocationAfter(uint64_t successes) {
  refuseOnce = true;
  allowance = static_cast<int64_t>(successes);
}

uint64_t HostAllocationCount() {
  CountRegistry &registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  uint64_t asked = 0;
  for (const auto &count : registry.counts) asked += count->asked.load(std::memory_order_relaxed);
  return asked;
}

void UseHostArena(size_t bytes) {
  void *region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) {
    std::perror("mmap");
    std::abort();
  }
  arena.end = static_cast<char *>(region) + bytes;
  arena.next = static_cast<char *>(region);
  arena.begin = static_cast<char *>(region);
}

void CloseHostArena() {
  char *begin = arena.begin.load();
  arena.closed = true;
  if (begin != nullptr) munmap(begin, static_cast<size_t>(arena.end - begin));
}

int64_t HostAllocatorLiveBlocks() {
  CountRegistry &registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  int64_t live = 0;
  for (const auto &count : registry.counts) live += count->live.load(std::memory_order_relaxed);
  return live;
}

}  // namespace kovhost
