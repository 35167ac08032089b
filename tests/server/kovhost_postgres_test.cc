// kovhost on PostgreSQL: hosts that start together against one new database
// run the site's first-start script once, and then serve the same shop.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/postgres/postgres_database.h"
#include "kovhost_process.h"
#include "support/test_postgres.h"

namespace {

// Host processes with site and data folders of their own share one new PostgreSQL address and are
// started from parallel threads. The script's two rows then serve as the counter: the test reads
// the table over its own connection, then asks the hosts for that configuration over HTTP. The
// script and its converted copy must lie in a site before its host starts.
const char kFirstStart[] = R"sql(
CREATE TABLE "__KOVDB__SB_Configs__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT, "Name" INTEGER, "Value" TEXT);
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('shared', 7000, 'shared'), ('shared', 7001, 'Cookie');
)sql";

TEST(KovhostOnPostgres, HostsStartingTogetherRunTheFirstStartOnce) {
  const std::string address = kovtest::FreshPostgresAddress();
  if (address.empty()) GTEST_SKIP() << kovtest::PostgresUnavailable();
  constexpr int kHosts = 3;
  std::vector<std::unique_ptr<kovtest::KovhostProcess>> hosts;
  for (int i = 0; i < kHosts; ++i) {
    hosts.push_back(std::make_unique<kovtest::KovhostProcess>());
    hosts.back()->writeSite("setup/first-start.sql", kFirstStart);
    // writeSite makes this converted copy itself only when KOV_TEST_ENGINE is postgresql. Here
    // PostgreSQL is used whatever that variable says, so the test runs the tool.
    const std::string converted =
        std::string("python3 " KOV_SOURCE_DIR "/tools/setup-sql-to-postgres.py ") +
        (hosts.back()->site() / "setup/first-start.sql").string() + " > " +
        (hosts.back()->site() / "setup/first-start.postgresql.sql").string();
    ASSERT_EQ(std::system(converted.c_str()), 0);
  }
  std::vector<std::thread> starting;
  // Holds int and not bool: vector<bool> packs its elements into shared bits, so threads writing
  // neighbouring ones would race.
  std::vector<int> started(kHosts, 0);
  for (int i = 0; i < kHosts; ++i) {
    starting.emplace_back([&, i] {
      started[i] = hosts[i]->start({"--database", address}) ? 1 : 0;
    });
  }
  for (std::thread &thread : starting) thread.join();
  // Checked after the joins, because an ASSERT that returned earlier would destroy joinable
  // threads and end the test program.
  for (int i = 0; i < kHosts; ++i) ASSERT_EQ(started[i], 1) << "host " << i;

  std::string error;
  auto database = kovhost::PostgresDatabase::Open(address, {}, &error);
  ASSERT_NE(database, nullptr) << error;
  std::vector<kovhost::ResultRow> rows;
  ASSERT_TRUE(database->query("SELECT count(*) FROM \"__KOVDB__SB_Configs__\"", &rows, &error))
      << error;
  // A second run of the INSERT would make this 4.
  EXPECT_EQ(rows.at(0).at(0).value_or(""), "2");
  // Every host serves the configuration the one run stored.
  for (int i = 0; i < kHosts; ++i) {
    httplib::Result configs =
        hosts[i]->client().Get("/kov/actions/ShoppingBasketConfigs?handle=shared");
    ASSERT_TRUE(configs);
    EXPECT_EQ(configs->body.rfind("shared\tCookie\t", 0), 0u) << configs->body;
  }
  for (auto &host : hosts) EXPECT_EQ(host->stop(), 0) << host->errors();
}

}  // namespace
