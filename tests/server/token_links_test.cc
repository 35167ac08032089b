// The Token method's link rewriting: which links count as this site's, how
// the token goes into a URL, and what each kind of form gets.
#include "app/pages/token_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>

#include "app/pages/page_processor.h"
#include "core/host_request.h"

namespace {

// An empty URL and a bare query both lead back to the current page, so they count as this site's,
// while a bare fragment does not. Scheme and host compare without regard to case, and the port is
// part of the host.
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

// What joins the token depends on how the URL ends: "?" without a query, "&amp;" after a
// parameter, and nothing where a "?" or "&" already stands at the end. A URL that has a kovToken
// keeps the one it has.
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
  // The last argument serves the POST form without an action, which gets "/p.html?x=1" plus the
  // token. Tags that change are written out anew, so class=x gains quotes, while the link to the
  // other host keeps its single quotes and capitals.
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

// The rewriting as first written: every link tag found by a search from the
// end of the one before, each one written out again in full when it changes.
std::string QuotedForReference(const std::string &value) {
  // Double quotes are preferred and single quotes serve a value that holds a double one. Only a
  // value with both kinds is escaped.
  if (value.find('"') == std::string::npos) return "\"" + value + "\"";
  if (value.find('\'') == std::string::npos) return "'" + value + "'";
  std::string escaped;
  for (char c : value) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  return "\"" + escaped + "\"";
}

std::string OpeningForReference(const kovhost::PageTag &tag) {
  std::string text = "<" + tag.name;
  for (const kovhost::NameValue &attribute : tag.attributes) {
    text += " " + attribute.name;
    // An attribute with an empty value is written as its bare name, so title="" comes out as
    // title.
    if (!attribute.value.empty()) text += "=" + QuotedForReference(attribute.value);
  }
  return text + ">";
}

std::string ReferenceTokenizeLinks(std::string_view html, std::string_view token,
                                   std::string_view host, std::string_view currentTarget) {
  using kovhost::EqualsIgnoringAsciiCase;
  // The loop below takes any found tag that is not a form for a link with an href, so no name
  // beyond these three may be given a known shape.
  const auto linkTags = [](std::string_view lowerName) {
    return (lowerName == "a" || lowerName == "area" || lowerName == "form")
               ? kovhost::TagShape::kEmpty
               : kovhost::TagShape::kUnknown;
  };
  std::string out;
  size_t pos = 0;
  while (std::optional<kovhost::FoundTag> found = kovhost::FindTag(html, pos, linkTags)) {
    // The text between the last tag and this one is copied as it stands. Moving pos to the tag's
    // end first lets the next lines cut out the tag's own text as begin to pos.
    out.append(html.substr(pos, found->begin - pos));
    pos = found->end;
    const std::string written(html.substr(found->begin, pos - found->begin));
    kovhost::PageTag &tag = found->tag;
    const bool isForm = EqualsIgnoringAsciiCase(tag.name, "form");
    bool changed = false;
    bool hasUrl = false;
    // The first href or action decides, even when it leads to another site; a repeated attribute
    // after it is left alone.
    for (kovhost::NameValue &attribute : tag.attributes) {
      if (!EqualsIgnoringAsciiCase(attribute.name, isForm ? "action" : "href")) continue;
      // Set for foreign addresses too: further down, a form that posts elsewhere must be told
      // apart from a form with no action at all.
      hasUrl = true;
      if (kovhost::IsSameSiteUrl(attribute.value, host)) {
        attribute.value = kovhost::AddTokenToUrl(attribute.value, token);
        changed = true;
      }
      break;
    }
    if (!isForm) {
      out += changed ? OpeningForReference(tag) : written;
      continue;
    }
    const std::string *method = kovhost::FindAttribute(tag, "method");
    const bool isPost = method != nullptr && EqualsIgnoringAsciiCase(*method, "post");
    // A form without an action posts to the page it stands on, so the page's own target is written
    // in as an explicit action carrying the token.
    if (!hasUrl && isPost) {
      tag.attributes.push_back({"action", kovhost::AddTokenToUrl(currentTarget, token)});
      changed = true;
    }
    // A form aimed at another site is copied as it was and gets no hidden field either, so the
    // token does not travel there.
    if (hasUrl && !changed) {
      out += written;
      continue;
    }
    out += changed ? OpeningForReference(tag) : written;
    // On a GET submission the browser replaces the action's query with the form's fields, which
    // would drop the token from the URL; the hidden field carries it instead. A POST keeps the
    // action's query and needs none.
    if (!isPost)
      out += "<input type=\"hidden\" name=\"kovToken\" value=\"" + std::string(token) + "\">";
  }
  out.append(html.substr(pos));
  return out;
}

// Pages put together from pieces that are link tags, tags that only look
// like them (longer names, names that begin alike, broken quoting), and
// plain text, in every case.
TEST(TokenLinks, RewritesGeneratedPagesAsTheFirstWrittenRewritingDid) {
  // Several pieces are left open on purpose. They run into whatever is drawn next, so "<a"
  // followed by "text " makes "<atext ", and an unclosed quote swallows the pieces after it up to
  // the next quote.
  const char *pieces[] = {
      "<a href=\"a.html\">",
      "<A HREF='b.html?x=1'>",
      "<a href=x.html#top>",
      "<a name=top>",
      "<a href=\"http://other.example/\">",
      "<area href=\"map.html\">",
      "<AREA\thref=map.html/>",
      "<form action=\"s.html\">",
      "<form method=post>",
      "<FORM METHOD=\"POST\" action=\"//shop.example/p\">",
      "<form action='q.html' method=get>",
      "<abbr href=\"a.html\">",
      "<areas href=a.html>",
      "<formal action=a.html>",
      "<a-b href=a.html>",
      "<a1 href=a.html>",
      "<a href=\"unterminated>",
      "<form action=\"x\"",
      "<a",
      "<",
      "</a>",
      "</form>",
      "text ",
      "<td class=num>",
      "<div>",
      "<!-- <a href=c.html> -->",
      "<a href=\"q\" title='say \"hi\"'>",
      "&amp; ",
      "<a\n href=a.html\n>",
      "<form/>",
      "<Form action=\"\">",
  };
  // The fixed seed gives the same pages on every run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(20261225);
  std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
  // A length of 0 is allowed and tests the empty page.
  std::uniform_int_distribution<int> length(0, 24);
  for (int page = 0; page < 3000; ++page) {
    std::string html;
    for (int i = length(random); i > 0; --i) html += pieces[pick(random)];
    EXPECT_EQ(kovhost::TokenizeLinks(html, "T1", "shop.example", "/p.html?x=1"),
              ReferenceTokenizeLinks(html, "T1", "shop.example", "/p.html?x=1"))
        << html;
  }
}

TEST(TokenLinks, FreshTokensAreLongAndUnpredictable) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    // Twelve digits would be too few: 36^12 is about 4.7e18 and 2^64 about 1.8e19, while 36^13 is
    // about 1.7e20.
    const std::string token = kovhost::NewVisitorToken();
    // 13 base-36 digits hold 64 bits.
    EXPECT_EQ(token.size(), 13u);
    EXPECT_TRUE(kovhost::IsUsableToken(token)) << token;
    EXPECT_EQ(token.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    seen.insert(token);
  }
  // The set drops duplicates, so a size of 1000 means that no token came twice.
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_FALSE(kovhost::IsUsableToken(""));
  // The token is put between quotes in the hidden field without escaping, so a quote or an angle
  // bracket in it would break the tag.
  EXPECT_FALSE(kovhost::IsUsableToken("ab\"><script>"));
  // The module's basket table keeps 25 bytes of a token.
  EXPECT_TRUE(kovhost::IsUsableToken(std::string(25, 'A')));
  EXPECT_FALSE(kovhost::IsUsableToken(std::string(26, 'A')));
}

// A self-closing tag counts as the marker as well. A longer name that merely begins like it does
// not, nor does the bare word outside a tag.
TEST(TokenLinks, FindsTheMarkerTagInAnyCase) {
  EXPECT_TRUE(kovhost::HasTokenizeTag("<html><KOVTOKENIZE></html>"));
  EXPECT_TRUE(kovhost::HasTokenizeTag("<kovTokenize/>"));
  EXPECT_FALSE(kovhost::HasTokenizeTag("<kovTokenizeNot> kovTokenize"));
}

}  // namespace
