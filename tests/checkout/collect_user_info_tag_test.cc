// kovCollectUserInfo through ProcessKOVRequest, with the configuration
// fetched from a basket server on loopback.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "checkout_fixture.h"

namespace {

using checkouttest::CheckoutTest;
using checkouttest::Count;
using kovhost::NameValueList;

// The leading space is part of the stored value. Flags left out of a map given to
// resetConfiguration are not stored at all, because it deletes the old configuration first.
const char kChecked[] = " checked";

// The start tags of the form's controls (input, select, textarea; the
// module writes SELECT in capitals) and their attributes.
struct Control {
  std::string element;
  // Keyed by attribute name. An attribute without a value, such as checked, is kept with an empty
  // string, so tests ask count() whether it is there.
  std::map<std::string, std::string> attributes;
};

// Finds the controls with two nested regex passes: the outer one cuts out each start tag, the
// inner one splits its attribute text. The result holds copies, so it stays valid after the page
// text is gone.
std::vector<Control> Controls(const std::string &html) {
  std::vector<Control> controls;
  // Matching is case-sensitive, which is why select is listed in both spellings. The attribute
  // part ends at the first ">", so this relies on values not containing a raw one. End tags do not
  // match, since the name must follow "<" directly.
  const std::regex tag("<(input|select|SELECT|textarea)\\b([^>]*)>");
  // A quoted value is consumed whole, so autocomplete="billing tel" gives one attribute and the
  // word tel is not taken for another. The value group is optional, for bare attributes such as
  // checked.
  const std::regex attribute("([a-zA-Z-]+)(?:=\"([^\"]*)\")?");
  for (std::sregex_iterator it(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
    Control control{(*it)[1], {}};
    // A named copy is needed here: the inner iterator takes begin() and end() from one string and
    // keeps pointing into it for the whole loop.
    const std::string attributes = (*it)[2];
    for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute);
         a != std::sregex_iterator(); ++a) {
      control.attributes[(*a)[1]] = (*a)[2];
    }
    controls.push_back(control);
  }
  return controls;
}

// The `for` of every label, in page order.
std::vector<std::string> LabelTargets(const std::string &html) {
  std::vector<std::string> targets;
  // Matches only labels whose sole attribute is for. Adding a class or an id to the module's
  // labels would make them invisible here and fail the label test.
  const std::regex label("<label for=\"([^\"]*)\">");
  for (std::sregex_iterator it(html.begin(), html.end(), label); it != std::sregex_iterator();
       ++it) {
    targets.push_back((*it)[1]);
  }
  return targets;
}

class CollectUserInfo : public CheckoutTest {
 protected:
  // Runs the tag once with the posted fields as form arguments; tag() adds the handle and the
  // basket address. Every call is a fresh run, so a configuration changed between two calls shows
  // in the second.
  kovtest::RunResult form(const NameValueList &posted = {}) {
    return tag("kovCollectUserInfo", posted);
  }
};

