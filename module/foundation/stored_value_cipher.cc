/*
 * Turns values into Base64 text and back, with encryption and an authentication tag. The decoded
 * text is the OpenPGP CFB output followed by a truncated HMAC-SHA256 over that output. Cipher and
 * tag use different keys, both obtained from the caller's key after it is brought to a fixed
 * length. Decryption checks the tag first and deciphers only if it matches. The string functions
 * at the end wrap this for text, using either the process key or a key passed in.
 */
#include "foundation/stored_value_cipher.h"

#include <cstring>

#include "foundation/base64.h"
#include "foundation/cast128.h"
#include "foundation/cipher_key.h"
#include "foundation/hmac_sha256.h"
#include "foundation/kov_random.h"
#include "foundation/openpgp_cfb.h"
#include "foundation/system_random.h"

namespace {

const char kMACKeyLabel[] = "kov mac";

void Wipe(void *block, std::size_t count) {
  volatile unsigned char *p = static_cast<volatile unsigned char *>(block);
  while (count-- != 0) *p++ = 0;
}

// Brings a key to the cipher's maximum length, filling short keys with zero bytes and cutting long
// ones, and wipes the copy on destruction. The length test keeps an empty key's pointer away from
// memcpy.
struct PaddedKey {
  unsigned char bytes[KOVCast128::kMaximumKeyLength] = {0};

  PaddedKey(const unsigned char *key, uint16_t keyLength) {
    uint32_t n = keyLength < sizeof bytes ? keyLength : sizeof bytes;
    if (n != 0) std::memcpy(bytes, key, n);
  }
  ~PaddedKey() { Wipe(bytes, sizeof bytes); }
};

// macKey must hold kMACSize bytes; only the first kKOVValueTagSize bytes of the MAC are kept.
void ComputeTag(const unsigned char *macKey, const unsigned char *bytes, uint32_t count,
                unsigned char *tag) {
  unsigned char mac[KOVHMACSHA256::kMACSize];
  KOVHMACSHA256::compute(macKey, KOVHMACSHA256::kMACSize, bytes, count, mac);
  std::memcpy(tag, mac, kKOVValueTagSize);
}

// Used only when the kernel's source is unavailable (a kernel without
// getrandom): the generator still makes successive texts of one value
// differ, which is all the layout itself needs.
KOVRandom &FallbackPrefixGenerator() {
  static KOVRandom generator;
  return generator;
}

void DrawPrefix(unsigned char *prefix) {
  // A short read counts as failure, and the loop below then rewrites the whole prefix.
  if (KOVFillFromSystemRandom(prefix, kKOVPrefixSize) == kKOVPrefixSize) return;
  KOVRandom &generator = FallbackPrefixGenerator();
  // Each turn stores four bytes, so kKOVPrefixSize must be a multiple of 4.
  for (uint32_t i = 0; i < kKOVPrefixSize; i += 4) {
    uint32_t v = generator.next();
    prefix[i] = static_cast<unsigned char>(v >> 24);
    prefix[i + 1] = static_cast<unsigned char>(v >> 16);
    prefix[i + 2] = static_cast<unsigned char>(v >> 8);
    prefix[i + 3] = static_cast<unsigned char>(v);
  }
}

uint16_t KeyLengthOf(const KOVString &key) {
  // Clamped because a plain cast would wrap: a length of 65536 would become 0.
  return key.length() > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(key.length());
}

const unsigned char *KeyBytesOf(const KOVString &key) {
  return reinterpret_cast<const unsigned char *>(key.text());
}

KOVString DecipherText(const KOVString &cipher, const unsigned char *key, uint16_t keyLength) {
  KOVByteBuffer plain;
  // Failure shows only as a default-constructed string.
  if (!KOVDecryptValue(cipher, plain, key, keyLength)) return KOVString();
  KOVString text(reinterpret_cast<const char *>(plain.data()), plain.size());
  Wipe(plain.data(), plain.size());
  // The original length is not stored, so trailing NULs are dropped without limit, including any
  // the value itself ended with.
  text.trimTrailing('\0', KOVString::kUnlimited);
  return text;
}

KOVString EncipherText(const KOVString &plain, const unsigned char *key, uint16_t keyLength) {
  KOVByteBuffer bytes;
  plain.copyTo(bytes);
  KOVString text = KOVEncryptValue(bytes, key, keyLength);
  Wipe(bytes.data(), bytes.size());
  return text;
}

}  // namespace

