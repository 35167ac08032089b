// The two product list actions through ProcessKOVRequest: the HTTP answer,
// the priced list, the inventory check and update, and the end of the basket.
#include "shop/product_list_actions.h"

#include <gtest/gtest.h>

#include <string>

#include "core/fault_plan.h"
#include "shop/buy_me_payload.h"
#include "shop_fixture.h"

namespace {

using kovhost::NameValueList;
using shoptest::offer;

// The tests below show how the two differ: confirm prices the basket and leaves its lines, send
// also ends the basket and takes the order.
const char *const kConfirm = kKOVConfirmOrderProductListActionName;
const char *const kSend = kKOVSendOrderProductListActionName;
// The template ends in CRLF, so a non-empty list has three CRLFs before its totals: one from the
// last line and two that separate the totals. With an empty template just the two remain.
constexpr char kItem[] = "&kovDBFieldProductID; x&kovDBFieldQuantity; &kovSBItemTotal;\r\n";

// One run of an action, split at the blank line after the HTTP header. The header stays empty when
// the output has no such line, and body then holds the whole output.
struct Answer {
  uint32_t code = 0;
  std::string header;
  std::string body;
  std::vector<kovhost::ErrorPage> errorPages;
};

class ProductList : public shoptest::ShopTest {
 protected:
  // Runs an action for the fixture's kToken, which is put before the given arguments. Tests that
  // need another token, or none, call harness.runAction themselves.
  Answer list(const char *action, NameValueList arguments = {},
              const std::string &lineTemplate = kItem) {
    arguments.insert(arguments.begin(), {"kovToken", kToken});
    kovtest::RunResult run = harness.runAction(action, arguments, {{"template", lineTemplate}});
    Answer answer{run.code, "", "", run.errorPages};
    // The first blank line ends the header. A body may begin with "\r\n\r\n" itself, as an empty
    // list does, and those bytes must stay in the body.
    size_t end = run.output.find("\r\n\r\n");
    if (end == std::string::npos) {
      answer.body = run.output;
      return answer;
    }
    // The four bytes of the separator stay with the header, so the last field is still followed by
    // CRLF, which HasField relies on.
    answer.header = run.output.substr(0, end + 4);
    answer.body = run.output.substr(end + 4);
    // The length has to count the whole body, its separators and totals included. These are EXPECT
    // checks because ASSERT needs a function that returns void.
    EXPECT_NE(answer.header.find("Content-Length: " + std::to_string(answer.body.size()) + "\r\n"),
              std::string::npos)
        << answer.header;
    EXPECT_NE(answer.header.find("Content-Type: text/plain\r\n"), std::string::npos)
        << answer.header;
    // rfind with position 0 matches at the very start and nowhere else, so this is a test for a
    // prefix.
    EXPECT_EQ(answer.header.rfind("HTTP/1.0 200", 0), 0u) << answer.header;
    return answer;
  }

  // A line whose product's stock is kept in `table`.`Stock`, found by `Code`.
  std::string stocked(const std::string &productID, const std::string &table,
                      const std::string &price = "10") {
    // The product ID doubles as the key looked up in `Code`, so a test must give stock() the same
    // text for the line to find its product.
    return offer({{KOVBuyMePayload::kProductID, productID},
                  {KOVBuyMePayload::kPrice, price},
                  {KOVBuyMePayload::kProductDB, table},
                  {KOVBuyMePayload::kInventoryFieldName, "Stock"},
                  {KOVBuyMePayload::kProductIDFieldName, "Code"}});
  }