// The fixture's constructor has already created "Main" with no fields, so this is the form a shop
// gets before it sets anything.
TEST_F(CollectUserInfo, AnEmptyConfigurationShowsEverythingWithTheAutomaticLabels) {
  kovtest::RunResult run = form();
  ASSERT_EQ(run.code, 0u) << message(run);
  const std::string &out = run.output;
  for (const char *section : {"Payment Information", "Billing Information", "Shipping Information"})
    EXPECT_EQ(Count(out, std::string("<font size=\"+2\">") + section + "</font>"), 1u) << section;
  // With nothing configured all three methods are offered, and the card is the one preselected.
  // The strings below run on to the closing label, so they also prove that the other two buttons
  // carry no checked.
  EXPECT_EQ(Count(out, "type=\"radio\" name=\"PAYMENTMETHOD\""), 3u);
  EXPECT_NE(out.find("value=\"Credit Card\" id=\"kov-PAYMENTMETHOD-card\" checked><label "
                     "for=\"kov-PAYMENTMETHOD-card\">Credit Card</label>"),
            std::string::npos);
  EXPECT_NE(out.find("value=\"Purchase Order\" id=\"kov-PAYMENTMETHOD-order\"><label "
                     "for=\"kov-PAYMENTMETHOD-order\">Purchase Order</label>"),
            std::string::npos);
  EXPECT_NE(out.find("value=\"Check\" id=\"kov-PAYMENTMETHOD-check\"><label "
                     "for=\"kov-PAYMENTMETHOD-check\">Check</label>"),
            std::string::npos);
  EXPECT_EQ(Count(out, "\r\n<option value=\""), 9u);  // "Select a Credit Card" and eight cards
  // Bold: the seven billing items that automatic gathering requires.
  for (const char *caption :
       {"Name:", "Address:", "City:", "State:", "Zip Code:", "Country:", "Phone:"}) {
    EXPECT_EQ(Count(out, std::string("<b>") + caption + "</b>"), 1u) << caption;
  }
  // The total equals the seven captions checked above, so nothing else is bold: not Company, Fax
  // or E-mail in billing, and nothing in shipping.
  EXPECT_EQ(Count(out, "<b>"), 7u);
  // Only address rows right-align their caption cell. Each address has 11 rows, so two of them
  // give 22.
  EXPECT_EQ(Count(out, "<td align=\"right\">"), 22u);
  // Billing rows come before shipping rows.
  EXPECT_LT(out.find("name=\"bEMAIL\""), out.find("name=\"sNAME\""));
  // These ten characters are the line break (2) and the end tag (8). The shipping table closes the
  // form without the <p> that follows the payment and billing tables.
  EXPECT_EQ(out.substr(out.size() - 10), "\r\n</table>");
}

TEST_F(CollectUserInfo, SelectiveFormsAreWrittenByteForByte) {
  // The smallest selective form: one payment method and no address. The section's trailing <p> is
  // written even though no other section follows.
  resetConfiguration({{7012, "Selective"}, {7022, kChecked}});
  EXPECT_EQ(form().output,
            "\r\n<font size=\"+2\">Payment Information</font>"
            "\r\n<p><table cellpadding=\"3\" cellspacing=\"3\">"
            "\r\n<tr><td><input type=\"radio\" name=\"PAYMENTMETHOD\" value=\"Check\" "
            "id=\"kov-PAYMENTMETHOD-check\" checked><label for=\"kov-PAYMENTMETHOD-check\">"
            "Check</label></td><td>&nbsp;</td></tr>"
            "\r\n</table><p>");

  // The gathering mode is spelled in lower case this time, and must work just like "Selective"
  // above. With a single card type chosen, the list shrinks from nine options to two: the prompt
  // and JCB.
  resetConfiguration({{7012, "selective"},
                      {7011, kChecked},    // JCB only
                      {7013, kChecked},    // credit card
                      {7014, kChecked},    // type
                      {7017, kChecked},    // expiration year: both inputs
                      {7023, kChecked},    // billing name
                      {7045, kChecked},    // ... required
                      {7036, kChecked}});  // shipping address
  // The posted address contains all the characters that matter in HTML. It must come back as text
  // in the textarea, with <, >, & and the quotes turned into entities, while the billing name,
  // which was not posted, stays empty.
  kovtest::RunResult run = form({{"sADDRESS1", "1 <b>Main</b> St & \"Co\""}});
  EXPECT_EQ(run.output,
            "\r\n<font size=\"+2\">Payment Information</font>"
            "\r\n<p><table cellpadding=\"3\" cellspacing=\"3\">"
            "\r\n<tr><td>\r\n<input type=\"radio\" name=\"PAYMENTMETHOD\" value=\"Credit Card\" "
            "id=\"kov-PAYMENTMETHOD-card\" checked><label for=\"kov-PAYMENTMETHOD-card\">"
            "Credit Card</label></td><td>&nbsp;</td></tr>"
            "\r\n<tr><td>&nbsp;</td><td><table>"
            "\r\n<tr><td><label for=\"kov-CardType\">Type:</label></td><td><select "
            "name=\"CardType\" id=\"kov-CardType\" autocomplete=\"cc-type\">"
            "\r\n<option value=\"\">Select a Credit Card"
            "\r\n<option value=\"JCB\">JCB"
            "\r\n</select>\r\n</td></tr>"
            "\r\n<tr><td><label for=\"kov-EXPMO\">Expiration:</label></td>\r\n<td><input "
            "type=\"text\" name=\"EXPMO\" id=\"kov-EXPMO\" size=\"2\" maxlength=\"2\" "
            "inputmode=\"numeric\" autocomplete=\"cc-exp-month\" aria-label=\"Expiration "
            "month\">&nbsp;/&nbsp;<input type=\"text\" name=\"EXPYE\" id=\"kov-EXPYE\" "
            "size=\"4\" maxlength=\"4\" inputmode=\"numeric\" autocomplete=\"cc-exp-year\" "
            "aria-label=\"Expiration year\"></td></tr>"
            "\r\n</table></td></tr>"
            "\r\n</table><p>"
            "\r\n<font size=\"+2\">Billing Information</font>"
            "\r\n<p><table cellpadding=\"3\" cellspacing=\"3\">"
            "\r\n<tr><td align=\"right\"><label for=\"kov-bNAME\"><b>Name:</b></label></td><td>"
            "<input type=\"text\" name=\"bNAME\" id=\"kov-bNAME\" size=\"30\" value=\"\"></td></tr>"
            "\r\n</table><p>"
            "\r\n<font size=\"+2\">Shipping Information</font>"
            "\r\n<p><table cellpadding=\"3\" cellspacing=\"3\">"
            "\r\n<tr><td align=\"right\"><label for=\"kov-sADDRESS1\">Address:</label></td><td>"
            "<textarea name=\"sADDRESS1\" id=\"kov-sADDRESS1\" rows=\"3\" cols=\"25\">1 "
            "&lt;b&gt;Main&lt;/b&gt; St &amp; &quot;Co&quot;</textarea></td></tr>"
            "\r\n</table>");
}

