// What ran out, on the page the send-order tag sends a shopper to when stock
// is short: the basket tag publishes the products the address names, as the
// visitor's basket holds them, through ProcessKOVRequest.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shop/buy_me_payload.h"
#include "shop_fixture.h"

namespace {

using kovhost::NameValueList;
using shoptest::offer;
using Payload = KOVBuyMePayload;

class ShortageList : public shoptest::ShopTest {
 protected:
  ShortageList() {
    addToBasket({{offer({{Payload::kProductID, "backpack-trail"},
                         {Payload::kName, "Trail Backpack"},
                         {Payload::kPrice, "89"}}),
                  "4"},
                 {offer({{Payload::kProductID, "tee"},
                         {Payload::kName, "Tee <i>M</i>"},
                         {Payload::kPrice, "24"},
                         {Payload::kQualifierArgument1, "size"}}),
                  "2"},
                 {"size", "M"}});
    // The same tee in another size: a line of its own, the same stock.
    addToBasket({{offer({{Payload::kProductID, "tee"},
                         {Payload::kName, "Tee <i>M</i>"},
                         {Payload::kPrice, "24"},
                         {Payload::kQualifierArgument1, "size"}}),
                  "3"},
                 {"size", "L"}});
  }

  // The basket page at an address with these arguments besides the token.
  std::map<std::string, std::string> shortages(const NameValueList &arguments) {
    NameValueList pageArguments = {{"kovToken", kToken}};
    pageArguments.insert(pageArguments.end(), arguments.begin(), arguments.end());
    harness.page().pageArguments = pageArguments;
    kovtest::RunResult shown = showBasket();
    harness.page().pageArguments = {{"kovToken", kToken}};
    std::map<std::string, std::string> published;
    for (const auto &variable : shown.pageVariables) {
      if (variable.first.rfind("kovSBShort", 0) == 0) published.insert(variable);
    }
    return published;
  }
};

TEST_F(ShortageList, ListsEachShortProductWithWhatWasAskedAndWhatIsLeft) {
  const std::map<std::string, std::string> published = shortages({{"productID1", "backpack-trail"},
                                                                  {"quantity1", "4"},
                                                                  {"inventory1", "3"},
                                                                  {"productID2", "tee"},
                                                                  {"quantity2", "3"},
                                                                  {"inventory2", "4"}});
  const std::map<std::string, std::string> expected = {
      {"kovSBShortageCount", "2"},
      {"kovSBShortageList",
       "<ul class=\"kovSBShortages\">"
       "<li><span class=\"kovSBShortName\">Trail Backpack</span>: <span "
       "class=\"kovSBShortQuantity\">4</span> asked for, <span "
       "class=\"kovSBShortInventory\">3</span> left</li>"
       // Both lines of the tee count against its one stock.
       "<li><span class=\"kovSBShortName\">Tee <i>M</i></span>: <span "
       "class=\"kovSBShortQuantity\">5</span> asked for, <span "
       "class=\"kovSBShortInventory\">4</span> left</li></ul>"},
      {"kovSBShortName1", "Trail Backpack"},
      {"kovSBShortProductID1", "backpack-trail"},
      {"kovSBShortQuantity1", "4"},
      {"kovSBShortInventory1", "3"},
      {"kovSBShortName2", "Tee <i>M</i>"},
      {"kovSBShortProductID2", "tee"},
      {"kovSBShortQuantity2", "5"},
      {"kovSBShortInventory2", "4"},
  };
  EXPECT_EQ(published, expected);
}

// The address only picks products of the visitor's basket: it cannot put
// text of its own on the page, nor list what the basket does not hold.
TEST_F(ShortageList, AnAddressCannotWriteOnThePage) {
  const struct {
    const char *what;
    NameValueList arguments;
    const char *count;
  } cases[] = {
      {"no arguments", {}, ""},
      {"not in the basket", {{"productID1", "<script>x</script>"}, {"inventory1", "0"}}, "0"},
      {"stock that is no number", {{"productID1", "tee"}, {"inventory1", "<b>many</b>"}}, "0"},
      {"stock below zero", {{"productID1", "tee"}, {"inventory1", "-1"}}, "0"},
      {"no stock", {{"productID1", "tee"}}, "0"},
      {"the product twice",
       {{"productID1", "tee"}, {"inventory1", "1"}, {"productID2", "tee"}, {"inventory2", "1"}},
       "1"},
      {"a gap ends the list",
       {{"productID1", "tee"},
        {"inventory1", "1"},
        {"productID3", "backpack-trail"},
        {"inventory3", "1"}},
       "1"},
      {"another letter case", {{"productID1", "TEE"}, {"inventory1", "1"}}, "0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> published = shortages(c.arguments);
    EXPECT_EQ(published["kovSBShortageCount"], c.count);
    for (const auto &variable : published) {
      EXPECT_EQ(variable.second.find("script"), std::string::npos) << variable.first;
      EXPECT_EQ(variable.second.find("many"), std::string::npos) << variable.first;
    }
    if (std::string(c.count) == "0" || *c.count == '\0') {
      EXPECT_EQ(published["kovSBShortageList"], "");
    }
  }
}

}  // namespace
