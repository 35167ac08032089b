// The Token method's link rewriting: which links count as this site's, how
// the token goes into a URL, and what each kind of form gets.
#include "app/token_links.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(TokenLinks, TellsSameSiteLinksFromOthers) {
  const char *kHost = "shop.example:8080";
  struct Case {
    const char *url;
    bool sameSite;
  } cases[] = {
      {"basket.html", true},
      {"/checkout/pay.html?x=1", true},
      {"../index.html", true},
      {"", true},
      {"?page=2", true},
      {"http://shop.example:8080/a.html", true},
      {"HTTPS://SHOP.EXAMPLE:8080/a.html", true},
      {"//shop.example:8080/a.html", true},
      {"#top", false},
      {"http://shop.example/a.html", false},  // another port is another origin
      {"https://evil.example/shop.example:8080", false},
      {"//evil.example/", false},
      {"mailto:owner@shop.example", false},
      {"javascript:void(0)", false},
      {"ftp://shop.example:8080/", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(kovhost::IsSameSiteUrl(c.url, kHost), c.sameSite) << c.url;
  }
}

TEST(TokenLinks, PutsTheTokenIntoTheQueryBeforeTheFragment) {
  struct Case {
    const char *url;
    const char *out;
  } cases[] = {
      {"basket.html", "basket.html?kovToken=T1"},
      {"basket.html?a=1", "basket.html?a=1&amp;kovToken=T1"},
      {"basket.html?a=1&", "basket.html?a=1&kovToken=T1"},
      {"basket.html?", "basket.html?kovToken=T1"},
      {"basket.html#lines", "basket.html?kovToken=T1#lines"},
      {"basket.html?kovToken=OLD", "basket.html?kovToken=OLD"},
      // Written for HTML, the token is behind "&amp;": a second one would
      // end up beside it.
      {"basket.html?a=1&amp;kovToken=OLD", "basket.html?a=1&amp;kovToken=OLD"},
  };
  for (const Case &c : cases) EXPECT_EQ(kovhost::AddTokenToUrl(c.url, "T1"), c.out) << c.url;
}

TEST(TokenLinks, RewritesLinksAndFormsOfThisSiteOnly) {
  const std::string page =
      "<a href=\"a.html\" class=x>A</a><A HREF='http://other.example/'>B</A>"
      "<area href=\"map.html\"><a name=top>C</a>"
      "<form action=\"basket.html\" method=\"post\"><input name=q></form>"
      "<form action=\"search.html\"></form>"
      "<form method=POST></form>"
      "<form action=\"https://pay.example/\" method=post></form>";
  const std::string out = kovhost::TokenizeLinks(page, "T1", "shop.example", "/p.html?x=1");
  EXPECT_EQ(out,
            "<a href=\"a.html?kovToken=T1\" class=\"x\">A</a><A HREF='http://other.example/'>B</A>"
            "<area href=\"map.html?kovToken=T1\"><a name=top>C</a>"
            "<form action=\"basket.html?kovToken=T1\" method=\"post\"><input name=q></form>"
            "<form action=\"search.html?kovToken=T1\">"
            "<input type=\"hidden\" name=\"kovToken\" value=\"T1\"></form>"
            "<form method=\"POST\" action=\"/p.html?x=1&amp;kovToken=T1\"></form>"
            "<form action=\"https://pay.example/\" method=post></form>");
}

TEST(TokenLinks, FreshTokensAreLongAndUnpredictable) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string token = kovhost::NewVisitorToken();
    // 13 base-36 digits hold 64 bits.
    EXPECT_EQ(token.size(), 13u);
    EXPECT_TRUE(kovhost::IsUsableToken(token)) << token;
    EXPECT_EQ(token.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_FALSE(kovhost::IsUsableToken(""));
  EXPECT_FALSE(kovhost::IsUsableToken("ab\"><script>"));
  // The module's basket table keeps 25 bytes of a token.
  EXPECT_TRUE(kovhost::IsUsableToken(std::string(25, 'A')));
  EXPECT_FALSE(kovhost::IsUsableToken(std::string(26, 'A')));
}

TEST(TokenLinks, FindsTheMarkerTagInAnyCase) {
  EXPECT_TRUE(kovhost::HasTokenizeTag("<html><KOVTOKENIZE></html>"));
  EXPECT_TRUE(kovhost::HasTokenizeTag("<kovTokenize/>"));
  EXPECT_FALSE(kovhost::HasTokenizeTag("<kovTokenizeNot> kovTokenize"));
}

}  // namespace
