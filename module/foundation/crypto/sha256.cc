/*
 * Feeds a message of arbitrary pieces to the compression function in whole 64-byte blocks. Between
 * calls block_ holds only the unfinished tail, so blockFill_ stays below 64, while messageBytes_
 * keeps the total that the padding must record. Finishing pads, writes the digest and resets, so
 * the object is ready for another message.
 */
#include "foundation/crypto/sha256.h"

#include <cassert>
#include <cstring>

#include "foundation/crypto/secure_wipe.h"
#include "foundation/memory/big_endian.h"

namespace {

// The first 32 bits of the fractional parts of the square roots of the
// first 8 primes.
const uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

}  // namespace

KOVSHA256::KOVSHA256(Engine engine)
    : compress_(engine == Engine::kPortable ? KOVSHA256CompressPortable
                                            : KOVSHA256CompressFastest()) {
  reset();
}

KOVSHA256::~KOVSHA256() {
  // The state may have hashed key material (HMAC).
  KOVSecureWipe(state_, sizeof state_);
  KOVSecureWipe(block_, sizeof block_);
}

void KOVSHA256::reset() {
  std::memcpy(state_, kInitialState, sizeof state_);
  messageBytes_ = 0;
  blockFill_ = 0;
}

void KOVSHA256::update(const void *bytes, uint32_t count) {
  assert(bytes != nullptr || count == 0);
  if (count == 0) return;
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  messageBytes_ += count;
  // The held tail goes first to keep the bytes in order. With 60 bytes held and 10 arriving, take
  // is 4; that block is compressed and the other 6 end up as the new tail.
  if (blockFill_ != 0) {
    uint32_t take = kBlockSize - blockFill_;
    if (take > count) take = count;
    std::memcpy(block_ + blockFill_, p, take);
    blockFill_ += take;
    p += take;
    count -= take;
    if (blockFill_ < kBlockSize) return;
    compress_(state_, block_, 1);
    blockFill_ = 0;
  }
  uint32_t whole = count / kBlockSize;
  if (whole != 0) {
    compress_(state_, p, whole);
    p += whole * kBlockSize;
    count -= whole * kBlockSize;
  }
  if (count != 0) std::memcpy(block_, p, count);
  blockFill_ = count;
}

void KOVSHA256::finish(unsigned char *digest) {
  uint64_t bits = messageBytes_ * 8;
  block_[blockFill_++] = 0x80;
  // The last 8 bytes belong to the bit length. After 55 message bytes the 0x80 makes blockFill_ 56
  // and one block is enough; after 56 it is 57, so this block is closed with zeros and the length
  // goes into another.
  if (blockFill_ > kBlockSize - 8) {
    std::memset(block_ + blockFill_, 0, kBlockSize - blockFill_);
    compress_(state_, block_, 1);
    blockFill_ = 0;
  }
  std::memset(block_ + blockFill_, 0, kBlockSize - 8 - blockFill_);
  KOVWriteBigEndian32(static_cast<uint32_t>(bits >> 32), block_ + kBlockSize - 8);
  KOVWriteBigEndian32(static_cast<uint32_t>(bits), block_ + kBlockSize - 4);
  compress_(state_, block_, 1);
  for (int i = 0; i < 8; ++i) KOVWriteBigEndian32(state_[i], digest + 4 * i);
  reset();
}

void KOVSHA256::hash(const void *bytes, uint32_t count, unsigned char *digest, Engine engine) {
  KOVSHA256 sha(engine);
  sha.update(bytes, count);
  sha.finish(digest);
}

bool KOVSHA256::usesExtensions() { return KOVSHA256CompressWithExtensions() != nullptr; }
