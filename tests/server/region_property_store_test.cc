// Region properties kept in the host's database, on both engines: what the
// region editor stores is what the tag check finds, and a lookup for a
// request whose session is open reads inside that session.
#include "core/region_property_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/host.h"
#include "core/host_database_session.h"
#include "core/host_result_codes.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/host_result_printer.h"
#include "support/service_calls.h"
#include "support/test_postgres.h"

namespace {

using kovhost::DatabaseRegionPropertyStore;
using kovhost::DatabaseSession;
using kovhost::HostDatabase;

class RegionStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = open();
    if (database_ == nullptr && GetParam() == "postgresql") {
      GTEST_SKIP() << kovtest::PostgresUnavailable();
    }
    ASSERT_NE(database_, nullptr);
    store_ = std::make_shared<DatabaseRegionPropertyStore>(database_);
    std::string error;
    ASSERT_TRUE(store_->prepare(&error)) << error;
  }

  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // A fresh database of the engine. SQLite in a file: a lookup inside a
  // session is only told apart from one beside it when another connection
  // can write meanwhile.
  std::shared_ptr<HostDatabase> open() {
    if (GetParam() == "postgresql") return kovtest::FreshPostgresDatabase();
    if (folder_.empty()) {
      char folder[] = "/tmp/kovhost-regions-XXXXXX";
      if (mkdtemp(folder) == nullptr) return nullptr;
      folder_ = folder;
    }
    return kovhost::Database::OpenFile(folder_ + "/host" + std::to_string(files_++) + ".sqlite");
  }

  std::string value(const std::string &region, const std::string &name,
                    DatabaseSession *session = nullptr) {
    return store_->lookUp(region, name, session).value_or("<none>");
  }

  std::shared_ptr<HostDatabase> database_;
  std::shared_ptr<DatabaseRegionPropertyStore> store_;
  std::string folder_;
  int files_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, RegionStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto &info) { return info.param; });

TEST_P(RegionStoreTest, KeepsOneValuePerRegionAndExactName) {
  ASSERT_TRUE(store_->set("/shop/", "kovBuyMe", "no"));
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "yes"));
  ASSERT_TRUE(store_->set("/O'Brien's/", "kovSendOrder", "it's \xC3\xA9"));
  ASSERT_TRUE(store_->set("/shop/", "kovBuyMe", "yes"));  // replaces
  struct Case {
    const char *region;
    const char *name;
    const char *value;
  } cases[] = {
      {"/shop/", "kovBuyMe", "yes"},
      {"/", "kovBuyMe", "yes"},
      {"/O'Brien's/", "kovSendOrder", "it's \xC3\xA9"},
      {"/shop/", "kovbuyme", "<none>"},
      {"/SHOP/", "kovBuyMe", "<none>"},
      {"/shop", "kovBuyMe", "<none>"},
  };
  for (const Case &c : cases) EXPECT_EQ(value(c.region, c.name), c.value) << c.region << c.name;
  EXPECT_TRUE(store_->remove("/shop/", "kovBuyMe"));
  EXPECT_TRUE(store_->remove("/shop/", "kovBuyMe"));  // gone already
  EXPECT_EQ(value("/shop/", "kovBuyMe"), "<none>");
  EXPECT_EQ(value("/", "kovBuyMe"), "yes");
}

TEST_P(RegionStoreTest, ALookupInAnOpenSessionReadsFromItsSnapshot) {
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "yes"));
  kovhost::HostResult code = kovhost::HostResult::kOk;
  std::unique_ptr<DatabaseSession> session = DatabaseSession::Begin(database_, false, &code);
  ASSERT_EQ(code, kovhost::HostResult::kOk);
  EXPECT_EQ(value("/", "kovBuyMe", session.get()), "yes");
  // Another request's editor changes it meanwhile, on a connection of its own.
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "no"));
  EXPECT_EQ(value("/", "kovBuyMe", session.get()), "yes");
  EXPECT_EQ(value("/", "kovBuyMe"), "no");
  EXPECT_EQ(session->commit(), kovhost::HostResult::kOk);
  // A session that is over is not asked any more.
  EXPECT_EQ(value("/", "kovBuyMe", session.get()), "no");
}

TEST_P(RegionStoreTest, ASessionOnAnotherDatabaseIsLeftAlone) {
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "no"));
  const std::shared_ptr<HostDatabase> other = open();
  ASSERT_NE(other, nullptr);
  kovhost::HostResult code = kovhost::HostResult::kOk;
  std::unique_ptr<DatabaseSession> session = DatabaseSession::Begin(other, true, &code);
  ASSERT_EQ(code, kovhost::HostResult::kOk);
  // The other database has no region table: asked there, PostgreSQL would
  // also end the session's transaction.
  EXPECT_EQ(value("/", "kovBuyMe", session.get()), "no");
  uint32_t handle = 0;
  EXPECT_EQ(session->openTable("Lines", KOV_OPEN_DEFINE, &handle), kovhost::HostResult::kOk);
  EXPECT_EQ(session->commit(), kovhost::HostResult::kOk);
}

