/*
 * Computes SHA-256 incrementally. update() gathers input into 64-byte blocks and compress() folds
 * each one into the eight state words; finish() pads the last block, writes the state out as the
 * digest and resets the object. Between calls fewer than 64 bytes wait in block_, and both
 * update() and finish() depend on that.
 */
#include "foundation/sha256.h"

#include <cstring>

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the
// first 8 primes.
const uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must be 1 to 31; 0 would shift by 32, which is undefined for a 32-bit value.
uint32_t RotateRight(uint32_t x, uint32_t n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

KOVSHA256::KOVSHA256() { reset(); }

KOVSHA256::~KOVSHA256() {
  // The state may have hashed key material (HMAC).
  volatile unsigned char *p = reinterpret_cast<volatile unsigned char *>(state_);
  for (std::size_t i = 0; i < sizeof state_; ++i) p[i] = 0;
  volatile unsigned char *b = block_;
  for (std::size_t i = 0; i < sizeof block_; ++i) b[i] = 0;
}

void KOVSHA256::reset() {
  std::memcpy(state_, kInitialState, sizeof state_);
  // block_ needs no clearing, because only its first blockFill_ bytes count.
  messageBytes_ = 0;
  blockFill_ = 0;
}

void KOVSHA256::compress(const unsigned char *block) {
  uint32_t w[64];
  for (int t = 0; t < 16; ++t) {
    const unsigned char *p = block + 4 * t;
    w[t] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  }
  // Expands the 16 big-endian message words to 64, one for each round. Sums here and below wrap
  // modulo 2^32, as the algorithm requires.
  for (int t = 16; t < 64; ++t) {
    uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int t = 0; t < 64; ++t) {
    uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    uint32_t choose = (e & f) ^ (~e & g);
    uint32_t t1 = h + sum1 + choose + kRoundConstants[t] + w[t];
    uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = sum0 + majority;
    // The order matters: each variable takes its neighbour's old value, so h moves first and a is
    // replaced last.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the previous state, not replacing it, chains this block to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// Whole blocks are compressed straight from the input when nothing is waiting. Feeding 100 bytes
// to a fresh object compresses 64 and keeps 36; feeding 30 more takes 28 to complete the block and
// keeps 2. A count of 0 never touches the pointer.
void KOVSHA256::update(const void *bytes, uint32_t count) {
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  messageBytes_ += count;
  while (count != 0) {
    if (blockFill_ == 0 && count >= kBlockSize) {
      compress(p);
      p += kBlockSize;
      count -= kBlockSize;
      continue;
    }
    uint32_t take = kBlockSize - blockFill_;
    if (take > count) take = count;
    std::memcpy(block_ + blockFill_, p, take);
    blockFill_ += take;
    p += take;
    count -= take;
    if (blockFill_ == kBlockSize) {
      compress(block_);
      blockFill_ = 0;
    }
  }
}

void KOVSHA256::finish(unsigned char *digest) {
  // Taken before padding, since the length field covers the message alone.
  uint64_t bits = messageBytes_ * 8;
  block_[blockFill_++] = 0x80;
  // The length needs the last 8 bytes. A 55-byte tail plus the 0x80 marker fills 56 and still fits
  // one block; a 56-byte tail reaches 57 and needs a second.
  if (blockFill_ > kBlockSize - 8) {
    std::memset(block_ + blockFill_, 0, kBlockSize - blockFill_);
    compress(block_);
    blockFill_ = 0;
  }
  std::memset(block_ + blockFill_, 0, kBlockSize - 8 - blockFill_);
  for (int i = 0; i < 8; ++i)
    block_[kBlockSize - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  compress(block_);
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<unsigned char>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(state_[i]);
  }
  reset();
}

void KOVSHA256::hash(const void *bytes, uint32_t count, unsigned char *digest) {
  KOVSHA256 sha;
  sha.update(bytes, count);
  sha.finish(digest);
}
