// The ShoppingBasketConfigs action through ProcessKOVRequest, and the
// configuration rows it serves.
#include "store/configs_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/time/local_clock.h"
#include "store/basket_tables.h"
#include "store/configuration_cache.h"
#include "store/configuration_store.h"
#include "store_probe.h"

namespace {

using storetest::kov;
using storetest::RunInSession;
using storetest::str;

// Pins the clock that the action stamps its answer with. It is the same moment as the date text in
// Header, so a whole response can be compared byte for byte.
KOVLocalTime fixedNow() { return KOVLocalTime{2002, 3, 5, 13, 4, 4}; }

// Builds the exact head the action is expected to send for a body of bodyLength bytes. Date and
// Last-Modified carry one value because both come from the pinned clock, and Content-Length counts
// the body alone, without the blank line.
std::string Header(size_t bodyLength) {
  const std::string now = "Tue, 05 Mar 2002 13:04:04 GMT";
  return "HTTP/1.0 200 OK\r\nServer: unknown\r\nDate: " + now + "\r\nLast-Modified: " + now +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(bodyLength) + "\r\n\r\n";
}

// One row to be stored. For number 7000 the value is ignored by store(), since CreateConfiguration
// takes only the handle.
struct Row {
  std::string handle;
  uint32_t number;
  std::string value;
};

class ConfigsActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    // Works together with the TZ setting above: with local time equal to UTC, 13:04:04 on the
    // pinned clock is also 13:04:04 GMT in the headers.
    KOVSetLocalClock(fixedNow);
  }
  void TearDown() override { KOVSetLocalClock(nullptr); }

  // Rows in the given order: 7000 through CreateConfiguration, the others
  // through StoreConfigurationField.
  void store(const std::vector<Row> &rows) {
    // The rows go in through one session and one open table. The first refused row ends the loop,
    // and its result becomes run.code.
    kovtest::RunResult run = RunInSession(harness_, [&rows](KOVRequest *request) {
      uint32_t table = 0;
      KOVResult result = KOVOpenOrDefineTable(request, KOVTable::kConfigs, &table);
      if (result != KOVResult::kOK) return result;
      for (const Row &row : rows) {
        result = row.number == 7000 ? CreateConfiguration(request, &table, kov(row.handle))
                                    : StoreConfigurationField(request, &table, kov(row.handle),
                                                              row.number, kov(row.value));
        if (result != KOVResult::kOK) break;
      }
      // Reached after a refused row too, so the table is closed before the result is handed back.
      KOVCloseTable(request, &table);
      return result;
    });
    // A fatal assertion in a helper leaves only the helper. The calling test is marked as failed
    // but carries on with whatever was stored.
    ASSERT_EQ(run.code, 0u);
  }

  kovtest::RunResult configs(const kovhost::NameValueList &arguments) {
    return harness_.runAction(kKOVConfigsActionName, arguments);
  }

  // Reads the table with plain SQL instead of a load, so a test can tell what was written from
  // what is served. Each row becomes "Name=Value", and a NULL value shows as "<null>" to keep it
  // apart from an empty one.
  std::vector<std::string> rowsOf(const std::string &handle) {
    std::vector<std::string> result;
    for (const auto &row : harness_.query(
             "SELECT \"Name\", \"Value\" FROM \"__KOVDB__SB_Configs__\" WHERE \"SB Handle\" = ?1"
             " ORDER BY \"KOVIDFIELD\"",
             {handle}))
      result.push_back(*row[0] + "=" + row[1].value_or("<null>"));
    return result;
  }

  kovtest::ModuleHarness harness_;
};

TEST_F(ConfigsActionTest, ServesTheHandlesRowsInFieldOrderByteForByte) {
  // The numbers arrive out of order and mixed with another handle's rows, so table order alone
  // would not give the expected text.
  store({{"Main", 7000, ""},
         {"Other", 7000, ""},
         {"Main", 7012, "Selective"},
         {"Other", 7001, "Token"},
         {"Main", 7001, "Cookie"}});
  kovtest::RunResult run = configs({{"handle", "Main"}});
  EXPECT_EQ(run.code, 0u);
  EXPECT_TRUE(run.errorPages.empty());
  // Each value ends in a tab and each unstored number in between leaves a bare tab. After "Cookie"
  // (7001) and its own tab come ten more for 7002 to 7011, then "Selective" (7012). Nothing
  // follows the last stored number, so the text is not filled up to 7073.
  const std::string body = "Main\tCookie\t\t\t\t\t\t\t\t\t\t\tSelective\t";
  EXPECT_EQ(run.output, Header(body.size()) + body);
}

