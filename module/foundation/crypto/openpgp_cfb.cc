#include "foundation/crypto/openpgp_cfb.h"

#include <cassert>
#include <cstring>

#include "foundation/memory/big_endian.h"

namespace {

constexpr uint32_t kBlock = KOVCast128::kBlockSize;
// Blocks of key stream made at once when deciphering; see KOVCast128::encryptBlocks.
constexpr uint32_t kChunkBlocks = 8;

// out[i] = a[i] ^ b[i] for count bytes, eight at a time. `out` may be `b`,
// or lie before it in the same buffer.
void XorBytes(const unsigned char *a, const unsigned char *b, unsigned char *out, uint32_t count) {
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < count; ++i) out[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

// The prefix R from the first ten cipher bytes; false when its check bytes
// do not match.
[[nodiscard]] bool RecoverPrefix(const KOVCast128 &cipher, const unsigned char *bytes) {
  // E(zero) and E(C[0..7]) at once: both inputs are known from the start.
  unsigned char in[2 * kBlock] = {0};
  std::memcpy(in + kBlock, bytes, kBlock);
  unsigned char fre[2 * kBlock];
  cipher.encryptBlocks(in, fre, 2);
  unsigned char prefix[kBlock];
  XorBytes(fre, bytes, prefix, kBlock);
  return (fre[kBlock] ^ bytes[8]) == prefix[6] && (fre[kBlock + 1] ^ bytes[9]) == prefix[7];
}

// The plaintext of count > 10 cipher bytes whose check bytes were found
// good, into plain[0 .. count - 10); `plain` may be `bytes`.
void DecryptChecked(const KOVCast128 &cipher, const unsigned char *bytes, uint32_t count,
                    unsigned char *plain) {
  // The feedback of each group is the 8 cipher bytes before it, starting at
  // byte 2: the whole key stream is one codebook pass over bytes + 2.
  uint32_t plainCount = count - kKOVPrefixBlockSize;
  unsigned char stream[kChunkBlocks * kBlock];
  for (uint32_t at = 0; at < plainCount; at += kChunkBlocks * kBlock) {
    uint32_t n = plainCount - at;
    if (n > kChunkBlocks * kBlock) n = kChunkBlocks * kBlock;
    cipher.encryptBlocks(bytes + 2 + at, stream, (n + kBlock - 1) / kBlock);
    XorBytes(stream, bytes + kKOVPrefixBlockSize + at, plain + at, n);
  }
}

}  // namespace

void KOVOpenPGPCFBEncrypt(const KOVCast128 &cipher, const unsigned char *prefix,
                          const unsigned char *plain, uint32_t count, KOVByteBuffer &output) {
  assert(plain != nullptr || count == 0);
  uint32_t blocks = (count + kBlock - 1) / kBlock;
  unsigned char *c = output.resize(kKOVPrefixBlockSize + blocks * kBlock);
  unsigned char first[kBlock];
  KOVOpenPGPCFBFirstStream(cipher, first);
  KOVOpenPGPCFBEncryptInto(cipher, first, prefix, plain, count, c);
}

void KOVOpenPGPCFBFirstStream(const KOVCast128 &cipher, unsigned char *stream) {
  std::memset(stream, 0, kBlock);
  cipher.encryptBlock(stream, stream);
}

void KOVOpenPGPCFBEncryptInto(const KOVCast128 &cipher, const unsigned char *firstStream,
                              const unsigned char *prefix, const unsigned char *plain,
                              uint32_t count, unsigned char *c) {
  XorBytes(firstStream, prefix, c, kBlock);
  unsigned char fre[kBlock];
  cipher.encryptBlock(c, fre);
  c[8] = static_cast<unsigned char>(fre[0] ^ prefix[6]);
  c[9] = static_cast<unsigned char>(fre[1] ^ prefix[7]);

  // Resynchronise on the last 8 cipher bytes, so that the plaintext starts on
  // a fresh block of feedback. Each cipher block is the next feedback, so the
  // words stay in registers from block to block.
  uint32_t left = KOVReadBigEndian32(c + 2);
  uint32_t right = KOVReadBigEndian32(c + 6);
  unsigned char *out = c + kKOVPrefixBlockSize;
  unsigned char last[kBlock];
  for (uint32_t at = 0; at < count; at += kBlock, out += kBlock) {
    const unsigned char *p = plain + at;
    if (count - at < kBlock) {
      std::memset(last, KOVCast128::kPadByte, kBlock);
      std::memcpy(last, p, count - at);
      p = last;
    }
    cipher.encryptWords(left, right);
    left ^= KOVReadBigEndian32(p);
    right ^= KOVReadBigEndian32(p + 4);
    KOVWriteBigEndian32(left, out);
    KOVWriteBigEndian32(right, out + 4);
  }
}

bool KOVOpenPGPCFBDecrypt(const KOVCast128 &cipher, const unsigned char *bytes, uint32_t count,
                          KOVByteBuffer &output) {
  output.resize(0);
  if (count <= kKOVPrefixBlockSize || !RecoverPrefix(cipher, bytes)) return false;
  unsigned char *p = output.resize(count - kKOVPrefixBlockSize);
  DecryptChecked(cipher, bytes, count, p);
  return true;
}

bool KOVOpenPGPCFBDecryptInPlace(const KOVCast128 &cipher, unsigned char *bytes, uint32_t count) {
  if (count <= kKOVPrefixBlockSize || !RecoverPrefix(cipher, bytes)) return false;
  DecryptChecked(cipher, bytes, count, bytes);
  return true;
}
