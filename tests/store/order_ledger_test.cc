// The order ledger's texts: the number read out on the phone, the check of a
// number another server sends, and the UTC time of the row.
#include "store/order_ledger.h"

#include <gtest/gtest.h>

#include <string>

#include "store_probe.h"

namespace {

using storetest::kov;
using storetest::str;

TEST(OrderLedgerTexts, NumbersAreAtLeastSixDigitsGroupedByThreeFromTheRight) {
  const struct {
    uint32_t identifier;
    const char *number;
  } cases[] = {
      {1, "000-001"},
      {42, "000-042"},
      {999999, "999-999"},
      {1000000, "1-000-000"},
      {1234567, "1-234-567"},
      {12345678, "12-345-678"},
      {2147483647, "2-147-483-647"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(str(KOVOrderNumberText(c.identifier)), c.number) << c.identifier;
    EXPECT_TRUE(KOVIsOrderNumber(KOVOrderNumberText(c.identifier))) << c.identifier;
  }
}

TEST(OrderLedgerTexts, OnlyDigitsAndDashesFromAnotherServerAreANumber) {
  for (const char *refused :
       {"", "12 3", "1<b>", "000-001\r\nX: y", "&kovSBTotal;", "12345678901234567890123456"}) {
    EXPECT_FALSE(KOVIsOrderNumber(kov(refused))) << refused;
  }
  EXPECT_TRUE(KOVIsOrderNumber(kov("1234567890123456789012345")));
}

TEST(OrderLedgerTexts, TheTimeIsUTCWhateverTheZone) {
  const struct {
    KOVLocalTime local;
    int32_t biasMinutes;  // west of UTC
    const char *utc;
  } cases[] = {
      {{2027, 1, 4, 19, 30, 5}, 0, "2027-01-04 19:30:05"},
      {{2027, 1, 4, 19, 30, 5}, 300, "2027-01-05 00:30:05"},   // New York
      {{2027, 1, 1, 3, 0, 0}, -330, "2026-12-31 21:30:00"},    // India
      {{2028, 2, 28, 23, 59, 59}, 60, "2028-02-29 00:59:59"},  // leap day
      {{2003, 3, 5, 9, 7, 2}, -600, "2003-03-04 23:07:02"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(str(KOVOrderTimeText(c.local, c.biasMinutes)), c.utc) << c.utc;
  }
}

}  // namespace
