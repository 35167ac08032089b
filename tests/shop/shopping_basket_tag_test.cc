// The basket page (kovShoppingBasket in display mode) through
// ProcessKOVRequest: adding posted products, deleting and re-counting lines,
// the line template and the default basket table, the page variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/fault_plan.h"
#include "shop/buy_me_payload.h"
#include "shop_fixture.h"

namespace {

using kovhost::NameValueList;
using shoptest::offer;

// GoogleTest builds a new fixture object for each test, so each test starts with its own harness
// and the default token VISITOR1 among the page arguments. Tests post a form through showBasket or
// addToBasket, then check the result code, output, page variables and error pages, or read the
// stored rows back through column. One request both changes the basket and lists it, so a line can
// be stored even when that same request returns a rule error. Several tests rely on this when they
// set up lines.
class BasketPage : public shoptest::ShopTest {};

// The name attribute of the one input a kovBuyMe tag emitted.
std::string inputName(const std::string &output) {
  // The value starts right after this six-character marker and runs to the next quote. In <input
  // name="ab"> the marker is at 7 and the closing quote at 15, so the length is 15 - 7 - 6 = 2.
  const std::string start = "name=\"";
  size_t from = output.find(start);
  // A missing marker is passed on as npos, so the one check below covers both a missing marker and
  // a missing closing quote. Adding the marker's length to npos would wrap round to 5 and search
  // from an unrelated place.
  size_t end = from == std::string::npos ? from : output.find('"', from + start.size());
  EXPECT_NE(end, std::string::npos) << output;
  // EXPECT_NE records the failure but lets the function go on, so this return is what keeps npos
  // out of the length arithmetic below.
  if (end == std::string::npos) return {};
  return output.substr(from + start.size(), end - from - start.size());
}

// A line identifier: the day number with its fraction, ".", then `index`.
bool isLineIdentifier(const std::string &id, const std::string &index) {
  // With index "1", the identifier 45000.25.1 splits into the stamp 45000.25 and the suffix .1.
  // The suffix is matched from the end because the stamp may hold a point of its own.
  std::string suffix = "." + index;
  // An identifier no longer than the suffix has no stamp. Testing this first also keeps the
  // subtraction in compare from wrapping below zero, and leaves at least one character for
  // stamp[0] to read.
  if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix))
    return false;
  std::string stamp = id.substr(0, id.size() - suffix.size());
  return stamp.find_first_not_of("0123456789.") == std::string::npos && stamp[0] != '.' &&
         std::count(stamp.begin(), stamp.end(), '.') <= 1;
}

// A round trip between two tags: the input name that kovBuyMe writes is posted back unchanged with
// a quantity, and each product field must arrive in its own column. The form puts one argument
// before the buy-me input and one after it, so neither the index in the identifier nor the
// qualifier lookup can pass by position alone.
TEST_F(BasketPage, AddsExactlyTheProductTheProductPageOffered) {
  kovtest::RunResult productPage = harness.runTag("kovBuyMe", {{"productID", "HAT-7"},
                                                               {"name", "Felt <b>hat</b>"},
                                                               {"description", "Grey"},
                                                               {"price", "12.5"},
                                                               {"shipping", "1.25"},
                                                               {"quantityMultiplier", "2"},
                                                               {"weight", "0.3"},
                                                               {"qualifierPostArgument1", "size"},
                                                               {"taxRule", "noSuchTaxRuleYet"},
                                                               {"productDB", "Products"},
                                                               {"inventoryFieldName", "Stock"},
                                                               {"productIDFieldName", "Code"}});
  ASSERT_EQ(productPage.code, 0u);
  std::string name = inputName(productPage.output);

  // The tax rule is not defined yet: the line is added, but its pass fails.
  kovtest::RunResult basket =
      showBasket({{"color", "red"}, {name, "3"}, {"size", "XL"}}, "&kovDBFieldName;");
  EXPECT_EQ(basket.code, KOV_RESULT_UNDEFINED_RULE);
  ASSERT_EQ(lineCount(), 1u);
  EXPECT_EQ(column("Token")[0], kToken);
  EXPECT_EQ(column("ProductID")[0], "HAT-7");
  // The name is stored with its markup as given, not in escaped form.
  EXPECT_EQ(column("Name")[0], "Felt <b>hat</b>");
  EXPECT_EQ(column("Description")[0], "Grey");
  EXPECT_EQ(column("Quantity")[0], "3");
  EXPECT_EQ(column("QuantityMultiplier")[0], "2");
  EXPECT_EQ(column("Price")[0], "12.5");
  EXPECT_EQ(column("Shipping")[0], "1.25");
  EXPECT_EQ(column("Weight")[0], "0.3");
  // The product names the posted argument "size" as its first qualifier, so that argument's value
  // is stored here. Nothing names "color", so it is ignored and the second qualifier stays empty.
  EXPECT_EQ(column("Qualifier1")[0], "XL");
  EXPECT_EQ(column("Qualifier2")[0], "");
  EXPECT_EQ(column("TaxRule")[0], "noSuchTaxRuleYet");
  EXPECT_EQ(column("ProductDB")[0], "Products");
  EXPECT_EQ(column("InventoryFieldName")[0], "Stock");
  EXPECT_EQ(column("ProductIDFieldName")[0], "Code");
  // The stamp, then the index of the posted argument that added the line.
  EXPECT_TRUE(isLineIdentifier(column("UniqueID")[0], "1")) << column("UniqueID")[0];
}

