// Root classes of the library's values and exceptions.
#ifndef KOV_FOUNDATION_OBJECT_H
#define KOV_FOUNDATION_OBJECT_H

#include <cstddef>

// Root of the library's exceptions. Thrown as objects, caught by class.
class KOVException {
 public:
  virtual ~KOVException() = default;

  static void *operator new(std::size_t size);
  static void operator delete(void *block) noexcept;
};

// Root of the library's value classes. Objects made with new take their
// memory from the library allocator.
class KOVObject {
 public:
  // Thrown when memory cannot be had, from the runtime heap or the host.
  class MemoryAllocationFailure : public KOVException {};

  virtual ~KOVObject() = default;

  static void *operator new(std::size_t size);
  static void *operator new[](std::size_t size);
  static void operator delete(void *block) noexcept;
  static void operator delete[](void *block) noexcept;
};

#endif  // KOV_FOUNDATION_OBJECT_H
