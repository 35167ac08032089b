// kovhost with its database on a disk that fills up: a small tmpfs mounted
// by the test in a mount namespace of its own (so nothing stays mounted when
// the test ends), or, where this process may not mount, a file-size limit
// put on the running server. While the disk is full every change answers
// 500 with the error page and an error-log line, and no order goes out: no
// mail, no order file, stock and basket as they were. Once there is room
// again the same requests go through. A database that cannot be written at
// the start stops the server with the reason.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/sqlite/sqlite_database.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovtest::KovhostProcess;
using Fields = std::vector<std::pair<std::string, std::string>>;

const char kLostChanges[] = "The changes could not be saved in the database.";

const char kFirstStart[] = R"sql(
CREATE TABLE "__KOVDB__SB_Configs__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT, "Name" INTEGER, "Value" TEXT);
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('Disk', 7000, 'Disk'), ('Disk', 7012, 'Manual'), ('Disk', 7067, 'yes'),
  ('Disk', 7071, 'yes'), ('Disk', 7072, 'Token'), ('Disk', 7073, 'Orders');
CREATE TABLE "Products" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "ProductID" TEXT, "Stock" INTEGER);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('Products', 'ProductID', 0x02060019), ('Products', 'Stock', 0x00020000);
INSERT INTO "Products" ("ProductID", "Stock") VALUES ('MUG', 5);
)sql";

const char kProductPage[] =
    "<kovBuyMe productID=\"MUG\" name=\"Mug\" price=\"10.00\" productDB=\"Products\" "
    "inventoryFieldName=\"Stock\" productIDFieldName=\"ProductID\" defaultValue=\"1\">";
const char kBasketPage[] =
    "<kovShoppingBasket handle=\"Disk\">[&kovDBFieldProductID;|&kovDBFieldQuantity;]"
    "</kovShoppingBasket>";
const char kSendPage[] =
    "<kovSendOrder handle=\"Disk\" shoppingBasketURL=\"&kovHostActions;\" "
    "to=\"orders@shop.example\" from=\"web@shop.example\" mailServer=\"127.0.0.1\">"
    "<p id=thanks>Thank you</p>";