TEST_F(BasketPage, AddsOnlyPositiveQuantitiesOfGenuineProducts) {
  std::string genuine = offer("P1", "10");
  std::string tampered = genuine;
  // The character is swapped for one that surely differs, even if it was already an A. Index 20
  // lies beyond the nine characters of "kovBuyMe=", so the prefix still matches and only the
  // payload is changed.
  tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
  struct Case {
    std::string name;
    std::string value;
    size_t lines;
  } cases[] = {
      {genuine, "2", 1},
      {genuine, "", 0},
      {genuine, "0", 0},
      {genuine, "-1", 0},
      {genuine, "-0.5", 0},
      {genuine, "two", 0},
      {genuine, "1000000", 1},
      {genuine, "1000001", 0},
      {genuine, "999999999999", 0},
      {genuine, "1,000", 0},
      {tampered, "1", 0},
      {"kovBuyMe=", "1", 0},
      {"kovBuyMe", "1", 0},
      {"kovbuyme=" + genuine.substr(9), "1", 0},
  };
  showBasket();  // defines the basket table
  for (const Case &c : cases) {
    // Emptying the table before each case makes the line count belong to that case alone.
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    addToBasket({{c.name, c.value}});
    EXPECT_EQ(lineCount(), c.lines) << c.name << " = " << c.value;
  }
}

// What the module did not take it says so, in the variable the host
// carries across its redirect; what it took, or an emptied buy-me input
// (which declines the product), passes quietly.
TEST_F(BasketPage, QuantityNoticeForAQuantityNotTaken) {
  showBasket();  // defines the basket table
  const std::string input = offer("P1", "10");
  // The values sit close to both ends of the range. At four decimals 0.00005 rounds up to 0.0001
  // and is taken, while 0.00001 rounds to zero and is refused. At the top, 1000000.0000 passes and
  // 1000000.0001 does not. Leading zeros, a plus sign and outer spaces are accepted, but an
  // exponent, a thousands comma or a space after the sign is not.
  struct Case {
    const char *value;
    bool taken;
  } cases[] = {
      {"1", true},
      {"12", true},
      {" 3 ", true},
      {"+2", true},
      {"1.5", true},
      {"0.0001", true},
      {"0.00005", true},
      {"1000000", true},
      {"7.", true},
      {"1000000.0000", true},
      {"0001000000", true},
      {" ", false},
      {"abc", false},
      {"-1", false},
      {"0", false},
      {"0.00", false},
      {"0.00001", false},
      {"1e9", false},
      {"1,000", false},
      {"1000001", false},
      {"1000000.0001", false},
      {"999999999999", false},
      {"1.2.3", false},
      {"- 1", false},
      {".", false},
  };
  for (const Case &c : cases) {
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    kovtest::RunResult shown = showBasket({{input, c.value}, {"size", "XL"}});
    EXPECT_EQ(lineCount(), c.taken ? 1u : 0u) << "'" << c.value << "'";
    EXPECT_EQ(shown.pageVariables.count(KOV_QUANTITY_NOTICE_VARIABLE), c.taken ? 0u : 1u)
        << "'" << c.value << "'";
  }
  // An empty value differs from the single space in the table above: the space counts as a
  // quantity that was refused and sets the notice, the empty value does not.
  kovtest::RunResult declined = showBasket({{input, ""}, {"size", "XL"}});
  EXPECT_EQ(declined.pageVariables.count(KOV_QUANTITY_NOTICE_VARIABLE), 0u);

  // The last case and the declined input left the table empty, so row 0 below is the line added
  // here.
  addToBasket({{input, "2"}});
  // The field name is built from the line's identifier and the quantity the page showed, here 2.
  const std::string field = "kovSBModifiableQuantity---" + column("UniqueID")[0] + "---2";
  // An empty value is refused with a notice here, unlike in a buy-me input, because the line
  // already exists and emptying its field does not decline it.
  for (const char *refused : {"", "lots", "0"}) {
    kovtest::RunResult shown = showBasket({{field, refused}});
    EXPECT_EQ(shown.pageVariables[KOV_QUANTITY_NOTICE_VARIABLE], KOV_QUANTITY_NOTICE) << refused;
  }
  kovtest::RunResult changed = showBasket({{field, "3"}});
  EXPECT_EQ(changed.pageVariables.count(KOV_QUANTITY_NOTICE_VARIABLE), 0u);
  EXPECT_EQ(column("Quantity"), (std::vector<std::string>{"3"}));
}

