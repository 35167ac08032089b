// Price rules as a visitor meets them, through ProcessKOVRequest: the six
// default offers a new price rule table starts with, and discounts that end
// at nothing instead of paying the visitor.
#include <gtest/gtest.h>

#include <string>

#include "shop/buy_me_payload.h"
#include "shop_fixture.h"

namespace {

using kovhost::NameValueList;
using shoptest::offer;

class PriceRules : public shoptest::ShopTest {
 protected:
  // A product at 9.99 under the named item price rule.
  // The rule's name, cut to what a product identifier may hold.
  static std::string productID(const std::string &rule) { return rule.substr(0, 25); }
  // `name` tells lines of one product apart (the same item would make one).
  static std::string offered(const std::string &rule, const std::string &name = "") {
    return offer({{KOVBuyMePayload::kProductID, productID(rule)},
                  {KOVBuyMePayload::kName, name},
                  {KOVBuyMePayload::kPrice, "9.99"},
                  {KOVBuyMePayload::kPriceRule, rule}});
  }
};

TEST_F(PriceRules, DefaultOffersAtQuantitiesOneToTwelve) {
  // Each step takes its percentage of what the step covers (one pair, one
  // three ...), rounded once to the cent: a free tee per three, never more.
  struct Row {
    const char *rule;
    const char *amounts[12];
  } rows[] = {
      {"buyOneGetOneFree",
       {"9.99", "9.99", "19.98", "19.98", "29.97", "29.97", "39.96", "39.96", "49.95", "49.95",
        "59.94", "59.94"}},
      {"buyTwoGetOneFree",
       {"9.99", "19.98", "19.98", "29.97", "39.96", "39.96", "49.95", "59.94", "59.94", "69.93",
        "79.92", "79.92"}},
      {"buyThreeGetOneFree",
       {"9.99", "19.98", "29.97", "29.97", "39.96", "49.95", "59.94", "59.94", "69.93", "79.92",
        "89.91", "89.91"}},
      {"buyOneGetAnotherAt25PercentOff",
       {"9.99", "17.48", "27.47", "34.96", "44.95", "52.44", "62.43", "69.92", "79.91", "87.40",
        "97.39", "104.88"}},
      {"buyOneGetAnotherAt33PercentOff",
       {"9.99", "16.68", "26.67", "33.36", "43.35", "50.04", "60.03", "66.72", "76.71", "83.40",
        "93.39", "100.08"}},
      {"buyOneGetAnotherAt50PercentOff",
       {"9.99", "14.98", "24.97", "29.96", "39.95", "44.94", "54.93", "59.92", "69.91", "74.90",
        "84.89", "89.88"}},
  };
  NameValueList form;
  std::string expected;
  for (const Row &row : rows) {
    for (int q = 1; q <= 12; ++q) {
      form.push_back({offered(row.rule, std::to_string(q) + " units"), std::to_string(q)});
      expected +=
          "[" + productID(row.rule) + "|" + std::to_string(q) + "|" + row.amounts[q - 1] + "]";
    }
  }
  // The first basket page defines the rule table with its default rules.
  kovtest::RunResult shown = showBasket(form);
  EXPECT_EQ(shown.code, 0u);
  EXPECT_TRUE(shown.errorPages.empty());
  EXPECT_EQ(shown.output, expected);
}

TEST_F(PriceRules, DiscountLargerThanTheAmountGivesNothingAway) {
  showBasket();  // defines the rule tables
  addPriceRule("hundredOff", "item", "1", "0", "100", "dollars", "0");
  addPriceRule("fiveOffEach", "item", "1", "0", "5", "dollars", "1");
  addPriceRule("basketHundredOff", "basket", "0", "0", "100", "dollars", "0");
  kovtest::RunResult shown = showBasket({{offer({{KOVBuyMePayload::kProductID, "A"},
                                                 {KOVBuyMePayload::kPrice, "9.99"},
                                                 {KOVBuyMePayload::kPriceRule, "hundredOff"}}),
                                          "2"},
                                         {offer({{KOVBuyMePayload::kProductID, "B"},
                                                 {KOVBuyMePayload::kPrice, "4.00"},
                                                 {KOVBuyMePayload::kPriceRule, "fiveOffEach"}}),
                                          "3"}});
  EXPECT_EQ(shown.output, "[A|2|0.00][B|3|0.00]");
  EXPECT_EQ(shown.pageVariables["kovSBSubtotal"], "0.00");

  // A basket rule stops at a subtotal of nothing as well.
  shown = showBasket({}, kLine, {{"handle", "shop"}, {"priceRule", "basketHundredOff"}});
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.pageVariables["kovSBSubtotal"], "0.00");
  EXPECT_EQ(shown.pageVariables["kovSBTotal"], "0.00");
}

}  // namespace
