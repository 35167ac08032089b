// HMAC-SHA-256 (RFC 2104 over FIPS 180-4 SHA-256) and a comparison of
// authentication tags that takes the same time wherever they differ.
#ifndef KOV_FOUNDATION_HMAC_SHA256_H
#define KOV_FOUNDATION_HMAC_SHA256_H

#include <cstdint>

#include "foundation/object.h"
#include "foundation/sha256.h"

// One key, any number of messages: finish() ends a message and starts the
// next under the same key. Not thread-safe: each caller uses its own object.
class KOVHMACSHA256 : public KOVObject {
 public:
  static constexpr uint32_t kMACSize = KOVSHA256::kDigestSize;

  // Keys longer than the hash block (64 bytes) are hashed first. `key` may be
  // null when keyLength is 0.
  KOVHMACSHA256(const void *key, uint32_t keyLength);
  ~KOVHMACSHA256() override;

  void update(const void *bytes, uint32_t count);
  // Writes the 32-byte MAC of the message fed since construction or the last
  // finish().
  void finish(unsigned char *mac);

  // The MAC of one message given whole.
  static void compute(const void *key, uint32_t keyLength, const void *bytes, uint32_t count,
                      unsigned char *mac);

 private:
  unsigned char innerPad_[KOVSHA256::kBlockSize];
  unsigned char outerPad_[KOVSHA256::kBlockSize];
  KOVSHA256 inner_;
};

// True when the count bytes at a and b are equal. The time taken depends only
// on count, not on where (or whether) the bytes differ.
bool KOVEqualInConstantTime(const unsigned char *a, const unsigned char *b, uint32_t count);

#endif  // KOV_FOUNDATION_HMAC_SHA256_H
