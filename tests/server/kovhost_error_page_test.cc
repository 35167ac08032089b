// Error pages inside the shop, over HTTP against kovhost serving the demo:
// a module's refusal (a required field left empty on the details step), a
// missing page and the administrator's sign-in answer through the site's
// template, with the status as before, the shop's header and footer, the
// values escaped and a way back only to a page of this site. A site without
// a template keeps the server's plain page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo_checkout.h"

namespace {

using kovtest::Fields;
using kovtest::FirstMatch;

class ErrorPages : public kovtest::DemoCheckout {
 protected:
  httplib::Result get(const std::string &path, const std::string &referer) {
    httplib::Client client = server.client();
    if (!referer.empty()) client.set_default_headers({{"Referer", referer}});
    return client.Get(path.c_str());
  }
  // The link of the page's "Go back" button.
  static std::string BackLink(const std::string &page) {
    return FirstMatch(page, "id=\"error-back\" href=\"([^\"]*)\"");
  }
};

TEST_F(ErrorPages, AFieldLeftEmptyOnTheDetailsStepIsRefusedInsideTheShop) {
  const std::string token = visit();
  addNotebook(token, "1");
  Fields details = Details();
  for (auto &field : details) {
    if (field.first == "bNAME") field.second = "";
  }
  httplib::Client client = server.client();
  const std::string from = server.origin() + "/checkout-info.html?kovToken=" + token;
  client.set_default_headers({{"Origin", server.origin()}, {"Referer", from}});
  httplib::Result refused = client.Post(("/checkout-confirm.html?kovToken=" + token).c_str(),
                                        kovtest::FormBody(details), kovtest::kFormType);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->get_header_value("X-KOV-Result"), "MMRV");
  const std::string &page = refused->body;
  EXPECT_NE(page.find("<title>This page could not be shown · Harbour &amp; Pine</title>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<header class=\"site-header\">"), std::string::npos);
  EXPECT_NE(page.find("<footer class=\"site-footer\">"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"error-message\">The billing name was not given a value.</p>"),
            std::string::npos)
      << page;
  EXPECT_FALSE(FirstMatch(page, "<p class=\"error-suggestion\">([^<]+)</p>").empty()) << page;
  EXPECT_EQ(BackLink(page), "/checkout-info.html?kovToken=" + token);
  EXPECT_NE(page.find("Error 400"), std::string::npos);
  EXPECT_EQ(page.find("&kovError"), std::string::npos) << page;
}

TEST_F(ErrorPages, AMissingPageIsTheShopsOwnWithTheWayBackToThisSiteOnly) {
  struct Case {
    std::string referer;
    std::string back;
  };
  const Case cases[] = {
      {server.origin() + "/basket.html?kovToken=ABC", "/basket.html?kovToken=ABC"},
      {server.origin() + "/a?x=\"><script>alert(1)</script>",
       "/a?x=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"", "/"},
      {"http://evil.example/basket.html", "/"},
      {server.origin() + "//evil.example/", "/"},
  };
  for (const Case &c : cases) {
    httplib::Result missing = get("/no-such-page.html", c.referer);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->body.find("We could not find that page"), std::string::npos);
    EXPECT_EQ(BackLink(missing->body), c.back) << c.referer;
    EXPECT_EQ(missing->body.find("<script>"), std::string::npos);
  }
}

TEST_F(ErrorPages, WithoutA404PageTheTemplateSaysSoAndWithoutEitherTheServerDoes) {
  std::filesystem::remove(server.site() / "404.html");
  httplib::Result missing = get("/no-such-page.html", server.origin() + "/index.html");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(missing->body.find("<title>Not found · Harbour &amp; Pine</title>"), std::string::npos)
      << missing->body;
  EXPECT_NE(missing->body.find("<p class=\"error-message\">There is no such page.</p>"),
            std::string::npos);
  EXPECT_EQ(BackLink(missing->body), "/index.html");

  // The administrator's sign-in answer is one of the site's error pages too.
  httplib::Result signIn = get("/admin/index.html", "");
  ASSERT_TRUE(signIn);
  EXPECT_EQ(signIn->status, 401);
  EXPECT_FALSE(signIn->get_header_value("WWW-Authenticate").empty());
  EXPECT_NE(signIn->body.find("<header class=\"site-header\">"), std::string::npos);
  EXPECT_NE(signIn->body.find("Error 401"), std::string::npos);

  std::filesystem::remove(server.site() / "error.html");
  missing = get("/no-such-page.html", "");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(missing->body.find("<h1>Not found</h1>"), std::string::npos) << missing->body;
  EXPECT_EQ(missing->body.find("site-header"), std::string::npos);
}

}  // namespace
