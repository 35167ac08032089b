// KOVStringArray: an array of strings, used for the module's sorted name
// lists. It grows by half again when full, so appending is amortised
// constant time.
#ifndef KOV_FOUNDATION_STRING_ARRAY_H
#define KOV_FOUNDATION_STRING_ARRAY_H

#include <cstdint>

#include "foundation/text/kov_string.h"

class KOVStringArray : public KOVObject {
 public:
  using ReleaseFunction = void (*)(KOVString &item);

  explicit KOVStringArray(ReleaseFunction release = nullptr) : release_(release) {}
  KOVStringArray(const KOVStringArray &) = delete;
  KOVStringArray &operator=(const KOVStringArray &) = delete;
  ~KOVStringArray() override;

  // New items past the old count are empty.
  virtual void resize(uint32_t n);
  // The index is clamped to the count.
  void insert(const KOVString &item, uint32_t index);
  void append(const KOVString &item) { insert(item, count_); }
  // False (and nothing changes) when the index is past the end.
  [[nodiscard]] bool remove(uint32_t index, KOVString &removed);
  // Grows the array to index + 1 when the index is past the end.
  KOVString &at(uint32_t index);
  const KOVString &operator[](uint32_t index) const { return items_[index]; }
  uint32_t count() const { return count_; }
  void clear();

 private:
  KOVString *items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t allocated_ = 0;
  ReleaseFunction release_;
};

#endif  // KOV_FOUNDATION_STRING_ARRAY_H