TEST_F(CollectUserInfo, PreselectionAndTheFlagsOfSelectiveGathering) {
  // Purchase order wins over check; in show-all the card button is checked too.
  resetConfiguration({{7019, kChecked}, {7022, kChecked}, {7012, "Automatic"}});
  std::string out = form().output;
  EXPECT_NE(out.find("value=\"Credit Card\" id=\"kov-PAYMENTMETHOD-card\" checked>"),
            std::string::npos);
  EXPECT_NE(out.find("value=\"Purchase Order\" id=\"kov-PAYMENTMETHOD-order\" checked>"),
            std::string::npos);
  // The ">" straight after the id is what shows that this button is not checked, although its flag
  // 7022 is set.
  EXPECT_NE(out.find("value=\"Check\" id=\"kov-PAYMENTMETHOD-check\">"), std::string::npos);

  // Required shipping items are bold; automatic does not make them so.
  resetConfiguration({{7012, "Selective"}, {7034, kChecked}, {7056, kChecked}, {7035, kChecked}});
  out = form().output;
  // None of the three flags belongs to payment or billing, so those sections vanish along with
  // their headings.
  EXPECT_EQ(out.find("Payment Information"), std::string::npos);
  EXPECT_EQ(out.find("Billing Information"), std::string::npos);
  // The shipping name is both shown (7034) and required (7056), hence bold. These lie 22 apart, as
  // do 7023 and 7045 for the billing name. The company has only its show flag, so its caption
  // stays plain.
  EXPECT_NE(out.find("<b>Name:</b></label></td><td><input type=\"text\" name=\"sNAME\""),
            std::string::npos);
  EXPECT_NE(out.find(">Company:</label></td><td><input type=\"text\" name=\"sCOMPANY\""),
            std::string::npos);

  // The Authorize.Net names.
  resetConfiguration({{7003, "AUTHORIZE.NET"}, {7012, "Selective"}, {7023, kChecked}});
  // Field 7003 changes the names of the controls: the billing name, otherwise bNAME, is now
  // x_Name. The capitals in the stored value make no difference.
  EXPECT_NE(form().output.find("name=\"x_Name\""), std::string::npos) << form().output;
}