TEST_F(BasketPage, NegativeQuantityCannotLowerTheTotal) {
  kovtest::RunResult shown = showBasket({{offer("P1", "10"), "2"}, {offer("P2", "10"), "-1"}}, "");
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(lineCount(), 1u);
  // Two at 10 give 20.00. Had the second product been taken at -1, the total would have dropped to
  // 10.00.
  EXPECT_EQ(shown.pageVariables["kovSBTotal"], "20.00");
}

// A page author's slip or a leaked key must not make an order cheaper than
// its goods: a negative amount anywhere in the payload adds no line.
TEST_F(BasketPage, NegativeAmountsInTheProductAddNoLine) {
  using Payload = KOVBuyMePayload;
  // The refusal starts just below zero: -0.0001 is refused, while "-0" equals zero and is
  // accepted. A fractional multiplier such as 0.5 is also valid.
  const struct {
    uint32_t field;
    const char *value;
    bool added;
  } cases[] = {
      {Payload::kPrice, "-50", false},
      {Payload::kPrice, "-0.0001", false},
      {Payload::kShipping, "-1", false},
      {Payload::kWeight, "-2.5", false},
      {Payload::kQuantityMultiplier, "-1", false},
      {Payload::kPrice, "-0", true},
      {Payload::kPrice, "0", true},
      {Payload::kQuantityMultiplier, "0.5", true},
  };
  showBasket();  // defines the basket table
  for (const auto &c : cases) {
    harness.execute(std::string("DELETE FROM ") + shoptest::kBasketTable);
    std::map<uint32_t, std::string> fields = {{Payload::kProductID, "P1"}, {Payload::kPrice, "10"}};
    // This overwrites the valid price in the price cases and adds a further field in the others,
    // so each payload has just one unusual value.
    fields[c.field] = c.value;
    const std::string input = offer(fields);
    // The second product is valid in each case. A count of 1 therefore shows that only the
    // negative product was dropped, and that the rest of the form was still handled without an
    // error code.
    kovtest::RunResult shown = showBasket({{input, "1"}, {offer("P2", "3"), "1"}}, "");
    EXPECT_EQ(shown.code, 0u);
    EXPECT_EQ(lineCount(), c.added ? 2u : 1u) << c.field << " = " << c.value;
  }
}