TEST_F(ConfigsActionTest, StoringAFieldTwiceUpdatesItsOneRow) {
  // The second 7000 has to succeed as well, because store() asserts a zero code; it adds no row.
  // The second 7001 replaces "Token" in place.
  store({{"Main", 7000, ""}, {"Main", 7000, ""}, {"Main", 7001, "Token"}, {"Main", 7001, "Both"}});
  EXPECT_EQ(rowsOf("Main"), (std::vector<std::string>{"7000=Main", "7001=Both"}));
}

TEST_F(ConfigsActionTest, OnlyTheHandleRowGivesTheHandleAndOneTab) {
  store({{"Solo", 7000, ""}});
  // The five bytes are the four letters of "Solo" and the closing tab.
  EXPECT_EQ(configs({{"handle", "Solo"}}).output, Header(5) + "Solo\t");
}

TEST_F(ConfigsActionTest, PresentButEmptyHandleServesEveryConfigurationInHostOrder) {
  store({{"Main", 7000, ""}, {"Other", 7000, ""}, {"Main", 7001, "Cookie"}});
  kovtest::RunResult run = configs({{"handle", ""}});
  EXPECT_EQ(run.code, 0u);
  // Rows of both handles are merged by number: the two 7000 rows come first, then the 7001 row.
  // The second 7000 row already used up the next place, so no padding tab stands before "Cookie".
  const std::string body = "Main\tOther\tCookie\t";
  EXPECT_EQ(run.output, Header(body.size()) + body);
}

TEST_F(ConfigsActionTest, MissingHandleIsNotFoundWithoutAnyResponseText) {
  store({{"Main", 7000, ""}});
  // Another argument is sent but no handle at all. An empty handle would count as present and
  // serve the whole table, as in the test before.
  kovtest::RunResult run = configs({{"odbcDataSource", ""}});
  EXPECT_EQ(run.code, KOV_RESULT_NOT_FOUND);
  EXPECT_EQ(run.output, "");
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The shopping basket handle could not be found.");
  EXPECT_EQ(run.errorPages[0].suggestion,
            "Please specify a shopping basket handle with which to work.");
}

TEST_F(ConfigsActionTest, TableThatCannotBeOpenedStillGetsAHeaderWithLengthZero) {
  // The fault hits each attempt to open a table, so the table need not exist for this test.
  harness_.host().faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_OPEN_TABLE);
  kovtest::RunResult run = configs({{"handle", "Main"}});
  EXPECT_EQ(run.code, KOV_RESULT_GENERAL);
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The database could not be opened.");
  EXPECT_EQ(run.errorPages[0].suggestion, "Please contact the webmaster to report this problem.");
  // The head is still written along with the error page, unlike the missing handle and the refused
  // login, where the output stays empty.
  EXPECT_EQ(run.output, Header(0));
}

TEST_F(ConfigsActionTest, RefusedLoginWritesNothingAndNeverShowsThePassword) {
  // The data source accepts only the password "right", so the one sent below is refused at login,
  // before a table is opened.
  harness_.host().addDataSource("shop", {kovtest::FreshTestDatabase(), "owner", "right"});
  kovtest::RunResult run = configs({{"handle", "Main"},
                                    {"odbcDataSource", "shop"},
                                    {"odbcUsername", "owner"},
                                    {"odbcPassword", "Pa55-leak"}});
  EXPECT_EQ(run.code, KOV_RESULT_GENERAL);
  EXPECT_EQ(run.output, "");
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The database system could not be initialized.");
  // Searching for the first four characters also catches a password that is shown cut short.
  EXPECT_EQ(run.errorPages[0].message.find("Pa55"), std::string::npos);
  EXPECT_EQ(run.errorPages[0].suggestion.find("Pa55"), std::string::npos);
}

