// The C library's allocator, set for a server whose requests each build
// pages of tens to hundreds of kilobytes on many threads.
//
// Left to itself glibc serves a block past its mmap threshold (128 KiB at
// first, raised as such blocks are freed) with a mapping of its own, and
// gives the free top of each thread's heap back to the kernel past its trim
// threshold; every large basket page then faulted its memory in again, and
// with many threads the faults queue on the process's one memory map.
// Fixed thresholds keep a page's buffers in the heap between requests,
// while a block past the mmap threshold (a large posted form) still has a
// mapping of its own and goes back to the kernel when it is freed.
#ifndef KOVHOST_APP_ALLOCATOR_THRESHOLDS_H
#define KOVHOST_APP_ALLOCATOR_THRESHOLDS_H

#include <cstddef>

namespace kovhost {

struct AllocatorThresholds {
  size_t mmapBytes = 2 * 1024 * 1024;  // larger blocks are mapped apart
  size_t trimBytes = 8 * 1024 * 1024;  // a heap keeps this much free top
};

// Sets the thresholds; false when the C library refused one. Call once at
// start, before the threads.
[[nodiscard]] bool SetAllocatorThresholds(const AllocatorThresholds &thresholds = {});

}  // namespace kovhost

#endif  // KOVHOST_APP_ALLOCATOR_THRESHOLDS_H
