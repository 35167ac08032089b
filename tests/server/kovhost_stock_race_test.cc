// The last unit of a product, wanted by many visitors at once: kovhost runs
// 64 send-order product lists with the inventory check at the same moment,
// round after round. Exactly one may sell the unit; every other visitor gets
// the inventory error (its try that met the winner's write is run again and
// sees the stock at 0) and keeps its basket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/database_address.h"
#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;

constexpr int kVisitors = 64;
constexpr int kRounds = 4;

const char kFirstStart[] = R"sql(
CREATE TABLE "Products" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "ProductID" TEXT, "Stock" INTEGER);
INSERT INTO "Products" ("ProductID", "Stock") VALUES ('LAST-1', 1);
CREATE TABLE "__KOVDB__SB_Data__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "Token" TEXT, "UniqueID" TEXT, "Quantity" TEXT, "QuantityMultiplier" TEXT,
  "ProductID" TEXT, "Name" TEXT, "Description" TEXT, "Price" TEXT, "Shipping" TEXT,
  "Qualifier1" TEXT, "Qualifier2" TEXT, "Qualifier3" TEXT, "Qualifier4" TEXT,
  "Qualifier5" TEXT, "TaxRule" TEXT, "ProductDB" TEXT, "InventoryFieldName" TEXT,
  "ProductIDFieldName" TEXT, "Weight" TEXT, "PriceRule" TEXT, "ShippingRule" TEXT);
)sql";

std::string Token(int round, int visitor) {
  return "R" + std::to_string(round) + "V" + std::to_string(visitor);
}

// Every visitor's basket holds the one unit; the stock is 1 again.
std::string RoundSetup(int round) {
  std::string sql = "UPDATE \"Products\" SET \"Stock\" = 1; DELETE FROM \"__KOVDB__SB_Data__\";";
  for (int visitor = 0; visitor < kVisitors; ++visitor) {
    sql +=
        "INSERT INTO \"__KOVDB__SB_Data__\" (\"Token\", \"UniqueID\", \"Quantity\","
        " \"QuantityMultiplier\", \"ProductID\", \"Name\", \"Price\", \"Shipping\", \"ProductDB\","
        " \"InventoryFieldName\", \"ProductIDFieldName\", \"Weight\") VALUES ('" +
        Token(round, visitor) + "', 'u" + std::to_string(visitor) +
        "', '1', '1', 'LAST-1', 'Last one', '10.00', '0', 'Products', 'Stock', 'ProductID', "
        "'0');";
  }
  return sql;
}

std::string Scalar(kovhost::HostDatabase &database, const std::string &sql) {
  std::vector<kovhost::ResultRow> rows;
  std::string error;
  EXPECT_TRUE(database.query(sql, &rows, &error)) << error;
  if (rows.empty() || rows[0].empty() || !rows[0][0].has_value()) return "<null>";
  return *rows[0][0];
}

struct Outcome {
  int status = 0;
  std::string body;
  int retries = 0;
};

// One POST over a socket of its own, the request in one write (as a browser
// or curl sends it), read to the end.
Outcome Post(int port, const std::string &target, const std::string &body) {
  Outcome outcome;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    outcome.body = "cannot connect";
    if (fd >= 0) close(fd);
    return outcome;
  }
  const std::string request = "POST " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  std::string answer;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    ssize_t got;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, got);
  }
  close(fd);
  const size_t split = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) {
    outcome.body = "no answer: " + answer;
    return outcome;
  }
  outcome.status = std::atoi(answer.c_str() + 9);
  outcome.body = answer.substr(split + 4);
  const std::string head = answer.substr(0, split);
  const size_t retries = head.find("\r\nX-KOV-Retries: ");
  if (retries != std::string::npos) outcome.retries = std::atoi(head.c_str() + retries + 17);
  return outcome;
}

TEST(StockRaceTest, OneOfManySimultaneousSendListsGetsTheLastUnit) {
  KovhostProcess server;
#if defined(__SANITIZE_THREAD__)
  // The HTTP library is not instrumented: ThreadSanitizer sees its workers'
  // memcpy and memcmp but not the atomics that order them. And with a thread
  // per connection many threads end during the race: the C library frees a
  // loaded library's thread-local block at thread exit under a lock of its
  // own that ThreadSanitizer does not see, so the block's reuse looks racy.
  const std::string suppressions = (server.root() / "tsan.supp").string();
  kovtest::WriteWholeFile(suppressions,
                          "called_from_lib:libcpp-httplib.so\nrace:_dl_deallocate_tls\n");
  setenv("TSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
#endif
  server.writeSite("setup/first-start.sql", kFirstStart);
  server.writeSite("index.html", "<p>race</p>");
  ASSERT_TRUE(server.start({"--threads", std::to_string(kVisitors)}));
  std::string error;
  auto database = kovhost::OpenHostDatabase(server.databaseAddress(), {}, &error);
  ASSERT_NE(database, nullptr) << error;

  int totalRetries = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(database->execute(RoundSetup(round), &error)) << error;
    std::vector<Outcome> outcomes(kVisitors);
    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    std::vector<std::thread> visitors;
    for (int visitor = 0; visitor < kVisitors; ++visitor) {
      visitors.emplace_back([&, visitor] {
        const std::string target =
            "/kov/actions/SBBuildSendOrderProductList?kovToken=" + Token(round, visitor) +
            "&doInventory=yes";
        const std::string form = kovtest::FormBody({{"template", "&kovDBFieldProductID;"}});
        {
          std::unique_lock<std::mutex> lock(mutex);
          if (++ready == kVisitors) go.notify_all();
          go.wait(lock, [&] { return ready == kVisitors; });
        }
        outcomes[visitor] = Post(server.port(), target, form);
      });
    }
    for (std::thread &thread : visitors) thread.join();

    int sold = 0;
    int short_ = 0;
    for (int visitor = 0; visitor < kVisitors; ++visitor) {
      const Outcome &outcome = outcomes[visitor];
      totalRetries += outcome.retries;
      ASSERT_EQ(outcome.status, 200) << "visitor " << visitor << ": " << outcome.body << "\n"
                                     << server.errors();
      if (outcome.body.rfind("kovSBInventoryError\tLAST-1\t1\t", 0) == 0) {
        ++short_;
        // The loser keeps its basket line.
        EXPECT_EQ(
            Scalar(*database, "SELECT count(*) FROM \"__KOVDB__SB_Data__\" WHERE \"Token\" = '" +
                                  Token(round, visitor) + "'"),
            "1");
      } else {
        EXPECT_EQ(outcome.body, "LAST-1\r\n\r\n10.00,0.00,0.00,10.00") << "visitor " << visitor;
        ++sold;
      }
    }
    EXPECT_EQ(sold, 1);
    EXPECT_EQ(short_, kVisitors - 1);
    EXPECT_EQ(Scalar(*database, "SELECT \"Stock\" FROM \"Products\""), "0");
    EXPECT_EQ(Scalar(*database, "SELECT count(*) FROM \"__KOVDB__SB_Data__\""),
              std::to_string(kVisitors - 1));
  }
  // Readers do not take the write lock, so the visitors who read the stock
  // before the winner wrote it must have been run again.
  EXPECT_GT(totalRetries, 0);
  std::cout << "[ retries ] " << totalRetries << " over " << kRounds * kVisitors << " send lists\n";
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

}  // namespace