TEST_F(ConfigsActionTest, HandlesWithQuotesFindTheirOwnRowsAndNoOthers) {
  // The three handles would be confused by faulty quoting: "O''Brien" is "O'Brien" with its quote
  // doubled for SQL, and "O" is what remains if the text is cut at the quote.
  store({{"O'Brien", 7000, ""},
         {"O", 7000, ""},
         {"O''Brien", 7000, ""},
         {"O'Brien", 7001, "Both"},
         {"O''Brien", 7001, "Token"}});
  // Thirteen bytes are "O'Brien" and a tab (8) plus "Both" and a tab (5). In the next line the
  // extra quote and the longer "Token" make it 9 + 6 = 15.
  EXPECT_EQ(configs({{"handle", "O'Brien"}}).output, Header(13) + "O'Brien\tBoth\t");
  EXPECT_EQ(configs({{"handle", "O''Brien"}}).output, Header(15) + "O''Brien\tToken\t");
  EXPECT_EQ(rowsOf("O'Brien"), (std::vector<std::string>{"7000=O'Brien", "7001=Both"}));

  // The administration load and a second store on the same handle.
  store({{"O'Brien", 7001, "Cookie"}});
  // Filled inside the session and checked after it, because the configuration itself lives only as
  // long as the lambda's call.
  std::string method, handle;
  kovtest::RunResult run = RunInSession(harness_, [&](KOVRequest *request) {
    uint32_t table = 0;
    if (KOVOpenTable(request, KOVTable::kConfigs, &table) != KOVResult::kOK)
      return KOVResult::kGeneral;
    BasketConfiguration configuration;
    // This overload reads through a table the caller has opened and must close again; the one
    // without a table argument opens it by itself.
    KOVResult result = LoadConfiguration(request, &table, "O'Brien", configuration);
    KOVCloseTable(request, &table);
    method = str(configuration.tokenStorageMethod);
    handle = str(configuration.handle);
    return result;
  });
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(handle, "O'Brien");
  EXPECT_EQ(method, "Cookie");
  // Storing "Cookie" under "O'Brien" must leave the row of the doubled-quote handle as it was.
  EXPECT_EQ(rowsOf("O''Brien"), (std::vector<std::string>{"7000=O''Brien", "7001=Token"}));
}

TEST_F(ConfigsActionTest, BasketPageLoadWithEmptyHandleLetsTheLastRowOfANumberWin) {
  store(
      {{"Main", 7000, ""}, {"Main", 7001, "Cookie"}, {"Other", 7000, ""}, {"Other", 7001, "Both"}});
  std::string handle, method;
  kovtest::RunResult run = RunInSession(harness_, [&](KOVRequest *request) {
    BasketConfiguration configuration;
    // With an empty handle the rows of both configurations go into one record. Those of "Other"
    // were stored later, so they overwrite the handle and the method set by "Main".
    KOVResult result = LoadConfiguration(request, "", configuration);
    handle = str(configuration.handle);
    method = str(configuration.tokenStorageMethod);
    return result;
  });
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(handle, "Other");
  EXPECT_EQ(method, "Both");
}

// Rows as the table may hold them whatever wrote them: several rows for one
// number (two saves racing), numbers outside the record, gaps, long and
// empty values. Both loads must give what reading every row of the handle
// in table order gives, the last row of a number winning.
TEST_F(ConfigsActionTest, LoadsTakeEveryRowOfTheHandleInTableOrderTheLastOfANumberWinning) {
  store({{"Main", 7000, ""}});
  const std::string longValue(300, 'v');
  const std::vector<Row> rows = {
      {"Main", 7001, "Cookie"},  {"Other", 7002, "not ours"}, {"Main", 7012, "Selective"},
      {"Main", 7001, "Both"},    {"Main", 6999, "below"},     {"Main", 7074, "above"},
      {"Main", 7073, longValue}, {"Main", 7002, ""},          {"Main", 7012, "Manual"},
  };
  for (const Row &row : rows) {
    // Inserted by SQL because StoreConfigurationField keeps one row for a number and would update
    // the first 7001 row instead of adding a second.
    harness_.execute(
        "INSERT INTO \"__KOVDB__SB_Configs__\" (\"SB Handle\", \"Name\", \"Value\")"
        " VALUES (?1, ?2, ?3)",
        {row.handle, std::to_string(row.number), row.value});
  }
  // Field i holds number 7000 + i, so the 74 places cover 7000 to 7073. Later rows overwrite
  // earlier ones: place 1 ends as "Both", place 12 as "Manual", and 6999 and 7074 are left out.
  std::vector<std::string> expected(74);
  expected[0] = "Main";
  for (const Row &row : rows) {
    if (row.handle == "Main" && row.number >= 7000 && row.number <= 7073)
      expected[row.number - 7000] = row.value;
  }

  // The served text: the handle's rows in number order (a number's rows in
  // table order), each value at its number's place; numbers past the record
  // get no padding.
  std::vector<Row> ordered = {{"Main", 7000, "Main"}};
  for (const Row &row : rows) {
    if (row.handle == "Main") ordered.push_back(row);
  }
  // The sort must be stable, or "Cookie" and "Both", both 7001, could change places in the
  // expected text.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Row &a, const Row &b) { return a.number < b.number; });
  std::string served;
  // The position moves on with each value written as well as each place skipped, so surplus rows
  // shorten later padding. The 6999 row and the second 7001 row bring it to 7005 before
  // "Selective", which gives seven tabs (7005 to 7011) instead of nine.
  uint32_t position = 7000;
  for (const Row &row : ordered) {
    for (; position < row.number && position <= 7073; ++position) served += '\t';
    served += row.value + '\t';
    ++position;
  }

  // With the host's one-call record read and without it (a host that
  // refuses it is asked field by field).
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "record read refused" : "record read offered");
    // The fault stays in force once set, so the pass with the record read offered has to come
    // first.
    if (refused)
      harness_.host().faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_GET_RECORD);
    std::vector<std::string> basketPage(74), administration(74);
    kovtest::RunResult run = RunInSession(harness_, [&](KOVRequest *request) {
      BasketConfiguration configuration;
      KOVResult result = LoadConfiguration(request, "Main", configuration);
      for (uint32_t i = 0; i < 74; ++i) basketPage[i] = str(configuration.field(i));
      if (result != KOVResult::kOK) return result;
      uint32_t table = 0;
      if (KOVOpenTable(request, KOVTable::kConfigs, &table) != KOVResult::kOK)
        return KOVResult::kGeneral;
      // A fresh record, so that nothing left from the first load can hide a field the second one
      // misses.
      BasketConfiguration again;
      result = LoadConfiguration(request, &table, "Main", again);
      KOVCloseTable(request, &table);
      for (uint32_t i = 0; i < 74; ++i) administration[i] = str(again.field(i));
      return result;
    });
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(basketPage, expected);
    EXPECT_EQ(administration, expected);
    // The served text holds the rows 6999 and 7074 as well, though neither record above has a
    // place for them.
    EXPECT_EQ(configs({{"handle", "Main"}}).output, Header(served.size()) + served);
  }
}

