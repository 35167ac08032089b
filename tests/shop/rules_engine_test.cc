// The price, shipping and tax rules engine against a real (in-memory SQLite)
// host database, with rule rows stored the way the rule editors store them:
// every field as text except SegmentCount, segment values joined by "|".
#include "shop/rules_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/call_context.h"
#include "host/host_services.h"
#include "kov/module.h"
#include "store/basket_tables.h"
#include "support/module_harness.h"

namespace {

// Text drops trailing zeros, so an amount of 111.10 reads "111.1" in the expectations below. Fixed
// keeps two decimals, so 10 reads "10.00".
std::string Text(const KOVNumber &number) { return number.toText().text(); }
std::string Fixed(const KOVNumber &number) { return number.toFixedText(2).text(); }

// The tests fill these rows by position, so the order of members matters. From scope on, each text
// is a list with one entry per segment joined by "|", while segmentCount says how many entries the
// rule claims to have. The two are free to disagree, which one test below relies on.
struct PriceRow {
  std::string name;
  int32_t segmentCount;
  std::string scope, start, end, priceBreak, scale, step, scheme;
};

// The base charge and its scale stand before segmentCount because they belong to the rule as a
// whole: they are charged even when no segment covers the measure. The members after segmentCount
// are per segment.
struct ShippingRow {
  std::string name, baseCharge, baseChargeScale;
  int32_t segmentCount;
  std::string scope, itemBase, itemBaseScale, start, end, charge, scale, step, scheme;
};

// Two separators are at work here: "|" parts the segments, and within one segment's location entry
// a comma parts the places it covers, as in "CA, NV". nextRule names, per segment, the rule the
// chain goes on to, and an empty entry ends it.
struct TaxRow {
  std::string name;
  int32_t segmentCount;
  std::string scope, percent, location, nextRule;
};

// One request with an open database session and the three rule tables open,
// calling the engine directly.
class RulesEngineTest : public ::testing::Test {
 protected:
  // The order matters. The rule cache is shared by the whole process, so it is emptied before a
  // test can meet rules left by an earlier one. The site fields must be set before the key is
  // derived from them, and the database session must be up before the tables are opened. A fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(harness_.initializeResult(), 0u);
    RuleCache::shared().clear();
    request_.siteDomain = "shop.example";
    request_.siteRootPath = "/store/";
    context_ = std::make_unique<kovhost::CallContext>(harness_.host(), request_);
    record_ = context_->record(KOV_REQUEST_TAG);
    ASSERT_EQ(KOVDatabase(request()).initialize("", "", ""), KOVResult::kOK);
    KOVOpenRuleTables(request(), tables_);
    ASSERT_TRUE(tables_.priceOpen && tables_.shippingOpen && tables_.taxOpen);
    // Taken once, for "/store/". The helpers below go on passing this key even after a test
    // changes request_.siteRootPath.
    siteKey_ = KOVRuleSiteKey(request());
  }

  // Undoes SetUp in reverse: tables first, while the database session they belong to still exists,
  // then the session, then the call context. The cache is emptied again so that no rule of this
  // test outlives its database.
  void TearDown() override {
    KOVCloseRuleTables(request(), tables_);
    EXPECT_EQ(KOVDatabase(request()).terminate(), KOVResult::kOK);
    context_->finish();
    RuleCache::shared().clear();
  }

  KOVRequest *request() { return &record_; }

  // Adds one row: a blank record is created, its fields are set, and addRecord puts it in the
  // table. The segment count goes in as a number, apart from the text fields. A failed ASSERT
  // returns from this helper alone, so the calling test is marked as failed but carries on.
  void store(uint32_t *table, const std::vector<std::pair<const KOVString *, std::string>> &texts,
             int32_t segmentCount) {
    KOVDatabase database(request());
    ASSERT_EQ(database.createRecord(table), KOVResult::kOK);
    for (const auto &[field, value] : texts) {
      ASSERT_EQ(database.setText(table, *field, KOVString(value.c_str())), KOVResult::kOK);
    }
    ASSERT_EQ(database.setSigned(table, kFieldSegmentCount, segmentCount), KOVResult::kOK);
    ASSERT_EQ(database.addRecord(table), KOVResult::kOK);
  }

  // The type of the row picks the overload and with it the table, so tests write
  // seed(PriceRow{...}) and never name a table. Every member must be paired with its own column
  // here, since a swapped pair would still compile.
  void seed(const PriceRow &r) {
    store(&tables_.price,
          {{&kFieldName, r.name},
           {&kFieldScope, r.scope},
           {&kFieldStartValue, r.start},
           {&kFieldEndValue, r.end},
           {&kFieldPriceBreak, r.priceBreak},
           {&kFieldScale, r.scale},
           {&kFieldStep, r.step},
           {&kFieldScheme, r.scheme}},
          r.segmentCount);
  }

