// The pass after the module tags: host tags and the token in the links found
// together, in one pass. Its oracle is the two passes it replaced: the host
// tags evaluated over the whole text, then TokenizeLinks over the result.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/base/ascii.h"
#include "app/pages/page_processor.h"
#include "app/pages/token_links.h"

namespace {

using kovhost::EqualsIgnoringAsciiCase;
using kovhost::FindAttribute;
using kovhost::PageProcessorCallbacks;
using kovhost::PageTag;
using kovhost::TagShape;
using kovhost::TagVerdict;

constexpr char kToken[] = "T1";
constexpr char kHost[] = "shop.example";
constexpr char kCurrent[] = "/p.html?x=1";

TagShape HostTags(std::string_view lowerName) {
  if (lowerName == "kovget" || lowerName == "kovredirect") return TagShape::kEmpty;
  if (lowerName == "kovsendmail") return TagShape::kWithBody;
  return TagShape::kUnknown;
}

// Host tags as the page evaluator answers them, with what each saw.
struct Pages {
  Pages() {
    callbacks.moduleTags = [](std::string_view) { return TagShape::kUnknown; };
    callbacks.hostTags = HostTags;
    callbacks.hostTag = [this](const PageTag &tag, std::string *replacement) {
      seen.push_back(tag.name + ":" + tag.body);
      if (EqualsIgnoringAsciiCase(tag.name, "kovGet")) {
        *replacement = variables[*FindAttribute(tag, "name")];
      } else if (EqualsIgnoringAsciiCase(tag.name, "kovRedirect")) {
        return TagVerdict::kStop;
      }
      return TagVerdict::kContinue;
    };
  }

  std::string twoPasses(const std::string &page) {
    bool stopped = false;
    const std::string evaluated = kovhost::ProcessPage(page, callbacks, &stopped);
    return stopped ? evaluated : kovhost::TokenizeLinks(evaluated, kToken, kHost, kCurrent);
  }

  std::string onePass(const std::string &page, bool *stopped = nullptr) {
    PageProcessorCallbacks both = callbacks;
    both.rewrittenTags = kovhost::LinkTagShape;
    both.rewriteTag = [](PageTag &tag, std::string_view written, std::string *out) {
      kovhost::AppendTokenizedLink(tag, written, kovhost::LinkToken{kToken, kHost, kCurrent}, out);
    };
    return kovhost::ProcessPage(page, both, stopped);
  }

  PageProcessorCallbacks callbacks;
  std::map<std::string, std::string> variables = {
      {"url", "next.html"},       {"total", "12.50"}, {"link", "<a href=\"made.html\">"},
      {"half", "<a href=\"half"}, {"close", "\">"},   {"empty", ""},
  };
  std::vector<std::string> seen;
};

// Pages where the order of host tags and links matters: a host tag in a
// link's attribute, a host tag's output that is a link or half of one, a
// mail body's links (mailed, never tokenized), a redirect that ends the page.
TEST(HostAndLinkPass, GivesWhatTheTwoPassesGaveWhereTheirOrderMatters) {
  struct Case {
    const char *page;
    const char *out;
  } cases[] = {
      {"<a href=\"a.html\">$<kovGet name=total>", "<a href=\"a.html?kovToken=T1\">$12.50"},
      {"<a href='<kovGet name=\"url\">'>go</a>", "<a href=\"next.html?kovToken=T1\">go</a>"},
      {"<a href=\"<kovGet name=url>\">", "<a href=\"next.html?kovToken=T1\">"},
      {"<kovGet name=link>x", "<a href=\"made.html?kovToken=T1\">x"},
      {"<kovGet name=half>.html\">", "<a href=\"half.html?kovToken=T1\">"},
      {"<a href=\"b.html<kovGet name=close>", "<a href=\"b.html?kovToken=T1\">"},
      {"<kovSendMail to=x><a href=\"m.html\"></kovSendMail><a href=m.html>",
       "<a href=\"m.html?kovToken=T1\">"},
      {"<form method=post><kovGet name=empty></form>",
       "<form method=\"post\" action=\"/p.html?x=1&amp;kovToken=T1\"></form>"},
      {"<form><kovGet name=total>",
       "<form><input type=\"hidden\" name=\"kovToken\" "
       "value=\"T1\">12.50"},
      {"<a title=\"1 < 2\" href=q.html>", "<a title=\"1 < 2\" href=\"q.html?kovToken=T1\">"},
      {"<abbr><kovGet name=total><area href=map.html>",
       "<abbr>12.50<area href=\"map.html?kovToken=T1\">"},
      {"<a href=\"unterminated><kovGet name=total>", "<a href=\"unterminated>12.50"},
  };
  for (const Case &c : cases) {
    Pages pages;
    EXPECT_EQ(pages.twoPasses(c.page), c.out) << c.page;
    Pages again;
    EXPECT_EQ(again.onePass(c.page), c.out) << c.page;
    // The host tags ran once each, in the same order, on the same bodies.
    EXPECT_EQ(again.seen, pages.seen) << c.page;
  }
}

// A redirect ends the page (whose text is then not sent): the host tags
// after it are left alone.
TEST(HostAndLinkPass, ARedirectEndsThePass) {
  Pages pages;
  bool stopped = false;
  pages.onePass("<a href=x.html><kovRedirect url=y><kovGet name=total>", &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(pages.seen, (std::vector<std::string>{"kovRedirect:"}));
}

// Pages made of pieces that mix host tags, links and near misses, compared
// with the two passes.
TEST(HostAndLinkPass, RewritesGeneratedPagesAsTheTwoPassesDid) {
  const char *pieces[] = {
      "<a href=\"a.html\">",
      "<A HREF='b.html?x=1'>",
      "<a href='<kovGet name=\"url\">'>",
      "<a href=\"",
      "\">",
      "<kovGet name=url>",
      "<kovGet name=link>",
      "<kovGet name=half>",
      "<kovGet name=close>",
      "<KOVGET NAME=total>",
      "<kovGet name=empty>",
      "<kovSendMail to=a>",
      "</kovSendMail>",
      "<form method=post>",
      "<form action='q.html' method=get>",
      "<area href=map.html>",
      "<abbr href=\"a.html\">",
      "<a name=top>",
      "<a",
      "<",
      ">",
      "'",
      "text ",
      "<div>",
  };
  std::mt19937 random(20270104);
  std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
  std::uniform_int_distribution<int> length(0, 20);
  for (int page = 0; page < 4000; ++page) {
    std::string html;
    for (int i = length(random); i > 0; --i) html += pieces[pick(random)];
    Pages two;
    Pages one;
    ASSERT_EQ(one.onePass(html), two.twoPasses(html)) << html;
    ASSERT_EQ(one.seen, two.seen) << html;
  }
}

}  // namespace