  // A product table of the shop's own, made with plain SQL: an integer
  // column gives kind 2, a real one kind 4; `word` registers another kind
  // for the stock field.
  void productTable(const std::string &table, const std::string &sqlType, uint32_t word = 0) {
    std::string error;
    EXPECT_TRUE(kovtest::CreatePlainTable(*harness.database(), table,
                                          {{"Code", "text"}, {"Stock", sqlType, word}}, &error))
        << error;
  }
  // The value is passed as text whatever the column's type, which lets one table of cases hold
  // "2.5", "-1" and "4294967295" side by side.
  void stock(const std::string &table, const std::string &code, const std::string &value) {
    harness.execute(
        "INSERT INTO " + kovtest::Quoted(table) + " (\"Code\", \"Stock\") VALUES (?1, ?2)",
        {code, value});
  }
  std::string stockOf(const std::string &table, const std::string &code) {
    auto rows = harness.query(
        "SELECT \"Stock\" FROM " + kovtest::Quoted(table) + " WHERE \"Code\" = ?1", {code});
    // The empty check has to come first, since rows[0] does not exist without a row. A missing row
    // and a null stock both read "(none)", so a comparison with a number fails instead of
    // crashing.
    return rows.empty() || !rows[0][0] ? "(none)" : *rows[0][0];
  }
};

TEST_F(ProductList, TwoLinesAndTheirTotals) {
  // Adding a line here gets the basket table defined before the DELETE in the loop runs against
  // it. The loop then replaces these lines.
  addToBasket({{offer("P1", "10"), "1"}, {offer("P2", "10"), "1"}});
  for (const char *action : {kConfirm, kSend}) {
    // Confirm leaves its two lines behind, so without this the send round would add to them and
    // its totals would no longer be 20.00.
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    addToBasket({{offer("P1", "10"), "1"}, {offer("P2", "10"), "1"}});
    Answer answer = list(action);
    EXPECT_EQ(answer.code, 0u) << action;
    EXPECT_EQ(answer.body, "P1 x1 10.00\r\nP2 x1 10.00\r\n\r\n\r\n20.00,0.00,0.00,20.00") << action;
  }
}

TEST_F(ProductList, ConfirmKeepsTheBasketAndSendEndsIt) {
  addToBasket({{offer("P1", "10"), "2"}});
  EXPECT_EQ(list(kConfirm).code, 0u);
  EXPECT_EQ(lineCount(), 1u);
  EXPECT_EQ(list(kSend).body, "P1 x2 20.00\r\n\r\n\r\n20.00,0.00,0.00,20.00");
  EXPECT_EQ(lineCount(), 0u);
  // An empty basket still gets the separator and four zero totals. This differs from a basket
  // table that cannot be opened, where the body has no bytes at all.
  EXPECT_EQ(list(kSend).body, "\r\n\r\n0.00,0.00,0.00,0.00");
}

TEST_F(ProductList, TaxFollowsTheCustomerLocation) {
  showBasket();  // defines the rule tables
  // The rule names two states in capitals with a space after the comma, while the argument below
  // is "ca". The match therefore has to ignore case and split the list.
  addTaxRule("productListStateTax", "10", "CA, NV");
  addTaxRule("productListNoneTax", "5", "NONE");
  addToBasket({{offer({{KOVBuyMePayload::kProductID, "P1"},
                       {KOVBuyMePayload::kPrice, "10"},
                       {KOVBuyMePayload::kTaxRule, "productListStateTax"}}),
                "1"},
               {offer({{KOVBuyMePayload::kProductID, "P2"},
                       {KOVBuyMePayload::kPrice, "20"},
                       {KOVBuyMePayload::kTaxRule, "productListNoneTax"}}),
                "1"}});
  // The totals are subtotal, shipping, tax and total. For "ca" the tax is 10% of P1's 10, which is
  // 1.00. For NONE below it is 5% of P2's 20, also 1.00, so the two equal answers come from
  // different lines.
  EXPECT_EQ(list(kConfirm, {{"customerLocation", "ca"}}, "").body, "\r\n\r\n30.00,0.00,1.00,31.00");
  // Without the argument the location is NONE; an empty one stays empty.
  EXPECT_EQ(list(kConfirm, {}, "").body, "\r\n\r\n30.00,0.00,1.00,31.00");
  // An empty location matches neither the state list nor NONE, so no line is taxed and the total
  // stays at 30.00.
  EXPECT_EQ(list(kConfirm, {{"customerLocation", ""}}, "").body, "\r\n\r\n30.00,0.00,0.00,30.00");
}

TEST_F(ProductList, TaxIsRoundedOnceToTheCent) {
  showBasket();  // defines the rule tables
  addTaxRule("cityTax", "8.875", "*");
  // Both wrong values come from rounding the rate to 8.88 first. 1000.00 at 8.875% is 88.75, but
  // at 8.88% it is 88.80. 19.99 at 8.875% is 1.7741, so 1.77, while 8.88% gives 1.7751, so 1.78.
  struct Case {
    const char *price;
    const char *expected;
  } cases[] = {{"1000.00", "1000.00,0.00,88.75,1088.75"},  // not 88.80
               {"19.99", "19.99,0.00,1.77,21.76"}};        // not 1.78
  for (const Case &c : cases) {
    // Confirm does not empty the basket, so the first price would otherwise be added into the
    // second case's totals.
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    addToBasket({{offer({{KOVBuyMePayload::kProductID, "P1"},
                         {KOVBuyMePayload::kPrice, c.price},
                         {KOVBuyMePayload::kTaxRule, "cityTax"}}),
                  "1"}});
    EXPECT_EQ(list(kConfirm, {{"customerLocation", "NYC"}}, "").body,
              std::string("\r\n\r\n") + c.expected)
        << c.price;
  }
}

TEST_F(ProductList, RuleFailureKeepsTheBasketAndDropsTheTotals) {
  addToBasket({{offer("P1", "10"), "1"},
               {offer({{KOVBuyMePayload::kProductID, "P2"},
                       {KOVBuyMePayload::kShippingRule, "noSuchShippingRule"}}),
                "1"}});
  Answer answer = list(kSend, {{"doInventory", "yes"}});
  EXPECT_EQ(answer.code, KOV_RESULT_UNDEFINED_RULE);
  // P1 was already listed when P2's rule turned out to be undefined. The body therefore stops
  // after P1's line, with no separator and no totals a reader could take for a finished order.
  EXPECT_EQ(answer.body, "P1 x1 10.00\r\n");
  // The action was send, yet both lines remain: the basket is not ended when pricing fails.
  EXPECT_EQ(lineCount(), 2u);
}

TEST_F(ProductList, VisitorChosenValuesAreEscaped) {
  showBasket();  // defines the basket table
  // The row is written with SQL because addToBasket supplies neither this token nor the markup in
  // Qualifier3. Quantity and multiplier are both 1, so the price of 2 becomes the subtotal 2.00
  // expected below.
  harness.execute(std::string("INSERT INTO ") + shoptest::kBasketTable +
                  " (\"Token\", \"UniqueID\", \"Quantity\", \"QuantityMultiplier\", "
                  "\"ProductID\", \"Name\", \"Price\", \"Qualifier3\") VALUES "
                  "('t\"<x>&', 'u1', '1', '1', 'P<1>', 'Hat <b>', '2', '<script>')");
  // list() would put kToken first, so the action is run directly. The token and the qualifier can
  // come from the visitor and must be escaped, while the product ID and name must pass through
  // unchanged.
  kovtest::RunResult run =
      harness.runAction(kConfirm, {{"kovToken", "t\"<x>&"}},
                        {{"template",
                          "&kovDBFieldToken;|&kovDBFieldQualifier3;|&kovDBFieldProductID;|"
                          "&kovDBFieldName;"}});
  EXPECT_EQ(run.code, 0u);
  // The page author's values stand as written.
  EXPECT_NE(run.output.find("t&quot;&lt;x&gt;&amp;|&lt;script&gt;|P<1>|Hat <b>\r\n\r\n2.00,"),
            std::string::npos)
      << run.output;
}

TEST_F(ProductList, MissingArguments) {
  kovtest::RunResult noToken = harness.runAction(kConfirm, {{"x", "y"}}, {{"template", kItem}});
  EXPECT_EQ(noToken.code, KOV_RESULT_NOT_FOUND);
  // The output is empty down to the header: the missing token is found before anything is written,
  // and the visitor gets an error page instead.
  EXPECT_EQ(noToken.output, "");
  // ASSERT stops the test here if there is no page, because the next lines read errorPages[0].
  ASSERT_EQ(noToken.errorPages.size(), 1u);
  EXPECT_EQ(noToken.errorPages[0].message, "The token could not be found.");
  EXPECT_EQ(noToken.errorPages[0].suggestion,
            "Please verify that all shopping basket page are tokenized.");

  kovtest::RunResult emptyToken =
      harness.runAction(kSend, {{"kovToken", ""}}, {{"template", kItem}});
  // A token that is present but empty counts as not found, just like an absent one.
  EXPECT_EQ(emptyToken.code, KOV_RESULT_NOT_FOUND);

  // The token is valid here, so the different code and message can only come from the template.
  kovtest::RunResult noTemplate = harness.runAction(kSend, {{"kovToken", kToken}}, {{"x", "y"}});
  EXPECT_EQ(noTemplate.code, KOV_RESULT_MISSING_VALUE);
  EXPECT_EQ(noTemplate.output, "");
  ASSERT_EQ(noTemplate.errorPages.size(), 1u);
  EXPECT_EQ(noTemplate.errorPages[0].message, "The required template value is missing.");
}

TEST_F(ProductList, BasketTableThatCannotBeOpenedGivesAnEmptyList) {
  addToBasket({{offer("P1", "10"), "1"}});
  // The fault hits each opening of a table through the database service, so the basket's lines
  // cannot be read although one is there.
  harness.host().faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_OPEN_TABLE);
  Answer answer = list(kSend);
  EXPECT_EQ(answer.code, 0u);
  // Unlike an empty basket, this answer has no separator and no zero totals, but it is still a
  // complete HTTP answer with code 0.
  EXPECT_EQ(answer.body, "");
  EXPECT_NE(answer.header.find("Content-Length: 0\r\n"), std::string::npos);
}