  // Unlike a price row, this one carries three amounts that each have their own scale: the base
  // charge, the item base charge and the charge per step.
  void seed(const ShippingRow &r) {
    store(&tables_.shipping,
          {{&kFieldName, r.name},
           {&kFieldBaseCharge, r.baseCharge},
           {&kFieldBaseChargeScale, r.baseChargeScale},
           {&kFieldScope, r.scope},
           {&kFieldItemBaseCharge, r.itemBase},
           {&kFieldItemBaseChargeScale, r.itemBaseScale},
           {&kFieldStartValue, r.start},
           {&kFieldEndValue, r.end},
           {&kFieldCharge, r.charge},
           {&kFieldScale, r.scale},
           {&kFieldStep, r.step},
           {&kFieldScheme, r.scheme}},
          r.segmentCount);
  }

  void seed(const TaxRow &r) {
    store(&tables_.tax,
          {{&kFieldName, r.name},
           {&kFieldScope, r.scope},
           {&kFieldPercent, r.percent},
           {&kFieldLocation, r.location},
           {&kFieldNextRule, r.nextRule}},
          r.segmentCount);
  }

  // Changes one text field of the rule's row behind the engine's back.
  void changeRow(uint32_t *table, const std::string &name, const KOVString &field,
                 const std::string &value) {
    KOVDatabase database(request());
    // Drops whatever selection the engine's own lookups may have left on this table handle, so
    // that the one below starts from the whole table.
    EXPECT_EQ(database.clearSelection(table), KOVResult::kOK);
    ASSERT_EQ(database.selectRecords(table, KOVString(("Name='" + name + "'").c_str())),
              KOVResult::kOK);
    // The selected row must be made the current one before its field is set, and updateRecord then
    // writes that same row back. The rule cache is not told about the change.
    ASSERT_EQ(database.moveFirst(table), KOVResult::kOK);
    ASSERT_EQ(database.setText(table, field, KOVString(value.c_str())), KOVResult::kOK);
    ASSERT_EQ(database.updateRecord(table), KOVResult::kOK);
  }

  // applyPriceRule on texts; the amount in plain number text.
  std::string price(const char *quantity, const char *multiplier, const char *unitPrice,
                    const char *weight, const char *rule, RuleScope scope,
                    KOVResult *code = nullptr) {
    // The amount is returned whatever the result code, so a test can also check what a failed rule
    // leaves behind.
    KOVNumber amount;
    KOVResult result = applyPriceRule(request(), tables_.priceTable(), KOVNumber(quantity),
                                      KOVNumber(multiplier), KOVNumber(unitPrice),
                                      KOVNumber(weight), KOVString(rule), siteKey_, scope, amount);
    if (code != nullptr) *code = result;
    return amount.toText().text();
  }

  // Runs applyShippingRule on texts. The amount is the money that percentage charges are taken of,
  // and the returned charge holds base charge, item base charge and steps together.
  std::string shipping(const char *quantity, const char *multiplier, const char *amount,
                       const char *weight, const char *rule, RuleScope scope,
                       KOVResult *code = nullptr) {
    KOVNumber charge;
    KOVResult result = applyShippingRule(
        request(), tables_.shippingTable(), KOVNumber(quantity), KOVNumber(multiplier),
        KOVNumber(amount), KOVNumber(weight), KOVString(rule), siteKey_, scope, charge);
    if (code != nullptr) *code = result;
    return charge.toText().text();
  }

  std::string taxChain(const char *rule, const char *locations, const char *amount,
                       KOVResult *code = nullptr) {
    // Tax is a running total that the rules add to, so it has to start as a real zero, here with
    // the precision 38 and scale 4 in which the rules hold amounts.
    KOVNumber tax(38, 4, "0");
    KOVResult result =
        applyTaxChain(request(), tables_.taxTable(), KOVString(rule), siteKey_,
                      KOVString(locations), KOVNumber(amount), RuleScope::kItem, tax);
    if (code != nullptr) *code = result;
    return tax.toText().text();
  }

  // Builds a basket line with multiplier 1. Rule names left out are empty, which means the line
  // has no such rule and its own unit price and unit shipping count.
  static BasketLine line(const char *quantity, const char *unitPrice, const char *unitShipping,
                         const char *priceRule = "", const char *shippingRule = "",
                         const char *taxRule = "") {
    BasketLine l;
    // As the basket table gives them: precision 75, scale 25.
    l.quantity = KOVNumber(75, 25, quantity);
    l.multiplier = KOVNumber(75, 25, "1");
    l.price = KOVNumber(75, 25, unitPrice);
    l.shipping = KOVNumber(75, 25, unitShipping);
    // Fixed for all lines, so the expected basket weight is half the number of units: 5 units
    // weigh 2.5.
    l.weight = KOVNumber(75, 25, "0.5");
    l.priceRule = priceRule;
    l.shippingRule = shippingRule;
    l.taxRule = taxRule;
    return l;
  }

