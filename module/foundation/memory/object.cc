#include "foundation/memory/object.h"

#include "foundation/memory/allocator.h"

void *KOVException::operator new(std::size_t size) { return KOVAllocate(size); }
void KOVException::operator delete(void *block) noexcept { KOVRelease(block); }

void *KOVObject::operator new(std::size_t size) { return KOVAllocate(size); }
void *KOVObject::operator new[](std::size_t size) { return KOVAllocate(size); }
void KOVObject::operator delete(void *block) noexcept { KOVRelease(block); }
void KOVObject::operator delete[](void *block) noexcept { KOVRelease(block); }