TEST_F(ProductList, StockByFieldKind) {
  productTable("DoubleStock", "real");
  productTable("IntegerStock", "integer");
  productTable("UnsignedStock", "integer", 0x00030000);
  productTable("NumberStock", "text", 0x00050004);
  // `found` is used only by shortage cases and `after` only by successful ones, so the other is
  // left empty. Whole-number stock rounds the quantity up: 2.9 of 5 takes 3 and leaves 2, and 0.5
  // of 1 takes 1. NumberStock subtracts exactly: 3.5 less 1.25 leaves 2.25.
  struct Case {
    const char *table;
    const char *stock;
    const char *quantity;
    bool shortage;
    const char *found;  // fourth column of the error line
    const char *after;  // stock after a successful send
  } cases[] = {
      {"DoubleStock", "2.5", "3", true, "2.5", ""},
      {"DoubleStock", "3", "3", false, "", "0"},
      {"IntegerStock", "2", "3", true, "2", ""},
      {"IntegerStock", "-1", "1", true, "-1", ""},
      {"IntegerStock", "5", "2.9", false, "", "2"},  // every started unit counts
      {"IntegerStock", "1", "0.5", false, "", "0"},
      {"UnsignedStock", "3", "3", false, "", "0"},
      {"UnsignedStock", "1", "2", true, "1", ""},
      {"NumberStock", "2.75", "3", true, "2.75", ""},
      {"NumberStock", "3.5", "1.25", false, "", "2.25"},
  };
  showBasket();  // defines the basket table
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.stock + " - " + c.quantity);
    // Each case gets its own code, because rows of earlier cases stay in the same product table
    // and must not be found again.
    std::string code = "C" + std::to_string(n++);
    stock(c.table, code, c.stock);
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    // The basket takes only whole quantities of an integer stock; a line
    // from before it did (2.9 of a hoodie) is given its quantity directly.
    addToBasket({{stocked(code, c.table), "1"}});
    harness.execute(std::string("UPDATE ") + shoptest::kBasketTable + " SET \"Quantity\" = ?1",
                    {c.quantity});
    // The stock is read back instead of using c.stock, so the later comparison does not depend on
    // how the database writes the number.
    std::string before = stockOf(c.table, code);
    // "YES" here and "yes" in other tests both turn the inventory on, so the word is matched
    // without regard to case.
    Answer answer = list(kSend, {{"doInventory", "YES"}});
    EXPECT_EQ(answer.code, 0u);
    if (c.shortage) {
      // A shortage replaces the whole body with tab-separated columns: marker, product ID,
      // quantity wanted and stock found. There is no product list, no totals and no closing CRLF,
      // and the code is still 0.
      EXPECT_EQ(answer.body, "kovSBInventoryError\t" + code + "\t" + c.quantity + "\t" + c.found);
      EXPECT_EQ(stockOf(c.table, code), before);
      EXPECT_EQ(lineCount(), 1u);
    } else {
      EXPECT_EQ(answer.body.find("kovSBInventoryError"), std::string::npos);
      EXPECT_EQ(stockOf(c.table, code), c.after);
      EXPECT_EQ(lineCount(), 0u);
    }
  }
}