  // The context works on request_ itself and not on a copy, so pages shown by the engine turn up
  // here. They pile up over the whole test in the order of the calls.
  const std::vector<kovhost::ErrorPage> &errorPages() const { return request_.errorPages; }

  // Members are destroyed in reverse order of declaration, so context_ goes before the harness and
  // the request it was built on. Keep it declared after them.
  kovtest::ModuleHarness harness_;
  kovhost::HostRequest request_;
  std::unique_ptr<kovhost::CallContext> context_;
  KOVRequest record_{};
  RuleTables tables_;
  KOVHashedString siteKey_;
};

// The counter starts at 2 and moves by 2, so each complete pair is one step and an end of 0 sets
// no limit. A step takes 50 percent of its two units, 10 of 20. For 7 units the counter takes 2, 4
// and 6, which is three steps: 70 - 30 = 40.
TEST_F(RulesEngineTest, BuyOneGetOneFreeByQuantity) {
  seed(PriceRow{"bogo", 1, "item", "2", "0", "50", "percent", "2", "quantity"});
  struct Case {
    const char *quantity;
    const char *expected;
  } cases[] = {{"1", "10"}, {"2", "10"}, {"3", "20"}, {"4", "20"}, {"6", "30"}, {"7", "40"}};
  for (const Case &c : cases) {
    // Starts at a value other than the expected one, so the check below passes only if the call
    // really delivered its result.
    KOVResult code = KOVResult::kGeneral;
    EXPECT_EQ(price(c.quantity, "1", "10", "0", "bogo", RuleScope::kItem, &code), c.expected)
        << "quantity " << c.quantity;
    EXPECT_EQ(code, KOVResult::kOK);
  }
  EXPECT_TRUE(errorPages().empty());
}

// The end decides whether the segment applies at all; it does not cap the steps. At 11 units the
// rule ending at 10 takes nothing off 1100, while the open one takes four steps and gives 1096. At
// 100 units the open rule has (100 - 1) / 3 + 1 = 34 steps, so 10000 becomes 9966.
TEST_F(RulesEngineTest, StepsCountInclusiveBounds) {
  // Start 1, end 10, step 3, 1.00 off per step, unit price 100.
  seed(PriceRow{"steps", 1, "item", "1", "10", "1", "dollars", "3", "quantity"});
  // Same segment without an upper bound.
  seed(PriceRow{"open", 1, "item", "1", "0", "1", "dollars", "3", "quantity"});
  struct Case {
    const char *rule;
    const char *quantity;
    const char *expected;
  } cases[] = {
      {"steps", "1", "99"},     // measure = start: one step
      {"steps", "9", "897"},    // counter 1, 4, 7
      {"steps", "10", "996"},   // counter 1, 4, 7, 10
      {"steps", "11", "1100"},  // above the end: the segment does not apply
      {"open", "11", "1096"},   // 1, 4, 7, 10
      {"open", "100", "9966"},  // 34 steps
  };
  for (const Case &c : cases) {
    EXPECT_EQ(price(c.quantity, "1", "100", "0", c.rule, RuleScope::kItem), c.expected)
        << c.rule << " at " << c.quantity;
  }
}

// A counter moved by zero or by a negative step would never get past the measure. Such a segment
// counts as a single step instead: 5 x 10 - 2 = 48 for all three rules.
TEST_F(RulesEngineTest, StepsThatAreNotPositiveApplyOnce) {
  seed(PriceRow{"zero", 1, "item", "1", "0", "2", "dollars", "0", "quantity"});
  seed(PriceRow{"negative", 1, "item", "1", "0", "2", "dollars", "-1", "quantity"});
  seed(PriceRow{"empty", 1, "item", "1", "0", "2", "dollars", "", "quantity"});
  for (const char *rule : {"zero", "negative", "empty"}) {
    EXPECT_EQ(price("5", "1", "10", "0", rule, RuleScope::kItem), "48") << rule;
  }
}

