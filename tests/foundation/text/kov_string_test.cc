/*
 * Checks KOVString together with the number conversions, hashed strings and CRC built around text.
 * Copies of a string share one store until one of them is written, and much of the code watches
 * that rule by comparing text() pointers, capacities and the contents of the other copy. Two tests
 * also install the counting functions of BlockCount as the library's allocator, to see how many
 * blocks the strings take and give back. The rest compares results with small tables of input and
 * expected output.
 */
#include "foundation/text/kov_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/memory/allocator.h"
#include "foundation/text/hashed_string.h"
#include "foundation/text/text_conversions.h"

namespace {

// Copies by length instead of up to a terminator, so a zero byte inside the text takes part in the
// comparison.
std::string str(const KOVString &s) { return std::string(s.text(), s.length()); }

TEST(KOVStringTest, CopiesShareUntilOneChanges) {
  KOVString original("abc");
  KOVString copy(original);
  EXPECT_EQ(original.text(), copy.text());  // one store
  copy.append("d");
  EXPECT_EQ(str(original), "abc");
  EXPECT_EQ(str(copy), "abcd");
  EXPECT_NE(original.text(), copy.text());
}

TEST(KOVStringTest, SoleOwnerAppendsInPlaceUntilCapacity) {
  // 31 characters and the terminator fill the 32 bytes exactly. One more character needs 33, so
  // the append has to move the text to a larger store.
  KOVString s(std::string(31, 'x').c_str());
  EXPECT_EQ(s.capacity(), 32u);
  const char *before = s.text();
  s.append('y');
  EXPECT_EQ(s.capacity(), 64u);
  EXPECT_EQ(s.length(), 32u);
  const char *grown = s.text();
  EXPECT_NE(before, grown);
  s.append("z");
  EXPECT_EQ(s.text(), grown);  // room left: no new store
  EXPECT_EQ(s.text()[s.length()], '\0');
}

TEST(KOVStringTest, ManyAppendsReallocateRarely) {
  // A page built from thousands of pieces must not be copied once per piece.
  KOVString page;
  page.append("x");
  int moves = 0;
  const char *last = page.text();
  for (int i = 0; i < 10000; ++i) {
    page.append("0123456789");
    if (page.text() != last) ++moves;
    last = page.text();
  }
  EXPECT_EQ(page.length(), 100001u);
  // Growing by a fixed 32 bytes would move the text about 3,100 times on the way to 100,001 bytes.
  // The limit of 40 holds only if the steps grow with the text.
  EXPECT_LT(moves, 40);
  EXPECT_EQ(page.capacity() % 32, 0u);
  EXPECT_GT(page.capacity(), page.length());
}

TEST(KOVStringTest, EmptyStringsShareOneStore) {
  KOVString a;
  KOVString b("");
  KOVString c("x");
  // Clearing gives up the string's own store and goes back to the one the empty strings share.
  c.clear();
  EXPECT_EQ(a.text(), b.text());
  EXPECT_EQ(a.text(), c.text());
  EXPECT_EQ(a.capacity(), 32u);
  // The shared empty store must not be written in place, or b would show the "q" as well.
  a.append("q");
  EXPECT_TRUE(b.isEmpty());
}

TEST(KOVStringTest, BytesMayHoldZeros) {
  const char bytes[] = {'a', '\0', 'b'};
  // The length is passed because a zero byte would end the text if it were measured as a C string.
  KOVString s(bytes, 3);
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(s.at(2), 'b');
  KOVString t(s);
  t.append(s);
  EXPECT_EQ(t.length(), 6u);
}

TEST(KOVStringTest, OperationsOnItself) {
  KOVString s("ab");
  s.append(s);
  EXPECT_EQ(str(s), "abab");
  // The inserted text is s as it was before the call: "a", then "abab", then the remaining "bab".
  // Reading from the store while its tail is being moved would give something else.
  s.insert(1, s);
  EXPECT_EQ(str(s), "aababbab");
  KOVString t("hello");
  t.append(t.text() + 1, 3);  // bytes from its own store
  EXPECT_EQ(str(t), "helloell");
}

// Appending bytes of its own store, with room left in the store and
// without, alone and while a copy shares the store: the bytes appended are
// those before the append, and the copy keeps its text.
TEST(KOVStringTest, AppendOfItsOwnBytesWhereverTheStoreStands) {
  struct Case {
    uint32_t length;  // of the string before
    uint32_t start;   // of the bytes appended
    uint32_t count;
  };
  // The terminator counts towards the room: 20 + 11 + 1 fills 32 bytes exactly, while 31 + 1 + 1
  // is one byte too many.
  const Case cases[] = {
      {5, 0, 5},   {5, 1, 3},   {20, 0, 11},  // room in the store
      {20, 0, 20}, {31, 30, 1}, {40, 3, 37},  // the store grows
  };
  for (const Case &c : cases) {
    for (bool shared : {false, true}) {
      std::string expected;
      for (uint32_t i = 0; i < c.length; ++i) expected += static_cast<char>('a' + i % 26);
      KOVString s(expected.c_str());
      KOVString copy;
      if (shared) copy = s;
      // The source pointer is taken before the append starts and points into the old store. When
      // the text moves, because it grows or because a copy shares it, the old bytes must stay
      // readable until they have been copied.
      s.append(s.text() + c.start, c.count);
      expected += expected.substr(c.start, c.count);
      EXPECT_EQ(str(s), expected) << c.length << " " << c.start << " " << c.count << " " << shared;
      EXPECT_EQ(s.text()[s.length()], '\0');
      EXPECT_GT(s.capacity(), s.length());
      if (shared) {
        EXPECT_EQ(str(copy), expected.substr(0, c.length));
      }
    }
  }
}

// One search and its result. The position counts from the beginning of the text, not from start,
// and is compared only when a match is expected and found.
struct FindCase {
  const char *text;
  const char *pattern;
  uint32_t start;
  uint32_t range;
  uint32_t options;
  bool found;
  uint32_t position;
};

TEST(KOVStringTest, FindTable) {
  const uint32_t all = KOVString::kUnlimited;
  // Backwards, a match must lie wholly before the start: from 4, the "abc" at 3 would reach byte
  // 5, so the one at 0 is found. A range of 2 cannot hold three bytes, hence no match. A start
  // past the end, such as 99, is cut to the text. In "aaaaab" the match at 3 overlaps earlier
  // partial matches, so a search must not skip all the bytes it has compared. An empty pattern is
  // not found at all.
  const FindCase cases[] = {
      {"abcabc", "b", 2, all, 0, true, 4},
      {"abcabc", "b", 5, all, KOVString::kBackwards, true, 4},
      {"abcabc", "b", 3, all, KOVString::kBackwards, true, 1},
      {"abcabc", "b", 6, all, 0, false, 0},
      {"abcabc", "", 0, all, 0, false, 0},
      {"abcabc", "abc", 0, all, 0, true, 0},
      {"abcabc", "abc", 1, all, 0, true, 3},
      {"abcabc", "abc", 1, 4, 0, false, 0},  // window [1,5) holds no whole match
      {"abcabc", "abc", 99, all, KOVString::kBackwards, true, 3},
      {"abcabc", "abc", 4, all, KOVString::kBackwards, true, 0},
      {"abcabc", "abc", 5, 2, KOVString::kBackwards, false, 0},
      {"Hello World", "WORLD", 0, all, KOVString::kIgnoreCase, true, 6},
      {"Hello World", "WORLD", 0, all, 0, false, 0},
      {"aXbxc", "x", 0, all, KOVString::kIgnoreCase, true, 1},
      {"aaaaab", "aab", 0, all, 0, true, 3},
      {"ab", "abc", 0, all, 0, false, 0},
  };
  for (const FindCase &c : cases) {
    uint32_t position = 12345;
    bool found = KOVString(c.text).find(c.pattern, c.start, c.range, c.options, &position);
    EXPECT_EQ(found, c.found) << c.text << " / " << c.pattern << " from " << c.start;
    if (found && c.found) {
      EXPECT_EQ(position, c.position) << c.text << " / " << c.pattern;
    }
  }
}

TEST(KOVStringTest, CompareOrdersBytesAsSigned) {
  EXPECT_EQ(KOVString("abc").compare("abd"), -1);
  EXPECT_EQ(KOVString("abc").compare("ab"), 1);
  EXPECT_EQ(KOVString("ab").compare("abc"), -1);
  EXPECT_EQ(KOVString("ABC").compare("abc", KOVString::kIgnoreCase), 0);
  // As a signed byte 0xE9 is -23, below 'a' at 97. Compared as unsigned, 233 would sort after it
  // and the result would be 1.
  EXPECT_EQ(KOVString("\xE9").compare("a"), -1);
  EXPECT_EQ(KOVString("").compare(""), 0);
}

// The whole text has to be one of the words, in either case: a leading space or an extra letter
// makes it false, and so does a number other than 1.
TEST(KOVStringTest, IsTrueWords) {
  for (const char *yes : {"Yes", "ON", "1", "true", "T", "y"})
    EXPECT_TRUE(KOVString(yes).isTrue()) << yes;
  for (const char *no : {" yes", "2", "", "no", "yess"}) EXPECT_FALSE(KOVString(no).isTrue()) << no;
}

TEST(KOVStringTest, RangesAreClamped) {
  KOVString s("abcdef");
  EXPECT_EQ(str(s.substring(4, 10)), "ef");
  EXPECT_TRUE(s.substring(6, 1).isEmpty());
  KOVString removed;
  s.removeRange(1, 2, &removed);
  EXPECT_EQ(str(s), "adef");
  EXPECT_EQ(str(removed), "bc");
  // A start past the end removes nothing and leaves the text as it is.
  s.removeRange(10, 2, &removed);
  EXPECT_EQ(str(s), "adef");
  // Of the 100 bytes asked for only "def" exists, so those three are replaced. The result is 1
  // when a replacement took place and 0 when the start lies past the end, as in the call with 9.
  EXPECT_EQ(s.replaceRange(1, 100, "XYZW", 4), 1);
  EXPECT_EQ(str(s), "aXYZW");
  EXPECT_EQ(s.replaceRange(9, 1, "Q", 1), 0);
  s.insert(99, "!");
  EXPECT_EQ(str(s), "aXYZW!");
}

TEST(KOVStringTest, ReplaceAllCountsAndDoesNotRescanByDefault) {
  KOVString s("a&kovsbname;b&KOVSBNAME;");
  // The replacement contains the pattern itself. If the search went back over inserted text it
  // would find the name again and again; it goes on behind the replacement, so two names count as
  // 2.
  EXPECT_EQ(s.replaceAll("&kovSBName;", KOVString("[&kovSBName;]"), KOVString::kIgnoreCase), 2u);
  EXPECT_EQ(str(s), "a[&kovSBName;]b[&kovSBName;]");
  KOVString t("aaa");
  EXPECT_EQ(t.replaceAll("a", KOVString(""), 0), 3u);
  EXPECT_TRUE(t.isEmpty());
}

TEST(KOVStringTest, TrimsAndCase) {
  KOVString spaces("    ");
  EXPECT_EQ(spaces.trimRight(" \t\r\n"), 4u);
  EXPECT_TRUE(spaces.isEmpty());
  KOVString s(" \tab c\r\n");
  // The result counts both ends: space and tab on the left, CR and LF on the right. The space
  // inside "ab c" stays.
  EXPECT_EQ(s.trim(" \t\r\n"), 4u);
  EXPECT_EQ(str(s), "ab c");
  KOVString z("1.5000");
  // Three zeros are there to remove, so the result is 3 although 10 was passed.
  EXPECT_EQ(z.trimTrailing('0', 10), 3u);
  EXPECT_EQ(str(z), "1.5");
  KOVString mixed("aBc\xE9");
  mixed.toUpper();
  EXPECT_EQ(str(mixed), "ABC\xE9");
  // Position 1 and count 1 touch the "B" alone; its neighbours stay upper case.
  mixed.toLower(1, 1);
  EXPECT_EQ(str(mixed), "AbC\xE9");
  KOVString r("abc");
  r.reverse();
  EXPECT_EQ(str(r), "cba");
}

TEST(KOVStringTest, CaseMapsChangeOnlyAsciiLettersWhereverTheyAreUsed) {
  // Byte by byte, whole strings, and case-blind search and comparison all
  // map bytes alike; the C library's "C" locale is the oracle.
  std::string every;
  // Zero is left out because it would end the strings built from a char pointer. Byte i therefore
  // sits at index i - 1, which the checks below rely on.
  for (int i = 1; i < 256; ++i) every.push_back(static_cast<char>(i));
  KOVString upper(every.c_str());
  KOVString lower(every.c_str());
  upper.toUpper();
  lower.toLower();
  for (int i = 1; i < 256; ++i) {
    const auto byte = static_cast<unsigned char>(i);
    // The C functions are asked about ASCII alone; bytes from 128 up are expected back unchanged.
    const int cUpper = i < 128 ? std::toupper(i) : i;
    const int cLower = i < 128 ? std::tolower(i) : i;
    EXPECT_EQ(KOVUpperByte(byte), cUpper) << i;
    EXPECT_EQ(KOVLowerByte(byte), cLower) << i;
    EXPECT_EQ(static_cast<unsigned char>(upper.at(static_cast<uint32_t>(i - 1))), cUpper) << i;
    EXPECT_EQ(static_cast<unsigned char>(lower.at(static_cast<uint32_t>(i - 1))), cLower) << i;
  }
  EXPECT_EQ(upper.compare(lower, KOVString::kIgnoreCase), 0);
  EXPECT_NE(upper.compare(lower), 0);
  uint32_t at = 0;
  // "XYZ[" sits at X, "XYZ{" only where x y z { were.
  EXPECT_TRUE(upper.find("xyz{", 0, KOVString::kUnlimited, KOVString::kIgnoreCase, &at));
  EXPECT_EQ(at, static_cast<uint32_t>('x' - 1));
  // Latin-1 letters do not fold: the only match of \xC9 is the byte itself.
  EXPECT_TRUE(upper.find("\xC9", 0, KOVString::kUnlimited, KOVString::kIgnoreCase, &at));
  EXPECT_EQ(at, 0xC9u - 1);
  // The search starts one past the match at 0xC8. Ahead of it lies 0xE9, the Latin-1 small form of
  // the same letter, which must not count as a match.
  EXPECT_FALSE(upper.find("\xC9", 0xC9, KOVString::kUnlimited, KOVString::kIgnoreCase, &at));
}

TEST(KOVStringTest, LockForWriting) {
  KOVString s("shared");
  KOVString other(s);
  // The store is shared with other at this point, so the lock has to give s a store of its own
  // before handing out a pointer to write through.
  char *data = s.lockForWriting(10);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(s.lockForWriting(3), nullptr);  // already locked
  std::copy_n("0123456789", 10, data);      // no terminator: the length goes to unlock
  s.unlock(4);
  EXPECT_EQ(str(s), "0123");
  EXPECT_EQ(str(other), "shared");
  s.unlock(2);  // not locked: nothing happens
  EXPECT_EQ(str(s), "0123");
  data = s.lockForWriting(8);
  std::copy_n("ab\0cdefg", 8, data);
  // A negative length makes unlock measure the text up to the first zero byte, so of the eight
  // bytes written "ab" remains.
  s.unlock(-1);
  EXPECT_EQ(str(s), "ab");
}

// Counts the library allocator's blocks while a test has it installed.
struct BlockCount {
  // Blocks allocated and not yet released. It must be back at 0 once the strings of a test are
  // gone.
  static int64_t live;
  // Rises with each allocation and is not lowered by a release, so an unchanged value shows that
  // no new block was taken.
  static int64_t made;
  static void *allocate(std::size_t bytes) {
    ++live;
    ++made;
    return std::malloc(bytes);
  }
  static void release(void *block) {
    --live;
    std::free(block);
  }
};
int64_t BlockCount::live = 0;
int64_t BlockCount::made = 0;

TEST(KOVStringTest, AStoreIsOneBlockWhereverItGrows) {
  // The counters are static and keep their values from one test to the next, so they are reset
  // before the allocator goes in.
  BlockCount::live = BlockCount::made = 0;
  KOVInstallHostAllocator(BlockCount::allocate, BlockCount::release);
  {
    KOVString text("a text of some length");
    EXPECT_EQ(BlockCount::made, 1);
    KOVString copy(text);
    EXPECT_EQ(BlockCount::made, 1);  // shared
    copy.append(std::string(100, 'x').c_str());
    EXPECT_EQ(BlockCount::live, 2);  // its own store, grown, the old block gone
    EXPECT_EQ(str(text), "a text of some length");
    // 21 characters of the first text and 100 appended ones; the terminator follows at index 121.
    EXPECT_EQ(copy.length(), 121u);
    EXPECT_EQ(copy.text()[121], '\0');

    // Direct writing into a store that has to grow for it.
    KOVString direct("ab");
    char *data = direct.lockForWriting(200);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 2), "ab");
    EXPECT_EQ(direct.lockForWriting(1), nullptr);  // the grown store is still locked
    // Writing starts at 2 because the lock carried "ab" over into the larger store. The string
    // must begin with "abcc" afterwards.
    std::memset(data + 2, 'c', 198);
    direct.unlock(200);
    EXPECT_EQ(direct.length(), 200u);
    EXPECT_EQ(str(direct).substr(0, 4), "abcc");
    // One block each for text, copy and direct: growing gave back the block it replaced.
    EXPECT_EQ(BlockCount::live, 3);

