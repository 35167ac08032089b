// The page processor on plain text: how tags are recognised (names, quoting,
// repeated attributes, bodies), the order of the two passes, and stopping.
#include "app/pages/page_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using kovhost::FindAttribute;
using kovhost::NameValueList;
using kovhost::PageProcessorCallbacks;
using kovhost::PageTag;
using kovhost::TagShape;
using kovhost::TagVerdict;

// Module tags as the basket module registers them: two without body.
TagShape ModuleTags(std::string_view name) {
  // The comparison is with lower-case names only, since ReplaceTags lowers a name before it asks
  // for its shape.
  if (name == "kovbuyme" || name == "kovcollectuserinfo") return TagShape::kEmpty;
  if (name == "kovshoppingbasket" || name == "kovsendorder" || name == "kovconfirmorder") {
    return TagShape::kWithBody;
  }
  // An unknown name makes the processor leave the text as it stands, which is how host tags
  // survive the module pass.
  return TagShape::kUnknown;
}

TagShape HostTags(std::string_view name) {
  if (name == "kovget") return TagShape::kEmpty;
  if (name == "kovsendmail" || name == "kovpgp") return TagShape::kWithBody;
  return TagShape::kUnknown;
}

// Records every tag it sees and answers "[name]".
struct Recorder {
  // Tags are stored as copies, in the order in which the replacer is called, so a test can inspect
  // them after the page is done.
  std::vector<PageTag> tags;
  kovhost::TagReplacer replacer() {
    // The lambda holds a pointer to this Recorder, so the Recorder has to stay in place for as
    // long as the replacer is used.
    return [this](const PageTag &tag, std::string *replacement) {
      tags.push_back(tag);
      *replacement = "[" + tag.name + "]";
      return TagVerdict::kContinue;
    };
  }
};

std::string ReplaceModuleTags(const std::string &page, Recorder &recorder) {
  return kovhost::ReplaceTags(page, ModuleTags, recorder.replacer());
}

TEST(PageProcessor, FindsModuleTagsByNameInAnyCaseInDocumentOrder) {
  Recorder recorder;
  std::string out = ReplaceModuleTags(
      "<p>a<KOVBUYME productID=1>b<kovbuyme productID=2><kovBuyMe\nproductID=\"3\"/>c</p>",
      recorder);
  // The replacement shows tag.name in the page's own spelling, although the lookup was made in
  // lower case.
  EXPECT_EQ(out, "<p>a[KOVBUYME]b[kovbuyme][kovBuyMe]c</p>");
  ASSERT_EQ(recorder.tags.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(FindAttribute(recorder.tags[i], "PRODUCTID"), nullptr);
    EXPECT_EQ(*FindAttribute(recorder.tags[i], "productid"), std::to_string(i + 1));
  }
}

TEST(PageProcessor, NamesOfEveryLengthAreAskedAboutLowerCased) {
  // Names up to 64 characters are lowered in place, longer ones on the heap.
  for (size_t length : {1U, 63U, 64U, 65U, 200U}) {
    // The first letter counts towards the length, so length 1 gives just "K". The second tag on
    // the page is one character longer: with 64 the two names fall on either side of the in-place
    // limit.
    const std::string written = "K" + std::string(length - 1, 'Q');
    const std::string lower = "k" + std::string(length - 1, 'q');
    std::vector<std::string> asked;
    const std::string out = kovhost::ReplaceTags(
        "<" + written + " a=1>x<" + written + "x>",
        [&](std::string_view name) {
          // The characters are copied into a string, so the record does not depend on the storage
          // behind the view.
          asked.emplace_back(name);
          return name == lower ? TagShape::kEmpty : TagShape::kUnknown;
        },
        [](const PageTag &tag, std::string *replacement) {
          *replacement = "[" + tag.name + "]";
          return TagVerdict::kContinue;
        });
    // Only the first tag is known and replaced; the second comes back with its capitals, so
    // lowering a name for the lookup must not alter the page.
    EXPECT_EQ(out, "[" + written + "]x<" + written + "x>") << length;
    ASSERT_EQ(asked.size(), 2U) << length;
    EXPECT_EQ(asked[0], lower);
    EXPECT_EQ(asked[1], lower + "x");
  }
}

