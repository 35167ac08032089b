/*
 * Drives the basket table code through a module harness and compares what it leaves in the
 * database with literal field lists. A test body runs as a callback inside a request or a database
 * session, and results are checked after it returns, through the run's code, its error pages and
 * direct SQL queries. One helper opens a table, defining it on first use, and another reads the
 * columns back with their type words. Fault injection makes a chosen host call fail, to pin how
 * far a definition gets and which error page the shopper sees.
 */
#include "store/basket_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/host_result_codes.h"
#include "host/host_services.h"
#include "store/configuration_store.h"
#include "store/request_session.h"
#include "store/selection_writer.h"
#include "store_probe.h"
#include "support/database_inspection.h"

namespace {

using storetest::kov;
using storetest::RunInRequest;
using storetest::RunInSession;
using storetest::str;

using FieldList = std::vector<std::pair<std::string, uint32_t>>;

constexpr uint32_t kText250 = 0x000600FA;
constexpr uint32_t kMemo = 0x00070000;

// Order counts here: the lists are compared as whole vectors, so a moved, added or retyped column
// fails the test. The refused-field test also relies on Token and UniqueID being the first two
// entries.
const FieldList kBasketFields = {
    {"Token", 0x02060019},
    {"UniqueID", 0x02060019},
    {"Quantity", 0x00050004},
    {"QuantityMultiplier", 0x00050004},
    {"ProductID", 0x02060019},
    {"Name", kText250},
    {"Description", kText250},
    {"Price", 0x00050004},
    {"Shipping", 0x00050004},
    {"Qualifier1", kText250},
    {"Qualifier2", kText250},
    {"Qualifier3", kText250},
    {"Qualifier4", kText250},
    {"Qualifier5", kText250},
    {"TaxRule", kText250},
    {"ProductDB", kText250},
    {"InventoryFieldName", kText250},
    {"ProductIDFieldName", kText250},
    {"Weight", 0x00050004},
    {"PriceRule", kText250},
    {"ShippingRule", kText250},
};
// The data source test expects three columns in this table, so a field added here must be counted
// there too.
const FieldList kConfigFields = {
    {"SB Handle", 0x02060032}, {"Name", 0x02020000}, {"Value", kText250}};
const FieldList kPriceRuleFields = {
    {"Name", 0x06060032},   {"SegmentCount", 0x00020000},
    {"Scope", kMemo},       {"StartValue", kMemo},
    {"EndValue", kMemo},    {"PriceBreak", kMemo},
    {"Scale", kMemo},       {"Step", kMemo},
    {"Scheme", kMemo},      {"SpareField1", kMemo},
    {"SpareField2", kMemo}, {"SpareField3", kMemo},
    {"SpareField4", kMemo}, {"SpareField5", kMemo},
};
const FieldList kShipRuleFields = {
    {"Name", 0x06060032},
    {"BaseCharge", kText250},
    {"BaseChargeScale", kText250},
    {"SegmentCount", 0x00020000},
    {"Scope", kMemo},
    {"ItemBaseCharge", kMemo},
    {"ItemBaseChargeScale", kMemo},
    {"StartValue", kMemo},
    {"EndValue", kMemo},
    {"Charge", kMemo},
    {"Scale", kMemo},
    {"Step", kMemo},
    {"Scheme", kMemo},
    {"SpareField1", kMemo},
    {"SpareField2", kMemo},
    {"SpareField3", kMemo},
    {"SpareField4", kMemo},
    {"SpareField5", kMemo},
};
const FieldList kTaxRuleFields = {
    {"Name", 0x06060032},   {"SegmentCount", 0x00020000}, {"Scope", kMemo},
    {"Percent", kMemo},     {"Location", kMemo},          {"NextRule", kMemo},
    {"SpareField1", kMemo}, {"SpareField2", kMemo},       {"SpareField3", kMemo},
    {"SpareField4", kMemo}, {"SpareField5", kMemo},
};
// Decimals for the totals, so that the owner's screens can sum them; the
// number unique, so that two hosts can never hand out one number twice.
const FieldList kOrderFields = {
    {"OrderNumber", 0x06060019}, {"Token", 0x02060019},    {"OrderTime", 0x00060019},
    {"ProductList", kMemo},      {"Subtotal", 0x00050004}, {"Shipping", 0x00050004},
    {"Tax", 0x00050004},         {"Total", 0x00050004},    {"State", 0x00060019},
    {"StateReason", kText250},
};

// Ties a table's enum value to its database name and to the list its columns must match. The list
// is held by pointer, so it has to outlive the case; the lists above are namespace constants and
// do.
struct TableCase {
  KOVTable table;
  const char *name;
  const FieldList *fields;
};
const TableCase kTables[] = {
    {KOVTable::kBasket, "__KOVDB__SB_Data__", &kBasketFields},
    {KOVTable::kConfigs, "__KOVDB__SB_Configs__", &kConfigFields},
    {KOVTable::kPriceRules, "__KOVDB__SB_Price_Rules__", &kPriceRuleFields},
    {KOVTable::kShipRules, "__KOVDB__SB_Ship_Rules__", &kShipRuleFields},
    {KOVTable::kTaxRules, "__KOVDB__SB_Tax_Rules__", &kTaxRuleFields},
    {KOVTable::kOrders, "__KOVDB__SB_Orders__", &kOrderFields},
};

// Both the failed definition and the failed session start must show this suggestion, word for
// word.
const char kContact[] = "Please contact the webmaster to report this problem.";

class BasketTablesTest : public ::testing::Test {
 protected:
  // The table's columns in order (without KOVIDFIELD) with the type words
  // the host keeps for them.
  FieldList columns(const std::string &table) {
    FieldList result;
    // A column without a stored type word comes out as 0. No expected list contains 0, so such a
    // column shows up as a mismatch instead of being passed over.
    for (const auto &[name, word] : kovtest::TableColumns(*harness_.database(), table)) {
      result.emplace_back(name, word.value_or(0));
    }
    return result;
  }

