// What the host takes from one module request: no text longer than its
// field's declared size, and no more than the write limit in all. A refused
// write changes nothing, and the request may go on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/service_calls.h"
#include "support/test_postgres.h"

namespace {

using kovhost::Database;
using kovhost::Host;
using kovtest::ServiceCalls;

// The last argument is the size the tests below measure against: 25 bytes here and 4 for kTiny.
constexpr uint32_t kShort = KOV_FIELD_WORD(0x02, KOV_KIND_TEXT, 25);
constexpr uint32_t kTiny = KOV_FIELD_WORD(0, KOV_KIND_TEXT, 4);
// With size 0 there is no limit of the field's own: the cases below store 5,000 bytes in it.
constexpr uint32_t kUnsized = KOV_FIELD_WORD(0, KOV_KIND_TEXT, 0);
constexpr uint32_t kMemo = KOV_FIELD_WORD(0, KOV_KIND_MEMO, 0);
// The 4 is no limit on the text's length here, since "12345678.1234" with its 13 characters is
// accepted.
constexpr uint32_t kDecimal = KOV_FIELD_WORD(0, KOV_KIND_DECIMAL, 4);

// On both engines: SQLite in memory and a schema of its own in the test
// PostgreSQL.
class WriteLimitsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    // Without a test PostgreSQL the test is skipped, not failed; a SQLite database that can't be
    // opened fails at the assertion below.
    if (GetParam() == "postgresql") {
      database_ = kovtest::FreshPostgresDatabase();
      if (database_ == nullptr) GTEST_SKIP() << kovtest::PostgresUnavailable();
    } else {
      database_ = Database::OpenInMemory({}, &error);
    }
    ASSERT_NE(database_, nullptr) << error;
    ASSERT_TRUE(database_->defineTable("lines",
                                       {{"Short", kShort},
                                        {"Tiny", kTiny},
                                        {"Unsized", kUnsized},
                                        {"Memo", kMemo},
                                        {"Decimal", kDecimal}},
                                       &error))
        << error;
    // Host and fixture share one database, so scalar() sees what the requests have stored.
    host_.setDefaultDatabase(database_);
  }

  // A failed query or an empty result gives "?" and an SQL NULL gives "null", so a missing record
  // can be told from an unset field.
  std::string scalar(const std::string &sql) {
    std::vector<kovhost::ResultRow> rows;
    if (!database_->query(sql, &rows) || rows.empty()) return "?";
    return rows[0][0].value_or("null");
  }

  std::shared_ptr<kovhost::HostDatabase> database_;
  Host host_;
};

INSTANTIATE_TEST_SUITE_P(Engines, WriteLimitsTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto &info) { return info.param; });

TEST_P(WriteLimitsTest, TextLongerThanItsFieldIsRefusedWholeAndNothingIsCut) {
  struct Case {
    const char *field;
    std::string value;
    uint32_t expected;
  };
  const Case cases[] = {
      {"Short", std::string(25, 's'), 0},
      {"Short", std::string(26, 's'), kovhost::HostResultCode(kovhost::HostResult::kValueTooLong)},
      {"Short", std::string(10u << 20, 'q'),
       kovhost::HostResultCode(kovhost::HostResult::kValueTooLong)},
      {"Short", "", 0},
      // Bytes, not characters: 12 two-byte letters and one more byte.
      {"Short", std::string(12 * 2, '\xC3') + "x", 0},
      {"Short", std::string(13 * 2, '\xC3'),
       kovhost::HostResultCode(kovhost::HostResult::kValueTooLong)},
      {"Tiny", "1234", 0},
      {"Tiny", "12345", kovhost::HostResultCode(kovhost::HostResult::kValueTooLong)},
      {"Unsized", std::string(5000, 'u'), 0},
      {"Memo", std::string(100000, 'm'), 0},
      {"Decimal", "12345678.1234", 0},
  };
  // Every case runs in a request and a record of its own, so a refusal in one can't carry over to
  // the next.
  for (const Case &c : cases) {
    ServiceCalls calls(host_);
    ASSERT_EQ(calls.begin(), 0u);
    uint32_t t = 0;
    ASSERT_EQ(calls.open("lines", KOV_OPEN_NORMAL, &t), 0u);
    ASSERT_EQ(calls.create(t), 0u);
    EXPECT_EQ(calls.setText(t, c.field, c.value), c.expected) << c.field << " " << c.value.size();
    // The add must succeed after a refusal as well: the record is then stored with the field
    // unset, which the query below sees as "null".
    EXPECT_EQ(calls.add(t), 0u);
    ASSERT_EQ(calls.end(), 0u);
    // Records of earlier cases are still in the table; the highest KOVIDFIELD picks the one just
    // added.
    const std::string stored = scalar(std::string("SELECT \"") + c.field +
                                      "\" FROM \"lines\" ORDER BY \"KOVIDFIELD\" DESC LIMIT 1");
    EXPECT_EQ(stored, c.expected == 0 ? c.value : "null") << c.field << " " << c.value.size();
  }
}