TEST_F(CollectUserInfo, OnlyTheOptionThatIsThePostedValueIsSelected) {
  struct Case {
    const char *field;
    const char *posted;
    // The text expected right after the marked option's start tag. Countries include their end tag
    // because that list writes one and the state list does not.
    const char *selected;  // null: no option marked
  };
  // The values are picked to catch a search for the posted text anywhere in the list. "Virginia"
  // is also the end of "West Virginia", and OPTION and "> are pieces of the markup itself. The
  // last case shows that letter case counts.
  const Case cases[] = {
      {"bSTATE", "Virginia", "Virginia"},
      {"bSTATE", "West Virginia", "West Virginia"},
      {"bCOUNTRY", "Georgia", "Georgia</OPTION>"},
      {"bCOUNTRY", "India", "India</OPTION>"},
      {"bCOUNTRY", "Guinea", "Guinea</OPTION>"},
      {"bCOUNTRY", "Samoa", "Samoa</OPTION>"},
      {"bCOUNTRY", "OPTION", nullptr},
      {"bSTATE", "\">", nullptr},
      {"bSTATE", "virginia", nullptr},
  };
  for (const Case &c : cases) {
    kovtest::RunResult run = form({{c.field, c.posted}});
    ASSERT_EQ(run.code, 0u);
    const std::string &out = run.output;
    if (c.selected == nullptr) {
      EXPECT_EQ(Count(out, "SELECTED"), 0u) << c.posted;
    } else {
      // Each case posts a single field, so the other three lists have nothing to mark and the
      // whole page may hold just one SELECTED. The line break in the search below makes sure the
      // option's text ends where expected.
      EXPECT_EQ(Count(out, "SELECTED"), 1u) << c.posted;
      EXPECT_NE(out.find(std::string("\r\n<OPTION SELECTED>") + c.selected + "\r\n"),
                std::string::npos)
          << c.posted;
    }
    // The selects themselves stay whole.
    EXPECT_EQ(Count(out, "\r\n<SELECT name=\""), 4u);
    // The four are state and country for both addresses. The card type list is written in lower
    // case, so this case-sensitive count leaves it out.
    EXPECT_EQ(Count(out, "\r\n</SELECT>"), 4u);
    // The search text has no closing ">", so it counts marked and unmarked options alike, and
    // "</OPTION>" does not match. The empty first option of each list is included: 52 + 241 = 293
    // per address, 586 in all.
    EXPECT_EQ(Count(out, "<OPTION"), 2u * (52 + 241));
  }
  // The state list has no closing tags; the country list does.
  std::string out = form().output;
  // The list opens with an empty option, so a visitor who has not chosen yet does not appear to
  // have picked Alabama.
  EXPECT_NE(out.find("\r\n<SELECT name=\"bSTATE\" id=\"kov-bSTATE\">\r\n<OPTION>\r\n<OPTION>Alabama"
                     "\r\n<OPTION>Alaska"),
            std::string::npos);
  EXPECT_NE(out.find("\r\n<OPTION>Wyoming\r\n</SELECT>"), std::string::npos);
  EXPECT_NE(out.find("\r\n<OPTION>\r\n<OPTION>United States of America</OPTION>\r\n<OPTION>"
                     "Afghanistan</OPTION>"),
            std::string::npos);
  EXPECT_NE(out.find("\r\n<OPTION>Zimbabwe</OPTION>\r\n</SELECT>"), std::string::npos);
}

