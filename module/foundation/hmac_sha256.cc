#include "foundation/hmac_sha256.h"

#include <cstring>

namespace {

void Wipe(void *block, std::size_t count) {
  volatile unsigned char *p = static_cast<volatile unsigned char *>(block);
  while (count-- != 0) *p++ = 0;
}

}  // namespace

KOVHMACSHA256::KOVHMACSHA256(const void *key, uint32_t keyLength) {
  unsigned char block[KOVSHA256::kBlockSize] = {0};
  if (keyLength > KOVSHA256::kBlockSize) {
    KOVSHA256::hash(key, keyLength, block);
  } else if (keyLength != 0) {
    std::memcpy(block, key, keyLength);
  }
  for (uint32_t i = 0; i < KOVSHA256::kBlockSize; ++i) {
    innerPad_[i] = static_cast<unsigned char>(block[i] ^ 0x36);
    outerPad_[i] = static_cast<unsigned char>(block[i] ^ 0x5C);
  }
  Wipe(block, sizeof block);
  inner_.update(innerPad_, KOVSHA256::kBlockSize);
}

KOVHMACSHA256::~KOVHMACSHA256() {
  Wipe(innerPad_, sizeof innerPad_);
  Wipe(outerPad_, sizeof outerPad_);
}

void KOVHMACSHA256::update(const void *bytes, uint32_t count) { inner_.update(bytes, count); }

void KOVHMACSHA256::finish(unsigned char *mac) {
  unsigned char innerHash[KOVSHA256::kDigestSize];
  inner_.finish(innerHash);
  KOVSHA256 outer;
  outer.update(outerPad_, KOVSHA256::kBlockSize);
  outer.update(innerHash, KOVSHA256::kDigestSize);
  outer.finish(mac);
  Wipe(innerHash, sizeof innerHash);
  inner_.update(innerPad_, KOVSHA256::kBlockSize);
}

void KOVHMACSHA256::compute(const void *key, uint32_t keyLength, const void *bytes, uint32_t count,
                            unsigned char *mac) {
  KOVHMACSHA256 hmac(key, keyLength);
  hmac.update(bytes, count);
  hmac.finish(mac);
}

bool KOVEqualInConstantTime(const unsigned char *a, const unsigned char *b, uint32_t count) {
  // Volatile so that the compiler cannot stop at the first difference.
  volatile unsigned char difference = 0;
  for (uint32_t i = 0; i < count; ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}