TEST_F(BasketPage, TwoInputsAddTwoLines) {
  addToBasket({{offer("P1"), "1"}, {"other", "x"}, {offer("P2"), "4"}});
  std::vector<std::string> ids = column("UniqueID");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  // The suffix is the position in the whole form, not a count of products. "other" takes index 1,
  // so the second product gets .2. The differing index keeps the identifiers apart even if both
  // lines carry the same stamp.
  EXPECT_EQ(ids[0].substr(ids[0].size() - 2), ".0");
  EXPECT_EQ(ids[1].substr(ids[1].size() - 2), ".2");
  EXPECT_EQ(column("ProductID"), (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(BasketPage, NewLinesAreListedOnThePageThatAddsThem) {
  kovtest::RunResult shown = showBasket({{offer("P1", "1.5"), "3"}});
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.output, "[P1|3|4.50]");
}

TEST_F(BasketPage, ListsOnlyTheVisitorsOwnLines) {
  addToBasket({{offer("MINE"), "1"}});
  // Replacing the page arguments makes the next request come from another visitor. Both visitors'
  // lines lie in the same table, so the final listing depends on selection by token.
  harness.page().pageArguments = {{"kovToken", "SOMEONEELSE"}};
  addToBasket({{offer("THEIRS"), "1"}});
  harness.page().pageArguments = {{"kovToken", kToken}};
  EXPECT_EQ(showBasket().output, "[MINE|1|0.00]");
}

TEST_F(BasketPage, TrashCanPostedAsTwoArgumentsDeletesOnce) {
  addToBasket({{offer("P1"), "1"}, {offer("P2"), "1"}});
  std::string id = column("UniqueID")[0];
  std::string control = "kovSBDeleteItem---" + id + "---";
  // Counting starts after the two lines are added, so it covers only the request that deletes.
  harness.host().faults().enableCallCounting();
  // A browser submits an image input as two arguments, the x and y of the click. Both name the
  // same line, so the second must not lead to another delete call.
  kovtest::RunResult shown = showBasket({{control + ".x", "4"}, {control + ".y", "7"}});
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(
      harness.host().faults().callCount(kovhost::ServiceKind::kDatabase, KOV_DB_DELETE_RECORD), 1u);
  EXPECT_EQ(column("ProductID"), (std::vector<std::string>{"P2"}));
  EXPECT_EQ(shown.output, "[P2|1|0.00]");
}

TEST_F(BasketPage, KeepRemoveButtons) {
  addToBasket({{offer("P1"), "1"}, {offer("P2"), "1"}});
  std::vector<std::string> ids = column("UniqueID");
  addToBasket(
      {{"kovSBDeleteRadioItem---" + ids[0], "keep"}, {"kovSBDeleteRadioItem---" + ids[1], "keep"}});
  EXPECT_EQ(lineCount(), 2u);
  // The page writes the value as "remove", so the capitals here check that case is ignored. The
  // keep posted for the other line must leave it in place.
  addToBasket({{"kovSBDeleteRadioItem---" + ids[0], "keep"},
               {"kovSBDeleteRadioItem---" + ids[1], "REMOVE"}});
  EXPECT_EQ(column("ProductID"), (std::vector<std::string>{"P1"}));
}

TEST_F(BasketPage, QuantityField) {
  addToBasket({{offer("P1"), "2"}});
  std::string control = "kovSBModifiableQuantity---" + column("UniqueID")[0] + "---2";
  // The order of the cases matters: the refused values run while 2 is stored, and the two accepted
  // ones come last. Posting the unchanged 2 must cost no database update. A zero leaves the line
  // as it was and does not delete it.
  struct Case {
    std::string value;
    std::string stored;
    uint64_t updates;
  } cases[] = {{"2", "2", 0},    {"0", "2", 0}, {"-3", "2", 0},
               {"many", "2", 0}, {"", "2", 0},  {"1000001", "2", 0},
               {"1e9", "2", 0},  {"3", "3", 1}, {"1000000", "1000000", 1}};
  for (const Case &c : cases) {
    // Counts start afresh for each case, otherwise the last one would include the update made for
    // "3".
    harness.host().faults().clear();
    harness.host().faults().enableCallCounting();
    addToBasket({{control, c.value}});
    EXPECT_EQ(column("Quantity")[0], c.stored) << c.value;
    EXPECT_EQ(
        harness.host().faults().callCount(kovhost::ServiceKind::kDatabase, KOV_DB_UPDATE_RECORD),
        c.updates)
        << c.value;
  }
  EXPECT_EQ(lineCount(), 1u);
}

TEST_F(BasketPage, EntitiesMatchWithoutRegardToCase) {
  addToBasket({{offer("P1", "2"), "3"}});
  EXPECT_EQ(showBasket({}, "&KOVSBITEMTOTAL;/&kovdbfieldproductid;/&KovDbFieldPrice;").output,
            "6.00/P1/2.00");
}

TEST_F(BasketPage, EveryEntityOfTheLineTemplate) {
  // The empty multiplier must act as one and show as 1.00. Only the second qualifier is named
  // here, so the first shows as empty.
  std::string name = offer({{KOVBuyMePayload::kProductID, "P1"},
                            {KOVBuyMePayload::kName, "Hat"},
                            {KOVBuyMePayload::kDescription, "Grey"},
                            {KOVBuyMePayload::kPrice, "1.5"},
                            {KOVBuyMePayload::kShipping, "0.125"},
                            {KOVBuyMePayload::kQuantityMultiplier, ""},
                            {KOVBuyMePayload::kQualifierArgument1 + 1, "colour"},
                            {KOVBuyMePayload::kProductDB, "Products"},
                            {KOVBuyMePayload::kWeight, "2"},
                            {KOVBuyMePayload::kPriceRule, "ruleName"}});
  addToBasket({{name, "3"}, {"colour", "<i>\"red\" & blue</i>"}});
  std::string id = column("UniqueID")[0];
  std::string record = column("KOVIDFIELD")[0];
  // The last two entities of the first row, UniqueID and PriceRule, are not replaced and must come
  // out as they were written. Amounts show at least two decimals but keep further digits: the
  // price 1.5 shows as 1.50, while shipping of 3 x 0.125 shows as 0.375 and the line total as 4.50
  // + 0.375 = 4.875. The posted qualifier is escaped for HTML.
  const std::string body =
      "&kovDBFieldToken;|&kovDBFieldQuantity;|&kovDBFieldQuantityMultiplier;|"
      "&kovDBFieldProductDB;|&kovDBFieldProductID;|&kovDBFieldName;|&kovDBFieldDescription;|"
      "&kovDBFieldPrice;|&kovDBFieldShipping;|&kovDBFieldQualifier1;|&kovDBFieldQualifier2;|"
      "&kovDBFieldWeight;|&kovDBFieldKOVIDFIELD;|&kovSBItemPriceTotal;|"
      "&kovSBItemShippingTotal;|&kovSBItemTotal;|&kovDBFieldUniqueID;|&kovDBFieldPriceRule;\n"
      "&kovSBDeleteTrashcan;\n&kovSBDeleteRadioButtons;\n&kovSBModifiableQuantity;";
  // The line's own price rule is undefined; a basket rule replaces it here.
  addPriceRule("entityTestNoDiscount", "basket", "1000", "0", "0", "dollars", "0");
  kovtest::RunResult shown =
      showBasket({}, body, {{"handle", "shop"}, {"priceRule", "entityTestNoDiscount"}});
  ASSERT_EQ(shown.code, 0u);
  EXPECT_EQ(
      shown.output,
      std::string(kToken) +
          "|3|1.00|Products|P1|Hat|Grey|1.50|0.125|"
          "|&lt;i&gt;&quot;red&quot; &amp; blue&lt;/i&gt;|2.00|" +
          record + "|4.50|0.375|4.875|&kovDBFieldUniqueID;|&kovDBFieldPriceRule;\n" +
          "<input type=\"image\" name=\"kovSBDeleteItem---" + id +
          "---\" src=\"ImageServer.kovmodule?name=ShoppingBasketTrashcan\" border=\"0\">\n" +
          "<input type=\"radio\" name=\"kovSBDeleteRadioItem---" + id +
          "\" value=\"keep\" checked>Keep<input type=\"radio\" name=\"kovSBDeleteRadioItem---" +
          id + "\" value=\"remove\">Remove&nbsp;\n" +
          "<input type=\"text\" name=\"kovSBModifiableQuantity---" + id +
          "---3\" value=\"3\" size=\"3\">");
}

TEST_F(BasketPage, IdentifierAndUndiscountedAmountForTemplatesOwnControls) {
  showBasket();  // defines the rule tables
  // With a step of zero the two dollars come off the line once, not once per unit: 2 x 4.50 =
  // 9.00, less 2, gives 7.00. The rule has to exist before the product is posted, since the same
  // request also prices the line.
  addPriceRule("twoOff", "item", "1", "0", "2", "dollars", "0");
  addToBasket({{offer({{KOVBuyMePayload::kProductID, "P1"},
                       {KOVBuyMePayload::kPrice, "4.50"},
                       {KOVBuyMePayload::kPriceRule, "twoOff"}}),
                "2"},
               {offer("P2", "3"), "1"}});
  const std::vector<std::string> ids = column("UniqueID");
  ASSERT_EQ(ids.size(), 2u);
  // Shown only where a rule changed the line.
  EXPECT_EQ(
      showBasket({}, "[&kovSBItemUniqueID;|&kovSBItemUndiscountedTotal;|&kovSBItemPriceTotal;]")
          .output,
      "[" + ids[0] + "|9.00|7.00][" + ids[1] + "||3.00]");
  // A template's own bin button, named as the trash can is, removes its line.
  addToBasket({{"kovSBDeleteItem---" + ids[0] + "---", "Remove"}});
  // This control arrives as one argument without the .x or .y ending of an image input, and still
  // deletes its line.
  EXPECT_EQ(column("ProductID"), (std::vector<std::string>{"P2"}));
}

TEST_F(BasketPage, EmptyBasketShowsNoLinesAndZeroTotals) {
  kovtest::RunResult shown = showBasket();
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.output, "");
  // An empty basket sets its totals to 0.00, whereas a request that fails on a rule or a missing
  // token leaves the page variables unset.
  EXPECT_EQ(shown.pageVariables["kovSBSubtotal"], "0.00");
  EXPECT_EQ(shown.pageVariables["kovSBShippingTotal"], "0.00");
  EXPECT_EQ(shown.pageVariables["kovSBTotal"], "0.00");
}

TEST_F(BasketPage, BasketPriceRuleReplacesTheLinesOwnRules) {
  std::string discounted = offer({{KOVBuyMePayload::kProductID, "P1"},
                                  {KOVBuyMePayload::kPrice, "10"},
                                  {KOVBuyMePayload::kShipping, "1"},
                                  {KOVBuyMePayload::kPriceRule, "buyOneGetOneFree"}});
  kovtest::RunResult own = showBasket({{discounted, "2"}});
  EXPECT_EQ(own.output, "[P1|2|10.00]");  // the second one free
  // Shipping is not discounted: the free second item still pays its 1.00, so the total is 10.00 +
  // 2.00 = 12.00.
  EXPECT_EQ(own.pageVariables["kovSBSubtotal"], "10.00");
  EXPECT_EQ(own.pageVariables["kovSBTotal"], "12.00");

  addPriceRule("basketTenPercentOff", "basket", "0", "0", "10", "percent", "0");
  // The basket rule works on the subtotal, not on each line. The line shows its full 20.00, ten
  // percent off leaves a subtotal of 18.00, and shipping of 2.00 brings the total to 20.00. If the
  // line's own rule still applied, the line would show 10.00.
  kovtest::RunResult basket =
      showBasket({}, kLine, {{"handle", "shop"}, {"priceRule", "basketTenPercentOff"}});
  EXPECT_EQ(basket.code, 0u);
  EXPECT_EQ(basket.output, "[P1|2|20.00]");
  EXPECT_EQ(basket.pageVariables["kovSBSubtotal"], "18.00");
  EXPECT_EQ(basket.pageVariables["kovSBShippingTotal"], "2.00");
  EXPECT_EQ(basket.pageVariables["kovSBTotal"], "20.00");
}

TEST_F(BasketPage, DefaultTemplateForTwoLines) {
  addToBasket({{offer({{KOVBuyMePayload::kProductID, "A1"},
                       {KOVBuyMePayload::kName, "Apple"},
                       {KOVBuyMePayload::kPrice, "0.5"},
                       {KOVBuyMePayload::kShipping, "0.25"}}),
                "4"},
               {offer({{KOVBuyMePayload::kProductID, "B2"},
                       {KOVBuyMePayload::kName, "Bread"},
                       {KOVBuyMePayload::kPrice, "2.125"}}),
                "1"}});
  std::vector<std::string> ids = column("UniqueID");
  kovtest::RunResult shown = showBasket({}, "");
  ASSERT_EQ(shown.code, 0u);

  std::string expected = "\r\n<table border=\"1\">\r\n\t<tr>";
  for (const char *heading :
       {"&nbsp;", "Quantity", "Product ID", "Name", "Price (ea.)", "Total Price"}) {
    expected += std::string("\r\n\t\t<th>\r\n\t\t\t") + heading + "\r\n\t\t</th>";
  }
  expected += "\r\n\t</tr>";
  // Builds one product row, white space included, because the output is compared as a whole. The
  // identifier goes into both control names, and the quantity appears both at the end of the
  // field's name and as its value.
  auto row = [](const std::string &id, const std::string &quantity, const std::string &product,
                const std::string &name, const std::string &price, const std::string &total) {
    return "\r\n\t<tr>\r\n\t\t<td align=\"center\">&nbsp;\r\n\t\t\t"
           "<input type=\"image\" name=\"kovSBDeleteItem---" +
           id +
           "---\" src=\"ImageServer.kovmodule?name=ShoppingBasketTrashcan\" border=\"0\">"
           "\r\n&nbsp;        </td>\r\n\t\t<td>&nbsp;\r\n\t\t\t"
           "<input type=\"text\" name=\"kovSBModifiableQuantity---" +
           id + "---" + quantity + "\" value=\"" + quantity +
           "\" size=\"3\">\r\n        </td>\r\n\t\t<td>&nbsp;\r\n\t\t\t" + product +
           "\r\n        </td>\r\n\t\t<td>&nbsp;\r\n\t\t\t" + name +
           "\r\n\t\t</td>\r\n\t\t<td align=\"right\">&nbsp;\r\n\t\t\t$" + price +
           "\r\n\t\t</td>\r\n\t\t<td align=\"right\">&nbsp;\r\n\t\t\t$" + total +
           "\r\n\t\t</td>\r\n\t</tr>";
  };
  expected += row(ids[0], "4", "A1", "Apple", "0.50", "2.00");
  expected += row(ids[1], "1", "B2", "Bread", "2.125", "2.125");
  // The closing rows hold kovGet tags instead of figures, so the amounts themselves can only be
  // checked through the page variables below.
  expected +=
      "\r\n\t<tr>\r\n\t\t<td colspan=\"5\" align=\"right\">\r\n\t\t\tShipping Total"
      "\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t$<kovGet name=\"kovSBShippingTotal\">"
      "\r\n\t\t</td>\r\n\t</tr>"
      "\r\n\t<tr>\r\n\t\t<td colspan=\"5\" align=\"right\">\r\n\t\t\tTotal"
      "\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t$<kovGet name=\"kovSBTotal\">"
      "\r\n\t\t</td>\r\n\t</tr>\r\n</table>";
  EXPECT_EQ(shown.output, expected);
  // The subtotal is 4 x 0.5 + 2.125 = 4.125. Shipping is 4 x 0.25 = 1.00, as the second product
  // has none, which makes the total 5.125.
  EXPECT_EQ(shown.pageVariables["kovSBSubtotal"], "4.125");
  EXPECT_EQ(shown.pageVariables["kovSBShippingTotal"], "1.00");
  EXPECT_EQ(shown.pageVariables["kovSBTotal"], "5.125");
}

// A long basket whose lines differ in length (later ones many times the
// first, past the room the page keeps ahead) is shown whole and in order.
TEST_F(BasketPage, LongBasketOfLinesOfEveryLengthIsShownWhole) {
  NameValueList form;
  std::string names;
  for (int i = 0; i < 60; ++i) {
    // Names grow from two characters at i = 0 to 180 at i = 59, which is "N59" and 177 times x.
    // The number in each name makes a lost or swapped line visible in the comparison.
    const std::string name = "N" + std::to_string(i) + std::string(static_cast<size_t>(i * 3), 'x');
    form.push_back({offer({{KOVBuyMePayload::kProductID, "P" + std::to_string(i)},
                           {KOVBuyMePayload::kName, name},
                           {KOVBuyMePayload::kPrice, "1"}}),
                    "1"});
    names += name + "|";
  }
  addToBasket(form);
  // Stops here if a line was not stored, so that a difference in the output below can only come
  // from the listing.
  ASSERT_EQ(lineCount(), 60u);
  const kovtest::RunResult shown = showBasket({}, "&kovDBFieldName;|");
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.output, names);
  EXPECT_EQ(shown.pageVariables.at("kovSBSubtotal"), "60.00");
}