TEST_F(CollectUserInfo, EveryControlHasAnIdAndALabel) {
  // Both name sets; the whole form and a selective one.
  const std::map<uint32_t, std::string> configurations[] = {
      {},
      {{7003, "Authorize.Net"}},
      {{7012, "Selective"}, {7013, kChecked}, {7016, kChecked}, {7027, kChecked}},
  };
  for (const auto &configuration : configurations) {
    resetConfiguration(configuration);
    const std::string out = form().output;
    const std::vector<Control> controls = Controls(out);
    ASSERT_FALSE(controls.empty());
    // A multiset, because two labels pointing at one control must count as two and fail the check
    // for exactly one.
    std::multiset<std::string> targets;
    for (const std::string &target : LabelTargets(out)) targets.insert(target);
    std::set<std::string> ids;
    for (const Control &control : controls) {
      const std::string name = control.attributes.at("name");
      // Stops the test here, since the next line's at() would throw on a control without an id.
      ASSERT_EQ(control.attributes.count("id"), 1u) << name;
      const std::string &id = control.attributes.at("id");
      EXPECT_TRUE(ids.insert(id).second) << "id used twice: " << id;
      // One label names it; the expiration's two inputs share the caption
      // and say which part each holds.
      const bool year = name == "EXPYE" || name == "x_Exp_Year";
      // The caption "Expiration:" points at the month input, so no label targets the year under
      // either of its names; its aria-label, checked below, names it instead.
      EXPECT_EQ(targets.count(id), year ? 0u : 1u) << name;
      if (name.find("Exp") != std::string::npos || name.find("EXP") != std::string::npos) {
        EXPECT_NE(control.attributes.count("aria-label"), 0u) << name;
      }
    }
    // The reverse check: a label must not point at an id that no control has.
    for (const std::string &target : targets) EXPECT_EQ(ids.count(target), 1u) << target;
    // Only the empty configuration shows the whole form, so only there is the total fixed: 3 + 5 +
    // 2 + 2 * 11 = 32. The card's five are type, number, month, year and name on card.
    if (configuration.empty()) {
      // 3 payment methods, the card's 5 inputs, 2 for a purchase order and
      // 11 for each address.
      EXPECT_EQ(controls.size(), 32u);
    }
  }
}

TEST_F(CollectUserInfo, InputsSayWhatTheyHold) {
  struct Case {
    const char *name;
    // Attributes the control must have, with their exact values. Leaving maxlength out is a
    // statement too: the control must then have none.
    std::map<std::string, std::string> attributes;
  };
  const Case cases[] = {
      {"CardType", {{"autocomplete", "cc-type"}}},
      {"CCNUMBER",
       {{"type", "text"},
        {"inputmode", "numeric"},
        {"autocomplete", "cc-number"},
        {"maxlength", "23"}}},
      {"EXPMO", {{"inputmode", "numeric"}, {"autocomplete", "cc-exp-month"}, {"maxlength", "2"}}},
      {"EXPYE", {{"inputmode", "numeric"}, {"autocomplete", "cc-exp-year"}, {"maxlength", "4"}}},
      {"CCNAME", {{"autocomplete", "cc-name"}, {"maxlength", "26"}}},
      {"bZIPCODE",
       {{"type", "text"}, {"autocomplete", "billing postal-code"}, {"maxlength", "12"}}},
      {"sZIPCODE", {{"autocomplete", "shipping postal-code"}, {"maxlength", "12"}}},
      {"bPHONE", {{"type", "tel"}, {"autocomplete", "billing tel"}, {"maxlength", "32"}}},
      {"sPHONE", {{"type", "tel"}, {"autocomplete", "shipping tel"}, {"maxlength", "32"}}},
      {"bFAX", {{"type", "tel"}, {"autocomplete", "billing fax tel"}, {"maxlength", "32"}}},
      {"bEMAIL", {{"type", "email"}, {"autocomplete", "billing email"}, {"maxlength", "254"}}},
      {"sEMAIL", {{"type", "email"}, {"autocomplete", "shipping email"}, {"maxlength", "254"}}},
      // The rest stay as they were: plain text, no token, no limit.
      {"bNAME", {{"type", "text"}, {"size", "30"}}},
      {"sCITY", {{"type", "text"}, {"size", "30"}}},
      {"PONUMBER", {{"type", "text"}, {"size", "30"}}},
  };
  const std::vector<Control> controls = Controls(form({{"bEMAIL", "ada@example.org"}}).output);
  for (const Case &c : cases) {
    // Points into the vector above, which must not change while the pointer is in use.
    const Control *found = nullptr;
    for (const Control &control : controls) {
      if (control.attributes.at("name") == c.name) found = &control;
    }
    ASSERT_NE(found, nullptr) << c.name;
    for (const auto &attribute : c.attributes) {
      // A missing attribute is compared as "(none)", so the failure message shows that it was
      // absent instead of at() throwing.
      EXPECT_EQ(found->attributes.count(attribute.first) ? found->attributes.at(attribute.first)
                                                         : "(none)",
                attribute.second)
          << c.name << " " << attribute.first;
    }
    const bool limited = c.attributes.count("maxlength") != 0;
    // Compares presence in both directions, so a limit that newly appears on CardType, bNAME,
    // sCITY or PONUMBER fails as surely as one that is lost elsewhere.
    EXPECT_EQ(found->attributes.count("maxlength") != 0, limited) << c.name;
    if (std::string(c.name) == "bNAME") {
      EXPECT_EQ(found->attributes.count("autocomplete"), 0u);
    }
  }
  // The posted value comes back in the email input too.
  EXPECT_NE(form({{"bEMAIL", "ada@example.org"}}).output.find("value=\"ada@example.org\""),
            std::string::npos);
}

