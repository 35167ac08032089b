// The library allocator. Every store, buffer and library object takes its
// memory here, so that after initialisation the host's allocator serves the
// module and blocks made before it (the load-time constants) still go back to
// the runtime heap when released.
#ifndef KOV_FOUNDATION_ALLOCATOR_H
#define KOV_FOUNDATION_ALLOCATOR_H

#include <cstddef>

#include "kov/module.h"

// Installs the host's memory functions. Called once, at initialisation,
// before the module serves other requests; later calls replace the pair.
void KOVInstallHostAllocator(KOVHostAllocate allocate, KOVHostRelease release);

// Returns a block of at least byteCount bytes, aligned for any object.
// Throws KOVObject::MemoryAllocationFailure when either heap refuses: a null
// block from the host is treated like an exhausted runtime heap, so no caller
// ever writes through a null pointer.
void *KOVAllocate(std::size_t byteCount);

// Returns a block to the allocator that made it; null is ignored.
void KOVRelease(void *block);

#endif  // KOV_FOUNDATION_ALLOCATOR_H