TEST_F(BasketPage, RuleFailureOnTheSecondLineShowsTheFirstOnly) {
  addToBasket({{offer("P1", "1"), "1"},
               {offer({{KOVBuyMePayload::kProductID, "P2"},
                       {KOVBuyMePayload::kPriceRule, "noSuchPriceRule"}}),
                "1"},
               {offer("P3", "3"), "1"}});
  // The request that added the lines met the same undefined rule, but all three were stored.
  // Listing them again stops at the second: the first line's output stays, the third is not
  // reached, and no totals are set that would cover only part of the basket.
  kovtest::RunResult shown = showBasket();
  EXPECT_EQ(shown.code, KOV_RESULT_UNDEFINED_RULE);
  EXPECT_EQ(shown.output, "[P1|1|1.00]");
  EXPECT_TRUE(shown.pageVariables.empty());
  ASSERT_EQ(shown.errorPages.size(), 1u);
  EXPECT_EQ(shown.errorPages[0].message, "The price rule \"noSuchPriceRule\" is undefined.");
}

TEST_F(BasketPage, WithoutATokenNothingIsAddedOrListed) {
  // Clearing the page arguments removes the token that the fixture sets for each test.
  harness.page().pageArguments = {};
  kovtest::RunResult shown = showBasket({{offer("P1", "1"), "1"}}, "");
  EXPECT_EQ(shown.code, KOV_RESULT_NOT_FOUND);
  EXPECT_EQ(shown.output, "");
  EXPECT_TRUE(shown.pageVariables.empty());
  ASSERT_EQ(shown.errorPages.size(), 1u);
  EXPECT_EQ(shown.errorPages[0].message, "The page is missing an kovToken.");
  EXPECT_EQ(shown.errorPages[0].suggestion,
            "Please verify that the link to the current page contains an kovToken value.");
  EXPECT_EQ(lineCount(), 0u);
}