// Quantities that a 32-bit conversion would wrap or cut are compared whole.
// The basket keeps such quantities out by itself; the inventory must hold
// on its own, so the line is given its quantity directly.
TEST_F(ProductList, QuantitiesBeyondTheStockFieldAreShortages) {
  productTable("IntegerStock", "integer");
  productTable("UnsignedStock", "integer", 0x00030000);
  productTable("NumberStock", "text", 0x00050004);
  // Each row is a quantity the stock cannot meet, chosen so that a careless conversion would let
  // it pass. 6442450944 is 2^32 + 2^31, whose low 32 bits read as -2^31 when signed, which is less
  // than a stock of 0. 0.9999 starts one unit where none is left.
  struct Case {
    const char *table;
    const char *stock;
    const char *quantity;
  } cases[] = {
      {"IntegerStock", "0", "4294967296"},  // 2^32: wraps to 0
      {"IntegerStock", "5", "4294967295"},  // wraps to -1
      {"IntegerStock", "0", "6442450944"},  // wraps to -2^31
      {"IntegerStock", "0", "0.9999"},      // cut to 0
      {"IntegerStock", "2147483647", "2147483648"},
      {"IntegerStock", "5", "-3"},   // would raise the stock
      {"IntegerStock", "5", "abc"},  // no number
      {"UnsignedStock", "0", "4294967296"},
      {"UnsignedStock", "5", "4294967295"},
      {"UnsignedStock", "0", "0.0001"},
      {"UnsignedStock", "4294967295", "4294967296"},
      {"NumberStock", "5", "-1"},
      {"NumberStock", "5", "99999999999999999999999999999999999999999999999999"},
  };
  showBasket();  // defines the basket table
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.stock + " - " + c.quantity);
    const std::string code = "W" + std::to_string(n++);
    stock(c.table, code, c.stock);
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    addToBasket({{stocked(code, c.table), "1"}});
    // No WHERE is needed, as the basket holds just the one line added above.
    harness.execute(std::string("UPDATE ") + shoptest::kBasketTable + " SET \"Quantity\" = ?1",
                    {c.quantity});
    const std::string before = stockOf(c.table, code);
    Answer answer = list(kSend, {{"doInventory", "yes"}});
    EXPECT_EQ(answer.code, 0u);
    // Only the marker and the product ID are compared, so the test does not fix how quantities
    // such as "abc" or fifty nines are printed back.
    EXPECT_EQ(answer.body.rfind("kovSBInventoryError\t" + code + "\t", 0), 0u) << answer.body;
    // For the quantity -3 this matters most: 5 less -3 would leave 8 units in stock.
    EXPECT_EQ(stockOf(c.table, code), before);
    EXPECT_EQ(lineCount(), 1u);
  }
}

