// KOVSHA256: the SHA-256 hash of FIPS 180-4, fed in pieces.
//
// One object hashes one message; finish() leaves it ready for the next. A
// copy carries on from the same point, which lets HMAC keep its keyed
// starting states. Not thread-safe: each caller uses its own object.
#ifndef KOV_FOUNDATION_SHA256_H
#define KOV_FOUNDATION_SHA256_H

#include <cstdint>

#include "foundation/crypto/sha256_compress.h"
#include "foundation/memory/object.h"

class KOVSHA256 : public KOVObject {
 public:
  static constexpr uint32_t kDigestSize = 32;
  static constexpr uint32_t kBlockSize = 64;

  // kFastest uses the CPU's SHA extensions when it has them; kPortable never
  // does (so that tests can check both give the same digests).
  enum class Engine { kFastest, kPortable };

  explicit KOVSHA256(Engine engine = Engine::kFastest);
  KOVSHA256(const KOVSHA256 &other) = default;
  KOVSHA256 &operator=(const KOVSHA256 &other) = default;
  ~KOVSHA256() override;

  // `bytes` may be null when count is 0.
  void update(const void *bytes, uint32_t count);
  // Writes the 32-byte digest of everything fed since construction or the
  // last finish(), then starts over.
  void finish(unsigned char *digest);

  // The digest of one message given whole.
  static void hash(const void *bytes, uint32_t count, unsigned char *digest,
                   Engine engine = Engine::kFastest);

  // Whether kFastest means the SHA extensions on this CPU.
  static bool usesExtensions();

 private:
  void reset();

  uint32_t state_[8];
  uint64_t messageBytes_;
  uint32_t blockFill_;
  KOVSHA256Compress compress_;
  unsigned char block_[kBlockSize];
};

#endif  // KOV_FOUNDATION_SHA256_H