TEST_F(CollectUserInfo, WhereAStateIsAskedAProvinceIsOffered) {
  // Selective with the billing state shown and the province not: the
  // province comes with it.
  resetConfiguration({{7012, "Selective"}, {7027, kChecked}, {7039, kChecked}});
  // The province that comes along has a plain caption, so it is offered without being required.
  const std::string out = form().output;
  EXPECT_NE(out.find("name=\"bSTATE\""), std::string::npos);
  EXPECT_NE(out.find("<label for=\"kov-bPROVINCE\">Province:</label></td><td><input "
                     "type=\"text\" name=\"bPROVINCE\""),
            std::string::npos)
      << out;
  // A province shown alone brings no state.
  EXPECT_NE(out.find("name=\"sPROVINCE\""), std::string::npos);
  // The rule works one way only: shipping has its province flag (7039) set, and no state list
  // appears for it.
  EXPECT_EQ(out.find("name=\"sSTATE\""), std::string::npos);
}

TEST_F(CollectUserInfo, ManualEmitsNothingButStillWantsAToken) {
  resetConfiguration({{7012, "MANUAL"}});
  kovtest::RunResult run = form();
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.output, "");
  // Changes to page() last for the following runs of this test. The configuration is still manual,
  // so the second run shows that the token is checked even when there is no form to write.
  checkout.page().pageArguments.clear();
  run = form();
  EXPECT_EQ(run.code, KOV_RESULT_NOT_FOUND);
  EXPECT_EQ(run.output, "");
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The page is missing an kovToken.");
  EXPECT_EQ(run.errorPages[0].suggestion,
            "Please verify that the link to the current page contains an kovToken value.");
}

