// The shop owner's screens over HTTP: rules saved in the editors on /admin/
// price the very next basket and checkout, whatever Host the owner's and the
// visitors' requests name, and the admin screens are served only on admitted
// pages of the admin folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/server_config.h"
#include "kovhost_process.h"

namespace {

using kovtest::FormBody;
using kovtest::KovhostProcess;
using Fields = std::vector<std::pair<std::string, std::string>>;

// The same page is written inside and outside the admin folder, so that the folder alone makes the
// difference between the two answers.
const char kAdminPage[] = "<html><body><kovShoppingBasket mode=\"admin\"></body></html>";
// The three rule names must match the names of the rules the test creates, since the tag refers to
// them by name. The price of 30 is the base of the amounts expected below.
const char kProductPage[] =
    "<form method=post><kovBuyMe productID=\"P1\" name=\"Mug\" price=\"30\" priceRule=\"sale\" "
    "shippingRule=\"ship\" taxRule=\"vat\"></form>";
// The brackets and bars let a test compare the line price, shipping and total as one string.
const char kBasketPage[] =
    "<kovShoppingBasket handle=\"Main\">[&kovSBItemPriceTotal;]</kovShoppingBasket>"
    "|<kovGet name=\"kovSBShippingTotal\">|<kovGet name=\"kovSBTotal\">";

// Runs a server with the four pages and acts as both parties: press() and saveRules() are the
// owner, basket() and checkoutTotals() the visitor. They share one server, so a rule saved by the
// first pair shows in the next answer to the second.
class AdminScreensServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.writeSite("admin/index.html", kAdminPage);
    // The words around the page show that removing the tag leaves its surroundings alone.
    server.writeSite("elsewhere.html", std::string("before") + kAdminPage + "after");
    server.writeSite("product.html", kProductPage);
    server.writeSite("basket.html", kBasketPage);
    ASSERT_TRUE(server.start());
  }
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  // The owner presses a button, from a browser that reached the server
  // under the host name `host`.
  std::string press(const std::string &command, Fields fields, const std::string &host) {
    httplib::Client client = server.client();
    client.set_basic_auth("admin", server.adminPassword().c_str());
    // The configuration is the one kBasketPage names as its handle. `fields` is a copy, so the
    // caller's list stays as it was.
    fields.push_back({"kovShoppingBasket_SBHandle", "Main"});
    // The command travels in the field's name, after the equals sign; the value is a mere filler.
    fields.push_back({"1kovShoppingBasketAction=" + command, "x"});
    // Host and Origin are built from the same authority, port included, because an admin POST has
    // to come from the site it addresses. The connection itself goes to the same server whatever
    // `host` says.
    const std::string authority = host + ":" + std::to_string(server.port());
    httplib::Headers headers = {{"Host", authority}, {"Origin", "http://" + authority}};
    httplib::Result answer = client.Post("/admin/", headers, FormBody(fields), kovtest::kFormType);
    // EXPECT and a plain return, since gtest's ASSERT macros can't be used in a function that
    // returns a value.
    EXPECT_TRUE(answer);
    if (!answer) return "";
    EXPECT_EQ(answer->status, 200) << answer->body;
    return answer->body;
  }

  // The visitor's basket page: "[line price]|shipping|total".
  std::string basket(const std::string &host, const Fields &fields = {}) {
    // With no fields the post changes nothing and reads the basket as it stands. The fixed token
    // VISITOR1 keeps it the same basket under any host name, and the one checkoutTotals() asks
    // about.
    const std::string authority = host + ":" + std::to_string(server.port());
    httplib::Headers headers = {{"Host", authority}, {"Origin", "http://" + authority}};
    httplib::Result answer = server.client().Post("/basket.html?kovToken=VISITOR1", headers,
                                                  FormBody(fields), kovtest::kFormType);
    EXPECT_TRUE(answer);
    return answer ? answer->body : "";
  }

  // The checkout's totals: subtotal, shipping, tax, total.
  std::string checkoutTotals(const std::string &host) {
    httplib::Headers headers = {{"Host", host + ":" + std::to_string(server.port())}};
    httplib::Result answer =
        server.client().Post("/kov/actions/SBBuildConfirmOrderProductList?kovToken=VISITOR1",
                             headers, FormBody({{"template", "."}}), kovtest::kFormType);
    EXPECT_TRUE(answer);
    if (!answer) return "";
    // The totals follow the last blank line of the body; the 4 skips its two line ends. Without a
    // blank line the whole body is returned, which then shows up in the failed comparison.
    const size_t end = answer->body.rfind("\r\n\r\n");
    return end == std::string::npos ? answer->body : answer->body.substr(end + 4);
  }

  // Fills in the three rules by name, one command for each kind of rule. The test creates them
  // first and then calls this again to change their values.
  void saveRules(const std::string &priceBreak, const std::string &base, const std::string &percent,
                 const std::string &host) {
    press("WJW47N",
          {{"kovShoppingBasket_RuleName", "sale"}, {"kovSBPriceRule_PriceBreak1", priceBreak}},
          host);
    press("WJW4SZ",
          {{"kovShoppingBasket_RuleName", "ship"}, {"kovSBShippingRule_BaseCharge", base}}, host);
    press("WJW503", {{"kovShoppingBasket_RuleName", "vat"}, {"kovSBTaxRule_Percent1", percent}},
          host);
  }

  KovhostProcess server;
};