TEST_F(ProductList, TheLastUnitsOfAFullStockFieldCanBeSold) {
  productTable("IntegerStock", "integer");
  productTable("UnsignedStock", "integer", 0x00030000);
  // Both stocks are the largest value of their 32-bit field, signed and unsigned. This is the
  // other side of the test above: a quantity that just fits must not be refused.
  stock("IntegerStock", "BIG", "2147483647");
  stock("UnsignedStock", "BIG", "4294967295");
  showBasket();
  addToBasket({{stocked("BIG", "IntegerStock"), "1"}, {stocked("BIG", "UnsignedStock"), "1"}});
  // Both products have the code BIG, so the lines are told apart by their product table.
  // 2147483646.5 rounds up to 2147483647, which uses the signed stock exactly, and 4294967295 does
  // the same for the unsigned one.
  harness.execute(std::string("UPDATE ") + shoptest::kBasketTable +
                  " SET \"Quantity\" = CASE WHEN \"ProductDB\" = 'IntegerStock' "
                  "THEN '2147483646.5' ELSE '4294967295' END");
  Answer answer = list(kSend, {{"doInventory", "yes"}});
  EXPECT_EQ(answer.code, 0u);
  EXPECT_EQ(answer.body.find("kovSBInventoryError"), std::string::npos) << answer.body;
  EXPECT_EQ(stockOf("IntegerStock", "BIG"), "0");
  EXPECT_EQ(stockOf("UnsignedStock", "BIG"), "0");
}

// A shop whose product codes are numbers: a line whose product ID is none
// finds no product there to count, on either engine, and the order goes
// through with the numbered product's stock lowered.
TEST_F(ProductList, AProductIDThatIsNoNumberFindsNoProductInANumberedTable) {
  // productTable() makes `Code` a text column, so the numbered table is created directly.
  std::string error;
  ASSERT_TRUE(kovtest::CreatePlainTable(*harness.database(), "Numbered",
                                        {{"Code", "integer"}, {"Stock", "integer"}}, &error))
      << error;
  stock("Numbered", "17", "5");
  addToBasket({{stocked("17", "Numbered"), "1"}, {stocked("P1", "Numbered"), "1"}});
  Answer answer = list(kSend, {{"doInventory", "yes"}});
  EXPECT_EQ(answer.code, 0u);
  EXPECT_EQ(answer.body, "17 x1 10.00\r\nP1 x1 10.00\r\n\r\n\r\n20.00,0.00,0.00,20.00");
  // The stock falls from 5 to 4 for the one line that found its product. The line P1 is still
  // listed, priced and deleted with the order.
  EXPECT_EQ(stockOf("Numbered", "17"), "4");
  EXPECT_EQ(lineCount(), 0u);
}

TEST_F(ProductList, TwoShortagesTwoLines) {
  productTable("Products", "integer");
  stock("Products", "A", "1");
  stock("Products", "B", "9");
  stock("Products", "C", "0");
  addToBasket({{stocked("A", "Products"), "2"},
               {stocked("B", "Products"), "1"},
               {stocked("C", "Products"), "1"}});
  Answer answer = list(kSend, {{"doInventory", "yes"}});
  EXPECT_EQ(answer.code, 0u);
  // The errors follow the order of the basket lines and are joined by CRLF, with none after the
  // last. B has enough stock and is not mentioned.
  EXPECT_EQ(answer.body, "kovSBInventoryError\tA\t2\t1\r\nkovSBInventoryError\tC\t1\t0");
  // B could have been sold, but a shortage in another line stops the whole order, so its stock
  // stays at 9 and all three lines remain.
  EXPECT_EQ(stockOf("Products", "B"), "9");
  EXPECT_EQ(lineCount(), 3u);
}