// A tmpfs of a few megabytes, or the file-size limit that stands in for one.
class SmallDisk {
 public:
  // True when the tmpfs is mounted at `folder`; false when this process may
  // not mount (then the folder is a plain one, and fill() limits the server).
  bool mount(const fs::path &folder) {
    folder_ = folder;
    fs::create_directories(folder);
    if (unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") != 0) {
      return false;
    }
    mounted_ = true;
    return true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

  // Leaves no room: a filler file up to the last block, or a file-size limit
  // of one byte on the server.
  void fill(pid_t server) {
    if (!mounted_) {
      // The soft limit only: raising it again needs no privilege.
      rlimit limit{};
      ASSERT_EQ(prlimit(server, RLIMIT_FSIZE, nullptr, &limit), 0) << std::strerror(errno);
      limit.rlim_cur = 1;
      ASSERT_EQ(prlimit(server, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
      return;
    }
    FILE *filler = std::fopen((folder_ / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, '\0');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
  }
  void free(pid_t server) {
    if (!mounted_) {
      rlimit limit{};
      ASSERT_EQ(prlimit(server, RLIMIT_FSIZE, nullptr, &limit), 0) << std::strerror(errno);
      limit.rlim_cur = limit.rlim_max;
      ASSERT_EQ(prlimit(server, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
      return;
    }
    fs::remove(folder_ / "filler");
  }
  bool remountReadOnly() {
    return mounted_ &&
           ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

size_t FilesIn(const fs::path &folder) {
  std::error_code ec;
  size_t count = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    ++count;
  }
  return count;
}

class FullDiskServer : public ::testing::Test {
 protected:
  void SetUp() override {
    onTmpfs_ = disk_.mount(server_.root() / "disk");
    server_.writeSite("setup/first-start.sql", kFirstStart);
    server_.writeSite("product.html", kProductPage);
    server_.writeSite("basket.html", kBasketPage);
    server_.writeSite("send.html", kSendPage);
  }

  std::string databasePath() const { return (server_.root() / "disk" / "kovhost.db").string(); }
  bool start() { return server_.start({"--database", databasePath(), "--threads", "2"}); }

  std::string buyMeInput() {
    httplib::Result page = server_.client().Get("/product.html");
    if (!page) return "";
    std::smatch match;
    if (!std::regex_search(page->body, match, std::regex("<input name=\"(kovBuyMe=[^\"]+)\""))) {
      return "";
    }
    return match[1];
  }
  httplib::Result post(const std::string &target, const Fields &fields) {
    return server_.client().Post(target.c_str(), kovtest::FormBody(fields), kovtest::kFormType);
  }
  std::string basket(const std::string &token) {
    httplib::Result page = server_.client().Get(("/basket.html?kovToken=" + token).c_str());
    return page ? page->body : "no answer";
  }
  std::string stock() {
    std::string error;
    auto database = kovhost::Database::OpenFile(databasePath(), {}, &error);
    std::vector<kovhost::ResultRow> rows;
    if (database == nullptr || !database->query("SELECT Stock FROM Products", &rows, &error) ||
        rows.empty()) {
      return "? " + error;
    }
    return rows[0][0].value_or("null");
  }
  size_t orders() const { return FilesIn(server_.data() / "files" / "Orders"); }
  size_t mails() const { return FilesIn(server_.data() / "outbox"); }

  KovhostProcess server_;
  SmallDisk disk_;
  bool onTmpfs_ = false;
};

TEST_F(FullDiskServer, WhileTheDiskIsFullNothingIsAnsweredAsDoneAndNoOrderGoesOut) {
  ASSERT_TRUE(start());
  const std::string input = buyMeInput();
  ASSERT_FALSE(input.empty());
  httplib::Result added = post("/basket.html?kovToken=FULL1", {{input, "1"}});
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  EXPECT_EQ(added->body, "[MUG|1]");

  disk_.fill(server_.pid());
  httplib::Result more = post("/basket.html?kovToken=FULL1", {{input, "2"}});
  ASSERT_TRUE(more);
  EXPECT_EQ(more->status, 500);
  EXPECT_NE(more->body.find(kLostChanges), std::string::npos) << more->body;
  EXPECT_EQ(more->body.find("[MUG|"), std::string::npos) << more->body;
  EXPECT_EQ(basket("FULL1"), "[MUG|1]");

  // The product list of the send page, asked for directly and through the
  // send page: neither sells, mails or files anything.
  httplib::Result list =
      post("/kov/actions/SBBuildSendOrderProductList?kovToken=FULL1&doInventory=yes",
           {{"template", "&kovDBFieldProductID;"}});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 500) << list->body;
  EXPECT_EQ(list->body.find("MUG"), std::string::npos) << list->body;
  for (int attempt = 0; attempt < 3; ++attempt) {
    httplib::Result sent = post("/send.html?kovToken=FULL1", {});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 500) << sent->body;
    EXPECT_EQ(sent->body.find("Thank you"), std::string::npos) << sent->body;
  }
  EXPECT_EQ(orders(), 0u);
  EXPECT_EQ(mails(), 0u);
  EXPECT_EQ(basket("FULL1"), "[MUG|1]");
  if (onTmpfs_) {
    // Under a file-size limit the error log cannot be written either.
    const std::string errors = server_.errors();
    EXPECT_NE(errors.find(std::string("/basket.html: ") + kLostChanges), std::string::npos)
        << errors;
    EXPECT_NE(errors.find(std::string("action SBBuildSendOrderProductList: ") + kLostChanges),
              std::string::npos)
        << errors;
  }

  // Room again: the same server takes the line and sends the order, once.
  disk_.free(server_.pid());
  EXPECT_EQ(stock(), "5");
  httplib::Result retried = post("/basket.html?kovToken=FULL1", {{input, "2"}});
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->status, 200) << retried->body;
  // The same mug again is the same line.
  EXPECT_EQ(retried->body, "[MUG|3]");
  httplib::Result sent = post("/send.html?kovToken=FULL1", {});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200) << sent->body;
  EXPECT_NE(sent->body.find("Thank you"), std::string::npos) << sent->body;
  EXPECT_EQ(orders(), 1u);
  EXPECT_EQ(kovtest::WaitForFiles(server_.data() / "outbox", 1).size(), 1u);
  EXPECT_EQ(stock(), "2");
  EXPECT_EQ(basket("FULL1"), "");
  EXPECT_EQ(server_.stop(), 0) << server_.errors();
}

TEST_F(FullDiskServer, ADatabaseThatCannotBeWrittenStopsTheStartWithTheReason) {
  if (!onTmpfs_) GTEST_SKIP() << "this process may not mount a tmpfs";
  // A database on a full disk: made by a first run, then the disk fills.
  ASSERT_TRUE(start());
  EXPECT_EQ(server_.stop(), 0) << server_.errors();
  disk_.fill(server_.pid());
  EXPECT_EQ(server_.startExpectingExit({"--database", databasePath()}), 1);
  EXPECT_NE(server_.errors().find(databasePath()), std::string::npos) << server_.errors();
  EXPECT_NE(server_.errors().find("is full"), std::string::npos) << server_.errors();

  // The same database on a disk mounted read-only.
  disk_.free(server_.pid());
  ASSERT_TRUE(disk_.remountReadOnly());
  EXPECT_EQ(server_.startExpectingExit({"--database", databasePath()}), 1);
  EXPECT_NE(server_.errors().find("the database " + databasePath() + " cannot be written"),
            std::string::npos)
      << server_.errors();
}

}  // namespace
