// kovConfirmOrder through ProcessKOVRequest against a basket server on
// loopback: the required values, the hidden inputs, the product list
// request and its answer, and the information tables.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "checkout_fixture.h"

namespace {

using checkouttest::CheckoutTest;
using checkouttest::Count;
using checkouttest::FullForm;
using kovhost::NameValueList;
using shoptest::offer;

// Value given to a configuration field that is a check box to mark it as set. The leading space is
// part of the value.
const char kChecked[] = " checked";
// Row template the module uses when the tag has no body. It is compared byte for byte, both as the
// template sent to the basket server and, with its entities filled in, as the rows of the page, so
// every tab and CRLF counts.
const std::string kDefaultItem =
    "\r\n\t<tr>"
    "\r\n\t\t<td align=\"center\">&nbsp;\r\n\t\t\t&kovDBFieldQuantity;\r\n\t\t</td>"
    "\r\n\t\t<td>&nbsp;\r\n\t\t\t&kovDBFieldProductID;\r\n\t\t</td>"
    "\r\n\t\t<td>&nbsp;\r\n\t\t\t&kovDBFieldName;\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;\r\n\t\t\t$&kovDBFieldPrice;\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;\r\n\t\t\t$&kovSBItemPriceTotal;\r\n\t\t</td>"
    "\r\n\t</tr>";
// Table opening and column titles that come before the rows. They are expected only when the
// default item template is in use; a body of its own gets neither this nor kDefaultTail.
const std::string kDefaultHead =
    "\r\n<table border=\"1\">\r\n\t<tr>\r\n\t\t<th>\r\n\t\t\tQuantity\r\n\t\t</th>\r\n\t\t<th>"
    "\r\n\t\t\tProduct ID\r\n\t\t</th>\r\n\t\t<th>\r\n\t\t\tName\r\n\t\t</th>\r\n\t\t<th>"
    "\r\n\t\t\tPrice (ea.)\r\n\t\t</th>\r\n\t\t<th>\r\n\t\t\tTotal Price\r\n\t\t</th>\r\n\t</tr>";

// One row of the totals block. The kovGet tag is expected as literal text in the output, so the
// amounts themselves have to be checked through the page variables.
std::string TotalRow(const std::string &caption, const std::string &variable) {
  return "\r\n\t<tr>\r\n\t\t<td colspan=\"4\" align=\"right\">\r\n\t\t\t" + caption +
         "\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t$<kovGet name=\"" + variable +
         "\">\r\n\t\t</td>\r\n\t</tr>";
}
std::string InfoRow(const std::string &variable) {
  return "\r\n\t<tr>\r\n\t\t<td align=\"center\">\r\n\t\t\t<kovGet name=\"" + variable +
         "\">\r\n\t\t</td>\r\n\t</tr>";
}
// Everything after the rows. The page order is subtotal, tax, shipping, total, while the server's
// answer lists shipping before tax; keep the two orders apart when changing either.
const std::string kDefaultTail =
    TotalRow("Subtotal", "kovSBSubtotal") + TotalRow("Tax", "kovSBTax") +
    TotalRow("Shipping", "kovSBShippingTotal") + TotalRow("Total", "kovSBTotal") +
    "\r\n</table>\r\n<p>\r\n<table width=\"50%\">" + InfoRow("kovSBPaymentInfo") +
    InfoRow("kovSBBillingInfo") + InfoRow("kovSBShippingInfo") + "\r\n</table>";

// Wraps `body` in a complete HTTP answer. The length is counted from the body, CRLFs included:
// "row\r\n\r\n1.00,0.00,0.00,1.00" gives 3 + 4 + 19 = 26.
std::string Answer(const std::string &body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ConfirmOrder : public CheckoutTest {
 protected:
  // Runs the tag with the hidden inputs turned off by default, so that the output is just the
  // list. A test that passes its own `parameters` replaces that default entirely and must name
  // displayHiddenInfo again if it matters.
  kovtest::RunResult confirm(const NameValueList &posted, const std::string &body = {},
                             const NameValueList &parameters = {{"displayHiddenInfo", "no"}}) {
    return tag("kovConfirmOrder", posted, parameters, body);
  }
  // Returns the newest request of any kind, without looking at its action, so call it right after
  // a confirm that reached the product list. EXPECT_FALSE does not stop the test, which is why an
  // empty request is returned instead of calling back() on an empty vector.
  const kovtest::ServedRequest lastListRequest() {
    std::vector<kovtest::ServedRequest> served = server.requests();
    EXPECT_FALSE(served.empty());
    return served.empty() ? kovtest::ServedRequest() : served.back();
  }
};

TEST_F(ConfirmOrder, TheDefaultPageListsTheBasketAndSetsTheTotals) {
  addToBasket({{offer("P1", "10"), "2"}, {offer("P2", "2.5"), "1"}});
  kovtest::RunResult run = confirm(FullForm());
  ASSERT_EQ(run.code, 0u) << message(run);
  std::string expectedLines;
  // Each string is quantity, product ID, unit price and line total. 2 x 10.00 = 20.00 and 1 x 2.50
  // = 2.50 add up to the subtotal of 22.50 checked below. Prices given as "10" and "2.5" come back
  // with two decimals.
  for (const char *line : {"2|P1|10.00|20.00", "1|P2|2.50|2.50"}) {
    std::string item = kDefaultItem;
    std::vector<std::string> values;
    std::string rest = line;
    // Splits at each bar and leaves the text after the last one in `rest`. For "2|P1|10.00|20.00"
    // the loop stores "2", "P1" and "10.00", and the push after it adds "20.00"; without that push
    // values[3] would not exist.
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest = rest.substr(bar + 1))
      values.push_back(rest.substr(0, bar));
    values.push_back(rest);
    for (auto [entity, value] :
         std::vector<std::pair<std::string, std::string>>{{"&kovDBFieldQuantity;", values[0]},
                                                          {"&kovDBFieldProductID;", values[1]},
                                                          {"&kovDBFieldName;", ""},
                                                          {"&kovDBFieldPrice;", values[2]},
                                                          {"&kovSBItemPriceTotal;", values[3]}}) {
      // Replaces the first occurrence only, which is enough because each entity stands once in
      // kDefaultItem. An entity missing from the template would make find return npos and replace
      // throw. The name is filled with nothing.
      item.replace(item.find(entity), entity.size(), value);
    }
    expectedLines += item;
  }
  EXPECT_EQ(run.output, kDefaultHead + expectedLines + kDefaultTail);
  EXPECT_EQ(run.pageVariables["kovSBSubtotal"], "22.50");
  EXPECT_EQ(run.pageVariables["kovSBShippingTotal"], "0.00");
  EXPECT_EQ(run.pageVariables["kovSBTax"], "0.00");
  EXPECT_EQ(run.pageVariables["kovSBTotal"], "22.50");
  EXPECT_EQ(basketLines(), 2u);  // confirming keeps the basket

  kovtest::ServedRequest list = lastListRequest();
  // Parameters the tag was not given are still sent, with empty values and in this fixed order.
  EXPECT_EQ(list.requestLine,
            "POST /kov/actions/SBBuildConfirmOrderProductList?kovToken=VISITOR1&odbcDataSource="
            "&odbcUsername=&odbcPassword=&priceRule=&shippingRule=&taxRule=&customerLocation= "
            "HTTP/1.0");
  // The template travels in the POST body as the single form argument, with its entities
  // unexpanded; the basket server fills them in.
  ASSERT_EQ(list.formArguments.size(), 1u);
  EXPECT_EQ(list.formArguments[0].name, "template");
  EXPECT_EQ(list.formArguments[0].value, kDefaultItem);
}

TEST_F(ConfirmOrder, TagParametersTravelEncodedAndWithoutLineBreaks) {
  addToBasket({{offer("P1", "10"), "1"}});
  // Shows each kind of change to a value: a space becomes %20, the CR and LF inside
  // "ten\r\npercent" vanish to give "tenpercent", and "&", "=" and "/" are escaped so they cannot
  // end the parameter. The comma in "CA,NV" stays as it is, since it separates locations.
  kovtest::RunResult run = confirm(FullForm(), {},
                                   {{"odbcDataSource", "shop db"},
                                    {"priceRule", "ten\r\npercent"},
                                    {"taxRule", "a&b=c/d"},
                                    {"customerLocation", "CA,NV\n"},
                                    {"displayHiddenInfo", "0"}});
  ASSERT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(lastListRequest().requestLine,
            "POST /kov/actions/SBBuildConfirmOrderProductList?kovToken=VISITOR1&odbcDataSource="
            "shop%20db&odbcUsername=&odbcPassword=&priceRule=tenpercent&shippingRule=&taxRule="
            "a%26b%3Dc%2Fd&customerLocation=CA,NV HTTP/1.0");
  // The configuration request carried the data source too.
  EXPECT_EQ(server.requests()[0].requestLine,
            "GET /kov/actions/ShoppingBasketConfigs?handle=Main&odbcDataSource=shop%20db"
            "&odbcUsername=&odbcPassword= HTTP/1.0");
}

TEST_F(ConfirmOrder, TheBodyIsTheItemTemplate) {
  addToBasket({{offer("P1", "10"), "1"}});
  struct Case {
    std::string body;
    std::string sentTemplate;
    bool defaultFrame;
  };
  // The default-template entity is matched in any letter case and replaced at every occurrence.
  // Using it anywhere in the body, even inside other markup, also brings the default head and
  // tail; a body without it is sent unchanged and shown without a frame.
  const Case cases[] = {
      {"&kovSBDefaultTemplate;", kDefaultItem, true},
      {"<ul>&KOVSBDEFAULTTEMPLATE;|&kovSBDefaultTemplate;</ul>",
       "<ul>" + kDefaultItem + "|" + kDefaultItem + "</ul>", true},
      {"[&kovDBFieldProductID;]", "[&kovDBFieldProductID;]", false},
  };
  for (const Case &c : cases) {
    kovtest::RunResult run = confirm(FullForm(), c.body);
    ASSERT_EQ(run.code, 0u) << message(run);
    EXPECT_EQ(lastListRequest().formArguments[0].value, c.sentTemplate) << c.body;
    // rfind with position 0 can only match at the very start, so this asks whether the output
    // begins with the head. The tail is searched for anywhere, because text from the body may
    // follow the rows.
    EXPECT_EQ(run.output.rfind(kDefaultHead, 0) == 0, c.defaultFrame) << c.body;
    EXPECT_EQ(run.output.find(kDefaultTail) != std::string::npos, c.defaultFrame) << c.body;
    if (!c.defaultFrame) {
      EXPECT_EQ(run.output, "[P1]");
    }
  }
}

TEST_F(ConfirmOrder, TheAnswerIsSplitAtItsLastBlankLine) {
  struct Case {
    std::string body;
    std::string shown;
    bool variables;
    std::vector<std::string> totals;  // subtotal, shipping, tax, total
  };
  // The first answer has two blank lines and only the last one separates the totals, so the
  // earlier one stays in the rows. The second has two numbers for four names: the missing ones are
  // still set, but empty. The third ends in a single line break, which is no blank line, so all of
  // it is shown and no variable is set.
  const Case cases[] = {
      {"row 1\r\n\r\nrow 2\r\n\r\n10.00,2.00,0.80,12.80",
       "row 1\r\n\r\nrow 2",
       true,
       {"10.00", "2.00", "0.80", "12.80"}},
      {"rows\r\n\r\n1.00,2.00", "rows", true, {"1.00", "2.00", "", ""}},
      {"rows without totals\r\n", "rows without totals\r\n", false, {}},
  };
  for (const Case &c : cases) {
    server.answerWith(Answer(c.body), "SBBuildConfirmOrderProductList");
    kovtest::RunResult run = confirm(FullForm(), "x");
    ASSERT_EQ(run.code, 0u) << message(run);
    EXPECT_EQ(run.output, c.shown);
    // The names stand in the order of the numbers in the answer, so index i also picks the
    // matching entry of `totals`.
    const char *names[] = {"kovSBSubtotal", "kovSBShippingTotal", "kovSBTax", "kovSBTotal"};
    for (size_t i = 0; i < 4; ++i) {
      // Presence is checked before the value is read, because operator[] on a standard map would
      // add a missing name and hide the difference between unset and empty.
      EXPECT_EQ(run.pageVariables.count(names[i]), c.variables ? 1u : 0u) << names[i];
      if (c.variables) {
        EXPECT_EQ(run.pageVariables[names[i]], c.totals[i]) << names[i];
      }
    }
  }
}

// Both bodies hold well-formed rows and totals, so only the status line can cause the refusal. The
// totals in a failed answer must not reach the page variables.
TEST_F(ConfirmOrder, AFailedListIsAnInvalidBasketAddress) {
  for (const std::string &answer :
       {std::string("HTTP/1.1 404 Not Found\r\n\r\nrows\r\n\r\n1,2,3,4"),
        std::string("HTTP/1.0 500 Server Error\r\n\r\nrows\r\n\r\n1,2,3,4")}) {
    resetConfiguration({});
    addToBasket({{offer("P1", "10"), "1"}});
    server.answerWith(answer, "SBBuildConfirmOrderProductList");
    kovtest::RunResult run = confirm(FullForm(), {}, {{"displayHiddenInfo", "yes"}});
    EXPECT_EQ(run.code, KOV_RESULT_INVALID_PARAMETER) << answer;
    ASSERT_EQ(run.errorPages.size(), 1u);
    EXPECT_EQ(run.errorPages[0].message, "The \"shoppingBasketURL\" parameter value is invalid.");
    EXPECT_EQ(run.pageVariables.count("kovSBTotal"), 0u);
    server.answerWith(std::nullopt);
  }
}

// Every show and require flag set: all 29 values are required in turn.
std::map<uint32_t, std::string> EverythingRequired() {
  // "Selective" is needed for the flags to count: under "Manual" a set flag requires nothing. The
  // loop includes 7066, which makes 54 checked fields.
  std::map<uint32_t, std::string> fields{{7012, "Selective"}};
  for (uint32_t number = 7013; number <= 7066; ++number) fields[number] = kChecked;
  return fields;
}

// Pairs of form field and the wording used for it in the error page, in the order the module
// checks them. Indexes 0 to 4 are the card, 5 and 6 the purchase order, 7 to 17 billing and 18 to
// 28 shipping. Moving or inserting an entry changes which values are expected to be reported
// first, and shifts the purchase order indexes the test relies on.
const std::vector<std::pair<std::string, std::string>> kSlots = {
    {"CardType", "credit card type"},
    {"CCNUMBER", "credit card number"},
    {"EXPMO", "credit card expiration month"},
    {"EXPYE", "credit card expiration year"},
    {"CCNAME", "credit card name"},
    {"PONUMBER", "purchase order number"},
    {"POCOMPANY", "purchase order company"},
    {"bNAME", "billing name"},
    {"bCOMPANY", "billing company"},
    {"bADDRESS1", "billing address"},
    {"bCITY", "billing city"},
    {"bSTATE", "billing state"},
    {"bPROVINCE", "billing province"},
    {"bZIPCODE", "billing zip code"},
    {"bCOUNTRY", "billing country"},
    {"bPHONE", "billing phone"},
    {"bFAX", "billing fax"},
    {"bEMAIL", "billing email"},
    {"sNAME", "shipping name"},
    {"sCOMPANY", "shipping company"},
    {"sADDRESS1", "shipping address"},
    {"sCITY", "shipping city"},
    {"sSTATE", "shipping state"},
    {"sPROVINCE", "shipping province"},
    {"sZIPCODE", "shipping zip code"},
    {"sCOUNTRY", "shipping country"},
    {"sPHONE", "shipping phone"},
    {"sFAX", "shipping fax"},
    {"sEMAIL", "shipping email"},
};

// A value for slot `i` of kSlots that can be right.
std::string GoodValue(size_t i) {
  const std::string &name = kSlots[i].first;
  if (name == "CCNUMBER") return "4111111111111111";
  if (name == "EXPMO") return "12";
  if (name == "EXPYE") return "2031";
  if (name.find("EMAIL") != std::string::npos) return "value" + std::to_string(i) + "@example.org";
  return "value " + std::to_string(i);
}

TEST_F(ConfirmOrder, EveryRequiredValueHasItsMessageInOrder) {
  resetConfiguration(EverythingRequired());
  addToBasket({{offer("P1", "10"), "1"}});
  // Posted in order up to slot k; slot k itself posted empty (browsers post
  // every input, filled or not).
  for (size_t k = 0; k <= kSlots.size(); ++k) {
    // Slots 5 and 6 are asked for only when paying by purchase order, and slots 0 to 4 only when
    // paying by card, so the method has to follow the slot under test. The differing letter case
    // of the two methods is accepted as well.
    const bool purchaseOrder = k == 5 || k == 6;
    NameValueList posted{{"PAYMENTMETHOD", purchaseOrder ? "purchase order" : "CREDIT CARD"}};
    // Filling in order also means that no country has been posted yet when the state slot is
    // tested, and without a country the state is required.
    for (size_t i = 0; i < k; ++i) posted.push_back({kSlots[i].first, GoodValue(i)});
    if (k < kSlots.size()) posted.push_back({kSlots[k].first, ""});
    kovtest::RunResult run = confirm(posted);
    // The extra round with k equal to the number of slots has nothing missing and must pass.
    if (k == kSlots.size()) {
      EXPECT_EQ(run.code, 0u) << message(run);
      continue;
    }
    const std::string &label = kSlots[k].second;
    EXPECT_EQ(run.code, KOV_RESULT_MISSING_VALUE) << label;
    EXPECT_EQ(run.output, "") << label;
    ASSERT_EQ(run.errorPages.size(), 1u) << label;
    EXPECT_EQ(run.errorPages[0].message, "The " + label + " was not given a value.");
    EXPECT_EQ(run.errorPages[0].suggestion,
              "Please click the \"Back\" button on your browser and provide a value for the " +
                  label + ".");
  }
  // The product list was never asked for while a value was missing.
  size_t lists = 0;
  for (const kovtest::ServedRequest &served : server.requests())
    lists += served.action == "SBBuildConfirmOrderProductList";
  // The one request comes from the last round, the only one with every value filled in.
  EXPECT_EQ(lists, 1u);
}

TEST_F(ConfirmOrder, WhatIsRequiredFollowsTheGatheringMethod) {
  addToBasket({{offer("P1", "10"), "1"}});
  struct Case {
    std::map<uint32_t, std::string> fields;
    NameValueList posted;
    std::string firstMissing;  // empty: passes
  };
  // With no method configured, a check payment skips the card values and stops at the billing
  // name, while a card payment stops at the card type. "Selective" without flags and "Manual" with
  // a flag both let an empty form through. FullForm satisfies 7056 but has no shipping company, so
  // 7057 stops it.
  const Case cases[] = {
      // Empty configuration: automatic, card values required for a card.
      {{}, {{"PAYMENTMETHOD", "Check"}}, "billing name"},
      {{}, {{"PAYMENTMETHOD", "Credit Card"}}, "credit card type"},
      {{{7012, "Automatic"}},
       [] {
         NameValueList all = FullForm();
         // Erases by position, so this depends on FullForm keeping the card name as its sixth
         // field.
         all.erase(all.begin() + 5);  // the card name
         return all;
       }(),
       "credit card name"},
      {{{7012, "Selective"}}, {}, ""},
      {{{7012, "Manual"}, {7045, kChecked}}, {}, ""},
      // Automatic never requires shipping values; the flag does.
      {{{7056, kChecked}}, FullForm(), ""},
      {{{7057, kChecked}}, FullForm(), "shipping company"},
  };
  for (const Case &c : cases) {
    resetConfiguration(c.fields);
    kovtest::RunResult run = confirm(c.posted);
    if (c.firstMissing.empty()) {
      EXPECT_EQ(run.code, 0u) << message(run);
    } else {
      EXPECT_EQ(message(run), "The " + c.firstMissing + " was not given a value.");
    }
  }
}

TEST_F(ConfirmOrder, EveryPostedFieldTravelsOnEscapedWithTheDigestOfTheListShown) {
  addToBasket({{offer("P1", "10"), "1"}});
  NameValueList posted = FullForm();
  // Both the name and the value hold characters that need escaping, since either could otherwise
  // end its attribute early.
  posted.push_back({"note<\">", "a \"quoted\" <b>&</b>"});
  // The digest of an earlier review (a review shown again) is replaced by
  // the one of this page's list.
  posted.push_back({"kovBasketDigest", "0123abcd"});
  for (const char *shown : {"Yes", "ON", "1", "TRUE", "y"}) {
    kovtest::RunResult run = confirm(posted, "x", {{"displayHiddenInfo", shown}});
    ASSERT_EQ(run.code, 0u) << message(run);
    const std::string digest = run.pageVariables["kovSBBasketDigest"];
    // The digest must be 64 lower-case hexadecimal digits; regex_match tests the whole string, so
    // an empty or longer value fails.
    EXPECT_TRUE(std::regex_match(digest, std::regex("[0-9a-f]{64}"))) << digest;
    std::string expected = "\r\n\r\n";
    // The inputs are expected in posting order. The posted digest is skipped here because the
    // current list's digest comes last, after the body's output.
    for (const kovhost::NameValue &field : posted) {
      if (field.name == "kovBasketDigest") continue;
      expected +=
          "\r\n<input type=\"hidden\" name=\"" + field.name + "\" value=\"" + field.value + "\">";
    }
    expected += "\r\n\r\n\r\nx\r\n<input type=\"hidden\" name=\"kovBasketDigest\" value=\"" +
                digest + "\">";
    const std::string escapedName = "note&lt;&quot;&gt;";
    const std::string escapedValue = "a &quot;quoted&quot; &lt;b&gt;&amp;&lt;/b&gt;";
    const std::string name = "note<\">";
    const std::string value = "a \"quoted\" <b>&</b>";
    // The expected text is built raw and then only the note field is escaped, so the values in
    // FullForm must contain nothing that needs escaping.
    expected.replace(expected.find(name), name.size(), escapedName);
    expected.replace(expected.find(value), value.size(), escapedValue);
    EXPECT_EQ(run.output, expected) << shown;
  }
  // The default for an absent parameter is to show them.
  EXPECT_EQ(tag("kovConfirmOrder", posted, {}, "x").output.rfind("\r\n\r\n\r\n<input", 0), 0u);
  // An empty value turns the inputs off, unlike an absent parameter, which leaves them on. The
  // digest is still set as a page variable when nothing is shown.
  for (const char *hidden : {"no", "NO", "0", "off", ""}) {
    kovtest::RunResult run = confirm(posted, "x", {{"displayHiddenInfo", hidden}});
    EXPECT_EQ(run.output, "x") << hidden;
    EXPECT_EQ(run.pageVariables["kovSBBasketDigest"].size(), 64u) << hidden;
  }
  // A basket server of an older kind sends no digest: none is shown.
  server.answerWith(Answer("row\r\n\r\n1.00,0.00,0.00,1.00"));
  // `posted` still carries the earlier digest, so this also proves that a stale one is dropped
  // rather than passed on when the answer brings no new one.
  kovtest::RunResult old = confirm(posted, "x", {{"displayHiddenInfo", "yes"}});
  EXPECT_EQ(old.output.find("kovBasketDigest"), std::string::npos) << old.output;
}

TEST_F(ConfirmOrder, TheInformationTablesShowThePostedValuesWithTheCardMasked) {
  addToBasket({{offer("P1", "10"), "1"}});
  resetConfiguration({{7012, "Selective"}});
  // The partial form passes because "Selective" without flags requires nothing, but a given card
  // number is still checked. This one passes the Luhn sum: 14 from the undoubled digits plus 26
  // from the doubled ones is 40, a multiple of 10. A replacement number must pass too.
  kovtest::RunResult run = confirm({{"PAYMENTMETHOD", "credit card"},
                                    {"CCNUMBER", "4111-1111-1113-1234"},
                                    {"EXPMO", "7"},
                                    {"EXPYE", "2030"},
                                    {"CardType", "VISA"},
                                    {"bNAME", "Ann <Lee>"},
                                    {"bCOUNTRY", "Georgia"},
                                    {"bFAX", ""}},
                                   "x");
  ASSERT_EQ(run.code, 0u) << message(run);
  const std::string head =
      "<table cellpadding=\"3\" cellspacing=\"3\">\r\n<tr><td colspan=\"2\" align=\"center\">"
      "<font size=\"+2\">";
  // Only the last four digits of the card number survive, and month and year share one row.
  EXPECT_EQ(run.pageVariables["kovSBPaymentInfo"],
            head +
                "Payment Information</font></td></tr>"
                "\r\n<tr><td align=\"right\" width=\"50%\">Payment Method:</td><td width=\"50%\">"
                "credit card</td></tr>"
                "\r\n<tr><td align=\"right\" width=\"50%\">Credit Card Type:</td><td "
                "width=\"50%\">VISA</td></tr>"
                "\r\n<tr><td align=\"right\" width=\"50%\">Credit Card Number:</td><td "
                "width=\"50%\">****-****-****-1234</td></tr>"
                "\r\n<tr><td align=\"right\" width=\"50%\">Expiration Date:</td><td "
                "width=\"50%\">7&nbsp;/&nbsp;2030</td></tr>"
                "</table>");
  // Fields that were not posted get no row, but a field posted empty does, as the fax shows. The
  // line break before the closing cell tag appears for country and fax but not for the name, so
  // the rows are not built alike.
  EXPECT_EQ(run.pageVariables["kovSBBillingInfo"],
            head +
                "Billing Information</font></td></tr>"
                "\r\n<tr><td align=\"right\" width=\"50%\">Name:</td><td width=\"50%\">"
                "Ann &lt;Lee&gt;</td></tr>"
                "<tr><td align=\"right\" width=\"50%\">Country:</td><td width=\"50%\">"
                "Georgia\r\n</td></tr>"
                "<tr><td align=\"right\" width=\"50%\">Fax:</td><td width=\"50%\">"
                "\r\n</td></tr>"
                "</table>");
  EXPECT_EQ(run.pageVariables["kovSBShippingInfo"], "");

  run =
      confirm({{"PAYMENTMETHOD", "Purchase Order"}, {"PONUMBER", "PO-7"}, {"CCNUMBER", "1"}}, "x");
  // Three rows: the title, the method and the purchase order number. The posted card number is
  // neither shown nor checked, as "1" would not pass as one.
  EXPECT_EQ(Count(run.pageVariables["kovSBPaymentInfo"], "<tr>"), 3u);
  EXPECT_NE(run.pageVariables["kovSBPaymentInfo"].find(">Purchase Order Number:</td><td "
                                                       "width=\"50%\">PO-7</td></tr>"),
            std::string::npos);
  run = confirm({{"PAYMENTMETHOD", "Check"}, {"PONUMBER", "PO-7"}}, "x");
  // Two rows, title and method: for a check the purchase order number is left out although it was
  // posted.
  EXPECT_EQ(Count(run.pageVariables["kovSBPaymentInfo"], "<tr>"), 2u);

  // Manual: the list and the hidden inputs, no information variables.
  resetConfiguration({{7012, "Manual"}});
  run = confirm({{"bNAME", "Ann"}}, "x", {{"displayHiddenInfo", "yes"}});
  EXPECT_EQ(run.code, 0u);
  EXPECT_NE(run.output.find("name=\"bNAME\" value=\"Ann\""), std::string::npos);
  EXPECT_EQ(run.pageVariables.count("kovSBBillingInfo"), 0u);
  // The totals are set under "Manual" too; only the information tables are left to the page.
  EXPECT_EQ(run.pageVariables["kovSBTotal"], "10.00");
}

TEST_F(ConfirmOrder, TheProductListIsAskedForUnderTheRegisteredName) {
  addToBasket({{offer("P1", "10"), "1"}});
  kovtest::ModuleHarness renamed(false);
  // The new name is registered before initialize is called.
  renamed.host().registration().setActionRename("SBBuildConfirmOrderProductList",
                                                "Basket.ConfirmList");
  ASSERT_EQ(renamed.host().initialize(), 0u);
  kovtest::RunResult run = confirm(FullForm(), "[&kovDBFieldProductID;]");
  EXPECT_EQ(run.code, 0u) << message(run);
  // The request must carry the registered name instead of the built-in one, and the "[P1]" below
  // shows that the basket server answered to it.
  EXPECT_EQ(lastListRequest().action, "Basket.ConfirmList");
  EXPECT_EQ(run.output, "[P1]");
}

}  // namespace
