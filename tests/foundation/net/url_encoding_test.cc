/*
 * Checks percent-encoding that rewrites a string in place and returns whether it changed anything.
 * Single bytes are compared with a hand-written list first, then whole texts, then a shared copy
 * and an embedded zero byte. The flag decides whether slash, colon and tilde are encoded too.
 */
#include "foundation/net/url_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string str(const KOVString &s) { return std::string(s.text(), s.length()); }

// The bytes that must be encoded, written out as characters rather than
// ranges so that the table is checked against an independent list.
const char kAlwaysEncoded[] = " \"#$%&+;<=>?@[\\]^`{|}";
// These three stay as they are unless the flag is set.
const char kEncodedWithFlag[] = "/:~";

TEST(PercentEncode, EveryByteEncodesExactlyAsListed) {
  for (bool flag : {false, true}) {
    // Starts at 1 because strchr finds the terminator when asked for a zero byte, which would
    // wrongly count it as listed.
    for (int value = 1; value < 256; ++value) {
      char byte = static_cast<char>(value);
      bool expected = std::strchr(kAlwaysEncoded, byte) != nullptr ||
                      (flag && std::strchr(kEncodedWithFlag, byte) != nullptr);
      KOVString text(byte);
      EXPECT_EQ(expected, KOVPercentEncode(text, flag)) << value << " flag " << flag;
      char hex[4];
      // Two upper-case hex digits: value 32, the space, becomes "%20".
      std::snprintf(hex, sizeof hex, "%%%02X", value);
      EXPECT_EQ(expected ? std::string(hex) : std::string(1, byte), str(text))
          << value << " flag " << flag;
    }
  }
}

TEST(PercentEncode, WorksOnWholeTexts) {
  struct Case {
    const char *in;
    bool flag;
    const char *out;
    bool changed;
  } cases[] = {
      {"x/y&z", true, "x%2Fy%26z", true},
      {"x/y&z", false, "x/y%26z", true},
      {"http://a.example/~me", false, "http://a.example/~me", false},
      {"http://a.example/~me", true, "http%3A%2F%2Fa.example%2F%7Eme", true},
      {"line1\r\nline2\t!'()*,-._", true, "line1\r\nline2\t!'()*,-._", false},
      {"%%", false, "%25%25", true},
      {"\xE9t\xE9 100%", false, "\xE9t\xE9%20100%25", true},
      {"", true, "", false},
  };
  for (const Case &c : cases) {
    KOVString text(c.in);
    EXPECT_EQ(c.changed, KOVPercentEncode(text, c.flag)) << c.in;
    EXPECT_EQ(c.out, str(text)) << c.in;
  }
}

TEST(PercentEncode, ZeroByteStaysAndCopiesAreUntouched) {
  // The explicit length keeps the zero byte and the 'c' after it; encoding the space then grows 5
  // bytes to 7.
  KOVString original("a b\0c", 5);
  KOVString copy = original;
  EXPECT_TRUE(KOVPercentEncode(copy, false));
  EXPECT_EQ(std::string("a%20b\0c", 7), str(copy));
  EXPECT_EQ(std::string("a b\0c", 5), str(original));
}

}  // namespace
