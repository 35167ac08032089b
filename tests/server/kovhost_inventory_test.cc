// Stock over HTTP: a visitor's quantity that a 32-bit conversion would wrap
// or cut never sells goods the shop does not have, and never changes the
// stock it leaves; a fraction of a product counted in whole units is not
// taken at all.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <string>

#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;

const char kFirstStart[] = R"sql(
CREATE TABLE "Products" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT,
  "Stock" INTEGER);
)sql";

constexpr char kProductPage[] =
    "<kovBuyMe productID=\"HOODIE\" price=\"39.00\" productDB=\"Products\" "
    "inventoryFieldName=\"Stock\" productIDFieldName=\"Code\" mode=\"hidden\">";
constexpr char kBasketPage[] =
    "<kovShoppingBasket handle=\"shop\">[&kovDBFieldProductID;]</kovShoppingBasket>";

class InventoryServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.writeSite("setup/first-start.sql", kFirstStart);
    server.writeSite("product.html", kProductPage);
    server.writeSite("basket.html", kBasketPage);
    ASSERT_TRUE(server.start());
    httplib::Result page = server.client().Get("/product.html");
    ASSERT_TRUE(page);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page->body, match, std::regex("name=\"(kovBuyMe=[^\"]+)\"")));
    input = match[1];
  }
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  // Runs SQL on the server's database; the first column of the first row.
  std::string sql(const std::string &statement) {
    sqlite3 *db = nullptr;
    std::string first;
    if (sqlite3_open((server.data() / "kovhost.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 10000);
      sqlite3_stmt *query = nullptr;
      if (sqlite3_prepare_v2(db, statement.c_str(), -1, &query, nullptr) == SQLITE_OK) {
        if (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0) != nullptr) {
          first = reinterpret_cast<const char *>(sqlite3_column_text(query, 0));
        }
      } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
      }
      sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return first;
  }

  // Posts the product with `quantity`, then sends the order with the stock
  // check; the send-order list the checkout server would get.
  std::string order(const std::string &token, const std::string &quantity) {
    httplib::Client client = server.client();
    httplib::Result added = client.Post(("/basket.html?kovToken=" + token).c_str(),
                                        kovtest::FormBody({{input, quantity}}), kovtest::kFormType);
    EXPECT_TRUE(added);
    httplib::Result sent = client.Post(
        ("/kov/actions/SBBuildSendOrderProductList?doInventory=yes&kovToken=" + token).c_str(),
        kovtest::FormBody({{"template", "[&kovDBFieldProductID;|&kovDBFieldQuantity;]"}}),
        kovtest::kFormType);
    EXPECT_TRUE(sent);
    return sent ? sent->body : std::string();
  }

  KovhostProcess server;
  std::string input;
};

TEST_F(InventoryServer, QuantitiesThatWouldWrapAreNotSold) {
  struct Case {
    const char *stock;
    const char *quantity;
  } cases[] = {
      {"0", "4294967296"},  // 2^32
      {"5", "4294967295"},  // 2^32 - 1
      {"0", "6442450944"},  // 1.5 * 2^32
      {"0", "0.9999"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.quantity) + " against " + c.stock);
    sql(std::string("DELETE FROM \"Products\"; "));
    sql(std::string("INSERT INTO \"Products\" (\"Code\", \"Stock\") VALUES ('HOODIE', ") + c.stock +
        ")");
    const std::string body = order("WRAP" + std::to_string(n++), c.quantity);
    // Refused either by the basket (a quantity it does not take) or by the
    // stock check; never listed as an order.
    EXPECT_EQ(body.find("[HOODIE|"), std::string::npos) << body;
    if (!body.empty() && body.rfind("kovSBInventoryError", 0) == 0) {
      EXPECT_EQ(body, std::string("kovSBInventoryError\tHOODIE\t") + c.quantity + "\t" + c.stock);
    }
    EXPECT_EQ(sql("SELECT \"Stock\" FROM \"Products\""), c.stock);
  }
}

// Stock counted in whole units sells whole units: half a hoodie is not
// taken into the basket, so it is neither charged as 1.5 nor lowers the
// stock by 2.
TEST_F(InventoryServer, AFractionOfAWholeUnitIsNotTaken) {
  sql("INSERT INTO \"Products\" (\"Code\", \"Stock\") VALUES ('HOODIE', 2)");
  int n = 0;
  for (const char *quantity : {"1.5", "0.0001"}) {
    EXPECT_EQ(order("FRACTION" + std::to_string(n++), quantity), "\r\n\r\n0.00,0.00,0.00,0.00");
    EXPECT_EQ(sql("SELECT \"Stock\" FROM \"Products\""), "2");
  }
  EXPECT_EQ(order("WHOLE", "2.0"), "[HOODIE|2]\r\n\r\n78.00,0.00,0.00,78.00");
  EXPECT_EQ(sql("SELECT \"Stock\" FROM \"Products\""), "0");
}

}  // namespace