  // Opens the table in a session of its own and gives back the run's code, 0 on success. The
  // handle is closed only when the open succeeded, and the table stays behind for later queries by
  // the test.
  uint32_t openOrDefine(KOVTable table) {
    return RunInSession(harness_,
                        [table](KOVRequest *request) {
                          uint32_t handle = 0;
                          KOVResult result = KOVOpenOrDefineTable(request, table, &handle);
                          if (result == KOVResult::kOK) KOVCloseTable(request, &handle);
                          return result;
                        })
        .code;
  }

  // GoogleTest builds a new fixture for each test, so every test starts with its own harness. The
  // tests count on this, since they expect the first open to find a table without fields.
  kovtest::ModuleHarness harness_;
};

TEST_F(BasketTablesTest, FirstUseGivesEveryTableItsFieldsInOrderWithTheirTypeWords) {
  for (const TableCase &c : kTables) {
    EXPECT_EQ(str(KOVTableName(c.table)), c.name);
    // An assertion, not an expectation: after a failed definition the column comparison below
    // would say nothing useful.
    ASSERT_EQ(openOrDefine(c.table), 0u) << c.name;
    EXPECT_EQ(columns(c.name), *c.fields) << c.name;
  }
  // Defining these tables must not put rows in them, unlike the price rules, which start with
  // defaults.
  EXPECT_EQ(harness_.query("SELECT * FROM \"__KOVDB__SB_Data__\"").size(), 0u);
  EXPECT_EQ(harness_.query("SELECT * FROM \"__KOVDB__SB_Ship_Rules__\"").size(), 0u);
  EXPECT_EQ(harness_.query("SELECT * FROM \"__KOVDB__SB_Tax_Rules__\"").size(), 0u);
}

TEST_F(BasketTablesTest, NewPriceRuleTableHoldsTheSixDefaultRules) {
  ASSERT_EQ(openOrDefine(KOVTable::kPriceRules), 0u);
  // The storage class is selected beside the value because every cell is compared as text, where a
  // number 1 and a text "1" would look alike. The CASE turns a NULL spare field into 1, and
  // ordering by KOVIDFIELD makes the row order predictable.
  auto rows = harness_.query(
      "SELECT \"Name\", " + kovtest::StorageClassOf(*harness_.database(), "SegmentCount") +
      ", \"SegmentCount\", \"Scope\", \"StartValue\", \"EndValue\", \"PriceBreak\", \"Scale\","
      " \"Step\", \"Scheme\", CASE WHEN \"SpareField1\" IS NULL THEN 1 ELSE 0 END"
      " FROM \"__KOVDB__SB_Price_Rules__\" ORDER BY \"KOVIDFIELD\"");
  // Each row gives name, start value, price break and step. Break times step yields the percentage
  // taken off one item: 3 x 33.333333333333 is about 100 for a free third item, and 2 x 12.5 is 25
  // for the second at 25 percent off.
  const std::vector<std::vector<std::string>> expected = {
      {"buyOneGetOneFree", "2", "50", "2"},
      {"buyTwoGetOneFree", "3", "33.333333333333", "3"},
      {"buyThreeGetOneFree", "4", "25", "4"},
      {"buyOneGetAnotherAt25PercentOff", "2", "12.5", "2"},
      {"buyOneGetAnotherAt33PercentOff", "2", "16.5", "2"},
      {"buyOneGetAnotherAt50PercentOff", "2", "25", "2"},
  };
  // The loop indexes the expected list by row number, so the sizes must agree before it runs.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto &row = rows[i];
    const auto &want = expected[i];
    std::vector<std::string> got;
    for (const auto &cell : row) got.push_back(cell.value_or("<null>"));
    // The constants are shared by all six rules: one segment, scope item, end value 0, a percent
    // scale and the quantity scheme. For the first rule the cells read 2, 0, 50, percent, 2 from
    // the start value to the step.
    EXPECT_EQ(got, (std::vector<std::string>{want[0], "integer", "1", "item", want[1], "0", want[2],
                                             "percent", want[3], "quantity", "1"}));
  }
}

