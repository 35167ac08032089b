// The OpenPGP cipher-feedback layout over CAST-128: an enciphered random
// prefix of 8 bytes, its last two bytes again as check bytes, a
// resynchronisation, then the plaintext padded with zero bytes to whole
// blocks. The same key and prefix always give the same bytes.
#ifndef KOV_FOUNDATION_OPENPGP_CFB_H
#define KOV_FOUNDATION_OPENPGP_CFB_H

#include <cstdint>

#include "foundation/crypto/cast128.h"
#include "foundation/memory/byte_buffer.h"

constexpr uint32_t kKOVPrefixSize = 8;
// Prefix and check bytes.
constexpr uint32_t kKOVPrefixBlockSize = kKOVPrefixSize + 2;

// Writes 10 + 8 * ceil(count / 8) bytes to `output` (resized to that).
// `plain` may be null when count is 0.
void KOVOpenPGPCFBEncrypt(const KOVCast128 &cipher, const unsigned char *prefix,
                          const unsigned char *plain, uint32_t count, KOVByteBuffer &output);

// E(zero block): the first block of key stream, the same for every value
// under one key, so a kept key may keep it too.
void KOVOpenPGPCFBFirstStream(const KOVCast128 &cipher, unsigned char *stream);

// KOVOpenPGPCFBEncrypt into `cipherBytes`, which has room for
// 10 + 8 * ceil(count / 8), given the cipher's first stream block.
void KOVOpenPGPCFBEncryptInto(const KOVCast128 &cipher, const unsigned char *firstStream,
                              const unsigned char *prefix, const unsigned char *plain,
                              uint32_t count, unsigned char *cipherBytes);

// Reverses KOVOpenPGPCFBEncrypt: `output` gets count - 10 bytes (padding
// included). False, with `output` empty, for 10 bytes or fewer or when the
// check bytes do not match the prefix (a wrong key or damaged bytes).
[[nodiscard]] bool KOVOpenPGPCFBDecrypt(const KOVCast128 &cipher, const unsigned char *bytes,
                                        uint32_t count, KOVByteBuffer &output);

// The same within `bytes`: on success the plaintext is the first count - 10
// of them. False for 10 bytes or fewer or wrong check bytes (`bytes` then
// unchanged).
[[nodiscard]] bool KOVOpenPGPCFBDecryptInPlace(const KOVCast128 &cipher, unsigned char *bytes,
                                               uint32_t count);

#endif  // KOV_FOUNDATION_OPENPGP_CFB_H
