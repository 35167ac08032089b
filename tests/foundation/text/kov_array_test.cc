/*
 * Checks that KOVArray clamps an insert position to its end, grows when at goes past the count,
 * and releases its items when it is destroyed.
 */
#include "foundation/text/kov_array.h"

#include <gtest/gtest.h>

namespace {

TEST(KOVArrayTest, InsertClampsAndAtGrows) {
  KOVArray array;
  array.append(1);
  array.append(2);
  // The value comes first, then the position: 50 is cut to 2, the end, and the next insert moves
  // the 9 on to index 3.
  array.insert(9, 50);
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
    for (uint32_t i = 0; i < 5; ++i) array.append(i);
  }
  EXPECT_EQ(released, 5);
}

}  // namespace
