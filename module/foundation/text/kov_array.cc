#include "foundation/text/kov_array.h"

#include <cstring>

#include "foundation/memory/allocator.h"

KOVArray::~KOVArray() { clear(); }

void KOVArray::resize(uint32_t n) {
  if (n > allocated_) {
    uint32_t *block =
        static_cast<uint32_t *>(KOVAllocate(sizeof(uint32_t) * static_cast<size_t>(n)));
    if (count_ != 0) std::memcpy(block, items_, sizeof(uint32_t) * count_);
    KOVRelease(items_);
    items_ = block;
    allocated_ = n;
  }
  count_ = n;
}

void KOVArray::insert(uint32_t value, uint32_t index) {
  uint32_t old = count_;
  if (index > old) index = old;
  resize(old + 1);
  std::memmove(items_ + index + 1, items_ + index, sizeof(uint32_t) * (old - index));
  items_[index] = value;
}

uint32_t *KOVArray::at(uint32_t index) {
  if (index >= count_) {
    uint32_t old = count_;
    resize(index + 1);
    std::memset(items_ + old, 0, sizeof(uint32_t) * (index + 1 - old));
  }
  return items_ + index;
}

void KOVArray::clear() {
  if (release_ != nullptr) {
    for (uint32_t i = 0; i < count_; ++i) release_(items_ + i);
  }
  KOVRelease(items_);
  items_ = nullptr;
  count_ = 0;
  allocated_ = 0;
}
