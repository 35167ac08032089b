// The order file's folder and name, and the reservation that keeps two
// orders of the same second out of each other's file.
#include "checkout/order_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/store_probe.h"

namespace {

using storetest::kov;
using storetest::str;
namespace fs = std::filesystem;

TEST(OrderFile, TheFolderStaysInsideTheFilesFolder) {
  // Refusal goes by whole path parts: "a/b..c" passes because its dots sit inside a name, while
  // "a/.." is replaced by "Orders" although it would lead back to the files folder itself. A
  // trailing slash is dropped.
  const std::pair<const char *, const char *> cases[] = {
      {"", "Orders"},         {"Sales", "Sales"}, {"Sales/2003/", "Sales/2003"},
      {"a/b..c", "a/b..c"},   {"..", "Orders"},   {"a/../../b", "Orders"},
      {"a\\..\\b", "Orders"}, {"/etc", "Orders"}, {"\\\\server\\share", "Orders"},
      {"a/..", "Orders"},
  };
  for (const auto &c : cases) EXPECT_EQ(str(KOVOrderFolder(c.first)), c.second) << c.first;
}

TEST(OrderFile, NamesByTokenOrByTheTime) {
  BasketConfiguration configuration;
  const KOVLocalTime now{2003, 3, 5, 9, 7, 2};
  // The naming scheme is unset, so the token "T1" plays no part. Numbers are written without
  // leading zeros: 9, 7 and 2 become "972".
  EXPECT_EQ(str(KOVOrderFileName(configuration, "T1", now)), "3-5-2003 972");
  const KOVLocalTime late{1999, 12, 31, 23, 59, 59};
  EXPECT_EQ(str(KOVOrderFileName(configuration, "T1", late)), "12-31-1999 235959");
  configuration.textFileNamingScheme = "TOKEN";
  EXPECT_EQ(str(KOVOrderFileName(configuration, "ab../12", now)), "ab12");
  // A token with nothing left to name a file by falls back to the time.
  EXPECT_EQ(str(KOVOrderFileName(configuration, "-._", now)), "3-5-2003 972");
}

TEST(OrderFile, OrdersOfTheSameSecondNeverShareAFile) {
  char pattern[] = "/tmp/kov-order-file-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string files = pattern;
  BasketConfiguration configuration;
  const KOVLocalTime now{2003, 3, 5, 9, 7, 2};
  constexpr int kOrders = 16;
  std::vector<std::string> locations(kOrders);
  std::vector<std::thread> threads;
  for (int i = 0; i < kOrders; ++i) {
    // The index is copied, because the loop changes i while the threads run. Each thread then
    // writes its own element of a vector sized beforehand, so no lock is needed.
    threads.emplace_back([&, i] {
      KOVString location;
      if (KOVReserveOrderFile(kov(files), configuration, "T", now, location)) {
        locations[i] = str(location);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::set<std::string> distinct(locations.begin(), locations.end());
  // A single failed reservation would leave one empty string, which still counts as distinct. The
  // file check below catches it, since the path would then be the folder itself.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kOrders));
  EXPECT_EQ(distinct.count("Orders/3-5-2003 972.txt"), 1u);
  EXPECT_EQ(distinct.count("Orders/3-5-2003 972.15.txt"), 1u);
  for (const std::string &location : distinct) {
    EXPECT_TRUE(fs::is_regular_file(files + "/" + location)) << location;
  }
  std::error_code ec;
  fs::remove_all(files, ec);
}

}  // namespace
