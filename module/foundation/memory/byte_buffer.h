// A growable raw byte block: data exchanged with the host, cipher input and
// output. New bytes are not initialised unless asked for.
#ifndef KOV_FOUNDATION_BYTE_BUFFER_H
#define KOV_FOUNDATION_BYTE_BUFFER_H

#include <cstdint>

#include "foundation/memory/object.h"

class KOVByteBuffer : public KOVObject {
 public:
  enum Options : uint32_t {
    kZeroFill = 1,      // new bytes are set to zero
    kKeepContents = 2,  // growing copies the old bytes
  };

  KOVByteBuffer() = default;
  explicit KOVByteBuffer(uint32_t size, uint32_t options = 0);
  KOVByteBuffer(const KOVByteBuffer &other);
  KOVByteBuffer &operator=(const KOVByteBuffer &other);
  ~KOVByteBuffer() override;

  // Growing allocates a new block of exactly n bytes (keeping the old bytes
  // only with kKeepContents); shrinking changes only the size.
  unsigned char *resize(uint32_t n, uint32_t options = 0);

  unsigned char *data() { return data_; }
  const unsigned char *data() const { return data_; }
  unsigned char *at(uint32_t offset) { return data_ + offset; }
  uint32_t size() const { return size_; }

 protected:
  unsigned char *data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t allocated_ = 0;  // bytes in the block, so that shrink-then-grow reuses nothing stale
};

#endif  // KOV_FOUNDATION_BYTE_BUFFER_H
