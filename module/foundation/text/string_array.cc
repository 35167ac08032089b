#include "foundation/text/string_array.h"

#include <utility>

KOVStringArray::~KOVStringArray() { clear(); }

void KOVStringArray::resize(uint32_t n) {
  if (n > allocated_) {
    uint32_t grown = allocated_ + allocated_ / 2;
    if (grown < 4) grown = 4;
    if (grown < n) grown = n;
    KOVString *block = new KOVString[grown];
    for (uint32_t i = 0; i < count_; ++i) block[i] = std::move(items_[i]);
    delete[] items_;
    items_ = block;
    allocated_ = grown;
  }
  // Dropped items go now, so that growing again within the block finds empty
  // strings; as before, they are not handed to the release function.
  for (uint32_t i = n; i < count_; ++i) items_[i].clear();
  count_ = n;
}

void KOVStringArray::insert(const KOVString &item, uint32_t index) {
  KOVString keep(item);  // the item may live in this array
  uint32_t old = count_;
  if (index > old) index = old;
  resize(old + 1);
  for (uint32_t i = old; i > index; --i) items_[i] = std::move(items_[i - 1]);
  items_[index] = std::move(keep);
}

bool KOVStringArray::remove(uint32_t index, KOVString &removed) {
  if (index >= count_) return false;
  removed = std::move(items_[index]);
  for (uint32_t i = index; i + 1 < count_; ++i) items_[i] = std::move(items_[i + 1]);
  items_[count_ - 1].clear();
  --count_;
  return true;
}

KOVString &KOVStringArray::at(uint32_t index) {
  if (index >= count_) resize(index + 1);
  return items_[index];
}

void KOVStringArray::clear() {
  if (release_ != nullptr) {
    for (uint32_t i = 0; i < count_; ++i) release_(items_[i]);
  }
  delete[] items_;
  items_ = nullptr;
  count_ = 0;
  allocated_ = 0;
}