    direct.reserve(1000);
    // More than 1000, because the terminator needs a byte beyond the characters reserved.
    EXPECT_GT(direct.capacity(), 1000u);
    EXPECT_EQ(direct.length(), 200u);
    EXPECT_EQ(str(direct).substr(198), "cc");
    EXPECT_EQ(BlockCount::live, 3);
  }
  // The inner braces destroy the strings while the counting functions are still installed, so
  // blocks are released by the partner of the function that made them. Removing the allocator
  // first would break that pairing and the count.
  EXPECT_EQ(BlockCount::live, 0);
  KOVRemoveHostAllocator();
}

// A string kept across many writes (a number's text on every basket line)
// is written in its own store while that store is private and has room.
TEST(KOVStringTest, AKeptStringIsRewrittenInItsOwnStore) {
  BlockCount::live = BlockCount::made = 0;
  KOVInstallHostAllocator(BlockCount::allocate, BlockCount::release);
  {
    KOVString kept("first text");
    const char *store = kept.text();
    char *data = kept.lockForWriting(5);
    ASSERT_EQ(data, store);
    std::copy_n("12.50", 5, data);
    kept.unlock(5);
    kept.assign("9.99", 4);
    EXPECT_EQ(str(kept), "9.99");
    // Source and target overlap in one store: "99" at offset 2 has to move to the front without a
    // new block.
    kept.assign(kept.text() + 2, 2);  // its own bytes
    EXPECT_EQ(str(kept), "99");
    EXPECT_EQ(kept.text(), store);
    EXPECT_EQ(BlockCount::made, 1);

    KOVString copy(kept);  // shared now: the next write takes a store of its own
    kept.assign("7", 1);
    EXPECT_EQ(str(copy), "99");
    EXPECT_EQ(str(kept), "7");
    // The second block belongs to kept; copy goes on holding the first one with "99" in it.
    EXPECT_EQ(BlockCount::made, 2);

    data = kept.lockForWriting(3);
    std::copy_n("abc", 3, data);
    kept.unlock(static_cast<int32_t>(kept.capacity()) + 10);  // clamped to the store
    // One byte of the capacity is held back for the terminator. The bytes behind "abc" were not
    // written here, so the checks look at the length and the terminator and not at the text.
    EXPECT_EQ(kept.length(), kept.capacity() - 1);
    EXPECT_EQ(kept.text()[kept.length()], '\0');
  }
  EXPECT_EQ(BlockCount::live, 0);
  KOVRemoveHostAllocator();
}

