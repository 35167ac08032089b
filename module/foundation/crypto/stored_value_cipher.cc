/*
 * Seals values into base64 text and opens them again. Sealing draws a prefix, enciphers, computes
 * the tag over the cipher bytes and encodes; opening runs the same steps backwards and stops at
 * the first check that fails. The public functions differ only in where the key comes from and in
 * whether they deal in buffers or strings; all share the helpers in the unnamed namespace.
 * Prepared keys are only read here, while keys given as bytes are prepared anew for each call.
 */
#include "foundation/crypto/stored_value_cipher.h"

#include <cstring>

#include "foundation/crypto/cipher_key.h"
#include "foundation/crypto/kov_random.h"
#include "foundation/crypto/openpgp_cfb.h"
#include "foundation/crypto/secure_wipe.h"
#include "foundation/crypto/system_random.h"
#include "foundation/memory/big_endian.h"
#include "foundation/text/base64.h"

namespace {

// Sealed bytes of values up to this size stay on the stack.
constexpr uint32_t kLocalSealedSize = 512;

// The plaintext is rounded up to whole 8-byte blocks: 13 bytes take 16, 16 take 16, and 0 take
// none.
uint32_t SealedSize(uint32_t plainCount) {
  return kKOVPrefixBlockSize + (plainCount + 7) / 8 * 8 + kKOVValueTagSize;
}

// Used only when the kernel's source is unavailable (a kernel without
// getrandom): the generator still makes successive texts of one value
// differ, which is all the layout itself needs.
KOVRandom &FallbackPrefixGenerator() {
  static KOVRandom generator;
  return generator;
}

void DrawPrefix(unsigned char *prefix) {
  // A partial fill counts as failure, and the fallback then rewrites the whole prefix.
  if (KOVFillFromSystemRandom(prefix, kKOVPrefixSize) == kKOVPrefixSize) return;
  KOVRandom &generator = FallbackPrefixGenerator();
  for (uint32_t i = 0; i < kKOVPrefixSize; i += 4) {
    KOVWriteBigEndian32(generator.next(), prefix + i);
  }
}

// Cipher bytes then tag into `sealed` (SealedSize(count) bytes).
void SealInto(const unsigned char *plain, uint32_t count, const KOVStoredValueKey &key,
              const unsigned char *prefix, unsigned char *sealed) {
  uint32_t cipherCount = SealedSize(count) - kKOVValueTagSize;
  KOVOpenPGPCFBEncryptInto(key.cipher(), key.firstStream(), prefix, plain, count, sealed);
  unsigned char mac[KOVHMACSHA256::kMACSize];
  key.mac().macOf(sealed, cipherCount, mac);
  // Only the first 16 bytes of the MAC are stored as the tag.
  std::memcpy(sealed + cipherCount, mac, kKOVValueTagSize);
}

KOVString Seal(const unsigned char *plain, uint32_t count, const KOVStoredValueKey &key,
               const unsigned char *prefix) {
  uint32_t sealedCount = SealedSize(count);
  // With 10 prefix and check bytes and a 16-byte tag, 480 plain bytes seal to 506 and use the
  // stack; 481 seal to 514 and need the buffer.
  if (sealedCount <= kLocalSealedSize) {
    unsigned char sealed[kLocalSealedSize];
    SealInto(plain, count, key, prefix, sealed);
    return KOVBase64Encode(sealed, sealedCount);
  }
  KOVByteBuffer sealed(sealedCount);
  SealInto(plain, count, key, prefix, sealed.data());
  return KOVBase64Encode(sealed.data(), sealedCount);
}

KOVString SealWithFreshPrefix(const unsigned char *plain, uint32_t count,
                              const KOVStoredValueKey &key) {
  unsigned char prefix[kKOVPrefixSize];
  DrawPrefix(prefix);
  KOVString text = Seal(plain, count, key, prefix);
  KOVSecureWipe(prefix, sizeof prefix);
  return text;
}

// Checks and deciphers `count` decoded bytes in place. The plaintext count,
// padding included, or 0 when the value is not good (the bytes may then be
// changed).
[[nodiscard]] uint32_t OpenInPlace(unsigned char *sealed, uint32_t count,
                                   const KOVStoredValueKey &key) {
  // Keeps the subtractions below from wrapping. A sealed empty value has no plaintext block and
  // ends here too, so it yields 0 just like a failure.
  if (count <= kKOVPrefixBlockSize + kKOVValueTagSize) return 0;
  uint32_t cipherCount = count - kKOVValueTagSize;
  unsigned char mac[KOVHMACSHA256::kMACSize];
  key.mac().macOf(sealed, cipherCount, mac);
  // The tag comes before deciphering, so altered bytes never reach the cipher.
  if (!KOVEqualInConstantTime(mac, sealed + cipherCount, kKOVValueTagSize)) return 0;
  if (!KOVOpenPGPCFBDecryptInPlace(key.cipher(), sealed, cipherCount)) return 0;
  return cipherCount - kKOVPrefixBlockSize;
}

// The text back, trailing zero bytes trimmed; decoded, checked and
// deciphered within the result's own store.
KOVString Open(const KOVString &text, const KOVStoredValueKey &key) {
  KOVString plain;
  // An upper bound for the decoded size, since line breaks count as characters too. A sealed empty
  // value has 36 base64 characters, giving room 27, which passes here; its 26 decoded bytes are
  // then turned away by OpenInPlace.
  uint32_t room = text.length() / 4 * 3;
  if (room <= kKOVPrefixBlockSize + kKOVValueTagSize) return plain;
  unsigned char *bytes = reinterpret_cast<unsigned char *>(plain.lockForWriting(room));
  uint32_t count = KOVBase64DecodeInto(text.text(), text.length(), bytes);
  uint32_t plainCount = OpenInPlace(bytes, count, key);
  // A failed check gives length 0, so the result is empty whatever the store holds by then.
  plain.unlock(static_cast<int32_t>(plainCount));
  // Padding is not recorded in the sealed form, so zero bytes that ended the original value are
  // lost with it.
  plain.trimTrailing('\0', KOVString::kUnlimited);
  return plain;
}

uint16_t KeyLengthOf(const KOVString &key) {
  // Clamping matters because a bare cast would turn a length of 65536 into 0 and so drop the key.
  // Nothing is lost by it, as only the first 16 bytes are used.
  return key.length() > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(key.length());
}

const unsigned char *KeyBytesOf(const KOVString &key) {
  return reinterpret_cast<const unsigned char *>(key.text());
}

const unsigned char *BytesOf(const KOVString &text) {
  return reinterpret_cast<const unsigned char *>(text.text());
}

// The process key, prepared on first use and kept for the life of the
// library; null when the process key is unusable.
const KOVStoredValueKey *ProcessValueKey() {
  // A null outcome is kept as well: a process key that becomes usable after the first call is not
  // picked up.
  static const KOVStoredValueKey *const prepared = []() -> const KOVStoredValueKey * {
    if (!KOVProcessCipherKeyIsUsable()) return nullptr;
    static const KOVStoredValueKey key(KOVProcessCipherKey().bytes, KOVCipherKey::kLength);
    return &key;
  }();
  return prepared;
}

}  // namespace

