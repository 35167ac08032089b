// KOVCast128: the CAST-128 block cipher (RFC 2144) with one key schedule.
//
// Blocks are 8 bytes, read and written as two big-endian 32-bit words. The
// object is immutable after construction, so one instance may encipher from
// several threads; the stored-value cipher nevertheless builds one per call.
#ifndef KOV_FOUNDATION_CAST128_H
#define KOV_FOUNDATION_CAST128_H

#include <cstdint>

#include "foundation/memory/object.h"

class KOVCast128 : public KOVObject {
 public:
  static constexpr uint32_t kBlockSize = 8;
  static constexpr uint32_t kMaximumKeyLength = 16;

  // Uses the first min(keyLength, 16) bytes of `key`, padded with zero bytes
  // to 16. Keys of 10 bytes or fewer run 12 rounds, longer ones 16, as the RFC
  // prescribes for key sizes up to 80 bits. `key` may be null when keyLength
  // is 0.
  KOVCast128(const unsigned char *key, uint32_t keyLength);
  ~KOVCast128() override;
  KOVCast128(const KOVCast128 &) = delete;
  KOVCast128 &operator=(const KOVCast128 &) = delete;

  // `input` and `output` may be the same block.
  void encryptBlock(const unsigned char *input, unsigned char *output) const;
  void decryptBlock(const unsigned char *input, unsigned char *output) const;
  // One block given as its two big-endian words, enciphered in place.
  void encryptWords(uint32_t &left, uint32_t &right) const;
  // `count` independent blocks, as in codebook mode; a few at a time, so
  // that their rounds overlap. `output` may be `input`.
  void encryptBlocks(const unsigned char *input, unsigned char *output, uint32_t count) const;

  uint32_t keyBits() const { return keyBits_; }
  // Filler of the last, short plaintext block.
  static constexpr unsigned char kPadByte = 0;

 private:
  uint32_t keyWords_[4];
  uint32_t keyBits_;
  uint32_t rounds_;
  uint32_t masking_[16];
  uint32_t rotation_[16];
};

#endif  // KOV_FOUNDATION_CAST128_H