// Two mugs at 30 make 60 throughout. The price break is taken off the line, the shipping charge is
// added, and the tax is a percentage of the subtotal without shipping. The basket page's total
// leaves the tax out; the checkout's includes it.
TEST_F(AdminScreensServer, RulesSavedOnTheAdminPagePriceTheNextBasket) {
  // Configuration, rule tables and the three rules, as the owner clicks them.
  EXPECT_NE(press("SOTTMP", {}, "127.0.0.1").find("value=\"Main\">Main</td>"), std::string::npos);
  EXPECT_NE(press("V5TXL1", {}, "127.0.0.1").find("Price Rules"), std::string::npos);
  press("V5TY6D", {}, "127.0.0.1");
  press("V5TYDH", {}, "127.0.0.1");
  // Creates the rules under the names the product page's tag uses; their amounts come with
  // saveRules().
  press("WJW475", {{"kovShoppingBasket_RuleName", "sale"}}, "127.0.0.1");
  press("WJW4SH", {{"kovShoppingBasket_RuleName", "ship"}}, "127.0.0.1");
  press("WJW4ZL", {{"kovShoppingBasket_RuleName", "vat"}}, "127.0.0.1");
  saveRules("10", "5", "10", "127.0.0.1");

  httplib::Result product = server.client().Get("/product.html");
  ASSERT_TRUE(product);
  // The 6 is the length of the text searched for, so `input` runs from behind the opening quote to
  // the closing one. The check below makes sure that this first name is the buy-me input's.
  const size_t from = product->body.find("name=\"") + 6;
  const std::string input = product->body.substr(from, product->body.find('"', from) - from);
  ASSERT_EQ(input.rfind("kovBuyMe=", 0), 0u) << product->body;

  // 60 less 10 is 50, and 5 for shipping makes 55.
  EXPECT_EQ(basket("127.0.0.1", {{input, "2"}}), "[50.00]|5.00|55.00");
  // The tax is 10 percent of 50, so 50 + 5 + 5 = 60.
  EXPECT_EQ(checkoutTotals("127.0.0.1"), "50.00,5.00,5.00,60.00");
  EXPECT_EQ(basket("localhost"), "[50.00]|5.00|55.00");

  // The owner now works under another host name than the visitors.
  saveRules("20", "7", "20", "localhost");
  // The basket was filled before the rules changed, yet it is priced by the new ones: 60 - 20 =
  // 40, plus 7.
  EXPECT_EQ(basket("127.0.0.1"), "[40.00]|7.00|47.00");
  // 20 percent of 40 is 8, and 40 + 7 + 8 = 55.
  EXPECT_EQ(checkoutTotals("127.0.0.1"), "40.00,7.00,8.00,55.00");
  saveRules("5", "1", "50", "127.0.0.1");
  EXPECT_EQ(basket("localhost"), "[55.00]|1.00|56.00");
  // A host name used nowhere before gets the same rules: 60 - 5 = 55, half of it is 27.50, and 55
  // + 1 + 27.50 = 83.50.
  EXPECT_EQ(checkoutTotals("shop.invalid"), "55.00,1.00,27.50,83.50");
}

