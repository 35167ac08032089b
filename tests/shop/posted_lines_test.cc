// What a posted form does to the basket, through ProcessKOVRequest: whole
// units for products whose stock is counted in whole units, one line per
// item, and the notice and the operator's log line for a product input the
// basket drops.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/numbers/decimal_number.h"
#include "shop/buy_me_payload.h"
#include "shop/dropped_input.h"
#include "shop_fixture.h"
#include "support/database_inspection.h"

namespace {

using kovhost::NameValueList;
using shoptest::offer;
using Payload = KOVBuyMePayload;

class PostedLines : public shoptest::ShopTest {
 protected:
  PostedLines() {
    showBasket();  // defines the basket table
    resetLogThrottles();
  }

  // The operator's lines are shared by the process: a test begins afresh.
  static void resetLogThrottles() {
    for (KOVDroppedInput kind : {KOVDroppedInput::kUndecipherable, KOVDroppedInput::kNegativeAmount,
                                 KOVDroppedInput::kTooLong}) {
      KOVDroppedInputThrottle(kind).reset();
    }
  }

  // A product table of the shop's own with a stock field of the given SQL
  // type and, when not 0, the registered type word.
  void productTable(const std::string &table, const std::string &sqlType, uint32_t word = 0) {
    std::string error;
    EXPECT_TRUE(kovtest::CreatePlainTable(*harness.database(), table,
                                          {{"Code", "text"}, {"Stock", sqlType, word}}, &error))
        << error;
    harness.execute("INSERT INTO " + kovtest::Quoted(table) +
                    " (\"Code\", \"Stock\") VALUES ('A', '100')");
  }

  static std::string stocked(const std::string &table, const std::string &field = "Stock") {
    return offer({{Payload::kProductID, "A"},
                  {Payload::kPrice, "14"},
                  {Payload::kProductDB, table},
                  {Payload::kInventoryFieldName, field},
                  {Payload::kProductIDFieldName, "Code"}});
  }

  std::string notice(const kovtest::RunResult &shown) {
    auto found = shown.pageVariables.find(KOV_QUANTITY_NOTICE_VARIABLE);
    return found == shown.pageVariables.end() ? "" : found->second;
  }

  void emptyBasket() { harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable); }
};

// A product whose stock field holds whole units takes whole quantities
// only, on the product page and in the basket's quantity field; one kept
// in a double or decimal field, or kept nowhere, takes fractions. The
// send-order list would otherwise sell 1.5 and lower the stock by 2.
TEST_F(PostedLines, WholeUnitsWhereTheStockFieldIsAnInteger) {
  productTable("IntegerStock", "integer");
  productTable("UnsignedStock", "integer", 0x00030000);
  productTable("DoubleStock", "real");
  productTable("NumberStock", "text", 0x00050004);
  const struct {
    std::string input;
    const char *what;
    bool whole;
  } products[] = {
      {stocked("IntegerStock"), "integer", true},
      {stocked("UnsignedStock"), "unsigned", true},
      {stocked("DoubleStock"), "double", false},
      {stocked("NumberStock"), "decimal", false},
      {offer("A", "14"), "no stock", false},
      {stocked("NoSuchTable"), "missing table", false},
      {stocked("IntegerStock", "NoSuchField"), "missing field", false},
  };
  const struct {
    const char *quantity;
    bool whole;
  } quantities[] = {{"2", true}, {"2.0000", true}, {"1.5", false}, {"0.0001", false}};
  for (const auto &product : products) {
    for (const auto &quantity : quantities) {
      SCOPED_TRACE(std::string(product.what) + " stock, quantity " + quantity.quantity);
      const bool taken = quantity.whole || !product.whole;
      emptyBasket();
      kovtest::RunResult added = showBasket({{product.input, quantity.quantity}});
      EXPECT_EQ(lineCount(), taken ? 1u : 0u);
      EXPECT_EQ(notice(added), taken ? "" : KOV_QUANTITY_NOTICE);

      // The same from the basket's quantity field, on a line of 3.
      emptyBasket();
      showBasket({{product.input, "3"}});
      ASSERT_EQ(lineCount(), 1u);
      const std::string field = "kovSBModifiableQuantity---" + column("UniqueID")[0] + "---3";
      kovtest::RunResult changed = showBasket({{field, quantity.quantity}});
      EXPECT_EQ(column("Quantity")[0],
                taken ? shoptest::str(KOVNumber(quantity.quantity).toText()) : std::string("3"));
      EXPECT_EQ(notice(changed), taken ? "" : KOV_QUANTITY_NOTICE);
    }
  }
}

