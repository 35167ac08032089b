/*
 * Checks how a 128-bit cipher key is read from hex text, how the default is chosen, and which key
 * the running process ends up with. Parsing and choosing are tested directly. The process key
 * depends on the environment the program was started with, so the last test starts this same
 * executable again under several environments. The variable KOV_TEST_EXPECTED_KEY tells the child
 * what to expect, and the child's exit status carries the verdict back.
 */
#include "foundation/crypto/cipher_key.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/crypto/stored_value_cipher.h"
#include "foundation/text/kov_string.h"
#include "kov/module.h"
#include "support/module_harness.h"

namespace {

std::string hexOf(const KOVCipherKey &key) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : key.bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(KOVCipherKeyTest, ParsesExactlyThirtyTwoHexDigits) {
  KOVCipherKey key;
  ASSERT_TRUE(KOVParseCipherKey("00112233445566778899aabbccddeeff", &key));
  EXPECT_EQ(hexOf(key), "00112233445566778899aabbccddeeff");
  ASSERT_TRUE(KOVParseCipherKey("0123456789ABCDEFabcdefAbCdEf0001", &key));
  // The parser takes digits of either case, while hexOf prints lower case, so the expected text is
  // the lower-case form of the input.
  EXPECT_EQ(hexOf(key), "0123456789abcdefabcdefabcdef0001");

  const char *malformed[] = {
      nullptr,
      "",
      "0123456789abcdef0123456789abcde",    // 31 digits
      "0123456789abcdef0123456789abcdef0",  // 33 digits
      "0123456789abcdef0123456789abcdeg",
      " 0123456789abcdef0123456789abcdef",
      "0123456789abcdef0123456789abcdef\n",
      "0x23456789abcdef0123456789abcdef",
  };
  for (const char *text : malformed) {
    // The fill pattern makes a partial write visible. The entry ending in g has 31 good digits, so
    // a parser that stored bytes as it went would have changed 15 of them before failing.
    std::memset(key.bytes, 0x5A, sizeof key.bytes);
    EXPECT_FALSE(KOVParseCipherKey(text, &key)) << (text ? text : "(null)");
    EXPECT_EQ(hexOf(key), "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");  // untouched
  }
}

TEST(KOVCipherKeyTest, AnUnsetValueTakesTheDefaultAndAMalformedOneNothing) {
  KOVCipherKey key;
  // A null pointer stands for an unset variable and is the only input here that selects the
  // default. An empty string counts as set and is refused below.
  ASSERT_TRUE(KOVChooseCipherKey(nullptr, &key));
  EXPECT_EQ(hexOf(key), hexOf(KOVDefaultCipherKey()));
  ASSERT_TRUE(KOVChooseCipherKey("ffeeddccbbaa99887766554433221100", &key));
  EXPECT_EQ(hexOf(key), "ffeeddccbbaa99887766554433221100");
  // Falling back to the public default would let anyone forge inputs.
  for (const char *text : {"", "secret", "0123456789abcdef0123456789abcdeX"}) {
    std::memset(key.bytes, 0x5A, sizeof key.bytes);
    EXPECT_FALSE(KOVChooseCipherKey(text, &key)) << text;
    EXPECT_EQ(hexOf(key), "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a") << text;
  }
}

// Run in its own process by the next test, under several environments.
TEST(KOVCipherKeyTest, ProcessKeyFollowsTheEnvironment) {
  const char *expected = std::getenv("KOV_TEST_EXPECTED_KEY");
  // In an ordinary run the variable is absent and the test passes without checking anything; its
  // checks run only when the variable is set.
  if (expected == nullptr) return;
  if (std::string(expected) == "unusable") {
    EXPECT_FALSE(KOVProcessCipherKeyIsUsable());
    // A host learns it at initialisation, before any page is served.
    kovtest::ModuleHarness harness(false);
    EXPECT_EQ(harness.host().initialize(), KOV_RESULT_INIT_FAILED);
    // Nothing is enciphered or deciphered under a key nobody chose.
    EXPECT_TRUE(KOVEncipherValue(KOVString("price")).isEmpty());
    EXPECT_TRUE(
        KOVDecipherValue(KOVEncipherValue(KOVString("price"), KOVString("0123456789abcdef")))
            .isEmpty());
  } else {
    EXPECT_TRUE(KOVProcessCipherKeyIsUsable());
    EXPECT_EQ(hexOf(KOVProcessCipherKey()), expected);
  }
}

std::string ownExecutable() {
  char path[4096];
  // readlink does not add a terminating null, so the string is built from the returned length. A
  // failed call gives an empty string.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

int runWithEnvironment(const std::string &assignments) {
  // The quotes keep a path with spaces as one shell word. The filter limits the child to the one
  // test that reads the expectation, and its output is discarded because only the exit status
  // counts.
  std::string command = assignments + " '" + ownExecutable() +
                        "' "
                        "--gtest_filter=KOVCipherKeyTest.ProcessKeyFollowsTheEnvironment "
                        ">/dev/null 2>&1";
  int status = std::system(command.c_str());
  // Exit status 0 means the child's test passed. The value -1 means the shell did not exit
  // normally, which matches no expected success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KOVCipherKeyTest, EnvironmentSetAtLoadOverridesTheDefault) {
  // Without this guard, a run started with the variable set would go on to launch further
  // children.
  if (std::getenv("KOV_TEST_EXPECTED_KEY") != nullptr) GTEST_SKIP() << "child run";
  const std::string fallback = hexOf(KOVDefaultCipherKey());
  // The -u option removes any key inherited from the developer's own environment, which would
  // otherwise hide the default.
  EXPECT_EQ(runWithEnvironment("env -u KOV_CIPHER_KEY KOV_TEST_EXPECTED_KEY=" + fallback), 0);
  EXPECT_EQ(runWithEnvironment("env KOV_CIPHER_KEY=FFEEDDCCBBAA99887766554433221100 "
                               "KOV_TEST_EXPECTED_KEY=ffeeddccbbaa99887766554433221100"),
            0);
  EXPECT_EQ(runWithEnvironment("env KOV_CIPHER_KEY=not-a-key KOV_TEST_EXPECTED_KEY=unusable"), 0);
  EXPECT_EQ(runWithEnvironment("env KOV_CIPHER_KEY= KOV_TEST_EXPECTED_KEY=unusable"), 0);
  // The child really checks: a wrong expectation fails it.
  EXPECT_NE(runWithEnvironment("env KOV_CIPHER_KEY=not-a-key KOV_TEST_EXPECTED_KEY=" + fallback),
            0);
}

}  // namespace