KOVString KOVEncryptValueWithPrefix(const KOVByteBuffer &input, const KOVStoredValueKey &key,
                                    const unsigned char *prefix) {
  return Seal(input.data(), input.size(), key, prefix);
}

KOVString KOVEncryptValueWithPrefix(const KOVByteBuffer &input, const unsigned char *key,
                                    uint16_t keyLength, const unsigned char *prefix) {
  // The temporary key lives until Seal has returned, then its destructor runs.
  return Seal(input.data(), input.size(), KOVStoredValueKey(key, keyLength), prefix);
}

KOVString KOVEncryptValue(const KOVByteBuffer &input, const KOVStoredValueKey &key) {
  return SealWithFreshPrefix(input.data(), input.size(), key);
}

KOVString KOVEncryptValue(const KOVByteBuffer &input, const unsigned char *key,
                          uint16_t keyLength) {
  return SealWithFreshPrefix(input.data(), input.size(), KOVStoredValueKey(key, keyLength));
}

bool KOVDecryptValue(const KOVString &text, KOVByteBuffer &output, const KOVStoredValueKey &key) {
  // Decoding and deciphering both happen in the caller's buffer, which is sized for the base64
  // text first and cut to the plaintext afterwards. On failure the cut is to 0.
  unsigned char *bytes = output.resize(text.length() / 4 * 3);
  uint32_t count = KOVBase64DecodeInto(text.text(), text.length(), bytes);
  uint32_t plainCount = OpenInPlace(bytes, count, key);
  output.resize(plainCount);
  return plainCount != 0;
}

bool KOVDecryptValue(const KOVString &text, KOVByteBuffer &output, const unsigned char *key,
                     uint16_t keyLength) {
  return KOVDecryptValue(text, output, KOVStoredValueKey(key, keyLength));
}

KOVString KOVEncipherValue(const KOVString &plain) {
  const KOVStoredValueKey *key = ProcessValueKey();
  // An empty result cannot be mistaken for a sealed empty value, which still carries its prefix,
  // check bytes and tag.
  if (key == nullptr) return KOVString();
  return SealWithFreshPrefix(BytesOf(plain), plain.length(), *key);
}

KOVString KOVDecipherValue(const KOVString &cipher) {
  const KOVStoredValueKey *key = ProcessValueKey();
  if (key == nullptr) return KOVString();
  return Open(cipher, *key);
}

KOVString KOVEncipherValue(const KOVString &plain, const KOVString &key) {
  return SealWithFreshPrefix(BytesOf(plain), plain.length(),
                             KOVStoredValueKey(KeyBytesOf(key), KeyLengthOf(key)));
}

KOVString KOVDecipherValue(const KOVString &cipher, const KOVString &key) {
  // The key is prepared again on each call; for repeated use under one key, the overloads taking a
  // KOVStoredValueKey avoid that.
  return Open(cipher, KOVStoredValueKey(KeyBytesOf(key), KeyLengthOf(key)));
}