// In basket scope the third number is the subtotal as it stands and is not multiplied by the
// quantity. The discount is (10^24 - 9999) x 0.0001 = 10^20 - 0.9999, which leaves 0.9999. Every
// digit has to survive, so this also guards the precision of the step count and of the product.
TEST_F(RulesEngineTest, TinyStepAgainstHugeMeasureIsCountedNotLooped) {
  seed(PriceRow{"tiny", 1, "basket", "1", "0", "0.0001", "dollars", "0.0001", "quantity"});
  // Counter values 1, 1.0001, ... up to 10^20: 10^24 - 9999 steps of 0.0001
  // off a subtotal of 10^20.
  EXPECT_EQ(
      price("100000000000000000000", "1", "100000000000000000000", "0", "tiny", RuleScope::kBasket),
      "0.9999");
}

// Quantity 3 lies in both segments. The first takes 1 off 30 and ends the search; the second alone
// would give 25, and both together 24.
TEST_F(RulesEngineTest, OnlyTheFirstCoveringSegmentCounts) {
  seed(PriceRow{"two", 2, "item|item", "1|2", "0|0", "1|5", "dollars|dollars", "0|0",
                "quantity|quantity"});
  EXPECT_EQ(price("3", "1", "10", "0", "two", RuleScope::kItem), "29");
}

// With a step of 0 each rule takes its 7 off once, so 2 x 3 x 10 - 7 = 53 shows that the segment
// was entered. The bounds are tight enough that measuring by the wrong scheme would miss them.
// Scheme names are matched without regard to case.
TEST_F(RulesEngineTest, MeasuresByScheme) {
  // Weight: quantity x multiplier x weight = 2 x 3 x 0.5 = 3, inside 3..4.
  seed(PriceRow{"heavy", 1, "item", "3", "4", "7", "dollars", "0", "WEIGHT"});
  // Dollar amount: 2 x 3 x 10 = 60, inside 50..60.
  seed(PriceRow{"big", 1, "item", "50", "60", "7", "dollars", "0", "Dollar Amount"});
  // Quantity ignores the multiplier: 2, inside 2..2.
  seed(PriceRow{"count", 1, "item", "2", "2", "7", "dollars", "0", "quantity"});
  for (const char *rule : {"heavy", "big", "count"}) {
    EXPECT_EQ(price("2", "3", "10", "0.5", rule, RuleScope::kItem), "53") << rule;
  }
}

// Ten percent of 123.45 is 12.345, rounded to 12.35, which leaves 111.10. The quantity of 4 plays
// no part in the amount. A subtotal of 99.99 stays below the start of 100 and is left alone.
TEST_F(RulesEngineTest, BasketScopePercentageOfSubtotal) {
  seed(PriceRow{"tenOff", 1, "BASKET", "100", "0", "10", "Percent", "0", "dollar amount"});
  EXPECT_EQ(price("4", "1", "123.45", "0", "tenOff", RuleScope::kBasket), "111.1");
  EXPECT_EQ(price("4", "1", "99.99", "0", "tenOff", RuleScope::kBasket), "99.99");
}

// Each part is rounded to cents before it is added. For the last rule the unrounded parts 4.055,
// 0.4055 and 2.0275 sum to 6.488, which would round to 6.49; rounding each part first gives 6.50.
TEST_F(RulesEngineTest, ShippingBaseChargeItemBaseAndPercentages) {
  seed(ShippingRow{"flat", "4.5", "dollars", 1, "item", "", "", "100", "0", "1", "dollars", "1",
                   "quantity"});
  seed(ShippingRow{"perKilo", "2", "dollars", 1, "item", "3", "dollars", "1", "0", "1.25",
                   "dollars", "1", "weight"});
  seed(ShippingRow{"share", "10", "percent", 1, "basket", "5", "percent", "0", "0", "1", "percent",
                   "0", "dollar amount"});
  // Quantity 2 is below the segment's start: the base charge alone.
  EXPECT_EQ(shipping("2", "1", "20", "1", "flat", RuleScope::kItem), "4.5");
  // Weight 2 x 1 x 1.5 = 3: counter 1, 2, 3 -> 3 x 1.25, plus the item base 3.
  EXPECT_EQ(shipping("2", "1", "20", "1.5", "perKilo", RuleScope::kItem), "8.75");
  // 10 % of 40.55 = 4.06 (rounded), charge 1 % = 0.41, item base 5 % = 2.03.
  EXPECT_EQ(shipping("1", "1", "40.55", "0", "share", RuleScope::kBasket), "6.5");
}