TEST_F(ConfigsActionTest, AdministrationLoadRefusesAnEmptyHandle) {
  kovtest::RunResult run = RunInSession(harness_, [](KOVRequest *request) {
    uint32_t table = 0;
    // The table is defined here first, so the refusal below can only come from the empty handle.
    if (KOVOpenOrDefineTable(request, KOVTable::kConfigs, &table) != KOVResult::kOK)
      return KOVResult::kGeneral;
    BasketConfiguration configuration;
    KOVResult result = LoadConfiguration(request, &table, "", configuration);
    KOVCloseTable(request, &table);
    return result;
  });
  EXPECT_EQ(run.code, KOV_RESULT_NOT_FOUND);
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The shopping basket handle could not be found.");
}

TEST_F(ConfigsActionTest, BasketPageLoadReportsATableThatCannotBeOpened) {
  harness_.host().faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_OPEN_TABLE);
  // No table is opened by the test; LoadConfiguration does it, and its failure comes back as the
  // result of the session.
  kovtest::RunResult run = RunInSession(harness_, [](KOVRequest *request) {
    BasketConfiguration configuration;
    return LoadConfiguration(request, "Main", configuration);
  });
  EXPECT_EQ(run.code, KOV_RESULT_GENERAL);
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The database could not be opened.");
}

}  // namespace

namespace {

// The served text of a handle is kept under the table's generation: a row
// changed without it is not seen, and a new generation is served afresh.
TEST_F(ConfigsActionTest, ServesTheKeptTextWhileTheGenerationHolds) {
  store({{"Main", 7000, ""}, {"Main", 7001, "Cookie"}});
  // The store's own session held its generations; this drops them.
  KOVConfigurationCache::shared().clear();
  // The first request after the clearing reads the rows and keeps the text it served.
  const std::string first = configs({{"handle", "Main"}}).output;
  EXPECT_NE(first.find("Main\tCookie\t"), std::string::npos) << first;
  // Plain SQL changes the value but not the row numbered 6999, which holds the generation, so the
  // next request still gets the kept text.
  harness_.execute(
      "UPDATE \"__KOVDB__SB_Configs__\" SET \"Value\" = 'Token' WHERE \"Name\" = 7001");
  EXPECT_EQ(configs({{"handle", "Main"}}).output, first);
  harness_.execute("UPDATE \"__KOVDB__SB_Configs__\" SET \"Value\" = 'next' WHERE \"Name\" = 6999");
  EXPECT_NE(configs({{"handle", "Main"}}).output.find("Main\tToken\t"), std::string::npos);
  // The cache is shared by the whole process, so the kept text is dropped before another test
  // runs.
  KOVConfigurationCache::shared().clear();
}

}  // namespace