TEST(PageProcessor, AModulePassOverTagsFoundAheadIsTheOneOverTagsFoundOnTheWay) {
  const char *const kPages[] = {
      "<p>a<kovBuyMe id=1>b<kovShoppingBasket>[<kovGet name=x>]</kovShoppingBasket>c",
      "<kovShoppingBasket><kovShoppingBasket>in</kovShoppingBasket></kovShoppingBasket>",
      "<kovSendOrder>unclosed <kovBuyMe/> <kovPGP>x</kovPGP>",
      "no tags at all",
  };
  PageProcessorCallbacks callbacks;
  callbacks.moduleTags = ModuleTags;
  // The replacement holds a host tag on purpose: it shows whether text written by a module tag is
  // carried over alike on both paths.
  callbacks.moduleTag = [](const PageTag &tag, std::string *replacement) {
    *replacement = "{" + tag.name + ":" + tag.body + "<kovGet name=y>}";
    return TagVerdict::kContinue;
  };
  callbacks.hostTags = HostTags;
  callbacks.hostTag = [](const PageTag &tag, std::string *replacement) {
    *replacement = "(" + tag.name + ":" + tag.body + ")";
    return TagVerdict::kContinue;
  };
  for (const char *page : kPages) {
    // The scan is made on the original page, and the same page text has to go to
    // ProcessScannedPage together with its result.
    const std::vector<kovhost::FoundTag> tags = kovhost::FindAllTags(page, ModuleTags);
    // The module pass alone, as ReplaceTags makes it with its own scan.
    PageProcessorCallbacks moduleOnly = callbacks;
    // With no host tag known, the second pass changes nothing. Otherwise the kovGet written by the
    // module callback would be evaluated, and the result could not be compared with a single
    // ReplaceTags.
    moduleOnly.hostTags = [](std::string_view) { return TagShape::kUnknown; };
    EXPECT_EQ(kovhost::ProcessScannedPage(page, tags, moduleOnly),
              kovhost::ReplaceTags(page, ModuleTags, callbacks.moduleTag))
        << page;
  }
}

TEST(PageProcessor, LeavesTextThatOnlyLooksLikeATag) {
  const char *const kPages[] = {
      "<kovBuyMeNow productID=1>",  // a longer name is another tag
      "< kovBuyMe productID=1>",    // no space after "<"
      "<kovBuyMe productID=\"1>",   // unterminated quote
      "<kovBuyMe productID=1",      // no ">"
      "<kovBuyMe",                  // end of text
      "<kovBuyMe\"x\">",            // a quote where a name belongs
      "</kovBuyMe>",                // a closing tag alone
      "<kovGet name=x>",            // a host tag is not a module tag
  };
  for (const char *page : kPages) {
    Recorder recorder;
    EXPECT_EQ(ReplaceModuleTags(page, recorder), page);
    EXPECT_TRUE(recorder.tags.empty()) << page;
  }
}

TEST(PageProcessor, ReadsEveryAttributeFormAndKeepsRepeatsInOrder) {
  Recorder recorder;
  ReplaceModuleTags(
      "<kovSendOrder to=\"a@b\" cc='x@y' CC = \"z@w\" flag subject=\"a > b\"\n"
      "  note='say \"hi\"' multi=\"line\none\" url=/shop/basket.html cc=\"\"></kovSendOrder>",
      recorder);
  ASSERT_EQ(recorder.tags.size(), 1u);
  // Three entries share the name cc in different spellings, and each keeps its own place. A bare
  // "flag" and cc="" both read as an empty value, and the ">" inside the quoted subject does not
  // end the tag.
  const NameValueList expected = {
      {"to", "a@b"},
      {"cc", "x@y"},
      {"CC", "z@w"},
      {"flag", ""},
      {"subject", "a > b"},
      {"note", "say \"hi\""},
      {"multi", "line\none"},
      {"url", "/shop/basket.html"},
      {"cc", ""},
  };
  // The sizes have to agree before the loop indexes both lists.
  ASSERT_EQ(recorder.tags[0].attributes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(recorder.tags[0].attributes[i].name, expected[i].name) << i;
    EXPECT_EQ(recorder.tags[0].attributes[i].value, expected[i].value) << i;
  }
}