TEST_F(ProductList, TwoLinesOfOneProductCannotShareTheLastUnits) {
  productTable("Products", "integer");
  stock("Products", "A", "3");
  // Two lines of one product: at two prices, so that they stay two items.
  addToBasket({{stocked("A", "Products"), "2"}, {stocked("A", "Products", "11"), "2"}});
  Answer answer = list(kSend, {{"doInventory", "yes"}});
  // Each line alone fits into 3, but together they want 4. The first line takes 2, so the second
  // is short and is the one reported. The last column shows the table's stock of 3, not the 1 unit
  // left over.
  EXPECT_EQ(answer.body, "kovSBInventoryError\tA\t2\t3");
  EXPECT_EQ(stockOf("Products", "A"), "3");

  // With 4 units the same basket, kept by the refused send, goes through and leaves 0. The lines
  // cost 2 x 10 and 2 x 11, hence 42.00.
  harness.execute("UPDATE \"Products\" SET \"Stock\" = 4");
  answer = list(kSend, {{"doInventory", "yes"}});
  EXPECT_EQ(answer.body, "A x2 20.00\r\nA x2 22.00\r\n\r\n\r\n42.00,0.00,0.00,42.00");
  EXPECT_EQ(stockOf("Products", "A"), "0");
  EXPECT_EQ(lineCount(), 0u);
}

TEST_F(ProductList, InventoryOnlyWhenAskedAndOnlyForStockedLines) {
  productTable("Products", "integer");
  stock("Products", "A", "1");
  addToBasket({{stocked("A", "Products"), "5"}, {offer("FREE", "1"), "1"}});
  // Without doInventory (or with another word) stock is not looked at.
  EXPECT_EQ(list(kSend, {{"doInventory", "no"}}).body.find("kovSBInventoryError"),
            std::string::npos);
  EXPECT_EQ(stockOf("Products", "A"), "1");
  EXPECT_EQ(lineCount(), 0u);

  // A line without a product table, or whose product is missing, is listed
  // and deleted but never checked.
  addToBasket({{offer("FREE", "1"), "7"}, {stocked("GONE", "Products"), "2"}});
  Answer answer = list(kSend, {{"doInventory", "yes"}});
  // A product that is not in its table is no shortage: GONE is sold at 2 x 10 beside FREE at 7 x
  // 1, giving 27.00.
  EXPECT_EQ(answer.body, "FREE x7 7.00\r\nGONE x2 20.00\r\n\r\n\r\n27.00,0.00,0.00,27.00");
  EXPECT_EQ(lineCount(), 0u);
}

TEST_F(ProductList, FailedStockUpdateSendsNoOrderAndKeepsTheBasket) {
  productTable("Products", "integer");
  stock("Products", "A", "5");
  addToBasket({{stocked("A", "Products"), "1"}});
  harness.host().faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_UPDATE_RECORD);
  Answer answer = list(kSend, {{"doInventory", "yes"}});
  EXPECT_NE(answer.code, 0u);
  // The list must not reach the caller when the stock could not be lowered, or an order would be
  // sent that the shop has not recorded. Hence an empty body and a code other than 0.
  EXPECT_EQ(answer.body, "");
  harness.host().faults().clear();
  EXPECT_EQ(lineCount(), 1u);
}

// The ledger's rows of a token, oldest first: number, time, list, totals,
// state and reason.
std::vector<std::vector<std::string>> LedgerRows(kovtest::ModuleHarness &harness,
                                                 const std::string &token) {
  std::vector<std::vector<std::string>> rows;
  // Sorting by KOVIDFIELD gives the order in which the rows were added, and the position of each
  // column here is the index the tests use.
  for (const auto &row : harness.query(
           "SELECT \"OrderNumber\", \"OrderTime\", \"ProductList\", \"Subtotal\", \"Shipping\","
           " \"Tax\", \"Total\", \"State\", \"StateReason\" FROM \"__KOVDB__SB_Orders__\""
           " WHERE \"Token\" = ?1 ORDER BY \"KOVIDFIELD\"",
           {token})) {
    std::vector<std::string> values;
    // Nulls become the text "(null)", so a test can tell them from an empty string or accept both,
    // as the check of the state reason does.
    for (const auto &value : row) values.push_back(value.value_or("(null)"));
    rows.push_back(values);
  }
  return rows;
}