TEST_F(BasketTablesTest, OpeningATableThatHasFieldsAddsNothingEvenWhenEmptied) {
  ASSERT_EQ(openOrDefine(KOVTable::kPriceRules), 0u);
  // Empties the table but keeps its columns, which separates "has no rows" from "has no fields".
  // Only the latter may bring the default rules in, or rules an owner deleted would return at the
  // next open.
  harness_.execute("DELETE FROM \"__KOVDB__SB_Price_Rules__\"");
  // Counting begins after the first open, whose added fields and records would otherwise spoil the
  // zero counts below.
  harness_.host().faults().enableCallCounting();
  ASSERT_EQ(openOrDefine(KOVTable::kPriceRules), 0u);
  EXPECT_EQ(harness_.host().faults().callCount(kovhost::ServiceKind::kDatabase, KOV_DB_ADD_FIELD),
            0u);
  EXPECT_EQ(harness_.host().faults().callCount(kovhost::ServiceKind::kDatabase, KOV_DB_ADD_RECORD),
            0u);
  EXPECT_EQ(harness_.query("SELECT * FROM \"__KOVDB__SB_Price_Rules__\"").size(), 0u);
  EXPECT_EQ(columns("__KOVDB__SB_Price_Rules__"), kPriceRuleFields);
}

TEST_F(BasketTablesTest, AFieldTheHostRefusesStopsTheDefinitionWithTheCreatedErrorPage) {
  // The third added field is Quantity, so Token and UniqueID are already in place when the refusal
  // comes.
  harness_.host().faults().failOnCall(kovhost::ServiceKind::kDatabase, KOV_DB_ADD_FIELD, 3);
  kovtest::RunResult run = RunInSession(harness_, [](KOVRequest *request) {
    uint32_t handle = 0;
    return KOVOpenOrDefineTable(request, KOVTable::kBasket, &handle);
  });
  EXPECT_EQ(run.code, KOV_RESULT_GENERAL);
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The database could not be created.");
  EXPECT_EQ(run.errorPages[0].suggestion, kContact);
  // Adding stopped at the refused field: nothing after it was tried.
  EXPECT_EQ(columns("__KOVDB__SB_Data__"),
            (FieldList{{"Token", 0x02060019}, {"UniqueID", 0x02060019}}));
}

