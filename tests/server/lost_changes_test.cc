// A module request whose database session does not land is a failed
// request, whatever the module made of it: what the call recorded is
// discarded (the page it wrote may announce an order that was never stored),
// the host's error page takes its place, and the request is not run again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/module_side_calls.h"
#include "support/service_calls.h"

namespace {

using kovhost::Database;
using kovhost::Host;
using kovhost::HostRequest;
using kovtest::TextIn;

std::function<uint32_t(KOVRequest *)> moduleBody;

uint32_t FakeModule(KOVRequest *request) { return moduleBody(request); }

// A module that sells: adds an order record that refers to product `ref`,
// then tells the visitor and sends the mail, whatever "MTrm" answered (as
// the real module does: it does not look at that result).
uint32_t Sell(KOVRequest *r, int32_t ref, uint32_t *terminated) {
  if (kovtest::CallDatabase(r, KOV_DB_INITIALIZE) != 0) return KOV_RESULT_GENERAL;
  TextIn table("orders");
  TextIn empty("");
  TextIn field("Ref");
  uint32_t mode = KOV_OPEN_NORMAL;
  uint32_t handle = 0;
  uint32_t size = 4;
  uint32_t type = KOV_VALUE_SIGNED;
  if (kovtest::CallDatabase(r, KOV_DB_OPEN_TABLE, &handle, table.data(), table.sizeSlot(),
                            empty.data(), empty.sizeSlot(), &mode) != 0 ||
      kovtest::CallDatabase(r, KOV_DB_CREATE_RECORD, &handle) != 0 ||
      kovtest::CallDatabase(r, KOV_DB_SET_FIELD_VALUE, &handle, field.data(), field.sizeSlot(),
                            &ref, &size, &type) != 0 ||
      kovtest::CallDatabase(r, KOV_DB_ADD_RECORD, &handle) != 0) {
    return KOV_RESULT_GENERAL;
  }
  kovtest::CallDatabase(r, KOV_DB_CLOSE_TABLE, &handle);
  *terminated = kovtest::CallDatabase(r, KOV_DB_TERMINATE);
  kovtest::WritePage(
      r, "Thank you for your order.<kovSendMail to=\"shop@example.com\">order</kovSendMail>");
  kovtest::SetNamed(r, KOV_PAGE_SET_PAGE_VARIABLE, "kovSBTotal", "12.50");
  kovtest::SetNamed(r, KOV_PAGE_SET_RESPONSE_HEADER, "Set-Cookie", "kovToken=; path=/");
  return 0;
}

class LostChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    database_ = Database::OpenInMemory({}, &error);
    ASSERT_NE(database_, nullptr) << error;
    // A reference checked only at COMMIT: a commit that fails for a reason
    // of the database's own, not for another session.
    ASSERT_TRUE(
        database_->execute("PRAGMA foreign_keys = ON;"
                           "CREATE TABLE products (id INTEGER PRIMARY KEY);"
                           "INSERT INTO products VALUES (1);"
                           "CREATE TABLE orders (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " Ref INTEGER REFERENCES products(id) DEFERRABLE INITIALLY DEFERRED);",
                           &error))
        << error;
    host_.setDefaultDatabase(database_);
  }
  void TearDown() override { moduleBody = nullptr; }

  std::string orders() {
    std::vector<kovhost::ResultRow> rows;
    if (!database_->query("SELECT count(*) FROM orders", &rows) || rows.empty()) return "?";
    return rows[0][0].value_or("null");
  }

  // What an earlier tag of the same page recorded.
  static HostRequest PageSoFar() {
    HostRequest request;
    request.output = "earlier tag;";
    request.pageVariables["earlier"] = "1";
    request.responseHeaders.push_back({"X-Earlier", "1"});
    return request;
  }

  std::shared_ptr<Database> database_;
  Host host_{&FakeModule};
};