TEST(PageProcessor, BodiesRunToTheMatchingClosingTag) {
  struct Case {
    const char *page;
    const char *body;
    bool closed;
    const char *out;
  } cases[] = {
      {"<kovShoppingBasket>[&kovDBFieldName;]</kovShoppingBasket>!", "[&kovDBFieldName;]", true,
       "[kovShoppingBasket]!"},
      // Any case and white space before ">" in the closing tag.
      {"<kovShoppingBasket>x</KOVSHOPPINGBASKET >!", "x", true, "[kovShoppingBasket]!"},
      // The same tag nested inside belongs to the body.
      {"<kovShoppingBasket>a<kovShoppingBasket>b</kovShoppingBasket>c</kovShoppingBasket>d",
       "a<kovShoppingBasket>b</kovShoppingBasket>c", true, "[kovShoppingBasket]d"},
      // A self-closed one inside does not open anything.
      {"<kovShoppingBasket>a<kovShoppingBasket/>b</kovShoppingBasket>c", "a<kovShoppingBasket/>b",
       true, "[kovShoppingBasket]c"},
      // No closing tag: an empty body, and the rest of the page stays.
      {"<kovShoppingBasket handle=shop><p>after</p>", "", false, "[kovShoppingBasket]<p>after</p>"},
      {"<kovShoppingBasket handle=\"shop\"/>x</kovShoppingBasket>", "", false,
       "[kovShoppingBasket]x</kovShoppingBasket>"},
      // A longer name is no closing tag.
      {"<kovShoppingBasket>x</kovShoppingBasketX>", "", false,
       "[kovShoppingBasket]x</kovShoppingBasketX>"},
  };
  // Each page yields exactly one record, so a same-named tag inside a body is not reported on its
  // own; it reaches the callback only as body text.
  for (const Case &c : cases) {
    Recorder recorder;
    EXPECT_EQ(ReplaceModuleTags(c.page, recorder), c.out) << c.page;
    ASSERT_EQ(recorder.tags.size(), 1u) << c.page;
    EXPECT_EQ(recorder.tags[0].body, c.body) << c.page;
    EXPECT_EQ(recorder.tags[0].hasClosingTag, c.closed) << c.page;
  }
}

TEST(PageProcessor, UnquotedValuesKeepTheirSlashAsInHtml) {
  Recorder recorder;
  ReplaceModuleTags("<kovBuyMe url=/shop/>", recorder);
  ASSERT_EQ(recorder.tags.size(), 1u);
  // The slash before ">" belongs to an unquoted value, so it is not taken as the sign of a
  // self-closed tag.
  EXPECT_EQ(*FindAttribute(recorder.tags[0], "url"), "/shop/");
}

TEST(PageProcessor, TagsWithoutBodyIgnoreAClosingTagAfterThem) {
  Recorder recorder;
  EXPECT_EQ(ReplaceModuleTags("<kovBuyMe productID=1>x</kovBuyMe>", recorder),
            "[kovBuyMe]x</kovBuyMe>");
  EXPECT_EQ(recorder.tags[0].body, "");
}

// The module's page: two passes, module tags first, host tags after them.
class TwoPasses : public ::testing::Test {
 protected:
  TwoPasses() {
    // The callbacks capture this and read the two stop flags when they are called, so a test may
    // set a flag at any time before run().
    callbacks.moduleTags = ModuleTags;
    callbacks.moduleTag = [this](const PageTag &tag, std::string *replacement) {
      order.push_back(tag.name);
      variables["kovSBTotal"] = "12.50";
      // The module writes host tags, and text that looks like its own tag.
      *replacement = "<kovGet name=\"kovSBTotal\"><kovBuyMe productID=9>";
      // The replacement is filled in before the verdict is returned, because it goes into the page
      // even when the verdict is kStop.
      return stopModule ? TagVerdict::kStop : TagVerdict::kContinue;
    };
    callbacks.hostTags = HostTags;
    callbacks.hostTag = [this](const PageTag &tag, std::string *replacement) {
      order.push_back(tag.name);
      // The attribute is dereferenced unchecked, so a kovGet that gets this far needs a name. A
      // variable that was never set reads as an empty string.
      if (kovhost::EqualsIgnoringAsciiCase(tag.name, "kovGet")) {
        *replacement = variables[*FindAttribute(tag, "name")];
      } else {
        bodies.push_back(tag.body);
        *replacement = "{" + tag.name + ":" + tag.body + "}";
      }
      // Only kovPGP can stop the host pass, which lets a test place the stop inside the body of
      // another tag.
      return stopHost && kovhost::EqualsIgnoringAsciiCase(tag.name, "kovPGP")
                 ? TagVerdict::kStop
                 : TagVerdict::kContinue;
    };
  }

