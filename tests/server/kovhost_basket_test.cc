// A basket that survives Back, a new tab and reload, over HTTP against
// kovhost and the real module: the token of a shop that keeps it in links
// and a cookie, Post/Redirect/Get, and the notice for a quantity the basket
// did not take.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;

const char kFirstStart[] = R"sql(
CREATE TABLE "__KOVDB__SB_Configs__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT, "Name" INTEGER, "Value" TEXT);
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('Main', 7000, 'Main'), ('Main', 7001, 'Both');
)sql";

const char kProductPage[] = R"html(<!DOCTYPE html><html><body><kovTokenize>
<form action="basket.html" method="post">
<kovBuyMe productID="HAT-1" name="Felt hat" price="12.50" defaultValue="1">
<button type="submit">Add</button></form>
</body></html>
)html";

const char kBasketPage[] = R"html(<!DOCTYPE html><html><body><kovTokenize>
<kovRedirectAfterPost url="basket.html">
<p id=notice><kovGet name="kovQuantityNotice"></p>
<form method="post" action="basket.html"><table>
<kovShoppingBasket handle="Main"><tr><td>&kovDBFieldName;</td><td>&kovSBModifiableQuantity;</td>
<td>&kovSBItemPriceTotal;</td></tr></kovShoppingBasket></table>
<p>Total <b id=total><kovGet name="kovSBTotal"></b></p>
<kovInlineIf lhsVariable="kovSBTotal" relationship="notEquals" rhs="0.00"
  then='<a id=checkout href="checkout.html">Checkout</a>'>
</form></body></html>
)html";

std::string Capture(const std::string &text, const std::string &pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern)) || match.size() < 2) return "";
  return match[1];
}

class BasketServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.writeSite("setup/first-start.sql", kFirstStart);
    server.writeSite("product.html", kProductPage);
    server.writeSite("basket.html", kBasketPage);
    ASSERT_TRUE(server.start());
  }
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  // The product page's buy-me input, and the visitor's token from its form.
  void readProduct(std::string *input, std::string *token, const httplib::Headers &headers = {}) {
    httplib::Result answer = server.client().Get("/product.html", headers);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    *input = Capture(answer->body, "<input name=\"(kovBuyMe=[^\"]+)\"");
    *token = Capture(answer->body, "action=\"basket.html\\?kovToken=([0-9A-Z]+)\"");
    ASSERT_FALSE(input->empty()) << answer->body;
    ASSERT_FALSE(token->empty()) << answer->body;
  }

  httplib::Result post(const std::string &target,
                       const std::vector<std::pair<std::string, std::string>> &fields,
                       const httplib::Headers &headers = {}) {
    return server.client().Post(target.c_str(), headers, kovtest::FormBody(fields),
                                kovtest::kFormType);
  }

  httplib::Result get(const std::string &target, const httplib::Headers &headers = {}) {
    return server.client().Get(target.c_str(), headers);
  }

  KovhostProcess server;
};

TEST_F(BasketServer, PostAnswersSeeOtherAndReloadAddsNothing) {
  std::string input, token;
  readProduct(&input, &token);
  httplib::Result added = post("/basket.html?kovToken=" + token, {{input, "2"}});
  ASSERT_TRUE(added);
  EXPECT_EQ(added->status, 303) << added->body;
  EXPECT_EQ(added->get_header_value("Location"), "basket.html?kovToken=" + token);
  // The module keeps its cookie in step with the token, on the redirect too.
  EXPECT_EQ(added->get_header_value("Set-Cookie").rfind("kovToken=" + token + "; path=/", 0), 0u);

  for (int reload = 0; reload < 2; ++reload) {
    httplib::Result shown = get("/basket.html?kovToken=" + token);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_NE(shown->body.find("<b id=total>25.00</b>"), std::string::npos) << shown->body;
    EXPECT_NE(shown->body.find("<a id=\"checkout\" href=\"checkout.html?kovToken=" + token + "\">"),
              std::string::npos)
        << shown->body;
    EXPECT_NE(shown->body.find("<p id=notice></p>"), std::string::npos);
  }
}

TEST_F(BasketServer, CookieWithoutTokenArgumentShowsTheSameBasket) {
  std::string input, token;
  readProduct(&input, &token);
  ASSERT_TRUE(post("/basket.html?kovToken=" + token, {{input, "1"}}));
  const httplib::Headers cookie = {{"Cookie", "kovToken=" + token}};

  // Back to the shop, a typed address, a new tab: no kovToken argument.
  std::string againInput, againToken;
  readProduct(&againInput, &againToken, cookie);
  EXPECT_EQ(againToken, token);
  httplib::Result shown = get("/basket.html", cookie);
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->body.find("<td>Felt hat</td>"), std::string::npos) << shown->body;
  EXPECT_NE(shown->body.find("<b id=total>12.50</b>"), std::string::npos);
  // The argument and the cookie agree, so the module sends no new cookie.
  EXPECT_FALSE(shown->has_header("Set-Cookie"));

  // A cookie that is no token is not reused, and the empty basket offers no
  // checkout.
  httplib::Result stranger = get("/basket.html", {{"Cookie", "kovToken=../x"}});
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->body.find("Felt hat"), std::string::npos);
  EXPECT_NE(stranger->body.find("<b id=total>0.00</b>"), std::string::npos) << stranger->body;
  EXPECT_EQ(stranger->body.find("Checkout</a>"), std::string::npos);
}

TEST_F(BasketServer, QuantityNotTakenShowsTheNotice) {
  std::string input, token;
  readProduct(&input, &token);
  for (const char *bad : {"abc", "-1", "0", "1e9", "1,000", "1000001"}) {
    httplib::Result added = post("/basket.html?kovToken=" + token, {{input, bad}});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->status, 303);
    const std::string location = added->get_header_value("Location");
    EXPECT_EQ(location, "basket.html?kovToken=" + token + "&kovNotice=quantity") << bad;
    httplib::Result shown = get("/" + location);
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->body.find("<p id=notice>A quantity was not changed"), std::string::npos)
        << bad << ": " << shown->body;
    EXPECT_NE(shown->body.find("<b id=total>0.00</b>"), std::string::npos) << bad;
  }

  // A quantity field in the basket: a good change passes quietly, a bad one
  // leaves the line and says so.
  ASSERT_TRUE(post("/basket.html?kovToken=" + token, {{input, "1"}}));
  httplib::Result shown = get("/basket.html?kovToken=" + token);
  ASSERT_TRUE(shown);
  const std::string field = Capture(shown->body, "name=\"(kovSBModifiableQuantity---[^\"]+)\"");
  ASSERT_FALSE(field.empty()) << shown->body;
  httplib::Result changed = post("/basket.html?kovToken=" + token, {{field, "3"}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->get_header_value("Location"), "basket.html?kovToken=" + token);
  changed = post("/basket.html?kovToken=" + token, {{field, "lots"}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->get_header_value("Location"),
            "basket.html?kovToken=" + token + "&kovNotice=quantity");
  shown = get("/basket.html?kovToken=" + token);
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->body.find("<b id=total>37.50</b>"), std::string::npos) << shown->body;
}

}  // namespace