// Computes the HMAC of a fixed label under the padded key. Padding an already padded key changes
// nothing, so raw and padded forms of a key give the same result. The label's terminating NUL is
// left out; changing the label would invalidate existing tags.
void KOVDeriveValueMACKey(const unsigned char *key, uint16_t keyLength, unsigned char *macKey) {
  PaddedKey padded(key, keyLength);
  KOVHMACSHA256::compute(padded.bytes, sizeof padded.bytes, kMACKeyLabel, sizeof kMACKeyLabel - 1,
                         macKey);
}

KOVString KOVEncryptValueWithPrefix(const KOVByteBuffer &input, const unsigned char *key,
                                    uint16_t keyLength, const unsigned char *prefix) {
  PaddedKey padded(key, keyLength);
  KOVCast128 cipher(padded.bytes, sizeof padded.bytes);
  KOVByteBuffer sealed;
  KOVOpenPGPCFBEncrypt(cipher, prefix, input.data(), input.size(), sealed);
  uint32_t cipherCount = sealed.size();
  // cipherCount was saved first because size() now includes the tag. The contents must be kept, as
  // the tag is computed over them.
  sealed.resize(cipherCount + kKOVValueTagSize, KOVByteBuffer::kKeepContents);

  unsigned char macKey[KOVHMACSHA256::kMACSize];
  KOVDeriveValueMACKey(padded.bytes, sizeof padded.bytes, macKey);
  ComputeTag(macKey, sealed.data(), cipherCount, sealed.at(cipherCount));
  Wipe(macKey, sizeof macKey);
  return KOVBase64Encode(sealed.data(), sealed.size());
}

KOVString KOVEncryptValue(const KOVByteBuffer &input, const unsigned char *key,
                          uint16_t keyLength) {
  unsigned char prefix[kKOVPrefixSize];
  // A new prefix for each call makes equal values encrypt to different texts.
  DrawPrefix(prefix);
  KOVString text = KOVEncryptValueWithPrefix(input, key, keyLength, prefix);
  Wipe(prefix, sizeof prefix);
  return text;
}

bool KOVDecryptValue(const KOVString &text, KOVByteBuffer &output, const unsigned char *key,
                     uint16_t keyLength) {
  output.resize(0);
  KOVByteBuffer sealed;
  uint32_t count = KOVBase64Decode(text, sealed);
  // Requires at least one byte of data beyond prefix block and tag, which also keeps the
  // subtraction below from wrapping.
  if (count <= kKOVPrefixBlockSize + kKOVValueTagSize) return false;
  uint32_t cipherCount = count - kKOVValueTagSize;

  PaddedKey padded(key, keyLength);
  unsigned char macKey[KOVHMACSHA256::kMACSize];
  KOVDeriveValueMACKey(padded.bytes, sizeof padded.bytes, macKey);
  unsigned char tag[kKOVValueTagSize];
  ComputeTag(macKey, sealed.data(), cipherCount, tag);
  Wipe(macKey, sizeof macKey);
  // The comparison's time must not reveal how many tag bytes matched. Output is still empty on
  // this return.
  if (!KOVEqualInConstantTime(tag, sealed.at(cipherCount), kKOVValueTagSize)) return false;

  KOVCast128 cipher(padded.bytes, sizeof padded.bytes);
  return KOVOpenPGPCFBDecrypt(cipher, sealed.data(), cipherCount, output);
}

KOVString KOVEncipherValue(const KOVString &plain) {
  // Without a usable process key the result is a default string, not the plain text.
  if (!KOVProcessCipherKeyIsUsable()) return KOVString();
  const KOVCipherKey &key = KOVProcessCipherKey();
  return EncipherText(plain, key.bytes, KOVCipherKey::kLength);
}

KOVString KOVDecipherValue(const KOVString &cipher) {
  if (!KOVProcessCipherKeyIsUsable()) return KOVString();
  const KOVCipherKey &key = KOVProcessCipherKey();
  return DecipherText(cipher, key.bytes, KOVCipherKey::kLength);
}

// Uses the given key alone; the process key is not consulted.
KOVString KOVEncipherValue(const KOVString &plain, const KOVString &key) {
  return EncipherText(plain, KeyBytesOf(key), KeyLengthOf(key));
}

KOVString KOVDecipherValue(const KOVString &cipher, const KOVString &key) {
  return DecipherText(cipher, KeyBytesOf(key), KeyLengthOf(key));
}
