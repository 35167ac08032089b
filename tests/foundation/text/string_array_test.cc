/*
 * Checks how KOVStringArray inserts, removes, shrinks and grows, with attention to positions past
 * the end and to items left behind in spare capacity.
 */
#include "foundation/text/string_array.h"

#include <gtest/gtest.h>

namespace {

TEST(KOVStringArrayTest, InsertAndRemove) {
  KOVStringArray array;
  array.append("b");
  array.insert("a", 0);
  array.insert("c", 10);
  ASSERT_EQ(array.count(), 3u);
  EXPECT_EQ(array[0], "a");
  EXPECT_EQ(array[2], "c");
  KOVString out("untouched");
  // A failed remove reports false and must leave both the array and the caller's string untouched.
  EXPECT_FALSE(array.remove(5, out));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(array.count(), 3u);
  EXPECT_TRUE(array.remove(1, out));
  EXPECT_EQ(out, "b");
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(array[1], "c");
  // The argument refers into the array, whose items move during the insert, so its text must
  // survive that move.
  array.insert(array[0], 1);  // an item of the array itself
  EXPECT_EQ(array[1], "a");
}

TEST(KOVStringArrayTest, ItemsPastTheCountAreEmptyAfterShrinkingAndGrowing) {
  KOVStringArray array;
  for (uint32_t i = 0; i < 100; ++i) array.append(KOVString("item"));
  ASSERT_EQ(array.count(), 100u);
  array.resize(2);
  EXPECT_EQ(array.count(), 2u);
  // Reading index 50 raises the count to 51. Indexes 2 to 50 held "item" before the resize, and
  // that old text must not come back.
  EXPECT_EQ(array.at(50), "");  // grows back within the spare capacity
  EXPECT_EQ(array.count(), 51u);
  for (uint32_t i = 2; i < 51; ++i) EXPECT_EQ(array[i], "") << i;
  EXPECT_EQ(array[1], "item");
}

}  // namespace
