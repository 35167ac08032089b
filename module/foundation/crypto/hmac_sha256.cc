/*
 * Derives each MAC by hashing the message from a stored inner state, then hashing that digest from
 * a stored outer state. The constructor does all the key work, and afterwards the two start states
 * are only copied. update() and finish() share the running state inner_, whereas macOf() works on
 * local copies.
 */
#include "foundation/crypto/hmac_sha256.h"

#include <cassert>
#include <cstring>

#include "foundation/crypto/secure_wipe.h"

KOVHMACSHA256::KOVHMACSHA256(const void *key, uint32_t keyLength, KOVSHA256::Engine engine)
    : innerStart_(engine), outerStart_(engine), inner_(engine) {
  assert(key != nullptr || keyLength == 0);
  // The zero fill is the key's padding: a 20-byte key is followed by 44 zeros, and a 100-byte key
  // becomes its 32-byte digest and 32 zeros.
  unsigned char block[KOVSHA256::kBlockSize] = {0};
  if (keyLength > KOVSHA256::kBlockSize) {
    KOVSHA256::hash(key, keyLength, block, engine);
  } else if (keyLength != 0) {
    std::memcpy(block, key, keyLength);
  }
  unsigned char pad[KOVSHA256::kBlockSize];
  for (uint32_t i = 0; i < KOVSHA256::kBlockSize; ++i)
    pad[i] = static_cast<unsigned char>(block[i] ^ 0x36);
  innerStart_.update(pad, KOVSHA256::kBlockSize);
  for (uint32_t i = 0; i < KOVSHA256::kBlockSize; ++i)
    pad[i] = static_cast<unsigned char>(block[i] ^ 0x5C);
  outerStart_.update(pad, KOVSHA256::kBlockSize);
  KOVSecureWipe(block, sizeof block);
  // The pad is the key XOR a known constant, so it reveals the key as surely as block does.
  KOVSecureWipe(pad, sizeof pad);
  // Until this copy inner_ has absorbed no key; the first update() depends on it.
  inner_ = innerStart_;
}

KOVHMACSHA256::~KOVHMACSHA256() = default;  // each hash state wipes itself

void KOVHMACSHA256::update(const void *bytes, uint32_t count) { inner_.update(bytes, count); }

void KOVHMACSHA256::finish(unsigned char *mac) {
  unsigned char innerHash[KOVSHA256::kDigestSize];
  inner_.finish(innerHash);
  KOVSHA256 outer(outerStart_);
  outer.update(innerHash, KOVSHA256::kDigestSize);
  outer.finish(mac);
  KOVSecureWipe(innerHash, sizeof innerHash);
  // Rearms the object for the next message under the same key.
  inner_ = innerStart_;
}

void KOVHMACSHA256::macOf(const void *bytes, uint32_t count, unsigned char *mac) const {
  unsigned char innerHash[KOVSHA256::kDigestSize];
  KOVSHA256 inner(innerStart_);
  inner.update(bytes, count);
  inner.finish(innerHash);
  KOVSHA256 outer(outerStart_);
  outer.update(innerHash, KOVSHA256::kDigestSize);
  outer.finish(mac);
  KOVSecureWipe(innerHash, sizeof innerHash);
}

void KOVHMACSHA256::compute(const void *key, uint32_t keyLength, const void *bytes, uint32_t count,
                            unsigned char *mac) {
  KOVHMACSHA256(key, keyLength).macOf(bytes, count, mac);
}

bool KOVEqualInConstantTime(const unsigned char *a, const unsigned char *b, uint32_t count) {
  unsigned difference = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // OR keeps every differing bit: 0x41 against 0x43 leaves 0x02 set whatever follows.
    difference |= a[i] ^ b[i];
    // Hides the running value from the optimiser, so that it cannot stop at
    // the first difference.
    __asm__("" : "+r"(difference));
  }
  return difference == 0;
}