TEST(KOVStringTest, CopyOutAndStartsEnds) {
  char out[4];
  // The size given is that of the buffer with its terminator, so three characters fit and "d" is
  // cut off.
  KOVString("abcd").copyOut(out, 4);
  EXPECT_STREQ(out, "abc");
  KOVString s("Handle");
  EXPECT_TRUE(s.startsWith("han", KOVString::kIgnoreCase));
  EXPECT_FALSE(s.startsWith("han"));
  // An empty prefix counts as no match, in line with find, which does not find an empty pattern
  // either.
  EXPECT_FALSE(s.startsWith(""));
  EXPECT_TRUE(s.endsWith("dle"));
  EXPECT_FALSE(s.endsWith("xHandle"));
}

TEST(TextConversionsTest, UnsignedAndSignedToText) {
  EXPECT_EQ(str(KOVUnsignedToText(255, 16, 4)), "00FF");
  EXPECT_EQ(str(KOVUnsignedToText(0, 10, 0)), "0");
  EXPECT_EQ(str(KOVUnsignedToText(35, 36, 0)), "Z");
  // Radix 36 is the highest that works, since ten digits and 26 letters are used up there. 37 and
  // 0 give an empty text.
  EXPECT_TRUE(KOVUnsignedToText(5, 37, 0).isEmpty());
  EXPECT_TRUE(KOVUnsignedToText(5, 0, 0).isEmpty());
  EXPECT_EQ(str(KOVUnsignedToText(4294967295u, 10, 0)), "4294967295");
  // The width of 4 applies to the digits; the sign comes in addition to it.
  EXPECT_EQ(str(KOVSignedToText(-42, 10, 4)), "-0042");
  // The magnitude 2147483648 does not fit into an int32_t, so negating the value as a signed
  // number would overflow.
  EXPECT_EQ(str(KOVSignedToText(INT32_MIN, 10, 0)), "-2147483648");
}