TEST_F(CollectUserInfo, TheTokenTravelsAsTheConfigurationSays) {
  struct Case {
    const char *method;
    NameValueList arguments;
    NameValueList cookies;
    uint32_t code;
    // The number of headers expected in the whole response, not just of cookies, so any other
    // header fails the case.
    size_t cookieHeaders;
  };
  // "Token" reads only the page argument and "Cookie" only the cookie, in any letter case. "Both"
  // takes the token from the page argument and sets a cookie when the visitor has not sent one; a
  // cookie alone is not enough there.
  const Case cases[] = {
      {"Token", {{"kovToken", "ABC"}}, {}, 0, 0},
      {"Token", {}, {{"kovToken", "ABC"}}, KOV_RESULT_NOT_FOUND, 0},
      {"cookie", {}, {{"kovToken", "ABC"}}, 0, 0},
      {"Cookie", {{"kovToken", "ABC"}}, {}, KOV_RESULT_NOT_FOUND, 0},
      {"Both", {{"kovToken", "ABC"}}, {}, 0, 1},
      {"Both", {{"kovToken", "ABC"}}, {{"kovToken", "ABC"}}, 0, 0},
      {"Both", {}, {{"kovToken", "ABC"}}, KOV_RESULT_NOT_FOUND, 0},
      // Not a token the store accepts: it never reaches a header.
      {"Both", {{"kovToken", "AB;\r\nSet-Cookie: x=1"}}, {}, KOV_RESULT_NOT_FOUND, 0},
  };
  for (const Case &c : cases) {
    resetConfiguration({{7001, c.method}});
    // Arguments and cookies are both replaced in each round, so no token is left over from the
    // previous case.
    checkout.page().pageArguments = c.arguments;
    checkout.page().cookies = c.cookies;
    kovtest::RunResult run = form();
    EXPECT_EQ(run.code, c.code) << c.method;
    // Must stop the test on a mismatch, because headers[0] is read below.
    ASSERT_EQ(run.headers.size(), c.cookieHeaders) << c.method;
    if (c.cookieHeaders == 1) {
      EXPECT_EQ(run.headers[0].name, "Set-Cookie");
      // The domain is the virtual host that the fixture's constructor gives the checkout page.
      EXPECT_EQ(run.headers[0].value,
                "kovToken=ABC; path=/; domain=shop.example; SameSite=Lax; HttpOnly");
    }
  }
}

TEST_F(CollectUserInfo, MissingParametersAndABadBasketAddress) {
  // Calls runTag directly, because tag() would supply both parameters. The address "x" is never
  // used: the missing handle ends the run first.
  kovtest::RunResult run = checkout.runTag("kovCollectUserInfo", {{"shoppingBasketURL", "x"}});
  EXPECT_EQ(run.code, KOV_RESULT_MISSING_PARAMETER);
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message,
            "An &lt;kovCollectUserInfo&gt; tag was found but it is missing its "
            "&quot;handle&quot; parameter.");
  run = checkout.runTag("kovCollectUserInfo", {{"handle", "Main"}});
  EXPECT_EQ(run.code, KOV_RESULT_MISSING_PARAMETER);
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_NE(run.errorPages[0].message.find("&quot;shoppingBasketURL&quot;"), std::string::npos);
  // Both runs failed before anything was fetched, so the parameters are checked ahead of the
  // request to the basket server.
  EXPECT_TRUE(server.requests().empty());

  // The server is running but the path is not the one of its actions. The tag reports this as a
  // bad parameter and writes no part of the form.
  run = checkout.runTag("kovCollectUserInfo",
                        {{"handle", "Main"}, {"shoppingBasketURL", server.url("/elsewhere/")}});
  EXPECT_EQ(run.code, KOV_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(run.output, "");
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].message, "The \"shoppingBasketURL\" parameter value is invalid.");
}

TEST_F(CollectUserInfo, TheConfigurationIsAskedForUnderTheRegisteredName) {
  // Built with false and initialized by hand in the loop below, so that the rename is registered
  // before initialize() runs.
  kovtest::ModuleHarness renamedBasket(false);
  kovtest::ModuleHarness renamedCheckout(false);
  for (kovtest::ModuleHarness *harness : {&renamedBasket, &renamedCheckout}) {
    harness->host().registration().setActionRename("ShoppingBasketConfigs", "Basket.Configs");
    ASSERT_EQ(harness->host().initialize(), 0u);
  }
  // The rename is the module's as a whole, so the fixture's hosts see it too.
  kovtest::RunResult run = form();
  EXPECT_EQ(run.code, 0u) << message(run);
  ASSERT_FALSE(server.requests().empty());
  // The last request is the one form() just made. That the form also appears shows that the basket
  // side answers under the new name, not only that the checkout side asks for it.
  EXPECT_EQ(server.requests().back().action, "Basket.Configs");
  EXPECT_NE(run.output.find("Payment Information"), std::string::npos);
}

}  // namespace
