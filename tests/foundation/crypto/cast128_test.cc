/*
 * Checks the CAST-128 block cipher against published RFC 2144 results, then checks its other entry
 * points against the single-block one. Two helpers carry test data between hex text and raw bytes,
 * so a failure prints readable hex. The vector tests anchor encryptBlock, and the later tests take
 * its output as their expected value for long keys, padded keys, runs of blocks and word pairs.
 * When a vector test fails, look there first, because the later comparisons show only that the
 * forms agree with each other.
 */
#include "foundation/crypto/cast128.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const std::string &hex) {
  std::vector<unsigned char> out;
  // Writing the bound as i + 1 < size avoids the unsigned wrap that size - 1 would give on an
  // empty string. It also drops an odd last digit: "abc" yields the single byte 0xab.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string hexOf(const unsigned char *bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// RFC 2144 appendix B.1: one plaintext under a 128-, 80- and 40-bit key.
struct SingleBlockCase {
  // The length of this hex text sets the key size passed to the cipher: 20 digits make 10 bytes,
  // which must be reported as 80 bits.
  const char *key;
  const char *cipherText;
  uint32_t keyBits;
};

TEST(KOVCast128Test, EnciphersAndDeciphersTheRfcSingleBlockVectors) {
  const SingleBlockCase cases[] = {
      {"0123456712345678234567893456789a", "238b4fe5847e44b2", 128},
      {"01234567123456782345", "eb6a711a2c02271b", 80},
      {"0123456712", "7ac816d16e9b302e", 40},
  };
  const std::vector<unsigned char> plain = bytesOf("0123456789abcdef");
  for (const SingleBlockCase &c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<unsigned char> key = bytesOf(c.key);
    KOVCast128 cipher(key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(cipher.keyBits(), c.keyBits);
    unsigned char block[8];
    cipher.encryptBlock(plain.data(), block);
    EXPECT_EQ(hexOf(block, 8), c.cipherText);
    // The input here is the ciphertext just checked, so a failure of the next expectation alone
    // points at decryption or at overlapping input and output.
    cipher.decryptBlock(block, block);  // in place
    EXPECT_EQ(hexOf(block, 8), "0123456789abcdef");
  }
}

// RFC 2144 appendix B.2: a and b encipher each other's halves a million
// times, which exercises the key schedule far beyond one key.
TEST(KOVCast128Test, PassesTheRfcMaintenanceTest) {
  std::vector<unsigned char> a = bytesOf("0123456712345678234567893456789a");
  std::vector<unsigned char> b = a;
  for (int i = 0; i < 1000000; ++i) {
    {
      // The order matters. Both halves of a are enciphered under the old b, and only then does the
      // new a become the key for b. Each key schedule is built afresh from bytes that the previous
      // step has just changed.
      KOVCast128 withB(b.data(), 16);
      withB.encryptBlock(a.data(), a.data());
      withB.encryptBlock(a.data() + 8, a.data() + 8);
    }
    KOVCast128 withA(a.data(), 16);
    withA.encryptBlock(b.data(), b.data());
    withA.encryptBlock(b.data() + 8, b.data() + 8);
  }
  EXPECT_EQ(hexOf(a.data(), 16), "eea9d0a249fd3ba6b3436fb89d6dca92");
  EXPECT_EQ(hexOf(b.data(), 16), "b2c95eb00c31ad7180ac05b8e83d696e");
}

TEST(KOVCast128Test, UsesAtMostSixteenKeyBytesAndPadsShortKeysWithZeros) {
  const std::vector<unsigned char> plain = bytesOf("0123456789abcdef");
  std::vector<unsigned char> longKey = bytesOf("0123456712345678234567893456789affee");
  unsigned char expected[8], got[8];
  // The two calls differ only in the stated length, 16 against 18, so equal output shows that the
  // trailing bytes ff ee do not reach the key schedule.
  KOVCast128(longKey.data(), 16).encryptBlock(plain.data(), expected);
  KOVCast128(longKey.data(), 18).encryptBlock(plain.data(), got);
  EXPECT_EQ(hexOf(got, 8), hexOf(expected, 8));

  // An 11-byte key runs 16 rounds over the zero-padded key, as a full key
  // with the same bytes does.
  std::vector<unsigned char> shortKey = bytesOf("0123456712345678234567");
  std::vector<unsigned char> padded = bytesOf("01234567123456782345670000000000");
  KOVCast128(shortKey.data(), 11).encryptBlock(plain.data(), expected);
  KOVCast128(padded.data(), 16).encryptBlock(plain.data(), got);
  EXPECT_EQ(hexOf(got, 8), hexOf(expected, 8));
}

}  // namespace

// The multi-block and word forms against the single block, for both round
// counts (a 16-byte key runs 16 rounds, a 5-byte one 12) and every lane
// count the codebook pass takes.
TEST(KOVCast128Test, BlockWordAndCodebookFormsAgree) {
  for (const char *keyHex : {"0123456712345678234567893456789a", "0123456712"}) {
    SCOPED_TRACE(keyHex);
    std::vector<unsigned char> key = bytesOf(keyHex);
    KOVCast128 cipher(key.data(), static_cast<uint32_t>(key.size()));
    // Nine blocks of input. The factor 37 is odd, so the 72 bytes are all different, and a form
    // that swapped or repeated blocks would not match.
    std::vector<unsigned char> input(9 * 8);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<unsigned char>(i * 37 + 11);
    // A count of 0 is included: both vectors are then empty and the call must cope with having no
    // blocks to process.
    for (uint32_t count = 0; count <= 9; ++count) {
      std::vector<unsigned char> expected(count * 8);
      for (uint32_t b = 0; b < count; ++b) cipher.encryptBlock(&input[8 * b], &expected[8 * b]);
      std::vector<unsigned char> got(count * 8);
      cipher.encryptBlocks(input.data(), got.data(), count);
      EXPECT_EQ(got, expected) << count;
      // The copy is made anew for each count because the call overwrites its own input.
      std::vector<unsigned char> inPlace(input.begin(), input.begin() + count * 8);
      cipher.encryptBlocks(inPlace.data(), inPlace.data(), count);
      EXPECT_EQ(inPlace, expected) << count << " in place";
    }
    // The two words are the big-endian halves of the block 0123456789abcdef. encryptWords replaces
    // them in place.
    uint32_t left = 0x01234567, right = 0x89abcdef;
    cipher.encryptWords(left, right);
    unsigned char block[8];
    // The temporary vector lives until the end of this full expression, so its data pointer stays
    // valid during the call.
    cipher.encryptBlock(bytesOf("0123456789abcdef").data(), block);
    // Two words of eight digits each plus the terminating null make 17. The zero-padded format
    // keeps leading zeros, without which the text could be shorter than the block's hex.
    char words[17];
    std::snprintf(words, sizeof words, "%08x%08x", left, right);
    EXPECT_EQ(words, hexOf(block, 8));
  }
}
