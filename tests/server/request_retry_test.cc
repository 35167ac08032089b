// A module request whose database session meets another session's write is
// run again by the host: only the committed try's output, page variables and
// headers stay, and past the bound the module meets a failing "MIni".
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/host.h"
#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/module_side_calls.h"
#include "support/service_calls.h"
#include "support/test_postgres.h"

namespace {

using kovhost::Database;
using kovhost::Host;
using kovhost::HostDatabase;
using kovhost::HostRequest;
using kovtest::TextIn;

// The host calls the plain function FakeModule, which passes the call on to the closure the
// running test stored here. Those closures capture the test's locals by reference, so they must
// not run after its body has returned; TearDown clears them.
std::function<uint32_t(KOVRequest *)> moduleBody;

uint32_t FakeModule(KOVRequest *request) { return moduleBody(request); }

// The module's session steps on table "stock" (one record, field "Units").
struct StockCalls {
  explicit StockCalls(KOVRequest *r) : r(r) {}

  uint32_t begin() { return kovtest::CallDatabase(r, KOV_DB_INITIALIZE); }
  // Stops at the first nonzero code and returns it. The open call fills in handle, which the later
  // methods pass on, so this has to succeed before units or setUnits is used.
  uint32_t openFirst() {
    TextIn table("stock");
    TextIn empty("");
    uint32_t mode = KOV_OPEN_NORMAL;
    if (uint32_t code =
            kovtest::CallDatabase(r, KOV_DB_OPEN_TABLE, &handle, table.data(), table.sizeSlot(),
                                  empty.data(), empty.sizeSlot(), &mode)) {
      return code;
    }
    if (uint32_t code = kovtest::CallDatabase(r, KOV_DB_SELECT_RECORDS, &handle, empty.data(),
                                              empty.sizeSlot())) {
      return code;
    }
    return kovtest::CallDatabase(r, KOV_DB_MOVE_FIRST, &handle);
  }
  int32_t units() {
    TextIn field("Units");
    int32_t value = 0;
    uint32_t size = 4;
    uint32_t type = KOV_VALUE_SIGNED;
    kovtest::CallDatabase(r, KOV_DB_GET_FIELD_VALUE, &handle, field.data(), field.sizeSlot(),
                          &value, &size, &type);
    return value;
  }
  uint32_t setUnits(int32_t value) {
    TextIn field("Units");
    uint32_t size = 4;
    uint32_t type = KOV_VALUE_SIGNED;
    if (uint32_t code = kovtest::CallDatabase(r, KOV_DB_SET_FIELD_VALUE, &handle, field.data(),
                                              field.sizeSlot(), &value, &size, &type)) {
      return code;
    }
    return kovtest::CallDatabase(r, KOV_DB_UPDATE_RECORD, &handle);
  }
  // The caller learns from the terminate call whether the session's work landed; the code of the
  // close is dropped.
  uint32_t end() {
    kovtest::CallDatabase(r, KOV_DB_CLOSE_TABLE, &handle);
    return kovtest::CallDatabase(r, KOV_DB_TERMINATE);
  }

  KOVRequest *r;
  uint32_t handle = 0;
};

// On SQLite (a file, so that sessions have connections of their own) and on
// PostgreSQL, whose serialization failures take the same road.
class RequestRetryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    if (GetParam() == "postgresql") {
      database_ = kovtest::FreshPostgresDatabase();
      if (database_ == nullptr) GTEST_SKIP() << kovtest::PostgresUnavailable();
    } else {
      ASSERT_NE(mkdtemp(folder_), nullptr);
      path_ = std::string(folder_) + "/host.sqlite";
      database_ = Database::OpenFile(path_, {}, &error);
    }
    ASSERT_NE(database_, nullptr) << error;
    ASSERT_TRUE(
        database_->defineTable("stock", {{"Units", KOV_FIELD_WORD(0, KOV_KIND_SIGNED, 0)}}, &error))
        << error;
    ASSERT_TRUE(database_->execute("INSERT INTO stock (\"Units\") VALUES (1)", &error)) << error;
    host_.setDefaultDatabase(database_);
  }
  void TearDown() override {
    moduleBody = nullptr;
    // The host and the fixture both give up the database before its files are deleted. rmdir takes
    // only an empty folder, so the files SQLite may leave beside the database in WAL mode have to
    // go first.
    host_.setDefaultDatabase(nullptr);
    database_.reset();
    if (path_.empty()) return;
    for (const char *suffix : {"", "-wal", "-shm"}) std::remove((path_ + suffix).c_str());
    rmdir(folder_);
  }

  // Reads through the database and not through a module session, so the tests compare what was
  // committed. The fallback texts cannot pass for a number.
  std::string units() {
    std::vector<kovhost::ResultRow> rows;
    if (!database_->query("SELECT \"Units\" FROM stock", &rows) || rows.empty()) return "?";
    return rows[0][0].value_or("null");
  }

  char folder_[32] = "/tmp/kovhost-retry-XXXXXX";
  std::string path_;
  std::shared_ptr<HostDatabase> database_;
  Host host_{&FakeModule};
};

