/*
 * Checks how KOVStringList cuts a text into fields at a separator, and that asking for a field
 * past the last gives an empty string.
 */
#include "foundation/text/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const char *text, const char *separator, uint32_t options = 0) {
  KOVStringList list(text, separator, options);
  std::vector<std::string> fields;
  for (uint32_t i = 0; i < list.count(); ++i) {
    KOVString field = list.item(i);
    fields.emplace_back(field.text(), field.length());
  }
  return fields;
}

// A separator at either end adds an empty field there, but an empty text has no fields, and
// neither has a text with an empty separator. The separator counts as a whole: "\r\n" makes one
// cut, not two.
TEST(KOVStringListTest, SplitTable) {
  using V = std::vector<std::string>;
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

}  // namespace
