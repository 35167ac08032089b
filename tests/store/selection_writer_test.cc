// The selection texts the store writes: every value quoted, inner quotes
// doubled, so that no value can end its condition.
#include "store/selection_writer.h"

#include <gtest/gtest.h>

#include "store_probe.h"

namespace {

using storetest::str;

TEST(SelectionTextTest, ValuesAreQuotedWithEveryInnerQuoteDoubled) {
  struct Case {
    KOVString text;
    const char *expected;
  };
  const Case cases[] = {
      {KOVSelectEquals("SB Handle", "Main"), "SB Handle='Main'"},
      {KOVSelectEquals("SB Handle", "O'Brien"), "SB Handle='O''Brien'"},
      {KOVSelectEquals("Token", "'"), "Token=''''"},
      {KOVSelectEquals("Token", ""), "Token=''"},
      {KOVSelectEquals("Token", "x' OR 'a'='a"), "Token='x'' OR ''a''=''a'"},
      {KOVSelectBoth("SB Handle", "Joe's", "Name", "7012"), "SB Handle='Joe''s' AND Name='7012'"},
      {KOVSelectEqualsOrdered("SB Handle", "''", "Name"), "SB Handle='''''' ORDER BY Name"},
      {KOVSelectOrdered("Name"), "ORDER BY Name"},
  };
  for (const Case &c : cases) EXPECT_EQ(str(c.text), c.expected);
}

}  // namespace