TEST_F(LostChangesTest, AFailedCommitDiscardsThePageTheModuleWroteAndIsNotRunAgain) {
  int runs = 0;
  uint32_t terminated = 0;
  moduleBody = [&](KOVRequest *r) {
    ++runs;
    return Sell(r, 99, &terminated);  // no such product
  };
  HostRequest request = PageSoFar();
  EXPECT_EQ(host_.process(KOV_REQUEST_TAG, request), KOV_RESULT_GENERAL);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(terminated, kovhost::HostResultCode(kovhost::HostResult::kDatabaseError));
  EXPECT_EQ(request.retries, 0u);
  EXPECT_EQ(host_.retryCounts().retries, 0u);
  EXPECT_EQ(request.output, "earlier tag;");
  EXPECT_EQ(request.pageVariables, (std::map<std::string, std::string>{{"earlier", "1"}}));
  ASSERT_EQ(request.responseHeaders.size(), 1u);
  EXPECT_EQ(request.responseHeaders[0].name, "X-Earlier");
  ASSERT_EQ(request.errorPages.size(), 1u);
  EXPECT_EQ(request.errorPages[0].message, Host::kLostChangesMessage);
  EXPECT_EQ(request.errorPages[0].suggestion, Host::kLostChangesSuggestion);
  EXPECT_EQ(orders(), "0");

  // The database itself is fine: the next sale lands and is answered.
  moduleBody = [&](KOVRequest *r) { return Sell(r, 1, &terminated); };
  HostRequest next;
  EXPECT_EQ(host_.process(KOV_REQUEST_TAG, next), 0u);
  EXPECT_EQ(terminated, 0u);
  EXPECT_TRUE(next.errorPages.empty());
  EXPECT_EQ(next.output.find("Thank you"), 0u);
  EXPECT_EQ(orders(), "1");
}

TEST_F(LostChangesTest, ASessionEndedByAFailureOrLeftOpenFailsTheRequestToo) {
  for (const bool injected : {true, false}) {
    host_.faults().clear();
    uint32_t terminated = 0;
    if (injected) {
      // "MTrm" fails before anything is committed.
      host_.faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_TERMINATE,
                                kovhost::HostResult::kDatabaseError);
      moduleBody = [&](KOVRequest *r) { return Sell(r, 1, &terminated); };
    } else {
      // The module never ends its session; the host rolls it back.
      moduleBody = [&](KOVRequest *r) {
        if (kovtest::CallDatabase(r, KOV_DB_INITIALIZE) != 0) return KOV_RESULT_GENERAL;
        TextIn table("orders");
        TextIn empty("");
        uint32_t mode = KOV_OPEN_NORMAL;
        uint32_t handle = 0;
        kovtest::CallDatabase(r, KOV_DB_OPEN_TABLE, &handle, table.data(), table.sizeSlot(),
                              empty.data(), empty.sizeSlot(), &mode);
        kovtest::CallDatabase(r, KOV_DB_CREATE_RECORD, &handle);
        kovtest::CallDatabase(r, KOV_DB_ADD_RECORD, &handle);
        kovtest::WritePage(r, "Thank you for your order.");
        return 0u;
      };
    }
    HostRequest request;
    EXPECT_EQ(host_.process(KOV_REQUEST_ACTION, request), KOV_RESULT_GENERAL) << injected;
    EXPECT_EQ(request.output, "") << injected;
    EXPECT_TRUE(request.pageVariables.empty()) << injected;
    EXPECT_TRUE(request.responseHeaders.empty()) << injected;
    ASSERT_EQ(request.errorPages.size(), 1u) << injected;
    EXPECT_EQ(orders(), "0") << injected;
  }
}

TEST_F(LostChangesTest, ACallWithoutASessionOrWithAReadOnlyOneKeepsItsOwnAnswer) {
  moduleBody = [](KOVRequest *r) {
    kovtest::WritePage(r, "no database here");
    return KOV_RESULT_MISSING_PARAMETER;
  };
  HostRequest request;
  EXPECT_EQ(host_.process(KOV_REQUEST_TAG, request), KOV_RESULT_MISSING_PARAMETER);
  EXPECT_EQ(request.output, "no database here");
  EXPECT_TRUE(request.errorPages.empty());

  moduleBody = [](KOVRequest *r) {
    if (kovtest::CallDatabase(r, KOV_DB_INITIALIZE) != 0) return KOV_RESULT_GENERAL;
    kovtest::WritePage(r, "looked");
    return kovtest::CallDatabase(r, KOV_DB_TERMINATE);
  };
  HostRequest looked;
  EXPECT_EQ(host_.process(KOV_REQUEST_TAG, looked), 0u);
  EXPECT_EQ(looked.output, "looked");
}

}  // namespace
