// A host rides through a lost database connection: when PostgreSQL restarts
// between two requests, the host's pooled connections are dead, and the
// second request is answered all the same on a new one. The host is given a
// multi-host address whose first server never answers, as a cluster's hosts
// are (the primary and its standby), so libpq's choice of the server that
// takes writes is exercised too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kovhost_process.h"

namespace {

const char kFirstStart[] = R"sql(
CREATE TABLE "__KOVDB__SB_Configs__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT, "Name" INTEGER, "Value" TEXT);
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('shared', 7000, 'shared'), ('shared', 7001, 'Cookie');
)sql";

// A PostgreSQL of the test's own (the shared one must not be restarted
// under the other tests), kept in its folder across a restart.
class OwnPostgres {
 public:
  explicit OwnPostgres(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~OwnPostgres() { (void)Script("stop"); }
  OwnPostgres(const OwnPostgres &) = delete;
  OwnPostgres &operator=(const OwnPostgres &) = delete;

  bool start() { return Script("start", " kovtest keep"); }
  bool halt() { return Script("halt"); }
  std::string address() const {
    std::string text = kovtest::ReadWholeFile(folder_ / "address");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

 private:
  bool Script(const std::string &action, const std::string &rest = "") {
    const std::string command = KOV_SOURCE_DIR "/tools/test-postgres.sh " + action + " " +
                                folder_.string() + rest + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  std::filesystem::path folder_;
};

// postgresql://kov@127.0.0.1:PORT/DB → the same with a dead server first and
// a demand for the one that takes writes.
std::string WithDeadServerFirst(const std::string &address) {
  const std::string prefix = "postgresql://kov@";
  const size_t at = address.find(prefix);
  if (at != 0) return "";
  return prefix + "127.0.0.1:1," + address.substr(prefix.size()) +
         "?target_session_attrs=read-write&connect_timeout=2";
}

TEST(DatabaseReconnect, ARequestAfterPostgresRestartedIsAnswered) {
  kovtest::KovhostProcess host;
  OwnPostgres postgres(host.root() / "postgres");
  if (!postgres.start()) GTEST_SKIP() << "no PostgreSQL server to start here";
  const std::string address = WithDeadServerFirst(postgres.address());
  ASSERT_FALSE(address.empty()) << postgres.address();

  host.writeSite("setup/first-start.sql", kFirstStart);
  const std::string converted =
      std::string("python3 " KOV_SOURCE_DIR "/tools/setup-sql-to-postgres.py ") +
      (host.site() / "setup/first-start.sql").string() + " > " +
      (host.site() / "setup/first-start.postgresql.sql").string();
  ASSERT_EQ(std::system(converted.c_str()), 0);
  ASSERT_TRUE(host.start({"--database", address})) << host.errors();

  const char kConfigs[] = "/kov/actions/ShoppingBasketConfigs?handle=shared";
  httplib::Result before = host.client().Get(kConfigs);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->status, 200) << before->body;

  ASSERT_TRUE(postgres.halt());
  ASSERT_TRUE(postgres.start());
  ASSERT_EQ(WithDeadServerFirst(postgres.address()), address) << "it came back on another port";

  for (int request = 0; request < 3; ++request) {
    httplib::Result after = host.client().Get(kConfigs);
    ASSERT_TRUE(after) << request;
    EXPECT_EQ(after->status, 200) << request << ": " << after->body;
    EXPECT_EQ(after->body.rfind("shared\tCookie\t", 0), 0u) << request << ": " << after->body;
  }
  EXPECT_EQ(host.stop(), 0) << host.errors();
}

}  // namespace