TEST_F(BasketPage, CookieVisitorGetsATokenAndKeepsIt) {
  showBasket();  // defines the configuration table
  harness.page().pageArguments = {};
  // The row belongs to the handle cookieShop, so the requests below must pass that handle instead
  // of the fixture's default.
  harness.execute(
      "INSERT INTO \"__KOVDB__SB_Configs__\" (\"SB Handle\", \"Name\", \"Value\") VALUES "
      "('cookieShop', 7001, 'Cookie')");
  kovtest::RunResult first =
      showBasket({{offer("P1", "1"), "1"}}, kLine, {{"handle", "cookieShop"}});
  ASSERT_EQ(first.code, 0u);
  ASSERT_EQ(first.headers.size(), 1u);
  // The token is generated during the request, so the test learns it from the stored line and then
  // expects the same value in the header.
  std::string token = column("Token")[0];
  // rfind with position 0 can match only at the very start, which makes this a prefix test. What
  // follows "domain=" is left open.
  EXPECT_EQ(first.headers[0].value.rfind("kovToken=" + token + "; path=/; domain=", 0), 0u);
  // The test plays the browser's part by sending the cookie back. The second request must find the
  // line under that token and set no new cookie.
  harness.page().cookies = {{"kovToken", token}};
  kovtest::RunResult second = showBasket({}, kLine, {{"handle", "cookieShop"}});
  EXPECT_EQ(second.output, "[P1|1|1.00]");
  EXPECT_TRUE(second.headers.empty());
}

