// The stored-value cipher: protects values that leave the module and come
// back (buy-me payloads, protected configuration options).
//
// A value is enciphered with CAST-128 in the OpenPGP cipher-feedback layout
// under a fresh random prefix, authenticated with a 16-byte HMAC-SHA-256 tag
// over the cipher bytes (encrypt-then-MAC, so that no bit of a value can be
// changed unnoticed), and written as base64 in lines of 76 characters:
//
//   base64( E(prefix)[8] | E(check)[2] | E(plaintext, zero padded)[8k] | tag[16] )
//
// Reading checks the tag first, in constant time, and then the check bytes.
// Only this module writes and reads these texts. All functions are
// thread-safe.
#ifndef KOV_FOUNDATION_STORED_VALUE_CIPHER_H
#define KOV_FOUNDATION_STORED_VALUE_CIPHER_H

#include <cstdint>

#include "foundation/crypto/stored_value_key.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/text/kov_string.h"

constexpr uint32_t kKOVValueTagSize = 16;

// The base64 text of the protected form of `input`'s bytes under the first
// min(keyLength, 16) key bytes (zero padded to 16).
KOVString KOVEncryptValue(const KOVByteBuffer &input, const unsigned char *key, uint16_t keyLength);

// Recovers the plaintext, block padding included, into `output`. False, with
// `output` empty, when the tag or the check bytes do not match (a wrong key,
// any changed byte) or when the text holds no plaintext block.
[[nodiscard]] bool KOVDecryptValue(const KOVString &text, KOVByteBuffer &output,
                                   const unsigned char *key, uint16_t keyLength);

// KOVEncryptValue with the 8 prefix bytes given instead of drawn: the same
// arguments always give the same text. For tests only; real values need an
// unpredictable prefix.
KOVString KOVEncryptValueWithPrefix(const KOVByteBuffer &input, const unsigned char *key,
                                    uint16_t keyLength, const unsigned char *prefix);

// The same three under a prepared key, which saves preparing it per call.
KOVString KOVEncryptValue(const KOVByteBuffer &input, const KOVStoredValueKey &key);
[[nodiscard]] bool KOVDecryptValue(const KOVString &text, KOVByteBuffer &output,
                                   const KOVStoredValueKey &key);
KOVString KOVEncryptValueWithPrefix(const KOVByteBuffer &input, const KOVStoredValueKey &key,
                                    const unsigned char *prefix);

// A text protected under the process key (KOVProcessCipherKey); the empty
// text when that key is unusable.
KOVString KOVEncipherValue(const KOVString &plain);
// The text back, trailing zero bytes trimmed; the empty text on any failure
// (an unusable process key included).
KOVString KOVDecipherValue(const KOVString &cipher);

// The same under a key given as a text of (at most) 16 bytes.
KOVString KOVEncipherValue(const KOVString &plain, const KOVString &key);
KOVString KOVDecipherValue(const KOVString &cipher, const KOVString &key);

#endif  // KOV_FOUNDATION_STORED_VALUE_CIPHER_H