TEST_F(BasketTablesTest, ARefusedDefineModeLeavesTheTableOpenWithoutFields) {
  // The first open of the table goes through and the second, which asks for define mode, is
  // refused.
  harness_.host().faults().failOnCall(kovhost::ServiceKind::kDatabase, KOV_DB_OPEN_TABLE, 2);
  kovtest::RunResult run = RunInSession(harness_, [](KOVRequest *request) {
    uint32_t handle = 0;
    KOVResult result = KOVOpenOrDefineTable(request, KOVTable::kTaxRules, &handle);
    // Returning the failure here makes the final code 0 prove two things: the open was reported as
    // successful, and the table had no fields.
    if (result != KOVResult::kOK) return result;
    uint32_t fields = KOVDatabase(request).fieldCount(&handle);
    KOVCloseTable(request, &handle);
    return fields == 0 ? KOVResult::kOK : KOVResult::kGeneral;
  });
  EXPECT_EQ(run.code, 0u);
  EXPECT_TRUE(run.errorPages.empty());
}

TEST_F(BasketTablesTest, DecimalFieldsKeepTwentyFiveFractionDigits) {
  ASSERT_EQ(openOrDefine(KOVTable::kBasket), 0u);
  std::string readBack, missing;
  // Declared outside the callback so that the values can be checked after the session has ended.
  int32_t missingPrecision = 0, missingScale = 0;
  kovtest::RunResult run = RunInSession(harness_, [&](KOVRequest *request) {
    KOVDatabase database(request);
    uint32_t handle = 0;
    if (KOVOpenTable(request, KOVTable::kBasket, &handle) != KOVResult::kOK)
      return KOVResult::kGeneral;
    EXPECT_EQ(database.createRecord(&handle), KOVResult::kOK);
    EXPECT_EQ(database.setText(&handle, kFieldToken, "T1"), KOVResult::kOK);
    // The value has a 1 in the 25th decimal place, the last one a scale of 25 can hold. A pass
    // through a double or a smaller scale would lose it.
    EXPECT_EQ(KOVWriteDecimalField(request, &handle, kFieldQuantity,
                                   KOVNumber(75, 25, KOVString("12345.0000000000000000000000001"))),
              KOVResult::kOK);
    EXPECT_EQ(database.addRecord(&handle), KOVResult::kOK);
    // Drops any current selection, so that the record read next is the one found by its token.
    EXPECT_EQ(database.clearSelection(&handle), KOVResult::kOK);
    EXPECT_EQ(database.selectRecords(&handle, KOVSelectEquals(kFieldToken, "T1")), KOVResult::kOK);
    EXPECT_EQ(database.moveFirst(&handle), KOVResult::kOK);
    KOVNumber quantity = KOVReadDecimalField(request, &handle, kFieldQuantity);
    readBack = str(quantity.toText()) + "/" + std::to_string(quantity.precision()) + "/" +
               std::to_string(quantity.scale());
    // Reading a field the table lacks gives a number with empty text, precision 38 and scale 8,
    // not the 75 and 25 of a stored decimal.
    KOVNumber none = KOVReadDecimalField(request, &handle, "NoSuchField");
    missing = str(none.toText());
    missingPrecision = none.precision();
    missingScale = none.scale();
    KOVCloseTable(request, &handle);
    return KOVResult::kOK;
  });
  ASSERT_EQ(run.code, 0u);
  EXPECT_EQ(readBack, "12345.0000000000000000000000001/75/25");
  EXPECT_EQ(missing, "");
  EXPECT_EQ(missingPrecision, 38);
  EXPECT_EQ(missingScale, 8);
  // Looks at the stored cell directly, since a round trip through the module's own write and read
  // could hide a loss of digits in between.
  auto stored = harness_.query("SELECT \"Quantity\" FROM \"__KOVDB__SB_Data__\"");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0].value_or("<null>"), "12345.0000000000000000000000001");
}