INSTANTIATE_TEST_SUITE_P(Engines, RequestRetryTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto &info) { return info.param; });

// Try 1 reads 1 unit, the other request then stores 0 and commits, and try 1's own write is
// answered with kConflict. The host discards that try and calls the module again; try 2 reads 0,
// writes nothing to the table and ends with "sold out".
TEST_P(RequestRetryTest, ATryThatMeetsAnotherWriteIsDiscardedAndRunAgain) {
  int tries = 0;
  uint32_t firstWrite = 0;
  moduleBody = [&](KOVRequest *r) -> uint32_t {
    ++tries;
    kovtest::WritePage(r, "try " + std::to_string(tries) + ";");
    kovtest::SetNamed(r, KOV_PAGE_SET_PAGE_VARIABLE, "try" + std::to_string(tries), "yes");
    StockCalls calls(r);
    if (calls.begin() != 0 || calls.openFirst() != 0) return 1;
    const int32_t seen = calls.units();
    // The other session has to end between this try's read and its write: before the read, try 1
    // would simply see 0 and meet no conflict.
    if (tries == 1) {
      // Another request takes the unit after this one read it.
      kovtest::ServiceCalls other(host_);
      uint32_t t = 0;
      EXPECT_EQ(other.begin(), 0u);
      EXPECT_EQ(other.open("stock", KOV_OPEN_NORMAL, &t), 0u);
      EXPECT_EQ(other.select(t, ""), 0u);
      EXPECT_EQ(other.first(t), 0u);
      EXPECT_EQ(other.setSigned(t, "Units", 0), 0u);
      EXPECT_EQ(other.update(t), 0u);
      EXPECT_EQ(other.end(), 0u);
    }
    if (seen < 1) {
      kovtest::WritePage(r, "sold out");
      return calls.end();
    }
    // Try 1 writes 1 - 1 = 0, the very number the other request stored, so the conflict is about
    // the record having been written meanwhile and not about differing values.
    const uint32_t wrote = calls.setUnits(seen - 1);
    if (tries == 1) firstWrite = wrote;
    // The module turns the conflict into its general error, so the returned code does not tell the
    // host that a rerun is due; the host has to go by the conflict the service call met.
    if (wrote != 0) return KOV_RESULT_GENERAL;
    kovtest::WritePage(r, "sold");
    return calls.end();
  };
  HostRequest request;
  request.output = "before;";
  request.pageVariables["kept"] = "1";
  EXPECT_EQ(host_.process(KOV_REQUEST_ACTION, request), 0u);
  EXPECT_EQ(firstWrite, kovhost::HostResultCode(kovhost::HostResult::kConflict));
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(request.output, "before;try 2;sold out");
  EXPECT_EQ(request.pageVariables,
            (std::map<std::string, std::string>{{"kept", "1"}, {"try2", "yes"}}));
  EXPECT_EQ(request.retries, 1u);
  EXPECT_EQ(host_.retryCounts().retries, 1u);
  EXPECT_EQ(units(), "0");  // never -1
}

