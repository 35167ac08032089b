// The allocate and release functions the host hands the module at "MIni".
// They take no user data, so the switches that make them refuse (for tests)
// are process-wide. Safe to call from any thread.
#ifndef KOVHOST_HOST_ALLOCATOR_H
#define KOVHOST_HOST_ALLOCATOR_H

#include <cstddef>
#include <cstdint>

namespace kovhost {

// malloc unless refusing; counts the blocks it gave out (per thread: nothing
// on this path is written by two threads).
void *HostAllocate(size_t byteCount);
// free; a null block is ignored.
void HostRelease(void *block);

// Every allocation from now on returns null (true) or succeeds again (false).
void SetHostAllocatorRefusing(bool refusing);
// The next `successes` allocations succeed, every later one returns null,
// until SetHostAllocatorRefusing(false).
void RefuseHostAllocationsAfter(uint64_t successes);
// Blocks given out and not yet released (for leak checks in tests).
int64_t HostAllocatorLiveBlocks();

}  // namespace kovhost

#endif  // KOVHOST_HOST_ALLOCATOR_H