// The bogo rule brings the line from 20 to 10, and the ten percent is taken of that 10; of the
// undiscounted line it would be 2. The unit shipping of 99 is there to show that a shipping rule
// replaces the line's own shipping instead of adding to it.
TEST_F(RulesEngineTest, ItemShippingPercentageIsOfTheDiscountedLine) {
  seed(PriceRow{"bogo", 1, "item", "2", "0", "50", "percent", "2", "quantity"});
  seed(ShippingRow{"tenth", "0", "dollars", 1, "item", "0", "dollars", "0", "0", "10", "percent",
                   "0", "quantity"});
  BasketPricing pricing(request(), tables_, BasketRules{}, siteKey_);
  LineAmounts amounts;
  ASSERT_EQ(pricing.priceLine(line("2", "10", "99", "bogo", "tenth"), amounts), KOVResult::kOK);
  EXPECT_EQ(Fixed(amounts.priceTotal), "10.00");
  EXPECT_EQ(Fixed(amounts.shippingTotal), "1.00");
  EXPECT_EQ(Fixed(amounts.total), "11.00");
}

// Blanks are trimmed on both sides of the comparison, in the stored list and in the customer's
// location. "*" and "Any Location" match even an empty location. 7.25 percent of 19.99 is
// 1.449275, so 1.45, and 5 percent is 0.9995, so 1.
TEST_F(RulesEngineTest, TaxLocationsMatchTrimmedAndIgnoringCase) {
  seed(TaxRow{"west", 1, "item", "7.25", "CA, NV", ""});
  seed(TaxRow{"anywhere", 1, "item", "5", "*", ""});
  seed(TaxRow{"spelled", 1, "item", "5", "\tAny Location\r\n", ""});
  struct Case {
    const char *rule;
    const char *location;
    const char *expected;
  } cases[] = {
      {"west", "ca", "1.45"}, {"west", " nv ", "1.45"}, {"west", "OR", "0"},
      {"anywhere", "", "1"},  {"spelled", "", "1"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(taxChain(c.rule, c.location, "19.99"), c.expected)
        << c.rule << " for '" << c.location << "'";
  }
}

// The rule name goes in and comes out: the call overwrites it with the next rule of the segment
// that matched. "us" matches the second segment, giving 2 percent of 100 and "states".
TEST_F(RulesEngineTest, TaxRuleHandsOnItsNextRule) {
  seed(TaxRow{"country", 2, "item|item", "1|2", "CA|US", "canada|states"});
  KOVString rule("country");
  KOVNumber tax(38, 4, "0");
  EXPECT_EQ(applyTaxRule(request(), tables_.taxTable(), rule, siteKey_, KOVNumber("100"),
                         KOVString("us"), RuleScope::kItem, tax),
            KOVResult::kOK);
  EXPECT_EQ(std::string(rule.text()), "states");
  EXPECT_EQ(Text(tax), "2");
  // The name has to be set again because the call above replaced it. tax is deliberately not
  // reset: with no segment for MX nothing may be added, so it stays at 2, and the emptied name is
  // what ends a chain.
  EXPECT_EQ(applyTaxRule(request(), tables_.taxTable(), rule = "country", siteKey_,
                         KOVNumber("100"), KOVString("MX"), RuleScope::kItem, tax),
            KOVResult::kOK);
  EXPECT_TRUE(rule.isEmpty());
  EXPECT_EQ(Text(tax), "2");
}

// Each rule in the chain is given the next location from the list. With "CA,US" the first rule
// sees CA, matches nothing and hands on no next rule, so the chain ends there and US is never
// tried.
TEST_F(RulesEngineTest, ChainWalksTheLocationsAndThenEmptyOnes) {
  seed(TaxRow{"us", 1, "item", "1", "US", "ca"});
  seed(TaxRow{"ca", 1, "item", "2", "CA", "city"});
  seed(TaxRow{"city", 2, "item|item", "4|8", "CA|*", "|"});
  // US 1 % + CA 2 %; the third rule sees an empty location, so only "*" matches.
  EXPECT_EQ(taxChain("us", "US,CA", "100"), "11");
  // Locations are taken in order: CA is not matched by the first rule.
  EXPECT_EQ(taxChain("us", "CA,US", "100"), "0");
}

// The two rules name each other, so nothing in the data would end the chain. At 1 percent of 100
// each rule applied adds 1, which makes the total the number of rules run.
TEST_F(RulesEngineTest, ChainInALoopStopsAfterTwentyFiveRules) {
  seed(TaxRow{"ping", 1, "item", "1", "*", "pong"});
  seed(TaxRow{"pong", 1, "item", "1", "*", "ping"});
  EXPECT_EQ(taxChain("ping", "", "100"), "25");
}

// The second rule adds 0.125 to the already rounded 0.13, and 0.255 rounds half away from zero to
// 0.26.
TEST_F(RulesEngineTest, TaxIsRoundedAsARunningValue) {
  // 0.125 + 0.125: rounded after each step to 0.13 and then 0.26 (not 0.25).
  seed(TaxRow{"eighth", 1, "item", "12.5", "*", "eighth2"});
  seed(TaxRow{"eighth2", 1, "item", "12.5", "*", ""});
  EXPECT_EQ(taxChain("eighth", "", "1"), "0.26");
}

// A rule that is not found leaves the amount it would have changed: 3 x 2 x 1.5 = 9 for the price,
// and zero for shipping and tax. Each failed call shows exactly one page.
TEST_F(RulesEngineTest, UndefinedRulesShowTheirPageAndKeepStartingValues) {
  KOVResult code = KOVResult::kOK;
  EXPECT_EQ(price("3", "2", "1.5", "0", "nope", RuleScope::kItem, &code), "9");
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  EXPECT_EQ(shipping("3", "2", "9", "0", "nope", RuleScope::kItem, &code), "0");
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  EXPECT_EQ(taxChain("nope", "US", "9", &code), "0");
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  // Fatal on purpose: the lines below index into the list and must not run if it is shorter.
  ASSERT_EQ(errorPages().size(), 3u);
  EXPECT_EQ(errorPages()[0].message, "The price rule \"nope\" is undefined.");
  EXPECT_EQ(errorPages()[0].suggestion, "Please specify existing price rule.");
  EXPECT_EQ(errorPages()[1].message, "The shipping rule \"nope\" is undefined.");
  EXPECT_EQ(errorPages()[1].suggestion, "Please specify existing shipping rule.");
  EXPECT_EQ(errorPages()[2].message, "The tax rule \"nope\" is undefined.");
  EXPECT_EQ(errorPages()[2].suggestion, "Please specify existing tax rule.");
}

// The apostrophe would end a quoted text in a selection early, so finding "Joe's" shows that the
// engine quotes the name. In the page the name becomes part of HTML, where its markup characters
// must appear as entities.
TEST_F(RulesEngineTest, RuleNamesAreEscapedInPagesAndQuotedInSelections) {
  seed(PriceRow{"Joe's", 1, "item", "1", "0", "1", "dollars", "0", "quantity"});
  KOVResult code = KOVResult::kGeneral;
  EXPECT_EQ(price("1", "1", "10", "0", "Joe's", RuleScope::kItem, &code), "9");
  EXPECT_EQ(code, KOVResult::kOK);
  price("1", "1", "10", "0", "<b>\"x\"&", RuleScope::kItem, &code);
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  ASSERT_EQ(errorPages().size(), 1u);
  EXPECT_EQ(errorPages()[0].message,
            "The price rule \"&lt;b&gt;&quot;x&quot;&amp;\" is undefined.");
}

// The rule does exist in the table, and the cache is empty, so the undefined result comes from the
// null table pointer alone. The amount still gets its starting value of 2 x 10.
TEST_F(RulesEngineTest, TableThatCouldNotBeOpenedMeansUndefined) {
  seed(PriceRow{"bogo", 1, "item", "2", "0", "50", "percent", "2", "quantity"});
  KOVNumber amount;
  EXPECT_EQ(applyPriceRule(request(), nullptr, KOVNumber("2"), KOVNumber("1"), KOVNumber("10"),
                           KOVNumber("0"), KOVString("bogo"), siteKey_, RuleScope::kItem, amount),
            KOVResult::kUndefinedRule);
  EXPECT_EQ(Text(amount), "20");
  ASSERT_EQ(errorPages().size(), 1u);
  EXPECT_EQ(errorPages()[0].message, "The price rule \"bogo\" is undefined.");
}

// A known scope of the wrong kind and an unknown word are reported alike, one page per segment.
// The third segment still takes its 3 off 10, yet the result code stays at the failure.
TEST_F(RulesEngineTest, InvalidScopesAreReportedPerSegmentAndLaterSegmentsStillApply) {
  seed(PriceRow{"mixed", 3, "basket|bogus|item", "1|1|1", "0|0|0", "1|2|3",
                "dollars|dollars|dollars", "0|0|0", "quantity|quantity|quantity"});
  seed(ShippingRow{"shipBasket", "1", "dollars", 1, "basket", "0", "dollars", "0", "0", "5",
                   "dollars", "0", "quantity"});
  seed(TaxRow{"taxBasket", 1, "basket", "10", "*", ""});
  KOVResult code = KOVResult::kOK;
  EXPECT_EQ(price("1", "1", "10", "0", "mixed", RuleScope::kItem, &code), "7");
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  ASSERT_EQ(errorPages().size(), 2u);
  for (const kovhost::ErrorPage &page : errorPages()) {
    EXPECT_EQ(page.message, "The price rule \"mixed\" contains an invalid scope.");
    EXPECT_EQ(page.suggestion,
              "Please specify item scoped price rules for individual products and basket scoped "
              "price rules for the entire basket.");
  }
  // The invalid scope costs the rule its segment charge of 5, but the base charge of 1 is still
  // due.
  EXPECT_EQ(shipping("1", "1", "10", "0", "shipBasket", RuleScope::kItem, &code), "1");
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  EXPECT_EQ(taxChain("taxBasket", "", "10", &code), "0");
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  ASSERT_EQ(errorPages().size(), 4u);
  EXPECT_EQ(errorPages()[2].message, "The shipping rule \"shipBasket\" contains an invalid scope.");
  EXPECT_EQ(errorPages()[2].suggestion,
            "Please specify item scoped shipping rules for individual products and basket "
            "scoped shipping rules for the entire basket.");
  EXPECT_EQ(errorPages()[3].message, "The tax rule \"taxBasket\" contains an invalid scope.");
  EXPECT_EQ(errorPages()[3].suggestion,
            "Please specify item scoped tax rules for individual products and basket scoped tax "
            "rules for the entire basket.");
}

TEST_F(RulesEngineTest, SegmentCountBeyondTheListsEndsAfterOneReport) {
  // The missing segments all read as empty, so they are all the same invalid
  // one; a count of a million must not mean a million reports.
  seed(PriceRow{"overcounted", 1000000, "item", "5", "0", "1", "dollars", "0", "quantity"});
  KOVResult code = KOVResult::kOK;
  // Quantity 1 is below the start of 5, so the one real segment does not cover it and the search
  // runs on into the missing ones. With a covering segment it would end before reaching them. The
  // amount keeps its starting value of 10.
  EXPECT_EQ(price("1", "1", "10", "0", "overcounted", RuleScope::kItem, &code), "10");
  EXPECT_EQ(code, KOVResult::kUndefinedRule);
  EXPECT_EQ(errorPages().size(), 1u);
}

TEST_F(RulesEngineTest, CachedRuleIgnoresTableChangesUntilRemoved) {
  seed(PriceRow{"sale", 1, "item", "1", "0", "1", "dollars", "0", "quantity"});
  EXPECT_EQ(price("1", "1", "10", "0", "sale", RuleScope::kItem), "9");
  changeRow(&tables_.price, "sale", kFieldPriceBreak, "4");
  // Same rule under another spelling: one cache entry.
  EXPECT_EQ(price("1", "1", "10", "0", "SALE", RuleScope::kItem), "9");
  // Removal ignores case as well. Only after it is the row read again, so the new price break of 4
  // shows and 10 becomes 6. Code that edits a rule row has to do the same for the edit to take
  // effect.
  RuleCache::shared().remove(RuleKind::kPrice, siteKey_, KOVString("Sale"));
  EXPECT_EQ(price("1", "1", "10", "0", "sale", RuleScope::kItem), "6");
}

// Price and tax rules may share a name, and one cached under a site must not answer for another.
// The changed price break tells a fresh read from a cached one: 8 for the new site, still 9 for
// the first.
TEST_F(RulesEngineTest, CacheKeepsSitesAndKindsApart) {
  seed(PriceRow{"same", 1, "item", "1", "0", "1", "dollars", "0", "quantity"});
  seed(TaxRow{"same", 1, "item", "10", "*", ""});
  EXPECT_EQ(price("1", "1", "10", "0", "same", RuleScope::kItem), "9");
  EXPECT_EQ(taxChain("same", "", "10"), "1");
  changeRow(&tables_.price, "same", kFieldPriceBreak, "2");
  // Another site (the site key ignores case, so only a different text counts).
  request_.siteRootPath = "/other/";
  const KOVHashedString otherSite = KOVRuleSiteKey(request());
  KOVNumber amount;
  // Called directly because the price helper passes siteKey_, which would find the entry cached
  // for the first site.
  EXPECT_EQ(applyPriceRule(request(), tables_.priceTable(), KOVNumber("1"), KOVNumber("1"),
                           KOVNumber("10"), KOVNumber("0"), KOVString("same"), otherSite,
                           RuleScope::kItem, amount),
            KOVResult::kOK);
  EXPECT_EQ(Text(amount), "8");
  request_.siteRootPath = "/STORE/";
  EXPECT_EQ(KOVRuleSiteKey(request()), siteKey_);
  EXPECT_EQ(price("1", "1", "10", "0", "same", RuleScope::kItem), "9");
  EXPECT_TRUE(errorPages().empty());
}

// A basket-level rule switches off the line rules of its kind. The names "nope" on the first line
// would fail if they were looked up, so its kOK result shows that they are skipped.
TEST_F(RulesEngineTest, BasketRulesReplaceLineRulesAndSeeTheDiscountedSubtotal) {
  seed(PriceRow{"bogo", 1, "item", "2", "0", "50", "percent", "2", "quantity"});
  seed(PriceRow{"basketTen", 1, "basket", "0", "0", "10", "dollars", "0", "quantity"});
  seed(ShippingRow{"basketShip", "0", "dollars", 1, "basket", "0", "dollars", "0", "0", "10",
                   "percent", "0", "dollar amount"});
  seed(TaxRow{"basketTax", 1, "basket", "10", "*", ""});
  BasketRules rules;
  rules.priceRule = "basketTen";
  rules.shippingRule = "basketShip";
  rules.taxRule = "basketTax";
  BasketPricing pricing(request(), tables_, rules, siteKey_);
  LineAmounts first, second;
  // The line's own bogo rule is ignored: 2 x 10.
  ASSERT_EQ(pricing.priceLine(line("2", "10", "1", "bogo", "nope", "nope"), first), KOVResult::kOK);
  EXPECT_EQ(Text(first.priceTotal), "20");
  EXPECT_EQ(Text(first.shippingTotal), "2");
  EXPECT_EQ(Text(first.tax), "0");
  ASSERT_EQ(pricing.priceLine(line("3", "10", "0"), second), KOVResult::kOK);
  // The basket rules run here, once all lines are in, and the price rule goes first: shipping and
  // tax are then taken of 50 - 10 = 40. In the opposite order both percentages would be of 50,
  // giving 5 each.
  ASSERT_EQ(pricing.finish(), KOVResult::kOK);
  const BasketTotals &totals = pricing.totals();
  EXPECT_EQ(Text(totals.subtotal), "40");      // 50 - 10
  EXPECT_EQ(Text(totals.shippingTotal), "6");  // 2 + 10 % of 40
  EXPECT_EQ(Text(totals.taxTotal), "4");       // 10 % of 40
  EXPECT_EQ(Text(totals.totalUnits), "5");
  EXPECT_EQ(Text(totals.totalWeight), "2.5");
  EXPECT_TRUE(errorPages().empty());
}

// Each line's tax is rounded to cents under its own rule, and the total adds up those amounts:
// 2.00 + 0.33. With no basket rules, finish leaves the sums of the lines as they are, here 9.99 +
// 6.66.
TEST_F(RulesEngineTest, TwoTaxedLinesAddUp) {
  seed(TaxRow{"vat", 1, "item", "20", "*", ""});
  seed(TaxRow{"reduced", 1, "item", "5", "*", ""});
  BasketPricing pricing(request(), tables_, BasketRules{}, siteKey_);
  LineAmounts first, second;
  ASSERT_EQ(pricing.priceLine(line("1", "9.99", "0", "", "", "vat"), first), KOVResult::kOK);
  ASSERT_EQ(pricing.priceLine(line("2", "3.33", "0", "", "", "reduced"), second), KOVResult::kOK);
  EXPECT_EQ(Text(first.tax), "2");      // 1.998
  EXPECT_EQ(Text(second.tax), "0.33");  // 0.333
  ASSERT_EQ(pricing.finish(), KOVResult::kOK);
  EXPECT_EQ(Text(pricing.totals().taxTotal), "2.33");
  EXPECT_EQ(Text(pricing.totals().subtotal), "16.65");
}

TEST_F(RulesEngineTest, FailingLineLeavesTotalsOfEarlierLinesAndFailsThePass) {
  seed(PriceRow{"basketOff", 1, "basket", "0", "0", "1", "dollars", "0", "quantity"});
  BasketRules rules;
  rules.priceRule = "basketOff";
  BasketPricing pricing(request(), tables_, rules, siteKey_);
  LineAmounts amounts;
  ASSERT_EQ(pricing.priceLine(line("1", "10", "2"), amounts), KOVResult::kOK);
  // Line 2's shipping rule is undefined: its tax rule is not looked at.
  EXPECT_EQ(pricing.priceLine(line("1", "5", "0", "", "missingShip", "missingTax"), amounts),
            KOVResult::kUndefinedRule);
  EXPECT_EQ(pricing.result(), KOVResult::kUndefinedRule);
  // The basket-level rules still run over line 1 alone; the pass stays failed.
  EXPECT_EQ(pricing.finish(), KOVResult::kUndefinedRule);
  EXPECT_EQ(Text(pricing.totals().subtotal), "9");
  EXPECT_EQ(Text(pricing.totals().shippingTotal), "2");
  // A single page also proves that "missingTax" was not looked up and that finish reported nothing
  // further.
  ASSERT_EQ(errorPages().size(), 1u);
  EXPECT_EQ(errorPages()[0].message, "The shipping rule \"missingShip\" is undefined.");
}

}  // namespace
