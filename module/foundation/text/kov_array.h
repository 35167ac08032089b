// KOVArray: a growable array of 32-bit items without spare capacity (every
// insert reallocates), for the short lists the module builds.
#ifndef KOV_FOUNDATION_KOV_ARRAY_H
#define KOV_FOUNDATION_KOV_ARRAY_H

#include <cstdint>

#include "foundation/memory/object.h"

class KOVArray : public KOVObject {
 public:
  using ReleaseFunction = void (*)(uint32_t *item);

  explicit KOVArray(ReleaseFunction release = nullptr) : release_(release) {}
  KOVArray(const KOVArray &) = delete;
  KOVArray &operator=(const KOVArray &) = delete;
  ~KOVArray() override;

  virtual void resize(uint32_t n);
  // The index is clamped to the count.
  void insert(uint32_t value, uint32_t index);
  void append(uint32_t value) { insert(value, count_); }
  // Grows the array to index + 1 when the index is past the end.
  uint32_t *at(uint32_t index);
  uint32_t operator[](uint32_t index) const { return items_[index]; }
  uint32_t count() const { return count_; }
  void clear();

 private:
  uint32_t *items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t allocated_ = 0;
  ReleaseFunction release_;
};

#endif  // KOV_FOUNDATION_KOV_ARRAY_H
