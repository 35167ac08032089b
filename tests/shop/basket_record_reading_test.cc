// The basket page reads each line in one host call ("MRGt"), and shows the
// same page, byte for byte, from a host that refuses that call and is asked
// field by field instead.
#include <gtest/gtest.h>

#include <string>

#include "core/host_result_codes.h"
#include "shop_fixture.h"

namespace {

using kovhost::ServiceKind;
using shoptest::offer;

class BasketRecordReading : public shoptest::ShopTest {
 protected:
  void SetUp() override {
    // Values that matter to a whole-record answer: one longer than the
    // reader's first buffer, markup, an empty field, and a name holding an
    // entity (which sends the line through the classic expansion).
    addToBasket({{offer({{KOVBuyMePayload::kProductID, "P1"},
                         {KOVBuyMePayload::kName, "Hat " + std::string(240, 'n')},
                         {KOVBuyMePayload::kDescription, std::string(250, 'd')},
                         {KOVBuyMePayload::kProductDB, std::string(250, 'b')},
                         {KOVBuyMePayload::kPrice, "1.5"},
                         {KOVBuyMePayload::kWeight, "2"}}),
                  "3"},
                 {offer({{KOVBuyMePayload::kProductID, "P'2"},
                         {KOVBuyMePayload::kName, "<b>\"Scarf\"</b>"},
                         {KOVBuyMePayload::kPrice, "0.99"}}),
                  "1"},
                 {offer({{KOVBuyMePayload::kProductID, "P3"},
                         {KOVBuyMePayload::kName, "Gloves &kovDBFieldProductID;"},
                         {KOVBuyMePayload::kShipping, "0.125"}}),
                  "2"}});
    ASSERT_EQ(lineCount(), 3u);
  }

  kovtest::RunResult show(const std::string &body) {
    harness.host().faults().enableCallCounting();
    return showBasket({}, body);
  }

  uint64_t calls(uint32_t selector) {
    return harness.host().faults().callCount(ServiceKind::kDatabase, selector);
  }
};

const char *const kTemplates[] = {
    "[&kovDBFieldProductID;|&kovDBFieldName;|&kovDBFieldDescription;|&kovSBItemTotal;]",
    "&kovDBFieldToken;|&kovDBFieldQuantity;|&kovDBFieldQuantityMultiplier;|&kovDBFieldPrice;|"
    "&kovDBFieldShipping;|&kovDBFieldWeight;|&kovDBFieldKOVIDFIELD;|&kovDBFieldQualifier1;|"
    "&kovSBModifiableQuantity;\n",
    "",  // the default template
};

TEST_F(BasketRecordReading, HostWithoutTheRecordServiceShowsTheSamePage) {
  for (const char *body : kTemplates) {
    SCOPED_TRACE(body);
    harness.host().faults().clear();
    const kovtest::RunResult whole = show(body);
    ASSERT_EQ(whole.code, 0u);
    EXPECT_EQ(calls(KOV_DB_GET_RECORD), 4u);  // one per line, and the long one's retry
    const uint64_t fieldCallsWhole = calls(KOV_DB_GET_FIELD_VALUE);

    harness.host().faults().clear();
    harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_GET_RECORD,
                                       kovhost::HostResult::kUnknownService);
    const kovtest::RunResult byField = show(body);
    EXPECT_EQ(byField.code, 0u);
    EXPECT_EQ(byField.output, whole.output);
    EXPECT_EQ(byField.pageVariables, whole.pageVariables);
    // Refused once, then not asked again on that page.
    EXPECT_EQ(calls(KOV_DB_GET_RECORD), 1u);
    EXPECT_GE(calls(KOV_DB_GET_FIELD_VALUE), fieldCallsWhole + 3 * 8);
  }
  EXPECT_NE(showBasket({}, kTemplates[0]).output.find(std::string(250, 'd')), std::string::npos);
}

TEST_F(BasketRecordReading, RecordCallFailingMidPageKeepsTheOtherLines) {
  const kovtest::RunResult whole = show(kTemplates[0]);
  harness.host().faults().clear();
  // The second line's record call fails: that line is read field by field.
  harness.host().faults().failOnCall(ServiceKind::kDatabase, KOV_DB_GET_RECORD, 2);
  EXPECT_EQ(show(kTemplates[0]).output, whole.output);
  harness.host().faults().clear();
  // The record service answers "MBtS" every time: the one retry fails too.
  harness.host().faults().answerBufferTooSmall(ServiceKind::kDatabase, KOV_DB_GET_RECORD, 4096);
  EXPECT_EQ(show(kTemplates[0]).output, whole.output);
}

// The walk reads every line into the same record: a field the first line
// filled and the next ones leave empty must show empty on those lines.
TEST_F(BasketRecordReading, AFieldEmptyOnALaterLineShowsNothingOfAnEarlierOne) {
  const std::string body = "[&kovDBFieldDescription;|&kovDBFieldProductDB;|&kovDBFieldPrice;]";
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "one call per record" : "field by field");
    harness.host().faults().clear();
    if (!whole) {
      harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_GET_RECORD,
                                         kovhost::HostResult::kUnknownService);
    }
    const kovtest::RunResult page = show(body);
    ASSERT_EQ(page.code, 0u);
    const std::string expected =
        "[" + std::string(250, 'd') + "|" + std::string(250, 'b') + "|1.50][||0.99][||0.00]";
    EXPECT_NE(page.output.find(expected), std::string::npos) << page.output;
  }
}

}  // namespace