TEST_P(WriteLimitsTest, NumbersAreMeasuredByTheTextTheyAreStoredAs) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("lines", KOV_OPEN_NORMAL, &t), 0u);
  ASSERT_EQ(calls.create(t), 0u);
  // The sign counts too: "-999" takes four bytes and just fits, "-1000" takes five.
  EXPECT_EQ(calls.setSigned(t, "Tiny", -999), 0u);
  EXPECT_EQ(calls.setSigned(t, "Tiny", -1000),
            kovhost::HostResultCode(kovhost::HostResult::kValueTooLong));
  EXPECT_EQ(calls.setDouble(t, "Tiny", 2.5), 0u);
  // Written out in full, 1e30 has 31 digits, more than the 25 bytes of Short.
  EXPECT_EQ(calls.setDouble(t, "Short", 1e30),
            kovhost::HostResultCode(kovhost::HostResult::kValueTooLong));
  ASSERT_EQ(calls.add(t), 0u);
  ASSERT_EQ(calls.end(), 0u);
  EXPECT_EQ(scalar("SELECT \"Tiny\" FROM \"lines\""), "2.5");
}

TEST_P(WriteLimitsTest, AnUpdatePastTheSizeLeavesTheStoredRecordAsItWas) {
  // Inserted straight into the database, so the record is there before the request begins.
  ASSERT_TRUE(database_->execute("INSERT INTO \"lines\" (\"Short\") VALUES ('kept')"));
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("lines", KOV_OPEN_NORMAL, &t), 0u);
  ASSERT_EQ(calls.select(t, ""), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  EXPECT_EQ(calls.setText(t, "Short", std::string(300, 'x')),
            kovhost::HostResultCode(kovhost::HostResult::kValueTooLong));
  EXPECT_EQ(calls.update(t), 0u);
  // The value is checked twice: here in the open request, where the refused text must not show,
  // and after the request's end in the table itself.
  std::string seen;
  EXPECT_EQ(calls.getText(t, "Short", &seen), 0u);
  EXPECT_EQ(seen, "kept");
  ASSERT_EQ(calls.end(), 0u);
  EXPECT_EQ(scalar("SELECT \"Short\" FROM \"lines\""), "kept");
}

TEST_P(WriteLimitsTest, OneRequestWritesNoMoreThanTheLimitAndTheNextStartsAfresh) {
  host_.setWriteLimit(10000);
  // The codes 1 to 4 tell which step failed before any limit came into play. They are returned
  // because ASSERT macros can't be used in a function that returns a value.
  auto addLines = [&](int count, int *added) -> uint32_t {
    ServiceCalls calls(host_);
    if (calls.begin() != 0) return 1;
    uint32_t t = 0;
    if (calls.open("lines", KOV_OPEN_NORMAL, &t) != 0) return 2;
    uint32_t refused = 0;
    for (int i = 0; i < count && refused == 0; ++i) {
      if (calls.create(t) != 0) return 3;
      refused = calls.setText(t, "Memo", std::string(1000, 'm'));
      if (refused == 0) refused = calls.add(t);
      // Counts a record once both its text and its add were accepted, so the number must equal the
      // rows in the table.
      if (refused == 0) ++*added;
    }
    // The request is ended normally even after a refusal; the records added before it stay stored.
    if (calls.end() != 0) return 4;
    return refused;
  };
  int added = 0;
  // 1,000 bytes of text and a record's overhead each: nine fit in 10,000.
  EXPECT_EQ(addLines(20, &added), kovhost::HostResultCode(kovhost::HostResult::kWriteLimit));
  // Ten texts of 1,000 bytes would fill 10,000 exactly, so it is the overhead that pushes the
  // tenth record over.
  EXPECT_EQ(added, 9);
  EXPECT_EQ(scalar("SELECT count(*) FROM \"lines\""), "9");
  added = 0;
  // Nine and five records together would pass the limit, so the five are accepted only because the
  // count begins anew with each request.
  EXPECT_EQ(addLines(5, &added), 0u);
  EXPECT_EQ(added, 5);
  EXPECT_EQ(scalar("SELECT count(*) FROM \"lines\""), "14");
}

}  // namespace
