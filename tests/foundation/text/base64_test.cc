#include "foundation/text/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string str(const KOVString &s) { return std::string(s.text(), s.length()); }

std::string encode(const std::string &bytes) {
  return str(KOVBase64Encode(reinterpret_cast<const unsigned char *>(bytes.data()),
                             static_cast<uint32_t>(bytes.size())));
}

std::string decode(const std::string &text) {
  KOVByteBuffer out;
  uint32_t n = KOVBase64Decode(KOVString(text.data(), static_cast<uint32_t>(text.size())), out);
  EXPECT_EQ(n, out.size());
  return std::string(reinterpret_cast<const char *>(out.data()), out.size());
}

std::string patternBytes(size_t n) {
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 151 + 7) & 0xFF);
  return bytes;
}

// RFC 4648 section 10.
TEST(KOVBase64Test, EncodesAndDecodesTheRfcVectors) {
  const std::pair<const char *, const char *> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encode(c.first), c.second);
    EXPECT_EQ(decode(c.second), c.first);
  }
}

// Every full line of 76 characters ends in CR LF, the last one too; a shorter
// last line has none.
TEST(KOVBase64Test, WritesLinesOfSeventySixCharacters) {
  struct Case {
    size_t bytes;
    std::vector<size_t> lines;  // characters per line
    bool endsInLineBreak;
  };
  const Case cases[] = {
      {56, {76}, true},      {57, {76}, true},          {58, {76, 4}, false}, {74, {76, 24}, false},
      {114, {76, 76}, true}, {115, {76, 76, 4}, false}, {10, {16}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string text = encode(patternBytes(c.bytes));
    std::vector<size_t> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
      lines.push_back(at - start);
    }
    if (start < text.size()) lines.push_back(text.size() - start);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, c.endsInLineBreak);
  }
  EXPECT_EQ(encode(patternBytes(58)).substr(78), encode(patternBytes(58).substr(57)));
}

TEST(KOVBase64Test, RoundTripsEveryLengthUpToThreeLines) {
  for (size_t n = 0; n <= 240; ++n) {
    std::string bytes = patternBytes(n);
    ASSERT_EQ(decode(encode(bytes)), bytes) << n;
  }
}

TEST(KOVBase64Test, DecodesLeniently) {
  struct Case {
    const char *text;
    std::string bytes;
  };
  const Case cases[] = {
      // Line breaks of any kind between groups are skipped.
      {"Zm9v\r\nYmFy", "foobar"},
      {"\nZm9v\r\r\n\nYmFy\r\n", "foobar"},
      // Inside a group a line break is an unknown character: it counts as 0.
      {"Zm\r\n", decode("ZmAA")},
      {"Zm9*", decode("Zm9A")},
      // Padding ends its group only; decoding goes on with the next.
      {"Zg==Zm8=", "ffo"},
      {"Zm8=Zm9v", "fofoo"},
      // "=" in the first two places is just an unknown character.
      {"==AA", std::string(3, '\0')},
      // A group cut short by the end of the text is dropped.
      {"Zm9vYm", "foo"},
      {"Zm9\r\n", decode("Zm9A")},
  };
  for (const Case &c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.text;
}

// The decoding rules read literally, one character at a time.
std::string referenceDecode(const std::string &text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto sextet = [](char c) -> uint32_t {
    size_t at = alphabet.find(c);
    return at == std::string::npos ? 0 : static_cast<uint32_t>(at);
  };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++i;
      continue;
    }
    if (text.size() - i < 4) break;
    const char *g = text.data() + i;
    i += 4;
    uint32_t v = sextet(g[0]) << 18 | sextet(g[1]) << 12 | sextet(g[2]) << 6 | sextet(g[3]);
    int bytes = g[2] == '=' ? 1 : g[3] == '=' ? 2 : 3;
    for (int b = 0; b < bytes; ++b) out += static_cast<char>(v >> (16 - 8 * b));
  }
  return out;
}

// Texts of well-formed groups with padding, line breaks, zero bytes and
// strangers mixed in at random places.
TEST(KOVBase64Test, DecodesRandomMixturesAsTheRulesSay) {
  const std::string pieces[] = {"Zm9v", "YmFy", "QUJD", "Zg==", "Zm8=",
                                "=",    "\r\n", "\n",   "\r",   "*",
                                "A",    "+/",   "==",   "9",    std::string(1, '\0')};
  uint32_t x = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = static_cast<int>(x % 24); n > 0; --n) {
      x = x * 1103515245u + 12345u;
      text += pieces[(x >> 16) % (sizeof pieces / sizeof *pieces)];
    }
    x = x * 1103515245u + 12345u;
    ASSERT_EQ(decode(text), referenceDecode(text)) << round;
  }
}

}  // namespace