// Both CRLFs belong to the match, so the line must be complete: "000-001" is not found inside a
// longer number. The status line can never match, because no CRLF comes before it.
bool HasField(const std::string &header, const std::string &line) {
  return header.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST_F(ProductList, TheSentListIsATakenOrderInTheLedgerAndItsNumberAHeader) {
  addToBasket({{offer("P1", "10"), "2"}, {offer("P2", "3.5"), "1"}});
  EXPECT_FALSE(HasField(list(kConfirm).header, "X-KOV-Order-Number: 000-001"));
  Answer sent = list(kSend);
  ASSERT_EQ(sent.code, 0u);
  EXPECT_EQ(sent.body, "P1 x2 20.00\r\nP2 x1 3.50\r\n\r\n\r\n23.50,0.00,0.00,23.50");
  EXPECT_TRUE(HasField(sent.header, "X-KOV-Order-Number: 000-001")) << sent.header;
  EXPECT_EQ(sent.header.find("X-KOV-Earlier-Order"), std::string::npos);

  auto rows = LedgerRows(harness, kToken);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "000-001");
  // A time such as "2001-02-03 04:05:06" has 19 characters. The separators at positions 4, 7, 10,
  // 13 and 16, put together, read "-- ::", which checks the form without knowing the clock.
  EXPECT_EQ(rows[0][1].size(), 19u) << rows[0][1];
  EXPECT_EQ(rows[0][1].substr(4, 1) + rows[0][1].substr(7, 1) + rows[0][1].substr(10, 1) +
                rows[0][1].substr(13, 1) + rows[0][1].substr(16, 1),
            "-- ::")
      << rows[0][1];
  // The ledger keeps the list byte for byte as it was sent, separator and totals included.
  EXPECT_EQ(rows[0][2], sent.body);
  // The totals are compared as numbers, so it does not matter whether the ledger writes 23.5 or
  // 23.50.
  EXPECT_DOUBLE_EQ(std::stod(rows[0][3]), 23.5);
  EXPECT_DOUBLE_EQ(std::stod(rows[0][4]), 0);
  EXPECT_DOUBLE_EQ(std::stod(rows[0][5]), 0);
  EXPECT_DOUBLE_EQ(std::stod(rows[0][6]), 23.5);
  EXPECT_EQ(rows[0][7], "taken");
  EXPECT_TRUE(rows[0][8] == "" || rows[0][8] == "(null)") << rows[0][8];

  // Sent again, the empty basket names the order that emptied it and takes
  // no other.
  Answer again = list(kSend);
  EXPECT_EQ(again.body, "\r\n\r\n0.00,0.00,0.00,0.00");
  EXPECT_TRUE(HasField(again.header, "X-KOV-Order-Number: 000-001")) << again.header;
  EXPECT_TRUE(HasField(again.header, "X-KOV-Earlier-Order: yes")) << again.header;
  EXPECT_EQ(LedgerRows(harness, kToken).size(), 1u);

  // A second order of the same visitor is the one named afterwards.
  addToBasket({{offer("P3", "1"), "1"}});
  // The first send takes order 000-002 and empties the basket. The second finds it empty and names
  // that same order again, not 000-001.
  EXPECT_TRUE(HasField(list(kSend).header, "X-KOV-Order-Number: 000-002"));
  EXPECT_TRUE(HasField(list(kSend).header, "X-KOV-Order-Number: 000-002"));

  // An empty basket that never held an order names none.
  kovtest::RunResult other =
      harness.runAction(kSend, {{"kovToken", "NEVERORDERED"}}, {{"template", kItem}});
  EXPECT_EQ(other.code, 0u);
  EXPECT_EQ(other.output.find("X-KOV-Order-Number"), std::string::npos) << other.output;
  EXPECT_TRUE(LedgerRows(harness, "NEVERORDERED").empty());
}

TEST_F(ProductList, AnOrderTheLedgerCannotHoldLowersNoStockAndKeepsTheBasket) {
  productTable("Products", "integer");
  stock("Products", "A", "5");
  // One order first, so that the ledger is there to be looked at.
  addToBasket({{stocked("A", "Products"), "1"}});
  ASSERT_EQ(list(kSend, {{"doInventory", "yes"}}).code, 0u);
  ASSERT_EQ(stockOf("Products", "A"), "4");
  // The two faults strike at different depths: one while the row is being added, the other after
  // the stock has been lowered and the row exists. Both must leave the database as it was.
  const struct {
    const char *what;
    uint32_t selector;
    uint64_t call;  // the failing call of that service, from 1
  } faults[] = {
      {"the row added", KOV_DB_ADD_RECORD, 1},
      // The first update lowers the stock, the second gives the row its number.
      {"the number written", KOV_DB_UPDATE_RECORD, 2},
  };
  addToBasket({{stocked("A", "Products"), "2"}});
  for (const auto &fault : faults) {
    SCOPED_TRACE(fault.what);
    harness.host().faults().failOnCall(kovhost::ServiceKind::kDatabase, fault.selector, fault.call);
    Answer answer = list(kSend, {{"doInventory", "yes"}});
    harness.host().faults().clear();
    EXPECT_NE(answer.code, 0u);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.header.find("X-KOV-Order-Number"), std::string::npos) << answer.header;
    // In the second case the stock had already gone from 4 to 2 when the fault came, so reading 4
    // shows that the lowering was undone. The ledger count below shows the same for the added row.
    EXPECT_EQ(stockOf("Products", "A"), "4");
    EXPECT_EQ(lineCount(), 1u);
    EXPECT_EQ(LedgerRows(harness, kToken).size(), 1u);
  }
  // Once the ledger can hold it, the same basket is the next order.
  Answer sent = list(kSend, {{"doInventory", "yes"}});
  EXPECT_EQ(sent.code, 0u);
  EXPECT_EQ(stockOf("Products", "A"), "2");
  EXPECT_EQ(LedgerRows(harness, kToken).size(), 2u);
}

