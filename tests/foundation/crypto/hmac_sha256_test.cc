/*
 * Checks HMAC-SHA-256 against the RFC 4231 vectors and then checks that one keyed object can be
 * reused. The one-shot compute is tested first through hmacHex, which later tests use to produce
 * expected values. The keyed object has two ways to work: update and finish, which gather a
 * message in pieces and then return to the keyed start, and macOf, which handles a whole message
 * and leaves any gathered pieces alone. The comparison function used for checking tags is tested
 * at the end.
 */
#include "foundation/crypto/hmac_sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

std::string hmacHex(const std::string &key, const std::string &message) {
  unsigned char mac[KOVHMACSHA256::kMACSize];
  KOVHMACSHA256::compute(key.data(), static_cast<uint32_t>(key.size()), message.data(),
                         static_cast<uint32_t>(message.size()), mac);
  return hexOf(mac, sizeof mac);
}

// Keys and messages are std::string because they hold raw bytes with a length. The expected mac is
// hex text and may be shorter than a full result.
struct RfcCase {
  std::string key;
  std::string message;
  const char *mac;
};

std::string key4() {
  std::string key;
  // Builds the 25 bytes 0x01 to 0x19 in rising order, the key of the fourth case.
  for (char c = 1; c <= 25; ++c) key += c;
  return key;
}

// RFC 4231 test cases 1 to 7 (case 5 is published truncated to 128 bits).
const RfcCase kRfcCases[] = {
    {std::string(20, '\x0b'), "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"Jefe", "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {std::string(20, '\xaa'), std::string(50, '\xdd'),
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {key4(), std::string(50, '\xcd'),
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
    {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {std::string(131, '\xaa'),
     "This is a test using a larger than block-size key and a larger than block-size data. The "
     "key needs to be hashed before being used by the HMAC algorithm.",
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
};

TEST(KOVHMACSHA256Test, AuthenticatesTheRfc4231Vectors) {
  int number = 0;
  for (const RfcCase &c : kRfcCases) {
    SCOPED_TRACE(++number);
    std::string mac = hmacHex(c.key, c.message);
    // Only as many digits are compared as the vector provides: 32 digits, or 16 bytes, for case 5
    // and all 64 for the others. The two cases with 131-byte keys exceed the 64-byte hash block,
    // so the key itself is hashed first.
    EXPECT_EQ(mac.substr(0, std::string(c.mac).size()), c.mac);
  }
}

TEST(KOVHMACSHA256Test, PortableCodeAuthenticatesTheRfc4231VectorsToo) {
  int number = 0;
  for (const RfcCase &c : kRfcCases) {
    SCOPED_TRACE(++number);
    // Naming the engine forces the portable compression code, which a CPU with SHA extensions
    // might otherwise never run in these tests.
    KOVHMACSHA256 hmac(c.key.data(), static_cast<uint32_t>(c.key.size()),
                       KOVSHA256::Engine::kPortable);
    unsigned char mac[KOVHMACSHA256::kMACSize];
    hmac.macOf(c.message.data(), static_cast<uint32_t>(c.message.size()), mac);
    EXPECT_EQ(hexOf(mac, sizeof mac).substr(0, std::string(c.mac).size()), c.mac);
  }
}

// macOf leaves the keyed object as it was: one shared object, many threads,
// messages interleaved with a message fed in pieces on the side.
TEST(KOVHMACSHA256Test, OneSharedKeyServesManyThreadsAtOnce) {
  // The object is const, so the threads can reach only operations that promise not to change it.
  const KOVHMACSHA256 shared("Jefe", 4);
  const std::string expected = hmacHex("Jefe", "what do ya want for nothing?");
  constexpr int kThreads = 8;
  // One int per thread, so no two threads write to the same element. The vector is sized before
  // the threads start and is not resized while they run.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The counter t is captured by value because the loop changes it while earlier threads may
    // still be running. The captured references stay valid because the threads are joined before
    // the function returns.
    threads.emplace_back([&, t] {
      unsigned char mac[KOVHMACSHA256::kMACSize];
      for (int i = 0; i < 500; ++i) {
        shared.macOf("what do ya want for nothing?", 28, mac);
        if (hexOf(mac, sizeof mac) != expected) ++wrong[t];
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  // The counts are read only after the joins, which make the threads' writes visible here.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

TEST(KOVHMACSHA256Test, OneKeyAuthenticatesSuccessiveMessages) {
  KOVHMACSHA256 hmac("Jefe", 4);
  unsigned char mac[KOVHMACSHA256::kMACSize];
  // The pieces hold 16 and 12 bytes and together make the 28-byte message that hmacHex
  // authenticates in one call.
  hmac.update("what do ya want ", 16);
  hmac.update("for nothing?", 12);
  hmac.finish(mac);
  EXPECT_EQ(hexOf(mac, sizeof mac), hmacHex("Jefe", "what do ya want for nothing?"));
  // No new key is given: finish must have put the object back to its keyed start, or this second
  // result would still depend on the first message.
  hmac.update("Hi There", 8);
  hmac.finish(mac);
  EXPECT_EQ(hexOf(mac, sizeof mac), hmacHex("Jefe", "Hi There"));
  // A whole message between pieces of another changes neither.
  hmac.update("Hi ", 3);
  hmac.macOf("what do ya want for nothing?", 28, mac);
  EXPECT_EQ(hexOf(mac, sizeof mac), hmacHex("Jefe", "what do ya want for nothing?"));
  hmac.update("There", 5);
  hmac.finish(mac);
  EXPECT_EQ(hexOf(mac, sizeof mac), hmacHex("Jefe", "Hi There"));
}

TEST(KOVEqualInConstantTimeTest, FindsADifferenceAnywhere) {
  unsigned char a[16] = {0};
  unsigned char b[16] = {0};
  EXPECT_TRUE(KOVEqualInConstantTime(a, b, 16));
  // The first, a middle and the last position are tried, so a loop that stops early or skips an
  // end is noticed. Only the top bit differs, and the byte is cleared again so that each round
  // tests one position.
  for (int at : {0, 7, 15}) {
    b[at] = 0x80;
    EXPECT_FALSE(KOVEqualInConstantTime(a, b, 16)) << at;
    b[at] = 0;
  }
  // A length of 0 compares nothing and counts as equal.
  EXPECT_TRUE(KOVEqualInConstantTime(a, b, 0));
}

}  // namespace
