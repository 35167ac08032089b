// The stored-value cipher against an independent implementation: libgcrypt's
// CAST5, its OpenPGP cipher-feedback mode with resynchronisation, SHA-256 and
// HMAC-SHA-256.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/crypto/cast128.h"
#include "foundation/crypto/hmac_sha256.h"
#include "foundation/crypto/openpgp_cfb.h"
#include "foundation/crypto/sha256.h"
#include "foundation/crypto/stored_value_cipher.h"
#include "foundation/crypto/stored_value_key.h"
#include "foundation/text/base64.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Prepares libgcrypt once, before the first test of the suite. The version check must come first
// because it initialises the library. Secure memory is then turned off, and only after that is
// initialisation declared finished.
class GcryptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(gcry_check_version(nullptr), nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
};

// A fixed, well-mixed byte pattern per seed.
Bytes pattern(size_t n, uint32_t seed) {
  Bytes out(n);
  // The + 1 keeps seed 0 from producing a zero state. The shifts and exclusive-ors below would
  // leave such a state at zero, and the pattern would be nothing but zero bytes.
  uint32_t x = seed * 2654435761u + 1;
  for (unsigned char &b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x >> 24);
  }
  return out;
}

// Returns an open handle with its key set; the caller must close it. The checks are EXPECT and not
// ASSERT because a fatal assertion can be used only in a function that returns void.
gcry_cipher_hd_t openCast5(int mode, unsigned flags, const Bytes &key) {
  gcry_cipher_hd_t handle = nullptr;
  EXPECT_EQ(gcry_cipher_open(&handle, GCRY_CIPHER_CAST5, mode, flags), 0u);
  EXPECT_EQ(gcry_cipher_setkey(handle, key.data(), key.size()), 0u);
  return handle;
}

