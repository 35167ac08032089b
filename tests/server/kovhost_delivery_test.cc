// An order's delivery on kovhost over HTTP, with a module of one tag that
// names the order the page placed (order_stub_module.c) and the ledger
// table made at the first start: a spool on a full disk gives the "we have
// your order" page and a marked row, and the order goes out once there is
// room, without a restart; a mail spooled before a crash goes out once
// after the restart (to a real SMTP server), and so does one whose claim
// the killed server held; a taken order that nothing spooled is marked at
// the start. On SQLite, and on PostgreSQL.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/database_address.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovtest::KovhostProcess;

// Two orders the test places (their time lies ahead, so the start leaves
// them alone) and one of an earlier run that nothing spooled.
const char kFirstStart[] = R"sql(
CREATE TABLE "__KOVDB__SB_Orders__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "OrderNumber" TEXT, "Token" TEXT, "OrderTime" TEXT, "ProductList" TEXT, "Subtotal" TEXT,
  "Shipping" TEXT, "Tax" TEXT, "Total" TEXT, "State" TEXT, "StateReason" TEXT);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('__KOVDB__SB_Orders__', 'OrderNumber', 0x02060019), ('__KOVDB__SB_Orders__', 'Token', 0x00060019),
  ('__KOVDB__SB_Orders__', 'OrderTime', 0x00060019), ('__KOVDB__SB_Orders__', 'ProductList', 0x00070000),
  ('__KOVDB__SB_Orders__', 'Subtotal', 0x00050000), ('__KOVDB__SB_Orders__', 'Shipping', 0x00050000),
  ('__KOVDB__SB_Orders__', 'Tax', 0x00050000), ('__KOVDB__SB_Orders__', 'Total', 0x00050000),
  ('__KOVDB__SB_Orders__', 'State', 0x00060019), ('__KOVDB__SB_Orders__', 'StateReason', 0x000600FA);
INSERT INTO "__KOVDB__SB_Orders__" ("OrderNumber", "Token", "OrderTime", "State", "StateReason")
  VALUES ('K1001', 'T1', '2999-01-01 00:00:00', 'taken', ''),
         ('K1002', 'T2', '2999-01-01 00:00:00', 'taken', ''),
         ('K0999', 'T0', '2001-01-01 00:00:00', 'taken', '');
)sql";

std::string SendPage(const std::string &order, const std::string &mailServer) {
  return "<!DOCTYPE html><html><body><kovTestOrder>" + order +
         "</kovTestOrder><kovSendMail to=\"orders@shop.example\" from=\"web@shop.example\" "
         "subject=\"Order " +
         order + "\" mailServer=\"" + mailServer + "\">\r\nOrder " + order +
         ": 1 lantern\r\n</kovSendMail><p>Thank you</p></body></html>\n";
}

int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0;
  ::close(probe);
  return bound ? ntohs(address.sin_port) : 0;
}

