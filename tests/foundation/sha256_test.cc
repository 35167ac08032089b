/*
 * Checks SHA-256 digests against published vectors, both through the one-shot hash and through
 * update and finish on one object. Digests pass through hexOf, so a failed comparison shows
 * readable hex text instead of raw bytes.
 */
#include "foundation/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Writes the high four bits of a byte before the low four, so 0xBA gives "ba". The digits are
// lower case because the expected digests are compared as plain text.
std::string hexOf(const unsigned char *bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string sha256Hex(const std::string &message) {
  unsigned char digest[KOVSHA256::kDigestSize];
  KOVSHA256::hash(message.data(), static_cast<uint32_t>(message.size()), digest);
  return hexOf(digest, sizeof digest);
}

// FIPS 180-4 examples and the NIST short and long message vectors.
TEST(KOVSHA256Test, HashesTheNistVectors) {
  struct Case {
    std::string message;
    const char *digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
  };
  for (const Case &c : cases) EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message;
}

TEST(KOVSHA256Test, HashesAMillionAsFedInUnevenPiecesAndStartsOverAfterFinish) {
  const std::string as(1000000, 'a');
  KOVSHA256 sha;
  uint32_t fed = 0;
  // Piece lengths run 1, 8, 57, 7, 50, 89 and so on, staying between 1 and 131, so pieces fall
  // short of, cross and exceed the 64-byte block of SHA-256. The min cuts the last piece to what
  // is left, which makes fed end exactly at the size.
  for (uint32_t piece = 1; fed < as.size(); piece = piece * 7 % 131 + 1) {
    uint32_t n = std::min<uint32_t>(piece, static_cast<uint32_t>(as.size()) - fed);
    sha.update(as.data() + fed, n);
    fed += n;
  }
  unsigned char digest[KOVSHA256::kDigestSize];
  sha.finish(digest);
  EXPECT_EQ(hexOf(digest, sizeof digest),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

  // No reset comes between: bytes or a length left over from the million would change this digest.
  sha.update("abc", 3);
  sha.finish(digest);
  EXPECT_EQ(hexOf(digest, sizeof digest),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
