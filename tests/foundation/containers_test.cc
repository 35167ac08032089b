/*
 * Pins down the edge behaviour of the list, array and buffer classes: positions past the end,
 * growth and shrinking, and arguments that refer into the container itself. Each test builds its
 * own container, and only the release counter is shared, so its test resets it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/kov_array.h"
#include "foundation/string_array.h"
#include "foundation/string_list.h"

namespace {

std::vector<std::string> split(const char *text, const char *separator, uint32_t options = 0) {
  KOVStringList list(text, separator, options);
  std::vector<std::string> fields;
  for (uint32_t i = 0; i < list.count(); ++i) {
    KOVString field = list.item(i);
    // Passing the length keeps a field whole even if it holds a zero byte.
    fields.emplace_back(field.text(), field.length());
  }
  return fields;
}

TEST(KOVStringListTest, SplitTable) {
  using V = std::vector<std::string>;
  // A separator at either end or next to another yields an empty field, but empty text yields no
  // fields at all, and so does an empty separator.
  EXPECT_EQ(split("a,,b", ","), (V{"a", "", "b"}));
  EXPECT_EQ(split("a,", ","), (V{"a", ""}));
  EXPECT_EQ(split(",a", ","), (V{"", "a"}));
  EXPECT_EQ(split("", ","), V{});
  EXPECT_EQ(split("abc", "x"), (V{"abc"}));
  EXPECT_EQ(split("abc", ""), V{});
  EXPECT_EQ(split("aXbxc", "x", KOVStringList::kIgnoreCase), (V{"a", "b", "c"}));
  EXPECT_EQ(split("aXbxc", "x"), (V{"aXb", "c"}));
  EXPECT_EQ(split("k\tv\r\nk2\tv2", "\r\n"), (V{"k\tv", "k2\tv2"}));
  EXPECT_EQ(split("a::b::", "::"), (V{"a", "b", ""}));
}

TEST(KOVStringListTest, ItemPastEndIsEmpty) {
  KOVStringList list("", ",");
  EXPECT_EQ(list.count(), 0u);
  EXPECT_TRUE(list.item(0).isEmpty());
  KOVStringList one("a,b", ",");
  EXPECT_TRUE(one.item(7).isEmpty());
}

TEST(KOVArrayTest, InsertClampsAndAtGrows) {
  KOVArray array;
  array.append(1);
  array.append(2);
  array.insert(9, 50);
  // The insert at 50 was clamped to the end, giving 1, 2, 9; this one makes it 0, 1, 2, 9.
  array.insert(0, 0);
  ASSERT_EQ(array.count(), 4u);
  EXPECT_EQ(array[0], 0u);
  EXPECT_EQ(array[3], 9u);
  *array.at(6) = 7;
  EXPECT_EQ(array.count(), 7u);
  EXPECT_EQ(array[6], 7u);
}

int released = 0;
void countRelease(uint32_t *) { ++released; }

TEST(KOVArrayTest, ClearReleasesEveryItem) {
  released = 0;
  {
    KOVArray array(countRelease);
    // The array goes out of scope at the closing brace, so the five releases come from its
    // destructor.
    for (uint32_t i = 0; i < 5; ++i) array.append(i);
  }
  EXPECT_EQ(released, 5);
}

TEST(KOVStringArrayTest, InsertAndRemove) {
  KOVStringArray array;
  array.append("b");
  array.insert("a", 0);
  array.insert("c", 10);
  ASSERT_EQ(array.count(), 3u);
  EXPECT_EQ(array[0], "a");
  EXPECT_EQ(array[2], "c");
  KOVString out("untouched");
  EXPECT_FALSE(array.remove(5, out));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(array.count(), 3u);
  EXPECT_TRUE(array.remove(1, out));
  EXPECT_EQ(out, "b");
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(array[1], "c");
  // The array holds "a", "c" here. The argument refers to storage that the insertion may shift or
  // reallocate, so the text has to survive that move.
  array.insert(array[0], 1);  // an item of the array itself
  EXPECT_EQ(array[1], "a");
}

TEST(KOVStringArrayTest, ItemsPastTheCountAreEmptyAfterShrinkingAndGrowing) {
  KOVStringArray array;
  for (uint32_t i = 0; i < 100; ++i) array.append(KOVString("item"));
  ASSERT_EQ(array.count(), 100u);
  array.resize(2);
  EXPECT_EQ(array.count(), 2u);
  // Index 50 raises the count from 2 to 51. Slots 2 to 50 once held "item" and must come back
  // empty.
  EXPECT_EQ(array.at(50), "");  // grows back within the spare capacity
  EXPECT_EQ(array.count(), 51u);
  for (uint32_t i = 2; i < 51; ++i) EXPECT_EQ(array[i], "") << i;
  EXPECT_EQ(array[1], "item");
}

TEST(KOVByteBufferTest, ResizeKeepsContentsOnlyWhenAsked) {
  KOVByteBuffer buffer(10);
  for (int i = 0; i < 10; ++i) buffer.data()[i] = static_cast<unsigned char>(i);
  buffer.resize(4);
  // Four bytes survived the shrink, so only those four are compared after growing back.
  buffer.resize(10, KOVByteBuffer::kKeepContents);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer.data()[i], i);
  buffer.resize(40, KOVByteBuffer::kKeepContents | KOVByteBuffer::kZeroFill);
  EXPECT_EQ(buffer.data()[3], 3);
  EXPECT_EQ(buffer.data()[39], 0);
  KOVByteBuffer copy(buffer);
  EXPECT_EQ(copy.size(), 40u);
  EXPECT_EQ(copy.data()[2], 2);
  const KOVByteBuffer &same = copy;  // through a reference, as aliasing code would
  copy = same;
  EXPECT_EQ(copy.data()[2], 2);
}

}  // namespace