// Spaces in front and commas between digits are skipped, and reading ends at the first character
// that is no digit in the radix: "19" in radix 8 gives 1, "12!" in radix 36 gives 1 * 36 + 2 = 38.
// A radix of 37 or a text without digits gives 0.
TEST(TextConversionsTest, TextToInteger) {
  struct Case {
    const char *text;
    uint8_t radix;
    int32_t value;
  } cases[] = {
      {" 1,234 ", 10, 1234}, {"12ab", 10, 12}, {"-7", 10, -7},  {"ZZ", 36, 1295},
      {"12!", 36, 38},       {"", 10, 0},      {"  ", 10, 0},   {"+15", 10, 15},
      {"12", 37, 0},         {"19", 8, 1},     {"ff", 16, 255}, {"12.99", 10, 12},
  };
  for (const Case &c : cases) EXPECT_EQ(KOVTextToInteger(c.text, c.radix), c.value) << c.text;
  EXPECT_EQ(KOVTextToInteger("apr", 36), KOVTextToInteger("APR", 36));
  EXPECT_DOUBLE_EQ(KOVTextToDouble("2.5kg"), 2.5);
  EXPECT_DOUBLE_EQ(KOVTextToDouble("x"), 0.0);
}

TEST(HashedStringTest, IgnoreCaseOption) {
  EXPECT_EQ(KOVHashedString("Handle", KOVHashedString::kIgnoreCase),
            KOVHashedString("handle", KOVHashedString::kIgnoreCase));
  EXPECT_NE(KOVHashedString("Handle", 0), KOVHashedString("handle", 0));
  // KOVName takes no option and ignores case by itself.
  EXPECT_EQ(KOVName("KOVBUYME"), KOVName("kovBuyMe"));
}

TEST(HashedStringTest, CrcStartsFromZero) {
  // The accumulator starts at 0, so this differs from the common checksum
  // ("123456789" gives 0xCBF43926 there); the value below is that variant.
  KOVCRC32 crc;
  // An accumulator of 0 reads as all ones, which fits a value that is complemented when it is
  // read.
  EXPECT_EQ(crc.value(), 0xFFFFFFFFu);
  // A null pointer leaves the checksum alone even when a length comes with it.
  crc.update(nullptr, 5);
  EXPECT_EQ(crc.value(), 0xFFFFFFFFu);
  crc.update("123456789", 9);
  EXPECT_NE(crc.value(), 0xCBF43926u);
  KOVCRC32 split;
  split.update("1234", 4);
  split.update("56789", 5);
  // The state carries over between updates, so where the input is cut makes no difference.
  EXPECT_EQ(split.value(), crc.value());
}

}  // namespace