TEST_F(BasketTablesTest, SessionFailureShowsTheInitializeErrorPage) {
  harness_.host().faults().failOnCall(kovhost::ServiceKind::kDatabase, KOV_DB_INITIALIZE, 1);
  // The callback itself would report success, so the error code can come only from starting the
  // session.
  kovtest::RunResult run = RunInSession(harness_, [](KOVRequest *) { return KOVResult::kOK; });
  EXPECT_EQ(run.code, KOV_RESULT_GENERAL);
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The database system could not be initialized.");
  EXPECT_EQ(run.errorPages[0].suggestion, kContact);
}

TEST_F(BasketTablesTest, SessionUsesTheNamedDataSourceWithItsCredentials) {
  auto shop = kovtest::FreshTestDatabase();
  harness_.host().addDataSource("shop", {shop, "owner", "s3cret"});
  // The login's texts are made inside the request: the module's strings
  // live between its initialisation and its termination.
  auto defineIn = [&](const char *source, const char *user, const char *password) {
    // Uses a plain request, not a session, because the callback begins the session itself with the
    // login under test.
    return RunInRequest(harness_, [=](KOVRequest *request) {
      KOVResult begun = KOVBeginDatabaseSession(request, {source, user, password});
      // A session that did not begin is not ended; once begun, it is ended below even if the table
      // could not be opened.
      if (begun != KOVResult::kOK) return begun;
      uint32_t handle = 0;
      KOVResult result = KOVOpenOrDefineTable(request, KOVTable::kConfigs, &handle);
      if (result == KOVResult::kOK) KOVCloseTable(request, &handle);
      KOVEndDatabaseSession(request);
      return result;
    });
  };
  EXPECT_EQ(defineIn("shop", "owner", "s3cret").code, 0u);
  EXPECT_EQ(kovtest::TableColumns(*shop, "__KOVDB__SB_Configs__").size(), 3u);
  // The table is in the named source and not in the harness's own database, so the login really
  // chose where the work went.
  EXPECT_FALSE(kovtest::HasTable(*harness_.database(), "__KOVDB__SB_Configs__"));

  kovtest::RunResult refused = defineIn("shop", "owner", "wrong-password");
  EXPECT_EQ(refused.code, KOV_RESULT_GENERAL);
  ASSERT_EQ(refused.errorPages.size(), 1u);
  // The refusal page is shown to visitors, so neither of its texts may repeat the password that
  // was tried.
  EXPECT_EQ(refused.errorPages[0].message.find("wrong-password"), std::string::npos);
  EXPECT_EQ(refused.errorPages[0].suggestion.find("wrong-password"), std::string::npos);
}

TEST_F(BasketTablesTest, BasketPageLoadOnAnEmptyDatabaseDefinesTheTableAndGivesDefaults) {
  // Three outcomes stay distinguishable: "unset" if the callback never got this far, "stale" if
  // loading left the configuration alone, and anything else if loading wrote to it.
  std::string handle = "unset";
  kovtest::RunResult run = RunInSession(harness_, [&](KOVRequest *request) {
    BasketConfiguration configuration;
    configuration.handle = "stale";
    KOVResult result = LoadConfiguration(request, "Main", configuration);
    handle = str(configuration.handle);
    return result;
  });
  EXPECT_EQ(run.code, 0u);
  EXPECT_TRUE(run.errorPages.empty());
  EXPECT_EQ(handle, "stale");  // no row: nothing set
  // Loading alone created the table; nothing in this test opened it beforehand.
  EXPECT_EQ(columns("__KOVDB__SB_Configs__"), kConfigFields);
}

}  // namespace
