// HMAC-SHA-256 (RFC 2104 over FIPS 180-4 SHA-256) and a comparison of
// authentication tags that takes the same time wherever they differ.
#ifndef KOV_FOUNDATION_HMAC_SHA256_H
#define KOV_FOUNDATION_HMAC_SHA256_H

#include <cstdint>

#include "foundation/crypto/sha256.h"
#include "foundation/memory/object.h"

// One key, any number of messages. The key is folded into the inner and outer
// hash states once, at construction; each message starts from copies of them.
class KOVHMACSHA256 : public KOVObject {
 public:
  static constexpr uint32_t kMACSize = KOVSHA256::kDigestSize;

  // Keys longer than the hash block (64 bytes) are hashed first. `key` may be
  // null when keyLength is 0.
  KOVHMACSHA256(const void *key, uint32_t keyLength,
                KOVSHA256::Engine engine = KOVSHA256::Engine::kFastest);
  ~KOVHMACSHA256() override;

  // A message in pieces: update() as often as needed, finish() writes the
  // 32-byte MAC of what was fed since construction or the last finish().
  // Not thread-safe.
  void update(const void *bytes, uint32_t count);
  void finish(unsigned char *mac);

  // The MAC of one message given whole. Leaves the object as it was, so
  // several threads may use one shared object at once.
  void macOf(const void *bytes, uint32_t count, unsigned char *mac) const;

  // The MAC of one message given whole under a key given with it.
  static void compute(const void *key, uint32_t keyLength, const void *bytes, uint32_t count,
                      unsigned char *mac);

 private:
  KOVSHA256 innerStart_;  // has hashed key XOR ipad
  KOVSHA256 outerStart_;  // has hashed key XOR opad
  KOVSHA256 inner_;       // the message being fed
};

// True when the count bytes at a and b are equal. The time taken depends only
// on count, not on where (or whether) the bytes differ.
[[nodiscard]] bool KOVEqualInConstantTime(const unsigned char *a, const unsigned char *b,
                                          uint32_t count);

#endif  // KOV_FOUNDATION_HMAC_SHA256_H
