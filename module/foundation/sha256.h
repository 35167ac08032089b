// KOVSHA256: the SHA-256 hash of FIPS 180-4, fed in pieces.
//
// One object hashes one message; finish() leaves it ready for the next.
// Not thread-safe: each caller uses its own object.
#ifndef KOV_FOUNDATION_SHA256_H
#define KOV_FOUNDATION_SHA256_H

#include <cstdint>

#include "foundation/object.h"

class KOVSHA256 : public KOVObject {
 public:
  static constexpr uint32_t kDigestSize = 32;
  static constexpr uint32_t kBlockSize = 64;

  KOVSHA256();
  ~KOVSHA256() override;

  // `bytes` may be null when count is 0.
  void update(const void *bytes, uint32_t count);
  // Writes the 32-byte digest of everything fed since construction or the
  // last finish(), then starts over.
  void finish(unsigned char *digest);

  // The digest of one message given whole.
  static void hash(const void *bytes, uint32_t count, unsigned char *digest);

 private:
  void reset();
  void compress(const unsigned char *block);

  uint32_t state_[8];
  uint64_t messageBytes_;
  unsigned char block_[kBlockSize];
  uint32_t blockFill_;
};

#endif  // KOV_FOUNDATION_SHA256_H
