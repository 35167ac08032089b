/*
 * Checks SHA-256 with published digests, in one call and in pieces, for each engine the CPU can
 * run. sha256Hex wraps the one-shot hash and takes the engine as an option. enginesHere decides
 * which engines are worth testing, so the same vectors run on the portable code and, where
 * present, on the SHA extensions. Below that level, the two compression functions are compared
 * directly on generated blocks and states.
 */
#include "foundation/crypto/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/crypto/sha256_compress.h"

namespace {

std::string hexOf(const unsigned char *bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string sha256Hex(const std::string &message,
                      KOVSHA256::Engine engine = KOVSHA256::Engine::kFastest) {
  unsigned char digest[KOVSHA256::kDigestSize];
  KOVSHA256::hash(message.data(), static_cast<uint32_t>(message.size()), digest, engine);
  return hexOf(digest, sizeof digest);
}

struct NistCase {
  std::string message;
  const char *digest;
};

// FIPS 180-4 examples and the NIST short and long message vectors.
const NistCase kNistCases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
     "nopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
};

TEST(KOVSHA256Test, HashesTheNistVectors) {
  for (const NistCase &c : kNistCases) EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message;
}

// Every engine this CPU can run: the portable code always, the SHA
// extensions where present (kFastest then uses them).
std::vector<KOVSHA256::Engine> enginesHere() {
  std::vector<KOVSHA256::Engine> engines{KOVSHA256::Engine::kPortable};
  // Without extensions, kFastest would only repeat the portable run, so it is left out.
  if (KOVSHA256::usesExtensions()) engines.push_back(KOVSHA256::Engine::kFastest);
  return engines;
}

TEST(KOVSHA256EngineTest, EachEngineHashesTheNistVectors) {
  if (!KOVSHA256::usesExtensions()) std::puts("no SHA extensions here: portable code only");
  for (KOVSHA256::Engine engine : enginesHere()) {
    SCOPED_TRACE(engine == KOVSHA256::Engine::kPortable ? "portable" : "extensions");
    for (const NistCase &c : kNistCases) EXPECT_EQ(sha256Hex(c.message, engine), c.digest);
    // A million bytes are exactly 15625 blocks of 64, so the padding falls into a block of its
    // own.
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a'), engine),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
}

// The compression functions side by side on runs of 1 to 5 blocks, from
// states that are not the initial one.
TEST(KOVSHA256EngineTest, ExtensionsCompressExactlyAsThePortableCode) {
  // A null pointer means the extensions are unavailable, so the test must stop before calling
  // through it.
  KOVSHA256Compress extensions = KOVSHA256CompressWithExtensions();
  if (extensions == nullptr) GTEST_SKIP() << "no SHA extensions on this CPU";
  std::vector<unsigned char> blocks(5 * KOVSHA256::kBlockSize);
  // A fixed starting value makes each run use the same data. It carries over between rounds, so
  // later rounds see other blocks and states.
  uint32_t x = 88172645u;
  for (int round = 0; round < 200; ++round) {
    for (unsigned char &b : blocks) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<unsigned char>(x);
    }
    uint32_t portable[8];
    for (uint32_t &word : portable) word = x = x * 1664525u + 1013904223u;
    uint32_t fast[8];
    // Both functions update the state in place, so each needs its own copy of the same starting
    // words.
    std::copy(portable, portable + 8, fast);
    // Rounds 0 to 4 give runs of 1 to 5 blocks and then the cycle repeats. Five blocks is also the
    // size of the buffer.
    std::size_t count = 1 + round % 5;
    KOVSHA256CompressPortable(portable, blocks.data(), count);
    extensions(fast, blocks.data(), count);
    ASSERT_TRUE(std::equal(portable, portable + 8, fast)) << "round " << round;
  }
}

TEST(KOVSHA256Test, HashesAMillionAsFedInUnevenPiecesAndStartsOverAfterFinish) {
  const std::string as(1000000, 'a');
  KOVSHA256 sha;
  uint32_t fed = 0;
  // The sizes begin 1, 8, 57, 7, 50, 89 and stay between 1 and 131, so some pieces fit inside a
  // 64-byte block and others cross a block boundary.
  for (uint32_t piece = 1; fed < as.size(); piece = piece * 7 % 131 + 1) {
    // The last piece is cut to what remains, so the total is exactly one million bytes and the
    // loop ends.
    uint32_t n = std::min<uint32_t>(piece, static_cast<uint32_t>(as.size()) - fed);
    sha.update(as.data() + fed, n);
    fed += n;
  }
  unsigned char digest[KOVSHA256::kDigestSize];
  sha.finish(digest);
  EXPECT_EQ(hexOf(digest, sizeof digest),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

  // The same object is used without a new setup: any length or buffered bytes left over from the
  // first message would spoil this digest.
  sha.update("abc", 3);
  sha.finish(digest);
  EXPECT_EQ(hexOf(digest, sizeof digest),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