  std::string run(const std::string &page, bool *stopped = nullptr) {
    return kovhost::ProcessPage(page, callbacks, stopped);
  }

  PageProcessorCallbacks callbacks;
  std::map<std::string, std::string> variables;
  std::vector<std::string> order;
  std::vector<std::string> bodies;
  bool stopModule = false;
  bool stopHost = false;
};

TEST_F(TwoPasses, HostTagsSeeWhatEveryModuleTagSetEvenBeforeThem) {
  // The module pass first turns kovBuyMe into a kovGet followed by a new kovBuyMe; the host pass
  // then replaces both kovGet tags with 12.50. The new kovBuyMe stays as text because a
  // replacement is not scanned for module tags again.
  EXPECT_EQ(run("$<kovGet name=kovSBTotal>|<kovBuyMe productID=1>|"),
            "$12.50|12.50<kovBuyMe productID=9>|");
  EXPECT_EQ(order, (std::vector<std::string>{"kovBuyMe", "kovGet", "kovGet"}));
}

TEST_F(TwoPasses, HostTagBodiesAreEvaluatedInsideOut) {
  // There is no module tag here, so kovSBTotal is unset and kovGet gives an empty string. The
  // kovPGP body thus becomes "x", and its result "{kovPGP:x}" becomes the body that kovSendMail is
  // given.
  EXPECT_EQ(run("<kovSendMail to=a><kovPGP passphrase=p><kovGet name=kovSBTotal>x</kovPGP>"
                "</kovSendMail>"),
            "{kovSendMail:{kovPGP:x}}");
  EXPECT_EQ(bodies, (std::vector<std::string>{"x", "{kovPGP:x}"}));
}

TEST_F(TwoPasses, AModuleStopLeavesTheHostTagsUnevaluated) {
  stopModule = true;
  bool stopped = false;
  // The first kovBuyMe is still replaced, the second stays as written, and no kovGet is evaluated,
  // neither the one on the page nor the one the module tag wrote.
  EXPECT_EQ(run("<kovGet name=a><kovBuyMe productID=1><kovBuyMe productID=2>", &stopped),
            "<kovGet name=a><kovGet name=\"kovSBTotal\"><kovBuyMe productID=9>"
            "<kovBuyMe productID=2>");
  EXPECT_TRUE(stopped);
  EXPECT_EQ(order, (std::vector<std::string>{"kovBuyMe"}));
}

TEST_F(TwoPasses, AStopInsideABodyKeepsTheOuterTagFromActing) {
  stopHost = true;
  bool stopped = false;
  // Bodies are evaluated before the tag around them, so the stop in kovPGP comes before
  // kovSendMail has been called; the kovGet after it is not reached either.
  run("<kovSendMail><kovPGP>secret</kovPGP></kovSendMail><kovGet name=x>", &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(order, (std::vector<std::string>{"kovPGP"}));
}

// Seconds to scan `count` unclosed basket tags, each before a buy-me tag,
// with one closing tag at the end: the best of three runs.
double SecondsForUnclosedTags(int count) {
  std::string page;
  for (int i = 0; i < count; ++i) page += "<kovShoppingBasket handle=x><kovBuyMe productID=1>";
  page += "</kovShoppingBasket>";
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    Recorder recorder;
    const auto start = std::chrono::steady_clock::now();
    ReplaceModuleTags(page, recorder);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The last basket tag owns the closing tag and the buy-me tag before it.
    EXPECT_EQ(recorder.tags.size(), static_cast<size_t>(count) * 2 - 1);
    EXPECT_EQ(recorder.tags.back().body, "<kovBuyMe productID=1>");
  }
  return best;
}

// Each unclosed tag looks ahead for its closing tag; done naively that is
// quadratic. Four times the tags must cost about four times as long (a
// quadratic scan costs sixteen), whatever the machine's speed.
TEST(PageProcessor, UnclosedBodyTagsCostLinearTime) {
  const double small = SecondsForUnclosedTags(10000);
  const double large = SecondsForUnclosedTags(40000);
  EXPECT_LT(large, 8 * small + 0.05) << small << " s, then " << large << " s";
}

}  // namespace
