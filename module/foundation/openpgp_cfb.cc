/*
 * Encrypts and decrypts byte runs with CAST-128 in OpenPGP's cipher feedback mode. A ten-byte
 * block comes first, carrying the prefix and a repeat of its last two bytes; the data follows,
 * each group masked with the encryption of the eight cipher bytes before it. Both directions call
 * only encryptBlock, since the mask is the same either way.
 */
#include "foundation/openpgp_cfb.h"

#include <cstring>

namespace {

constexpr uint32_t kBlock = KOVCast128::kBlockSize;

}  // namespace

void KOVOpenPGPCFBEncrypt(const KOVCast128 &cipher, const unsigned char *prefix,
                          const unsigned char *plain, uint32_t count, KOVByteBuffer &output) {
  // Rounds up to whole blocks: 13 bytes take (13 + 7) / 8 = 2 blocks, the last three bytes being
  // padding. A count of 0 produces the prefix block alone.
  uint32_t blocks = (count + kBlock - 1) / kBlock;
  unsigned char *c = output.resize(kKOVPrefixBlockSize + blocks * kBlock);
  unsigned char fr[kBlock] = {0};
  unsigned char fre[kBlock];

  cipher.encryptBlock(fr, fre);
  for (uint32_t i = 0; i < kBlock; ++i) c[i] = fre[i] ^ prefix[i];
  cipher.encryptBlock(c, fre);
  c[8] = fre[0] ^ prefix[6];
  c[9] = fre[1] ^ prefix[7];

  // Resynchronise on the last 8 cipher bytes, so that the plaintext starts on
  // a fresh block of feedback.
  const unsigned char *feedback = c + 2;
  unsigned char *out = c + kKOVPrefixBlockSize;
  for (uint32_t b = 0; b < blocks; ++b) {
    cipher.encryptBlock(feedback, fre);
    for (uint32_t i = 0; i < kBlock; ++i) {
      uint32_t at = b * kBlock + i;
      unsigned char p = at < count ? plain[at] : KOVCast128::kPadByte;
      out[i] = fre[i] ^ p;
    }
    feedback = out;
    out += kBlock;
  }
}

bool KOVOpenPGPCFBDecrypt(const KOVCast128 &cipher, const unsigned char *bytes, uint32_t count,
                          KOVByteBuffer &output) {
  output.resize(0);
  if (count <= kKOVPrefixBlockSize) return false;
  unsigned char fr[kBlock] = {0};
  unsigned char fre[kBlock];
  unsigned char prefix[kBlock];

  cipher.encryptBlock(fr, fre);
  for (uint32_t i = 0; i < kBlock; ++i) prefix[i] = fre[i] ^ bytes[i];
  cipher.encryptBlock(bytes, fre);
  // The repeated prefix bytes expose most wrong keys before output is filled, but about one in
  // 65536 would match by chance.
  if ((fre[0] ^ bytes[8]) != prefix[6] || (fre[1] ^ bytes[9]) != prefix[7]) return false;

  // Padding is not removed: the output length includes it, and the caller must deal with it.
  uint32_t plainCount = count - kKOVPrefixBlockSize;
  unsigned char *p = output.resize(plainCount);
  const unsigned char *feedback = bytes + 2;
  const unsigned char *group = bytes + kKOVPrefixBlockSize;
  for (uint32_t at = 0; at < plainCount; at += kBlock) {
    cipher.encryptBlock(feedback, fre);
    uint32_t n = plainCount - at < kBlock ? plainCount - at : kBlock;
    for (uint32_t i = 0; i < n; ++i) p[at + i] = fre[i] ^ group[i];
    feedback = group;
    group += kBlock;
  }
  return true;
}
