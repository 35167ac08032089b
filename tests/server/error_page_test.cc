// The site's error page template and the way back: entities replaced in one
// walk (what a value brings in is never read again), a block written once
// per error, and a back link only to the same site.
#include "app/http/error_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kovhost::BackLinkFor;
using kovhost::ErrorPageContent;
using kovhost::RenderErrorTemplate;

// Fixed templates and Referer values go in, and the resulting page or link is compared as text.
// TwoErrors() supplies content whose title and back link contain characters that must be escaped,
// with one error that has a suggestion and one that has none. RenderErrorTemplate() fills a site's
// own template, BuiltInErrorPage() makes a page without one, and BackLinkFor() turns a Referer
// into a local path or falls back to "/".
ErrorPageContent TwoErrors() {
  ErrorPageContent content;
  content.status = 400;
  content.title = "Fix <these> & \"those\"";
  // Messages are HTML already: the &amp; here reaches the page unchanged, whereas the title and
  // the back link are escaped when they are written.
  content.errors = {{"The billing name was not given a value.", "Please fill it in."},
                    {"The card number &amp; expiry are wrong.", ""}};
  // Unescaped, the quote and bracket in this link would end the href attribute and open a script
  // element.
  content.backLink = "/checkout-info.html?kovToken=T1&x=\"><script>";
  return content;
}

TEST(ErrorTemplate, EachErrorHasTheBlockAndTheRestNamesTheFirst) {
  const std::string page = RenderErrorTemplate(
      "<title>&kovErrorTitle;</title><h1>&kovErrorStatus;</h1>"
      "<!-- begin error --><p>&kovErrorMessage;|&kovErrorSuggestion;</p><!-- END ERROR -->"
      "<a href=\"&kovErrorBackLink;\">back</a> first: &kovErrorMessage;",
      TwoErrors());
  // The markers are found in either case. The block is repeated for both errors, the second with
  // nothing after the bar, and the message entity outside the block gives the first error's text.
  EXPECT_EQ(page,
            "<title>Fix &lt;these&gt; &amp; &quot;those&quot;</title><h1>400</h1>"
            "<p>The billing name was not given a value.|Please fill it in.</p>"
            "<p>The card number &amp; expiry are wrong.|</p>"
            "<a href=\"/checkout-info.html?kovToken=T1&amp;x=&quot;&gt;&lt;script&gt;\">back</a>"
            " first: The billing name was not given a value.");
}

TEST(ErrorTemplate, ValuesAreNotReadAgainAndOtherEntitiesStay) {
  ErrorPageContent content;
  content.status = 500;
  // The title's own ampersand is escaped, giving &amp;kovErrorStatus; and not 500. The message is
  // inserted as it stands, and the entity it names is still not replaced by the back link.
  content.title = "&kovErrorStatus;";
  content.errors = {{"a message naming &kovErrorBackLink;", "&kovErrorMessage;"}};
  content.backLink = "/";
  EXPECT_EQ(RenderErrorTemplate("&kovErrorTitle; &kovErrorMessage; &kovErrorSuggestion; &amp; "
                                "&kovErrorUnknown; &kovErrorTitle &",
                                content),
            "&amp;kovErrorStatus; a message naming &kovErrorBackLink; &kovErrorMessage; &amp; "
            "&kovErrorUnknown; &kovErrorTitle &");
}

// With no errors the block is written zero times and a message entity outside it becomes empty,
// which leaves only the brackets.
TEST(ErrorTemplate, WithoutErrorsOrWithoutABlock) {
  ErrorPageContent none;
  none.status = 404;
  none.title = "Not found";
  EXPECT_EQ(RenderErrorTemplate("[<!-- Begin Error -->x&kovErrorMessage;<!-- End Error -->]"
                                "&kovErrorMessage;",
                                none),
            "[]");
  // A block that is not closed is no block: the whole template is the page.
  EXPECT_EQ(RenderErrorTemplate("<!-- Begin Error -->&kovErrorMessage;", TwoErrors()),
            "<!-- Begin Error -->The billing name was not given a value.");
  // An end marker ahead of the begin marker closes nothing, so both stay in the page as text while
  // the entities are still replaced.
  EXPECT_EQ(
      RenderErrorTemplate("<!-- End Error --><!-- Begin Error -->&kovErrorStatus;", TwoErrors()),
      "<!-- End Error --><!-- Begin Error -->400");
}

TEST(ErrorTemplate, TheBuiltInPageStaysForSitesWithoutOne) {
  const std::string page = kovhost::BuiltInErrorPage(TwoErrors());
  EXPECT_NE(page.find("<h1>Fix &lt;these&gt; &amp; &quot;those&quot;</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"message\">The billing name was not given a value.</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<p>The card number &amp; expiry are wrong.</p>"), std::string::npos);
}

TEST(BackLink, OnlyAnAddressOfThisSiteLeadsBack) {
  struct Case {
    const char *referer;
    const char *link;
  };
  // The scheme must be http or https and the host with its port must equal the site's, both in any
  // letter case. The fragment is dropped, and a missing path becomes "/", so "?q=1" gives "/?q=1".
  // Paths starting with "//" or "/\" are refused because browsers read them as another host, and
  // control characters are refused as well.
  const Case cases[] = {
      {"http://shop.example:8080/checkout-info.html?kovToken=T1",
       "/checkout-info.html?kovToken=T1"},
      {"https://SHOP.example:8080/a/b.html", "/a/b.html"},
      {"HTTP://shop.example:8080/x", "/x"},
      {"http://shop.example:8080/x#part", "/x"},
      {"http://shop.example:8080?q=1", "/?q=1"},
      {"http://shop.example:8080", "/"},
      {"http://shop.example:8080#top", "/"},
      {"", "/"},
      {"/checkout-info.html", "/"},
      {"checkout-info.html", "/"},
      {"ftp://shop.example:8080/x", "/"},
      {"javascript://shop.example:8080/%0Aalert(1)", "/"},
      {"http://shop.example/x", "/"},
      {"http://shop.example:8081/x", "/"},
      {"http://evil.example/x", "/"},
      {"http://shop.example:8080.evil.example/x", "/"},
      {"http://user@shop.example:8080/x", "/"},
      {"http://shop.example:8080//evil.example/x", "/"},
      {"http://shop.example:8080/\\evil.example/x", "/"},
      {"http://shop.example:8080/x\r\nSet-Cookie: a=b", "/"},
      {"http://shop.example:8080/x\x7F", "/"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(BackLinkFor("shop.example:8080", c.referer), c.link) << c.referer;
  }
  EXPECT_EQ(BackLinkFor("", "http:///x"), "/");
}

}  // namespace
