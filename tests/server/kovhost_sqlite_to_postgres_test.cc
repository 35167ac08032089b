// tools/sqlite-to-postgres.py over HTTP: a demo shop on SQLite with a line in
// a visitor's basket, copied into PostgreSQL, serves the same basket page to
// the same visitor from there, and goes on giving new records identifiers
// of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "kovhost_process.h"
#include "support/test_postgres.h"

namespace {

using kovtest::KovhostProcess;

std::string Capture(const std::string &text, const std::string &pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern)) || match.size() < 2) return "";
  return match[1];
}

void CopyDemoSite(KovhostProcess &server) {
  std::filesystem::copy(
      KOV_SOURCE_DIR "/site", server.site(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Puts `quantity` mugs into the basket of the visitor with `token` (a new
// visitor when empty); the visitor's token.
std::string BuyMugs(KovhostProcess &server, const std::string &token, const std::string &quantity) {
  const std::string query = token.empty() ? "" : "?kovToken=" + token;
  httplib::Result product = server.client().Get(("/product-mug-stoneware.html" + query).c_str());
  EXPECT_TRUE(product);
  if (!product) return "";
  const std::string input = Capture(product->body, "<input[^>]* name=\"(kovBuyMe=[^\"]+)\"");
  const std::string visitor = Capture(product->body, "basket\\.html\\?kovToken=([0-9A-Z]+)");
  EXPECT_FALSE(input.empty()) << product->body;
  EXPECT_FALSE(visitor.empty()) << product->body;
  httplib::Result added = server.client().Post(
      ("/basket.html?kovToken=" + visitor).c_str(),
      kovtest::FormBody({{input, quantity}, {"glaze", "Moss"}}), kovtest::kFormType);
  EXPECT_TRUE(added);
  return visitor;
}

std::string BasketPage(KovhostProcess &server, const std::string &token) {
  httplib::Result page = server.client().Get(("/basket.html?kovToken=" + token).c_str());
  EXPECT_TRUE(page);
  if (!page) return "";
  EXPECT_EQ(page->status, 200) << page->body;
  return page->body;
}

TEST(SqliteToPostgres, TheCopiedShopServesTheSameBasket) {
  if (KovhostProcess::onPostgres()) GTEST_SKIP() << "copies from SQLite";
  const std::string address = kovtest::FreshPostgresAddress();
  if (address.empty()) GTEST_SKIP() << kovtest::PostgresUnavailable();

  KovhostProcess onSqlite;
  CopyDemoSite(onSqlite);
  ASSERT_TRUE(onSqlite.start());
  const std::string visitor = BuyMugs(onSqlite, "", "2");
  ASSERT_FALSE(visitor.empty());
  const std::string before = BasketPage(onSqlite, visitor);
  ASSERT_NE(before.find("Stoneware Mug"), std::string::npos) << before;
  ASSERT_NE(before.find("Moss"), std::string::npos) << before;
  ASSERT_EQ(onSqlite.stop(), 0) << onSqlite.errors();

  const std::string copy = std::string("python3 " KOV_SOURCE_DIR "/tools/sqlite-to-postgres.py ") +
                           (onSqlite.data() / "kovhost.db").string() + " '" + address + "'";
  ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
  // A second copy into the same database is refused and changes nothing.
  EXPECT_NE(std::system((copy + " 2>/dev/null").c_str()), 0);

  KovhostProcess onPostgres;
  CopyDemoSite(onPostgres);
  // Stored values are kept under the shop's cipher key, which goes along.
  std::filesystem::create_directories(onPostgres.data());
  std::filesystem::copy_file(onSqlite.data() / "cipher-key", onPostgres.data() / "cipher-key");
  ASSERT_TRUE(onPostgres.start({"--database", address}));
  // The first start ran on SQLite and does not run again.
  EXPECT_EQ(onPostgres.output().find("first start: ran"), std::string::npos) << onPostgres.output();
  EXPECT_EQ(BasketPage(onPostgres, visitor), before);

  // New lines get identifiers after the copied ones: a second visitor's
  // line is a line of its own, the first visitor's basket unchanged.
  const std::string other = BuyMugs(onPostgres, "", "1");
  ASSERT_FALSE(other.empty());
  EXPECT_NE(other, visitor);
  EXPECT_NE(BasketPage(onPostgres, other).find("Stoneware Mug"), std::string::npos);
  EXPECT_EQ(BasketPage(onPostgres, visitor), before);
  EXPECT_EQ(onPostgres.stop(), 0) << onPostgres.errors();
}

}  // namespace