TEST_F(AdminScreensServer, AdminScreensOnlyOnAdmittedAdminPages) {
  httplib::Result elsewhere = server.client().Get("/elsewhere.html");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 200);
  EXPECT_EQ(elsewhere->body, "before<html><body></body></html>after");
  // Posting a command there does nothing either.
  httplib::Result posted =
      server.client().Post("/elsewhere.html",
                           FormBody({{"kovShoppingBasket_SBHandle", "Evil"},
                                     {"1kovShoppingBasketAction=SOTTMP", "Add"}}),
                           kovtest::kFormType);
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body.find("Evil"), std::string::npos);
  // Asks on the real admin page as well, since the answer to the post alone could not show that
  // nothing was stored.
  EXPECT_EQ(press("K3QC7G", {}, "127.0.0.1").find("Evil"), std::string::npos);
  EXPECT_NE(server.errors().find("/elsewhere.html: a kovShoppingBasket tag in admin mode outside "
                                 "the admin folder is not served"),
            std::string::npos)
      << server.errors();
  // On the admin page, for the owner, the configuration list.
  EXPECT_NE(press("K3QC7G", {}, "127.0.0.1").find("Shopping Basket Name"), std::string::npos);
}

TEST_F(AdminScreensServer, RuleNameHoldingAHostTagIsShownAsText) {
  // As long as a rule name may be (50 bytes).
  const std::string tag = "<kovModifyFile fileLocation=\"o\">x</kovModifyFile>";
  press("SOTTMP", {}, "127.0.0.1");
  press("V5TYDH", {}, "127.0.0.1");
  // The tag is saved as the name of a tax rule, so the list and the other rule's form both have to
  // print it.
  press("WJW4ZL", {{"kovShoppingBasket_RuleName", tag}}, "127.0.0.1");
  press("WJW4ZL", {{"kovShoppingBasket_RuleName", "vat"}}, "127.0.0.1");
  const std::string list = press("V5TYDH", {}, "127.0.0.1");
  EXPECT_NE(list.find("&lt;kovModifyFile fileLocation=&quot;o&quot;&gt;x&lt;/kovModifyFile&gt;"),
            std::string::npos)
      << list;
  // The other rule's form offers it as a next rule, escaped too.
  const std::string form = press("WJW4ZP", {{"kovShoppingBasket_RuleName", "vat"}}, "127.0.0.1");
  EXPECT_EQ(form.find("<kovModifyFile"), std::string::npos);
  // The tag's fileLocation is "o", so this is where its file would be. The control page below
  // leaves its own file in the same folder.
  EXPECT_FALSE(std::filesystem::exists(server.data() / "files" / "o"));

  // The host does evaluate such a tag where a page author wrote it.
  server.writeSite("admin/control.html",
                   "<kovModifyFile mode=\"write\" fileLocation=\"control.txt\">x</kovModifyFile>");
  httplib::Client client = server.client();
  client.set_basic_auth("admin", server.adminPassword().c_str());
  ASSERT_TRUE(client.Get("/admin/control.html"));
  EXPECT_TRUE(std::filesystem::exists(server.data() / "files" / "control.txt"));
}

TEST(SiteDomainSetting, DefaultsToTheListeningAddress) {
  const struct {
    std::vector<const char *> arguments;
    const char *siteDomain;
  } cases[] = {
      {{"kovhost", "--site", "."}, "127.0.0.1"},
      {{"kovhost", "--site", ".", "--address", "0.0.0.0"}, "0.0.0.0"},
      {{"kovhost", "--site", ".", "--address", "0.0.0.0", "--site-domain", "shop.example"},
       "shop.example"},
  };
  for (const auto &c : cases) {
    kovhost::ServerConfig config;
    std::string error;
    // The arguments are laid out like those of main, with the program's name first.
    ASSERT_EQ(kovhost::ParseServerOptions(static_cast<int>(c.arguments.size()), c.arguments.data(),
                                          &config, &error),
              kovhost::ParseOutcome::kRun)
        << error;
    EXPECT_EQ(config.siteDomain, c.siteDomain);
  }
}

}  // namespace