// The page service a tag check calls, between "MIni" and "MTrm": the value
// comes back and the session's work still lands.
TEST_P(RegionStoreTest, ThePageServiceLooksUpInsideTheRequestsSession) {
  ASSERT_TRUE(store_->set("/shop/", "kovBuyMe", "no"));
  kovhost::Host host;
  host.setDefaultDatabase(database_);
  host.setRegionStore(store_);
  kovtest::ServiceCalls calls(host);
  calls.request().regionKey = "/shop/";
  std::string found;
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "no");
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t handle = 0;
  ASSERT_EQ(calls.open("Lines", KOV_OPEN_DEFINE, &handle), 0u);
  ASSERT_EQ(calls.addField(handle, "Code", KOV_FIELD_WORD(0, KOV_KIND_TEXT, 20)), 0u);
  found.clear();
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "no");
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovSendOrder", &found),
            kovhost::HostResultCode(kovhost::HostResult::kNotFound));
  EXPECT_EQ(calls.create(handle), 0u);
  EXPECT_EQ(calls.setText(handle, "Code", "P1"), 0u);
  EXPECT_EQ(calls.add(handle), 0u);
  EXPECT_EQ(calls.end(), 0u);
  std::vector<kovhost::ResultRow> rows;
  ASSERT_TRUE(database_->query("SELECT count(*) FROM \"Lines\"", &rows));
  EXPECT_EQ(rows[0][0].value_or(""), "1");
}

// The same service on a first try, whose session begins deferred: it reads
// in the request's snapshot, not beside it.
TEST_P(RegionStoreTest, ThePageServiceReadsFromTheRequestsSnapshot) {
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "yes"));
  kovhost::Host host;
  host.setDefaultDatabase(database_);
  host.setRegionStore(store_);
  kovtest::ServiceCalls calls(host, kovhost::SessionStart::kDeferred);
  calls.request().regionKey = "/";
  ASSERT_EQ(calls.begin(), 0u);
  std::string found;
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "yes");
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "no"));
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "yes");
  EXPECT_EQ(calls.end(), 0u);
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "no");
}

// A first try's tag check comes before "MIni": it reads in a session that
// "MIni" then takes over, so the check and the tag's work see one snapshot.
TEST_P(RegionStoreTest, ATagCheckBeforeTheSessionReadsInTheSessionItOpens) {
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "yes"));
  kovhost::Host host;
  host.setDefaultDatabase(database_);
  host.setRegionStore(store_);
  kovtest::ServiceCalls calls(host, kovhost::SessionStart::kDeferred);
  calls.request().regionKey = "/";
  std::string found;
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "yes");
  ASSERT_TRUE(store_->set("/", "kovBuyMe", "no"));
  ASSERT_EQ(calls.begin(), 0u);
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "yes");
  EXPECT_EQ(calls.end(), 0u);
  EXPECT_FALSE(calls.context().lostChanges());
  EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  EXPECT_EQ(found, "no");

  // The session is the module's as any other: what it writes lands.
  kovtest::ServiceCalls writer(host, kovhost::SessionStart::kDeferred);
  writer.request().regionKey = "/";
  EXPECT_EQ(writer.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
  ASSERT_EQ(writer.begin(), 0u);
  uint32_t handle = 0;
  ASSERT_EQ(writer.open("Lines", KOV_OPEN_DEFINE, &handle), 0u);
  ASSERT_EQ(writer.addField(handle, "Code", KOV_FIELD_WORD(0, KOV_KIND_TEXT, 20)), 0u);
  EXPECT_EQ(writer.create(handle), 0u);
  EXPECT_EQ(writer.setText(handle, "Code", "P1"), 0u);
  EXPECT_EQ(writer.add(handle), 0u);
  EXPECT_EQ(writer.end(), 0u);
  EXPECT_FALSE(writer.context().lostChanges());
  std::vector<kovhost::ResultRow> rows;
  ASSERT_TRUE(database_->query("SELECT count(*) FROM \"Lines\"", &rows));
  EXPECT_EQ(rows[0][0].value_or(""), "1");
}

// Around the session the check borrows nothing that could hold up others:
// a call without "MIni" (a disabled tag, the region editor) loses nothing,
// what it sets lands at once and is what it reads next, and a retry, which
// takes the write lock, looks up beside its session.
TEST_P(RegionStoreTest, TagChecksAroundTheSessionHoldNothingBack) {
  kovhost::Host host;
  host.setDefaultDatabase(database_);
  host.setRegionStore(store_);
  for (kovhost::SessionStart start :
       {kovhost::SessionStart::kDeferred, kovhost::SessionStart::kWriteIntent}) {
    ASSERT_TRUE(store_->set("/", "kovBuyMe", "yes"));
    kovtest::ServiceCalls calls(host, start);
    calls.request().regionKey = "/";
    std::string found;
    EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
    EXPECT_EQ(found, "yes");
    EXPECT_EQ(calls.writePair(KOV_PAGE_SET_REGION_PROPERTY, "kovBuyMe", "no"), 0u);
    EXPECT_EQ(calls.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &found), 0u);
    EXPECT_EQ(found, "no");
    // Another request's editor, on a connection of its own, while this
    // call's check is still open.
    EXPECT_TRUE(store_->set("/", "kovSendOrder", "no"));
    calls.context().finish();
    EXPECT_FALSE(calls.context().lostChanges());
    EXPECT_EQ(value("/", "kovSendOrder"), "no");
  }
}

}  // namespace
