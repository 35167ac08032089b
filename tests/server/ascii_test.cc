// The server's ASCII helpers: each trim strips only its own bytes (a header
// value keeps a CR the framing must see; a configuration line loses it), and
// folding touches A-Z alone, whatever the locale would say of other bytes.
#include "app/base/ascii.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace kovhost;

TEST(AsciiTest, EachTrimStripsItsOwnBytes) {
  struct Case {
    std::string_view text;
    std::string_view blanks;
    std::string_view whitespace;
    std::string_view trailing;
  } cases[] = {
      {" \tx y\t ", "x y", "x y", " \tx y"},
      {"\r\n x \r\n", "\r\n x \r\n", "x", "\r\n x"},
      {"\fx\f", "\fx\f", "\fx\f", "\fx\f"},
      {"\v x", "\v x", "\v x", "\v x"},
      {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3), std::string_view("\0x\0", 3),
       std::string_view("\0x\0", 3)},
      {" \t\r\n", "\r\n", "", ""},
      {"", "", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TrimBlanks(c.text), c.blanks) << '"' << c.text << '"';
    EXPECT_EQ(TrimWhitespace(c.text), c.whitespace) << '"' << c.text << '"';
    EXPECT_EQ(TrimTrailingWhitespace(c.text), c.trailing) << '"' << c.text << '"';
  }
}

TEST(AsciiTest, FoldsAsciiOnlyAndReadsHexLikeStrtol) {
  // Bytes above 0x7F stay as they are (a Latin-1 locale's tolower would fold
  // 0xC0), and so do the neighbours of A-Z.
  EXPECT_EQ(LowerAscii("KovBuyMe-\xC0\xC9\xE9[@`{]Z"), "kovbuyme-\xC0\xC9\xE9[@`{]z");
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const std::string text(1, byte);
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 16);
    const bool hex = c != 0 && end == text.c_str() + 1;
    EXPECT_EQ(IsAsciiHexDigit(byte), hex) << c;
    EXPECT_EQ(HexDigitValue(byte), hex ? static_cast<int>(value) : -1) << c;
  }
}

}  // namespace
