#include "foundation/memory/allocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "foundation/memory/object.h"

namespace {

// Each block starts with a header whose first byte names its allocator. The
// header is a full alignment unit so that the caller's address stays aligned.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
constexpr unsigned char kHostMarker = 0x55;
constexpr unsigned char kHeapMarker = 0xAA;

std::atomic<KOVHostAllocate> hostAllocate{nullptr};
std::atomic<KOVHostRelease> hostRelease{nullptr};

// How many module heap scopes are open on this thread.
thread_local int moduleHeapDepth = 0;

}  // namespace

KOVModuleHeapScope::KOVModuleHeapScope() { ++moduleHeapDepth; }

KOVModuleHeapScope::~KOVModuleHeapScope() { --moduleHeapDepth; }

void KOVInstallHostAllocator(KOVHostAllocate allocate, KOVHostRelease release) {
  hostRelease.store(release, std::memory_order_release);
  hostAllocate.store(allocate, std::memory_order_release);
}

void KOVRemoveHostAllocator() {
  hostAllocate.store(nullptr, std::memory_order_release);
  hostRelease.store(nullptr, std::memory_order_release);
}

void *KOVAllocate(std::size_t byteCount) {
  if (byteCount > SIZE_MAX - kHeaderSize) throw KOVObject::MemoryAllocationFailure();
  std::size_t total = byteCount + kHeaderSize;
  KOVHostAllocate allocate =
      moduleHeapDepth > 0 ? nullptr : hostAllocate.load(std::memory_order_acquire);
  unsigned char *block;
  unsigned char marker;
  if (allocate != nullptr) {
    block = static_cast<unsigned char *>(allocate(total));
    marker = kHostMarker;
  } else {
    block = static_cast<unsigned char *>(std::malloc(total));
    marker = kHeapMarker;
  }
  if (block == nullptr) throw KOVObject::MemoryAllocationFailure();
  block[0] = marker;
  return block + kHeaderSize;
}

void KOVRelease(void *pointer) {
  if (pointer == nullptr) return;
  unsigned char *block = static_cast<unsigned char *>(pointer) - kHeaderSize;
  if (block[0] != kHostMarker) {
    std::free(block);
    return;
  }
  KOVHostRelease release = hostRelease.load(std::memory_order_acquire);
  if (release != nullptr) release(block);
}