// OpenPGP CFB as libgcrypt does it: prefix and check bytes, resync, data.
Bytes gcryptOpenPGPCFB(const Bytes &key, const Bytes &prefix, Bytes plain) {
  // The plaintext is taken by value so that it can be filled up with zeros to a multiple of 8: 27
  // bytes become 32, and 0 stays 0. The result is 10 bytes longer than that, so 42 bytes for 27.
  plain.resize((plain.size() + 7) / 8 * 8, 0);
  gcry_cipher_hd_t handle = openCast5(GCRY_CIPHER_MODE_CFB, GCRY_CIPHER_ENABLE_SYNC, key);
  unsigned char iv[8] = {0};
  EXPECT_EQ(gcry_cipher_setiv(handle, iv, sizeof iv), 0u);
  // The head is the 8-byte prefix followed by its last two bytes again, which a reader can use as
  // a quick check of the key.
  Bytes head(prefix);
  head.push_back(prefix[6]);
  head.push_back(prefix[7]);
  Bytes out(head.size());
  EXPECT_EQ(gcry_cipher_encrypt(handle, out.data(), out.size(), head.data(), head.size()), 0u);
  // The sync must sit between head and body. The head ends two bytes into a cipher block, and the
  // sync restarts the feedback from the last 8 ciphertext bytes, those at positions 2 to 9.
  // Without it the body would be enciphered differently from the OpenPGP layout.
  EXPECT_EQ(gcry_cipher_sync(handle), 0u);
  Bytes body(plain.size());
  // An empty body is skipped, so libgcrypt is not called with the data pointers of empty vectors.
  if (!plain.empty()) {
    EXPECT_EQ(gcry_cipher_encrypt(handle, body.data(), body.size(), plain.data(), plain.size()),
              0u);
  }
  gcry_cipher_close(handle);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes gcryptHMAC(const Bytes &key, const Bytes &message) {
  gcry_md_hd_t handle = nullptr;
  EXPECT_EQ(gcry_md_open(&handle, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC), 0u);
  EXPECT_EQ(gcry_md_setkey(handle, key.data(), key.size()), 0u);
  gcry_md_write(handle, message.data(), message.size());
  const unsigned char *mac = gcry_md_read(handle, GCRY_MD_SHA256);
  // The pointer returned by gcry_md_read belongs to the handle, so the 32 bytes are copied before
  // the handle is closed.
  Bytes out(mac, mac + 32);
  gcry_md_close(handle);
  return out;
}

TEST_F(GcryptTest, BlockCipherAgreesWithCast5) {
  for (uint32_t seed = 0; seed < 200; ++seed) {
    Bytes key = pattern(16, seed);
    // The offset of 1000 keeps block seeds apart from key seeds, which run only to 199.
    Bytes block = pattern(8, seed + 1000);
    // A single block in ECB mode is the bare cipher with no chaining, which is what encryptBlock
    // computes.
    gcry_cipher_hd_t handle = openCast5(GCRY_CIPHER_MODE_ECB, 0, key);
    Bytes expected(8);
    ASSERT_EQ(gcry_cipher_encrypt(handle, expected.data(), 8, block.data(), 8), 0u);
    gcry_cipher_close(handle);
    Bytes got(8);
    KOVCast128(key.data(), 16).encryptBlock(block.data(), got.data());
    ASSERT_EQ(got, expected) << seed;
  }
}

TEST_F(GcryptTest, FeedbackLayoutAgreesWithOpenPGPModeForEveryLength) {
  // Lengths 0 to 70 cover each remainder modulo 8 several times, along with the empty value.
  for (size_t n = 0; n <= 70; ++n) {
    SCOPED_TRACE(n);
    Bytes key = pattern(16, static_cast<uint32_t>(n));
    Bytes prefix = pattern(8, static_cast<uint32_t>(n + 500));
    Bytes plain = pattern(n, static_cast<uint32_t>(n + 900));
    Bytes expected = gcryptOpenPGPCFB(key, prefix, plain);

    KOVCast128 cipher(key.data(), 16);
    KOVByteBuffer out;
    // The unpadded plaintext and its true length are passed in, while the expected bytes come from
    // padded text, so this also checks that the function pads with zeros itself.
    KOVOpenPGPCFBEncrypt(cipher, prefix.data(), plain.data(), static_cast<uint32_t>(n), out);
    ASSERT_EQ(Bytes(out.data(), out.data() + out.size()), expected);

    // And libgcrypt's bytes decipher here.
    KOVByteBuffer back;
    bool ok =
        KOVOpenPGPCFBDecrypt(cipher, expected.data(), static_cast<uint32_t>(expected.size()), back);
    // For n = 0 the input is just the 10-byte head, and decryption must report failure and leave
    // the output empty.
    ASSERT_EQ(ok, n != 0);
    // The format does not store the original length, so what comes back is the padded text: 27
    // bytes in, 32 bytes out.
    plain.resize((n + 7) / 8 * 8, 0);
    EXPECT_EQ(Bytes(back.data(), back.data() + back.size()), ok ? plain : Bytes());
  }
}

// The whole value: CFB bytes, then the first 16 bytes of HMAC-SHA-256 over
// them under HMAC-SHA-256(key, "kov mac").
TEST_F(GcryptTest, SealedValueIsCipherBytesFollowedByTheirTruncatedMac) {
  const std::string label = "kov mac";
  for (size_t n : {0, 1, 8, 27, 64, 200}) {
    SCOPED_TRACE(n);
    Bytes key = pattern(16, static_cast<uint32_t>(n + 7));
    Bytes prefix = pattern(8, static_cast<uint32_t>(n + 77));
    Bytes plain = pattern(n, static_cast<uint32_t>(n + 777));
    Bytes expected = gcryptOpenPGPCFB(key, prefix, plain);
    // The MAC key is derived from the cipher key and the label, without the label's terminating
    // null. The cipher key is therefore not used directly to authenticate the value.
    Bytes macKey = gcryptHMAC(key, Bytes(label.begin(), label.end()));
    // The tag covers the whole cipher output, including the enciphered prefix and check bytes. For
    // n = 27 that is 42 bytes, and with the 16-byte tag the sealed value has 58.
    Bytes tag = gcryptHMAC(macKey, expected);
    expected.insert(expected.end(), tag.begin(), tag.begin() + 16);

    KOVByteBuffer input;
    input.resize(static_cast<uint32_t>(n));
    if (n != 0) std::copy(plain.begin(), plain.end(), input.data());
    // Passing the prefix in makes the result repeatable, so it can be compared byte for byte with
    // the one built above.
    KOVString text = KOVEncryptValueWithPrefix(input, key.data(), 16, prefix.data());
    KOVByteBuffer bytes;
    // The sealed value is Base64 text, so it is decoded before the comparison with raw bytes.
    KOVBase64Decode(text, bytes);
    ASSERT_EQ(Bytes(bytes.data(), bytes.data() + bytes.size()), expected);
  }
}

// The prepared key, as the process key runs: libgcrypt's sealed bytes for
// every length across several key-stream chunks, and libgcrypt's bytes read
// back here (deciphered in place after the tag check).
TEST_F(GcryptTest, PreparedKeySealsAndOpensAsLibgcryptForEveryLength) {
  const std::string label = "kov mac";
  Bytes key = pattern(16, 4242);
  // One prepared key serves all 161 lengths. If sealing or opening left anything behind in it, the
  // next length would no longer match libgcrypt.
  KOVStoredValueKey prepared(key.data(), 16);
  Bytes macKey = gcryptHMAC(key, Bytes(label.begin(), label.end()));
  for (size_t n = 0; n <= 160; ++n) {
    SCOPED_TRACE(n);
    Bytes prefix = pattern(8, static_cast<uint32_t>(n + 31));
    Bytes plain = pattern(n, static_cast<uint32_t>(n + 131));
    Bytes expected = gcryptOpenPGPCFB(key, prefix, plain);
    Bytes tag = gcryptHMAC(macKey, expected);
    expected.insert(expected.end(), tag.begin(), tag.begin() + 16);

    KOVByteBuffer input;
    input.resize(static_cast<uint32_t>(n));
    if (n != 0) std::copy(plain.begin(), plain.end(), input.data());
    KOVString text = KOVEncryptValueWithPrefix(input, prepared, prefix.data());
    KOVByteBuffer bytes;
    KOVBase64Decode(text, bytes);
    ASSERT_EQ(Bytes(bytes.data(), bytes.data() + bytes.size()), expected);

    // The opposite direction starts from libgcrypt's bytes and not from the text sealed above, so
    // an error shared by sealing and opening here could not cancel itself out.
    KOVString theirs = KOVBase64Encode(expected.data(), static_cast<uint32_t>(expected.size()));
    KOVByteBuffer back;
    // An empty value is sealed without trouble but refused on opening, even though its tag is
    // correct: its 26 bytes hold only the head and the tag.
    ASSERT_EQ(KOVDecryptValue(theirs, back, prepared), n != 0);
    plain.resize((n + 7) / 8 * 8, 0);
    EXPECT_EQ(Bytes(back.data(), back.data() + back.size()), n != 0 ? plain : Bytes());
  }
}

TEST_F(GcryptTest, HashAgreesAcrossBlockBoundariesAndPieceSizes) {
  // Lengths up to 300 pass the block boundaries at 64, 128, 192 and 256, and also the lengths just
  // before them where the padding needs one more block.
  for (size_t n = 0; n <= 300; ++n) {
    Bytes message = pattern(n, static_cast<uint32_t>(n));
    Bytes expected(32);
    gcry_md_hash_buffer(GCRY_MD_SHA256, expected.data(), message.data(), n);
    // Each message is fed whole, byte by byte, and in pieces of 63. A piece one byte short of a
    // block leaves the buffer filled to a different point each time: 130 bytes arrive as 63, 63
    // and 4. For n = 0 nothing is fed, and the digest is that of the empty message.
    for (size_t piece : {n == 0 ? size_t{1} : n, size_t{1}, size_t{63}}) {
      KOVSHA256 sha;
      KOVSHA256 portable(KOVSHA256::Engine::kPortable);
      for (size_t at = 0; at < n; at += piece) {
        // The last piece is shortened to the bytes that remain, so nothing past the end of the
        // message is read.
        sha.update(message.data() + at, static_cast<uint32_t>(std::min(piece, n - at)));
        portable.update(message.data() + at, static_cast<uint32_t>(std::min(piece, n - at)));
      }
      Bytes got(32);
      sha.finish(got.data());
      ASSERT_EQ(got, expected) << n << " in pieces of " << piece;
      portable.finish(got.data());
      ASSERT_EQ(got, expected) << n << " in pieces of " << piece << ", portable code";
    }
  }
}

TEST_F(GcryptTest, HmacAgreesForKeysAroundTheBlockSize) {
  // The range passes 64, the block size: keys up to that length are used as they are, while longer
  // ones are hashed first.
  for (size_t keyLength = 0; keyLength <= 130; ++keyLength) {
    Bytes key = pattern(keyLength, static_cast<uint32_t>(keyLength + 3));
    // The message length varies with the key length and wraps at 150. A 64-byte key gets 42 bytes,
    // and keys of 50 and 100 bytes get an empty message.
    Bytes message = pattern(keyLength * 3 % 150, static_cast<uint32_t>(keyLength + 9));
    if (keyLength == 0) continue;  // libgcrypt refuses empty HMAC keys
    Bytes got(32);
    KOVHMACSHA256::compute(key.data(), static_cast<uint32_t>(keyLength), message.data(),
                           static_cast<uint32_t>(message.size()), got.data());
    ASSERT_EQ(got, gcryptHMAC(key, message)) << keyLength;
  }
}

}  // namespace
