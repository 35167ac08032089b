#include "foundation/memory/byte_buffer.h"

#include <cstring>

#include "foundation/memory/allocator.h"

KOVByteBuffer::KOVByteBuffer(uint32_t size, uint32_t options) { resize(size, options); }

KOVByteBuffer::KOVByteBuffer(const KOVByteBuffer &other) : KOVObject() {
  resize(other.size_);
  if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_);
}

KOVByteBuffer &KOVByteBuffer::operator=(const KOVByteBuffer &other) {
  if (this == &other) return *this;
  resize(other.size_);
  if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_);
  return *this;
}

KOVByteBuffer::~KOVByteBuffer() { KOVRelease(data_); }

unsigned char *KOVByteBuffer::resize(uint32_t n, uint32_t options) {
  if (n > size_) {
    if (n > allocated_) {
      unsigned char *block = static_cast<unsigned char *>(KOVAllocate(n));
      if ((options & kKeepContents) && size_ != 0) std::memcpy(block, data_, size_);
      KOVRelease(data_);
      data_ = block;
      allocated_ = n;
    }
    if (options & kZeroFill) {
      uint32_t from = (options & kKeepContents) ? size_ : 0;
      std::memset(data_ + from, 0, n - from);
    }
  }
  size_ = n;
  return data_;
}