// Returns a field's value, or "" when the field is absent. Callers compare with "" to say that a
// field was not sent.
std::string FieldOf(const std::string &header, const std::string &name) {
  const size_t at = header.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // The 4 covers the CRLF before the name and the ": " after it.
  const size_t begin = at + name.size() + 4;
  return header.substr(begin, header.find("\r\n", begin) - begin);
}

TEST_F(ProductList, OnlyTheBasketTheShopperReviewedIsOrdered) {
  productTable("Products", "integer");
  stock("Products", "A", "5");
  stock("Products", "B", "5");
  const NameValueList reviewed = {{stocked("A", "Products"), "1"}};
  // What another tab may do between the review and the order.
  const struct {
    const char *change;
    NameValueList basket;
  } changes[] = {
      {"a product added", {{stocked("A", "Products"), "1"}, {stocked("B", "Products"), "1"}}},
      {"the quantity raised", {{stocked("A", "Products"), "2"}}},
      {"another price", {{stocked("A", "Products", "9"), "1"}}},
      {"another product", {{stocked("B", "Products"), "1"}}},
  };
  addToBasket(reviewed);
  for (const auto &c : changes) {
    SCOPED_TRACE(c.change);
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    addToBasket(reviewed);
    const std::string digest = FieldOf(list(kConfirm).header, "X-KOV-Basket-Digest");
    // Without this check a missing digest would be "", and the send below would no longer test a
    // real one.
    ASSERT_EQ(digest.size(), 64u);
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    addToBasket(c.basket);
    // The changed baskets hold one or two lines, so the count is taken just before the send and
    // must be the same after it.
    const size_t lines = lineCount();
    Answer answer = list(kSend, {{"doInventory", "yes"}, {"basketDigest", digest}});
    EXPECT_EQ(answer.code, 0u);
    // A changed basket is refused like a shortage, with code 0 and no order. What tells the caller
    // is the X-KOV-Basket-Changed field, as the body is empty.
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(FieldOf(answer.header, "X-KOV-Basket-Changed"), "yes") << answer.header;
    EXPECT_EQ(FieldOf(answer.header, "X-KOV-Order-Number"), "");
    EXPECT_EQ(lineCount(), lines);
    EXPECT_EQ(stockOf("Products", "A"), "5");
    EXPECT_EQ(stockOf("Products", "B"), "5");
  }

  // A digest made up, or taken from another visitor's review, is no review
  // of this basket.
  harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
  addToBasket(reviewed);
  const std::string digest = FieldOf(list(kConfirm).header, "X-KOV-Basket-Digest");
  kovtest::RunResult other =
      harness.runAction(kConfirm, {{"kovToken", "OTHERVISITOR"}}, {{"template", kItem}});
  const std::string othersDigest =
      FieldOf(other.output.substr(0, other.output.find("\r\n\r\n") + 2), "X-KOV-Basket-Digest");
  ASSERT_EQ(othersDigest.size(), 64u);
  // The last value is the right digest without its final character, so a matching beginning is not
  // enough.
  for (const std::string &wrong : {othersDigest, std::string(64, '0'), digest.substr(0, 63)}) {
    EXPECT_EQ(FieldOf(list(kSend, {{"basketDigest", wrong}}).header, "X-KOV-Basket-Changed"),
              "yes");
  }
  EXPECT_EQ(lineCount(), 1u);

  // The reviewed basket itself is ordered, and so is one sent without a
  // digest by a checkout of an older kind.
  Answer sent = list(kSend, {{"doInventory", "yes"}, {"basketDigest", digest}});
  EXPECT_EQ(sent.body, "A x1 10.00\r\n\r\n\r\n10.00,0.00,0.00,10.00");
  EXPECT_EQ(FieldOf(sent.header, "X-KOV-Basket-Changed"), "");
  EXPECT_EQ(stockOf("Products", "A"), "4");
  addToBasket(reviewed);
  // The number is 000-002 although seven sends were refused before, so a refused send uses up no
  // order number.
  EXPECT_EQ(FieldOf(list(kSend, {{"doInventory", "yes"}}).header, "X-KOV-Order-Number"), "000-002");
  EXPECT_EQ(stockOf("Products", "A"), "3");
  // The changed baskets took no order.
  EXPECT_EQ(LedgerRows(harness, kToken).size(), 2u);
}

}  // namespace
