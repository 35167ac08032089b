// The allocate and release functions the host hands the module at
// KOV_REQUEST_INITIALIZE.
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
// The next `successes` allocations succeed, the one after them returns
// null, and every later one succeeds again.
void RefuseOneHostAllocationAfter(uint64_t successes);
// Allocations asked for since the process started (refused ones included).
uint64_t HostAllocationCount();
// Blocks given out and not yet released (for leak checks in tests).
int64_t HostAllocatorLiveBlocks();

// From now on blocks come from a private mapped arena of `bytes` rather than
// from malloc, as from a host with an allocator of its own (a language
// runtime, say). Arena blocks are never reused. For tests; call before
// KOV_REQUEST_INITIALIZE, from one thread.
void UseHostArena(size_t bytes);
// Unmaps the arena, as such a host does once its runtime has shut down:
// touching an arena block (free() of one included) faults, and a later
// HostAllocate or HostRelease ends the process with status 86 after saying
// so on standard error. For tests, after
// KOV_REQUEST_TERMINATE.
void CloseHostArena();

}  // namespace kovhost

#endif  // KOVHOST_HOST_ALLOCATOR_H