// The fault makes the update in setUnits conflict on all kMaxTries ordinary tries. One last run
// follows, whose begin fails, and there the module shows its error page. If kMaxTries were 3, that
// would be 4 runs but a retries count of 2, as neither the first try nor the last run counts as a
// retry.
TEST_P(RequestRetryTest, ConflictsOnEveryTryEndInTheModulesDatabaseErrorPage) {
  host_.faults().failAlways(kovhost::ServiceKind::kDatabase, KOV_DB_UPDATE_RECORD,
                            kovhost::HostResult::kConflict);
  int runs = 0;
  moduleBody = [&](KOVRequest *r) -> uint32_t {
    ++runs;
    kovtest::WritePage(r, "run " + std::to_string(runs));
    StockCalls calls(r);
    if (calls.begin() != 0) {
      TextIn message("The database system could not be initialized.");
      TextIn suggestion("Please contact the webmaster to report this problem.");
      r->pageService(r->hostUserData, KOV_PAGE_SHOW_ERROR, message.data(), message.sizeSlot(),
                     suggestion.data(), suggestion.sizeSlot(), nullptr);
      return KOV_RESULT_GENERAL;
    }
    if (calls.openFirst() != 0 || calls.setUnits(0) != 0) return KOV_RESULT_GENERAL;
    return calls.end();
  };
  HostRequest request;
  EXPECT_EQ(host_.process(KOV_REQUEST_TAG, request), KOV_RESULT_GENERAL);
  EXPECT_EQ(runs, Host::kMaxTries + 1);
  EXPECT_EQ(request.output, "run " + std::to_string(Host::kMaxTries + 1));
  ASSERT_EQ(request.errorPages.size(), 1u);
  EXPECT_EQ(request.errorPages[0].message, "The database system could not be initialized.");
  EXPECT_EQ(request.retries, static_cast<uint32_t>(Host::kMaxTries - 1));
  EXPECT_EQ(host_.retryCounts().exhausted, 1u);
  EXPECT_EQ(units(), "1");
}

// Many requests at once for the last unit: one sells it, every other one
// reads 0 (after a retry, when it had read 1 before the sale landed).
TEST_P(RequestRetryTest, ConcurrentBuyersOfTheLastUnitSellItOnce) {
  constexpr int kBuyers = 12;
  constexpr int kRounds = 10;
  std::atomic<int> sold{0};
  moduleBody = [&](KOVRequest *r) -> uint32_t {
    StockCalls calls(r);
    if (calls.begin() != 0 || calls.openFirst() != 0) return 1;
    const int32_t seen = calls.units();
    if (seen >= 1) {
      if (calls.setUnits(seen - 1) != 0) return 2;
      if (calls.end() != 0) return 3;
      // Counted after the commit has succeeded: a try that conflicts returns earlier and may be
      // run again, and counting it would make one unit look sold twice.
      ++sold;
      return 0;
    }
    return calls.end();
  };
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(database_->execute("UPDATE stock SET \"Units\" = 1"));
    sold = 0;
    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    std::vector<uint32_t> results(kBuyers, 99);
    std::vector<std::thread> buyers;
    for (int i = 0; i < kBuyers; ++i) {
      buyers.emplace_back([&, i] {
        {
          // Holds the buyers until all 12 have arrived, so that their requests start together. The
          // last one notifies, and the predicate covers wakeups that come too early. The lock ends
          // with this block; held during process, it would let the requests through one at a time.
          std::unique_lock<std::mutex> lock(mutex);
          if (++ready == kBuyers) go.notify_all();
          go.wait(lock, [&] { return ready == kBuyers; });
        }
        HostRequest request;
        results[i] = host_.process(KOV_REQUEST_ACTION, request);
      });
    }
    for (std::thread &buyer : buyers) buyer.join();
    for (int i = 0; i < kBuyers; ++i) EXPECT_EQ(results[i], 0u) << "buyer " << i;
    EXPECT_EQ(sold.load(), 1) << "round " << round;
    EXPECT_EQ(units(), "0");
  }
  // One sale lands in a round, so a buyer that lost to it reads 0 on its next try, has nothing to
  // write and stays within the bound.
  EXPECT_EQ(host_.retryCounts().exhausted, 0u);
}

}  // namespace