// Debian's aiosmtpd (smtp_sink.py) on `port`, writing each mail to a folder.
class SmtpSink {
 public:
  SmtpSink(const fs::path &folder, int port) : folder_(folder) {
    fs::create_directories(folder_);
    const std::string log = (folder_ / "server.log").string();
    std::vector<std::string> args = {"/usr/bin/python3",
                                     KOV_SOURCE_DIR "/tests/server/smtp_sink.py",
                                     std::to_string(port), folder_.string()};
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline &&
           kovtest::ReadWholeFile(log).find("ready") == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SmtpSink() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::vector<std::string> mails(size_t count) const {
    std::vector<std::string> texts;
    for (const fs::path &file : kovtest::WaitForFiles(folder_, count + 1, 0)) {
      if (file.extension() == ".eml") texts.push_back(kovtest::ReadWholeFile(file));
    }
    return texts;
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
};

class DeliveryServer : public ::testing::Test {
 protected:
  void SetUp() override { server.writeSite("setup/first-start.sql", kFirstStart); }
  void TearDown() override { server.stop(); }

  std::vector<std::string> options(std::vector<std::string> more) const {
    more.insert(more.begin(), {"--module", KOV_ORDER_STUB_PATH});
    return more;
  }

  // The order's State and StateReason, as the shop's staff read them.
  std::pair<std::string, std::string> ledgerRow(const std::string &order) {
    std::string error;
    auto database = kovhost::OpenHostDatabase(server.databaseAddress(), {}, &error);
    EXPECT_NE(database, nullptr) << error;
    if (database == nullptr) return {};
    std::vector<kovhost::ResultRow> rows;
    EXPECT_TRUE(
        database->run("SELECT \"State\", \"StateReason\" FROM \"__KOVDB__SB_Orders__\" WHERE "
                      "\"OrderNumber\" = ?1",
                      {order}, &rows, &error))
        << error;
    if (rows.size() != 1 || rows[0].size() != 2) return {};
    return {rows[0][0].value_or(""), rows[0][1].value_or("")};
  }
  // Waits a few seconds for the order to reach `state`.
  std::pair<std::string, std::string> ledgerRowOnceIn(const std::string &order,
                                                      const std::string &state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::pair<std::string, std::string> row = ledgerRow(order);
    while (row.first != state && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      row = ledgerRow(order);
    }
    return row;
  }

  httplib::Result place(const std::string &page) {
    return server.client().Post("/" + page, "", kovtest::kFormType);
  }

  KovhostProcess server;
};

// A tmpfs of 1 MB on `folder` when this process may mount one, filled up;
// else a file where the spool's folder would be (which even root cannot
// write into), so the same case runs without the right to mount.
class FullDisk {
 public:
  explicit FullDisk(const fs::path &folder) : folder_(folder) {
    fs::create_directories(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  void fill() {
    if (!mounted_) {
      fs::create_directories(folder_ / "spool");
      kovtest::WriteWholeFile(folder_ / "spool" / "new", "in the way");
      return;
    }
    std::ofstream filler(folder_ / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  void free() { fs::remove(mounted_ ? folder_ / "filler" : folder_ / "spool" / "new"); }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST_F(DeliveryServer, AFullSpoolGivesTheWeHaveYourOrderPageAndDeliversOnceThereIsRoom) {
  FullDisk disk(server.root() / "disk");
  if (!disk.mounted()) std::cerr << "no tmpfs (no right to mount): a file blocks the spool\n";
  server.writeSite("send.html", SendPage("K1001", "mail.shop.example"));
  ASSERT_TRUE(server.start(options({"--spool", (server.root() / "disk" / "spool").string(),
                                    "--outbox", (server.root() / "disk" / "outbox").string()})));
  disk.fill();

  httplib::Result sent = place("send.html");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 500);
  EXPECT_NE(sent->body.find("We have your order K1001 but could not confirm it by mail; we will "
                            "contact you"),
            std::string::npos)
      << sent->body;
  EXPECT_EQ(sent->body.find("Thank you"), std::string::npos) << sent->body;
  const auto failed = ledgerRow("K1001");
  EXPECT_EQ(failed.first, "delivery failed");
  EXPECT_NE(failed.second.find("could not be spooled"), std::string::npos) << failed.second;
  EXPECT_TRUE(kovtest::WaitForFiles(server.root() / "disk" / "outbox", 1, 2).empty());

  disk.free();
  const auto delivered = ledgerRowOnceIn("K1001", "delivered");
  EXPECT_EQ(delivered.first, "delivered") << delivered.second << server.errors();
  const std::vector<fs::path> outbox = kovtest::WaitForFiles(server.root() / "disk" / "outbox", 1);
  ASSERT_EQ(outbox.size(), 1u);
  const std::string mail = kovtest::ReadWholeFile(outbox[0]);
  EXPECT_NE(mail.find("Message-ID: <order-K1001@127.0.0.1>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Order K1001: 1 lantern"), std::string::npos) << mail;
  std::this_thread::sleep_for(std::chrono::seconds(3));  // a few more rounds
  EXPECT_EQ(kovtest::WaitForFiles(server.root() / "disk" / "outbox", 2, 0).size(), 1u);
}

TEST_F(DeliveryServer, AMailSpooledBeforeACrashIsDeliveredOnceAfterTheRestart) {
  const int smtpPort = FreePort();
  ASSERT_GT(smtpPort, 0);
  server.writeSite("send.html", SendPage("K1002", "127.0.0.1:" + std::to_string(smtpPort)));
  ASSERT_TRUE(server.start(options({"--mail-delivery", "smtp"})));
  // No mail server yet: the order is taken and spooled, and waits.
  httplib::Result sent = place("send.html");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200) << sent->body;
  EXPECT_NE(sent->body.find("Thank you"), std::string::npos);
  EXPECT_EQ(ledgerRow("K1002").first, "taken");
  // Killed once the first try failed and the mail is back in the spool.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.errors().find("(try 1)") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
  (void)server.stop();  // reaps the killed process; its status is the kill's

  SmtpSink sink(server.root() / "mail", smtpPort);
  ASSERT_TRUE(server.start(options({"--mail-delivery", "smtp"})));
  const auto delivered = ledgerRowOnceIn("K1002", "delivered");
  EXPECT_EQ(delivered.first, "delivered")
      << delivered.second << server.errors()
      << kovtest::ReadWholeFile(server.root() / "mail" / "server.log");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // a few more rounds
  const std::vector<std::string> mails = sink.mails(2);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Message-ID: <order-K1002@127.0.0.1>"), std::string::npos) << mails[0];
  // The order of an earlier run that nothing spooled is marked at the start.
  const auto lost = ledgerRow("K0999");
  EXPECT_EQ(lost.first, "delivery failed");
  EXPECT_NE(lost.second.find("no mail was spooled"), std::string::npos) << lost.second;
}

// Killed while its worker held the mail's claim (a mail server that takes
// the connection and never answers): the restarted server sees the claim's
// holder dead and sends the mail at once, not after the 10-minute lease.
TEST_F(DeliveryServer, AMailClaimedWhenTheServerWasKilledGoesOutAtTheRestart) {
  const int smtpPort = FreePort();
  ASSERT_GT(smtpPort, 0);
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(smtpPort));
  const int reuse = 1;
  (void)::setsockopt(silent, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  server.writeSite("send.html", SendPage("K1002", "127.0.0.1:" + std::to_string(smtpPort)));
  ASSERT_TRUE(server.start(options({"--mail-delivery", "smtp"})));
  httplib::Result sent = place("send.html");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200) << sent->body;
  ASSERT_EQ(kovtest::WaitForFiles(server.data() / "spool" / "claimed", 1).size(), 1u);
  ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
  (void)server.stop();
  ::close(silent);

  SmtpSink sink(server.root() / "mail", smtpPort);
  const auto restarted = std::chrono::steady_clock::now();
  ASSERT_TRUE(server.start(options({"--mail-delivery", "smtp"})));
  const auto delivered = ledgerRowOnceIn("K1002", "delivered");
  EXPECT_EQ(delivered.first, "delivered") << delivered.second << server.errors();
  EXPECT_LT(std::chrono::steady_clock::now() - restarted, std::chrono::seconds(15));
  EXPECT_NE(server.errors().find("took back 1 mail claims whose worker died"), std::string::npos)
      << server.errors();
  const std::vector<std::string> mails = sink.mails(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Message-ID: <order-K1002@127.0.0.1>"), std::string::npos) << mails[0];
}

}  // namespace

namespace {

TEST_F(DeliveryServer, AFormPostedFromAnotherSiteIsRefusedAndSendsNothing) {
  server.writeSite("send.html", SendPage("K1001", "mail.shop.example"));
  ASSERT_TRUE(server.start(options({})));
  struct Case {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{}, 403},
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Origin", "http://evil.example"}, {"Referer", server.origin() + "/cart.html"}}, 403},
      {{{"Referer", "http://evil.example/" + server.host() + "/"}}, 403},
  };
  for (const Case &c : cases) {
    httplib::Client client = server.client();
    client.set_default_headers({});  // only the case's own headers
    httplib::Result answer = client.Post("/send.html", c.headers, "", kovtest::kFormType);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body.find("Thank you"), std::string::npos);
  }
  EXPECT_TRUE(kovtest::WaitForFiles(server.data() / "outbox", 1, 2).empty());
  EXPECT_EQ(ledgerRow("K1001").first, "taken");

  // The site's own form, by its Referer alone, goes through.
  httplib::Client client = server.client();
  client.set_default_headers({});
  httplib::Result own = client.Post("/send.html", {{"Referer", server.origin() + "/cart.html"}}, "",
                                    kovtest::kFormType);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(ledgerRowOnceIn("K1001", "delivered").first, "delivered");
}

}  // namespace