TEST_F(BasketPage, TagParameterErrors) {
  // The empty list replaces showBasket's default parameters, so the tag really has no handle.
  kovtest::RunResult noHandle = showBasket({}, kLine, {});
  EXPECT_EQ(noHandle.code, KOV_RESULT_MISSING_PARAMETER);
  ASSERT_EQ(noHandle.errorPages.size(), 1u);
  EXPECT_EQ(noHandle.errorPages[0].message,
            "An &lt;kovShoppingBasket&gt; tag was found but it is missing its &quot;handle&quot; "
            "parameter.");

  // Administration needs no handle from the tag.
  kovtest::RunResult admin = showBasket({}, "", {{"mode", "ADMIN"}});
  EXPECT_EQ(admin.code, 0u);
  EXPECT_TRUE(admin.errorPages.empty());
}

TEST_F(BasketPage, DatabaseThatCannotStartShowsItsErrorPage) {
  // The fault is set before the first request, so the database never starts in this test.
  harness.host().faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_INITIALIZE);
  kovtest::RunResult shown = showBasket({{offer("P1", "1"), "1"}});
  EXPECT_EQ(shown.code, KOV_RESULT_GENERAL);
  ASSERT_EQ(shown.errorPages.size(), 1u);
  EXPECT_EQ(shown.errorPages[0].message, "The database system could not be initialized.");
}

TEST_F(BasketPage, FailureWhileAddingStillShowsTheBasket) {
  // The first line is stored before the fault is set, which gives the failing request something to
  // list.
  addToBasket({{offer("P1", "1"), "1"}});
  harness.host().faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_ADD_RECORD);
  kovtest::RunResult shown = showBasket({{offer("P2", "1"), "1"}});
  // The failed add does not show in the result code. The basket is listed as it stands, and the
  // total counts only the stored line.
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.output, "[P1|1|1.00]");
  EXPECT_EQ(shown.pageVariables["kovSBTotal"], "1.00");
}

}  // namespace
