/*
 * Seals values into base64 text and opens them again, checking layout, padding and the refusal of
 * altered input. Plaintext goes through sealWithPrefix, which fixes the eight prefix bytes so that
 * equal input gives equal text, and comes back through unseal, which shows the raw bytes or a
 * failure marker. Tests that damage sealed bytes use decoded and encoded around the change, so the
 * base64 stays well formed and cannot be the cause of the refusal. KOVEncipherValue and
 * KOVDecipherValue are the string-level pair, whose result comes back without the padding.
 */
#include "foundation/crypto/stored_value_cipher.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/crypto/cipher_key.h"
#include "foundation/text/base64.h"

namespace {

std::string str(const KOVString &s) { return std::string(s.text(), s.length()); }
KOVString kov(const std::string &s) { return KOVString(s.data(), static_cast<uint32_t>(s.size())); }

const std::string kKey = "0123456789abcdef";
const unsigned char kPrefix[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Digits repeat in tens, so payload(12) is "012345678901". No byte is zero, which keeps the text
// distinct from the zero padding behind it.
std::string payload(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

KOVByteBuffer bufferOf(const std::string &bytes) {
  KOVByteBuffer buffer;
  kov(bytes).copyTo(buffer);
  return buffer;
}

std::string sealWithPrefix(const std::string &plain, const std::string &key = kKey) {
  return str(KOVEncryptValueWithPrefix(bufferOf(plain),
                                       reinterpret_cast<const unsigned char *>(key.data()),
                                       static_cast<uint16_t>(key.size()), kPrefix));
}

// The decrypted bytes, padding included; "<fail>" when decryption fails.
std::string unseal(const std::string &text, const std::string &key = kKey) {
  KOVByteBuffer out;
  out.resize(4);  // failure must leave it empty, whatever it held
  bool ok = KOVDecryptValue(kov(text), out, reinterpret_cast<const unsigned char *>(key.data()),
                            static_cast<uint16_t>(key.size()));
  // Two markers keep apart a refusal with an empty buffer and one that leaves bytes behind; a test
  // expecting "<fail>" breaks on the second.
  if (!ok) return out.size() == 0 ? "<fail>" : "<fail with output>";
  return std::string(reinterpret_cast<const char *>(out.data()), out.size());
}

std::string decoded(const std::string &text) {
  KOVByteBuffer bytes;
  KOVBase64Decode(kov(text), bytes);
  return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

std::string encoded(const std::string &bytes) {
  return str(KOVBase64Encode(reinterpret_cast<const unsigned char *>(bytes.data()),
                             static_cast<uint32_t>(bytes.size())));
}

std::string withoutLineBreaks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

TEST(KOVStoredValueCipherTest, RoundTripsWithBlockPaddingThatCallersTrim) {
  for (size_t n : {1, 7, 8, 9, 16, 57, 100, 1000}) {
    SCOPED_TRACE(n);
    std::string plain = payload(n);
    // Fills up to the next multiple of 8: n = 9 gives (8 - 1) % 8 = 7 zero bytes, and the outer %
    // 8 makes n = 8 give 0 instead of a whole extra block.
    std::string padded = plain + std::string((8 - n % 8) % 8, '\0');
    EXPECT_EQ(unseal(sealWithPrefix(plain)), padded);
    EXPECT_EQ(str(KOVDecipherValue(KOVEncipherValue(kov(plain), kov(kKey)), kov(kKey))), plain);
  }
  // Only trailing zero bytes go; inner ones stay.
  std::string inner("ab\0cd", 5);
  EXPECT_EQ(str(KOVDecipherValue(KOVEncipherValue(kov(inner), kov(kKey)), kov(kKey))), inner);
}

// Prefix and check bytes (10), whole plaintext blocks, the 16-byte tag.
TEST(KOVStoredValueCipherTest, LaysOutPrefixBlocksAndTagInSeventySixCharacterLines) {
  struct Case {
    size_t plain;
    size_t bytes;
    const char *lineLayout;
  };
  // For 41 bytes of plaintext: 10 + 48 + 16 = 74 bytes, which is 25 base64 groups or 100
  // characters, so 76 + 24. For 81 the sum is 114 bytes or 152 characters, two full lines.
  const Case cases[] = {
      {0, 26, "36"},       {1, 34, "48"},         {30, 58, "76+4"},  // the last group padded "=="
      {41, 74, "76+24"},   {81, 114, "76+76+"},                      // two full lines, both broken
      {88, 114, "76+76+"}, {89, 122, "76+76+12"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.plain);
    std::string text = sealWithPrefix(payload(c.plain));
    EXPECT_EQ(decoded(text).size(), c.bytes);
    std::string layout;
    size_t start = 0;
    // Writes each line's length followed by "+" for its break. A text that ends in a break leaves
    // start at text.size(), so no number follows the last "+".
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
      layout += std::to_string(at - start) + "+";
    }
    if (start < text.size()) layout += std::to_string(text.size() - start);
    EXPECT_EQ(layout, c.lineLayout);
  }
  const std::string shortLast = sealWithPrefix(payload(30));
  EXPECT_EQ(shortLast.substr(shortLast.size() - 2), "==");
}

TEST(KOVStoredValueCipherTest, EmptyPlaintextEncryptsButNeverDecrypts) {
  std::string text = str(KOVEncipherValue(KOVString(), kov(kKey)));
  EXPECT_EQ(text.size(), 36u);
  // The text has the right size for zero blocks, yet it is refused, so KOVDecipherValue returns an
  // empty string for a sealed empty value and for a failure alike.
  EXPECT_EQ(unseal(text), "<fail>");
  EXPECT_EQ(str(KOVDecipherValue(kov(text), kov(kKey))), "");
  EXPECT_EQ(unseal(""), "<fail>");
  EXPECT_EQ(str(KOVDecipherValue(KOVString(), kov(kKey))), "");
}

// Knowing the page, a visitor knows most of the plaintext and could flip the
// price digits through the feedback mode; the tag must catch every change.
TEST(KOVStoredValueCipherTest, RejectsAnyChangedBitTruncationOrExtension) {
  const std::string plain = "Widget\tPRICE=0019.95\tSKU 42";
  const std::string bytes = decoded(sealWithPrefix(plain));
  // Shows that decoding and encoding alone leave the text intact; otherwise the refusals below
  // would prove nothing. The 27 characters take five zero bytes to fill four blocks.
  ASSERT_EQ(unseal(encoded(bytes)), plain + std::string(5, '\0'));
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      ASSERT_EQ(unseal(encoded(changed)), "<fail>") << "byte " << at << " bit " << bit;
    }
  }
  EXPECT_EQ(unseal(encoded(bytes.substr(0, bytes.size() - 1))), "<fail>");
  EXPECT_EQ(unseal(encoded(bytes.substr(0, bytes.size() - 16))), "<fail>");     // tag cut off
  EXPECT_EQ(unseal(encoded(bytes.substr(0, 8) + bytes.substr(16))), "<fail>");  // block removed
  EXPECT_EQ(unseal(encoded(bytes + std::string(8, '\0'))), "<fail>");
}

TEST(KOVStoredValueCipherTest, RejectsEveryOtherKey) {
  const std::string text = sealWithPrefix("price 10.00");
  std::string key = kKey;
  for (size_t at = 0; at < key.size(); ++at) {
    std::string other = key;
    // Flips the lowest bit of a single key byte, so each of the sixteen positions has to matter on
    // its own.
    other[at] = static_cast<char>(other[at] ^ 1);
    EXPECT_EQ(unseal(text, other), "<fail>") << at;
  }
  // A 15-byte key counts as its bytes plus one zero, which differs from kKey only in the last
  // byte.
  EXPECT_EQ(unseal(text, kKey.substr(0, 15)), "<fail>");
  EXPECT_EQ(str(KOVDecipherValue(kov(text), kov("another key 0123"))), "");
}

TEST(KOVStoredValueCipherTest, UsesSixteenKeyBytesZeroPadded) {
  // The fixed prefix is what allows comparing texts here; with a varying one, equal keys would
  // still give different texts.
  EXPECT_EQ(sealWithPrefix("x", kKey + "ignored"), sealWithPrefix("x", kKey));
  EXPECT_EQ(sealWithPrefix("x", "abc"),
            sealWithPrefix("x", std::string("abc") + std::string(13, '\0')));
  EXPECT_NE(sealWithPrefix("x", "abc"), sealWithPrefix("x", "abd"));
}

TEST(KOVStoredValueCipherTest, LineBreaksCountOnlyBetweenGroups) {
  const std::string plain = payload(90);
  const std::string text = sealWithPrefix(plain);
  const std::string flat = withoutLineBreaks(text);
  // Without a break in the text, the next check would compare a string with itself.
  ASSERT_NE(flat, text);
  EXPECT_EQ(unseal(flat), unseal(text));
  std::string everyGroup;
  for (size_t i = 0; i < flat.size(); i += 4) everyGroup += flat.substr(i, 4) + "\n";
  EXPECT_EQ(unseal(everyGroup), unseal(text));
  std::string inside = flat;
  // Position 6 lies within the second group, characters 4 to 7, so the break splits a group.
  inside.insert(6, "\r\n");
  EXPECT_EQ(unseal(inside), "<fail>");
}

TEST(KOVStoredValueCipherTest, SamePlaintextGivesFreshTextsEachTime) {
  std::set<std::string> texts;
  for (int i = 0; i < 50; ++i) {
    KOVString text = KOVEncipherValue(kov("same value"), kov(kKey));
    EXPECT_EQ(str(KOVDecipherValue(text, kov(kKey))), "same value");
    texts.insert(str(text));
  }
  EXPECT_EQ(texts.size(), 50u);
}

TEST(KOVStoredValueCipherTest, ProcessKeyFunctionsUseTheProcessKey) {
  const KOVCipherKey &key = KOVProcessCipherKey();
  KOVString keyText(reinterpret_cast<const char *>(key.bytes), KOVCipherKey::kLength);
  KOVString text = KOVEncipherValue(kov("process value"));
  EXPECT_EQ(str(KOVDecipherValue(text)), "process value");
  EXPECT_EQ(str(KOVDecipherValue(text, keyText)), "process value");
  EXPECT_EQ(str(KOVDecipherValue(KOVEncipherValue(kov("process value"), keyText))),
            "process value");
  EXPECT_EQ(str(KOVDecipherValue(text, kov(kKey))), "");
}

TEST(KOVStoredValueCipherTest, ConcurrentRequestsEncipherAndDecipherIndependently) {
  constexpr int kThreads = 8, kRounds = 200;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread captures its own copy of t and writes only failures[t], so the counters need no
    // lock; they are read after the joins.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        std::string plain = "thread " + std::to_string(t) + " value " + std::to_string(i);
        KOVString text = KOVEncipherValue(kov(plain));
        if (str(KOVDecipherValue(text)) != plain) ++failures[t];
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