// 0.0001 of a product kept in a decimal field is 0.0001 of it: the price
// and the stock move by exactly that much, nothing is rounded up to a unit.
TEST_F(PostedLines, AFractionOfADecimalStockIsExactlyThatFraction) {
  productTable("NumberStock", "text", 0x00050004);
  showBasket({{stocked("NumberStock"), "0.0001"}});
  kovtest::RunResult listed = harness.runAction(
      "SBBuildSendOrderProductList", {{"kovToken", kToken}, {"doInventory", "yes"}},
      {{"template", "[&kovDBFieldQuantity;|&kovSBItemPriceTotal;]"}});
  EXPECT_NE(listed.output.find("[0.0001|0.0014]"), std::string::npos) << listed.output;
  EXPECT_EQ(harness.query("SELECT \"Stock\" FROM \"NumberStock\"")[0][0].value_or(""), "99.9999");
}

// The same item added again grows its line; anything that tells two items
// apart (an option chosen, a protected value of the product) keeps them on
// lines of their own.
TEST_F(PostedLines, OneLinePerItem) {
  const std::map<uint32_t, std::string> tee = {{Payload::kProductID, "tee"},
                                               {Payload::kName, "Tee"},
                                               {Payload::kPrice, "24.00"},
                                               {Payload::kQualifierArgument1, "size"},
                                               {Payload::kQualifierArgument1 + 1, "colour"}};
  auto with = [&tee](uint32_t field, const std::string &value) {
    std::map<uint32_t, std::string> fields = tee;
    fields[field] = value;
    return offer(fields);
  };
  const NameValueList mChalk = {{"size", "M"}, {"colour", "Chalk"}};
  const struct {
    const char *what;
    NameValueList second;
    std::vector<std::string> quantities;
  } cases[] = {
      {"the same tee again", {{offer(tee), "1"}, {"size", "M"}, {"colour", "Chalk"}}, {"3"}},
      {"another size", {{offer(tee), "1"}, {"size", "L"}, {"colour", "Chalk"}}, {"2", "1"}},
      {"an option not posted", {{offer(tee), "1"}, {"size", "M"}}, {"2", "1"}},
      {"another price",
       {{with(Payload::kPrice, "20"), "1"}, {"size", "M"}, {"colour", "Chalk"}},
       {"2", "1"}},
      {"the price written otherwise",
       {{with(Payload::kPrice, "24"), "1"}, {"size", "M"}, {"colour", "Chalk"}},
       {"3"}},
      {"another name",
       {{with(Payload::kName, "Tee!"), "1"}, {"size", "M"}, {"colour", "Chalk"}},
       {"2", "1"}},
      {"another price rule",
       {{with(Payload::kPriceRule, "none"), "1"}, {"size", "M"}, {"colour", "Chalk"}},
       {"2", "1"}},
      {"another stock table",
       {{with(Payload::kProductDB, "Elsewhere"), "1"}, {"size", "M"}, {"colour", "Chalk"}},
       {"2", "1"}},
      {"twice in one form",
       {{offer(tee), "1"}, {offer(tee), "4"}, {"size", "M"}, {"colour", "Chalk"}},
       {"7"}},
      {"beyond a million", {{offer(tee), "999999"}, {"size", "M"}, {"colour", "Chalk"}}, {"2"}},
      {"up to a million",
       {{offer(tee), "999998"}, {"size", "M"}, {"colour", "Chalk"}},
       {"1000000"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    emptyBasket();
    NameValueList first = mChalk;
    first.push_back({offer(tee), "2"});
    showBasket(first);
    kovtest::RunResult second = showBasket(c.second);
    EXPECT_EQ(column("Quantity"), c.quantities);
    // A sum the basket cannot hold leaves the line and says so.
    EXPECT_EQ(notice(second), std::string(c.what) == "beyond a million" ? KOV_QUANTITY_NOTICE : "");
  }
}

// Tee M/Chalk added as 2 and then as 1 is one line, and "buy two get one
// free" prices it: $48, not $48 + $24.
TEST_F(PostedLines, AnOfferSeesTheWholeLine) {
  // One of the price rule table's default rules.
  const std::string tee = offer({{Payload::kProductID, "tee"},
                                 {Payload::kPrice, "24.00"},
                                 {Payload::kPriceRule, "buyTwoGetOneFree"},
                                 {Payload::kQualifierArgument1, "size"}});
  showBasket({{tee, "2"}, {"size", "M"}});
  kovtest::RunResult shown = showBasket({{tee, "1"}, {"size", "M"}});
  EXPECT_EQ(shown.output, "[tee|3|48.00]");
  EXPECT_EQ(shown.pageVariables["kovSBSubtotal"], "48.00");
}

// What the basket cannot add it says so to the shopper every time, and to
// the operator in one log line that names no posted value; the inputs
// after it in the form are still added.
TEST_F(PostedLines, DroppedInputIsNeverSilent) {
  std::string forged = offer("P1", "10");
  forged[20] = forged[20] == 'A' ? 'B' : 'A';
  const std::string sized =
      offer({{Payload::kProductID, "P2"}, {Payload::kQualifierArgument1, "engraving"}});
  const std::string longName =
      offer({{Payload::kProductID, "P3"}, {Payload::kName, std::string(251, 'n')}});
  const struct {
    const char *what;
    NameValueList form;
    const char *logged;  // a part of the log line
  } cases[] = {
      {"forged", {{forged, "1"}}, "did not decipher under the shop's cipher key"},
      {"empty cipher text", {{"kovBuyMe=", "1"}}, "did not decipher"},
      {"negative price", {{offer("P4", "-5"), "1"}}, "negative price"},
      {"long option", {{sized, "1"}, {"engraving", std::string(251, 'e')}}, "field Qualifier1"},
      {"long product name", {{longName, "1"}}, "field Name"},
      {"long product identifier", {{offer(std::string(26, 'p'), "1"), "1"}}, "field ProductID"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    emptyBasket();
    resetLogThrottles();
    NameValueList form = c.form;
    form.push_back({offer("AFTER", "1"), "1"});
    kovtest::RunResult first = showBasket(form);
    EXPECT_EQ(column("ProductID"), std::vector<std::string>{"AFTER"});
    EXPECT_EQ(notice(first), KOV_ITEM_NOTICE);
    ASSERT_EQ(first.logNotes.size(), 1u);
    EXPECT_NE(first.logNotes[0].find(c.logged), std::string::npos) << first.logNotes[0];
    for (const auto &posted : c.form) {
      if (posted.value.size() > 200) {
        EXPECT_EQ(first.logNotes[0].find(posted.value), std::string::npos);
      }
      EXPECT_EQ(first.logNotes[0].find(posted.name), std::string::npos);
    }
    // Again at once: the shopper is told, the operator's log is not filled.
    kovtest::RunResult again = showBasket(c.form);
    EXPECT_EQ(notice(again), KOV_ITEM_NOTICE);
    EXPECT_TRUE(again.logNotes.empty());
  }
  // What fits the basket's fields is taken.
  emptyBasket();
  kovtest::RunResult fits = showBasket({{sized, "1"}, {"engraving", std::string(250, 'e')}});
  EXPECT_EQ(lineCount(), 1u);
  EXPECT_EQ(notice(fits), "");
  EXPECT_TRUE(fits.logNotes.empty());
}

// A line held back tells, when the next one goes out, how many were left out.
TEST(DroppedInputLine, CountsWhatWasHeldBack) {
  EXPECT_EQ(
      shoptest::str(KOVDroppedInputLine(KOVDroppedInput::kTooLong, KOVString("Qualifier2"), 0)),
      "shopping basket: a posted product input held a text longer than the basket field "
      "Qualifier2 holds and was not added");
  const std::string many =
      shoptest::str(KOVDroppedInputLine(KOVDroppedInput::kUndecipherable, KOVString(), 41));
  EXPECT_NE(many.find("; 41 more such inputs were dropped since the last line"), std::string::npos)
      << many;
  const std::string one =
      shoptest::str(KOVDroppedInputLine(KOVDroppedInput::kNegativeAmount, KOVString(), 1));
  EXPECT_NE(one.find("; 1 more such input was dropped since the last line"), std::string::npos)
      << one;
}

}  // namespace
