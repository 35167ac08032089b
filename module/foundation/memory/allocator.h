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

// Forgets the host's memory functions, at termination: after it the module
// calls nothing of the host, whose allocator may be gone. Later allocations
// come from the runtime heap; a host block released later is left as it is,
// since neither the host nor free() may take it back.
void KOVRemoveHostAllocator();

// While one is alive on a thread, that thread's allocations come from the
// runtime heap even when the host's allocator is installed. For state that
// outlives the request building it (module-wide names and caches): such
// state is released when the library unloads, after the host is done.
class KOVModuleHeapScope {
 public:
  KOVModuleHeapScope();
  ~KOVModuleHeapScope();
  KOVModuleHeapScope(const KOVModuleHeapScope &) = delete;
  KOVModuleHeapScope &operator=(const KOVModuleHeapScope &) = delete;
};

// Returns a block of at least byteCount bytes, aligned for any object.
// Throws KOVObject::MemoryAllocationFailure when either heap refuses: a null
// block from the host is treated like an exhausted runtime heap, so no caller
// ever writes through a null pointer.
void *KOVAllocate(std::size_t byteCount);

// Returns a block to the allocator that made it; null is ignored.
void KOVRelease(void *block);

#endif  // KOV_FOUNDATION_ALLOCATOR_H
