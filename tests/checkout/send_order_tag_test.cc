// kovSendOrder through ProcessKOVRequest against a basket server on
// loopback: the host tags it writes for mail, file, PGP and the inventory
// redirect, the order text, and everything that must stop an order before
// the basket server ends the basket.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "checkout_fixture.h"
#include "foundation/crypto/stored_value_cipher.h"
#include "foundation/time/local_clock.h"
#include "shop/buy_me_payload.h"

namespace {

using checkouttest::CheckoutTest;
using checkouttest::Count;
using checkouttest::FullForm;
using kovhost::NameValueList;
using shoptest::offer;
namespace fs = std::filesystem;

// answerWith() takes this name so that a canned answer replaces just the send-order list, while
// configuration and confirm-order requests still get the server's own answers.
const char kSendList[] = "SBBuildSendOrderProductList";
// The smallest set of parameters that gets an order mailed. It has no subject, replyTo, cc or bcc,
// so tests using it unchanged also show what the tag writes when those are absent: subject "SB
// Order" and no replyTo attribute at all.
const NameValueList kMail = {
    {"to", "orders@shop.example"}, {"from", "web@shop.example"}, {"mailServer", "127.0.0.1:2525"}};

// Builds a complete HTTP answer for the test server to send. Content-Length is computed from the
// body, so even an empty body makes a well-formed answer, and a refusal then comes from the status
// or the content. The status holds both code and reason, as in "404 Not Found".
std::string Answer(const std::string &body, const std::string &status = "200 OK") {
  return "HTTP/1.0 " + status +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// One product row of the default order text. The total is passed in ready-made rather than
// multiplied here, so a caller must work it out: 2 of a 10 product is "20.00".
std::string Item(const std::string &quantity, const std::string &id, const std::string &total) {
  std::string item = "\r\n       Quantity:  " + quantity + "\r\n     Product ID:  " + id +
                     "\r\n           Name:  ";
  // These tags are addressed to the host, so they stand unevaluated in the module's output. With
  // no qualifier chosen, each lhs is empty and the label and its line break inside then= would not
  // be shown.
  for (int n = 1; n <= 5; ++n) {
    item += "<kovInlineIf lhs=\"\" relationship=\"isNotEmpty\" then=\"\r\n    Qualifier " +
            std::to_string(n) + ":  \">";
  }
  return item + "\r\n    Total Price:  $" + total + "\r\n ";
}

// The default order text; `order` is the ledger's number at its head.
std::string OrderText(const std::string &number, const std::string &items, const std::string &total,
                      const std::string &order = "000-001") {
  // Apart from the card number, order number, items and total, each value here is the one
  // FullForm() posts, so a change to that form must be made here too. One total serves both
  // Subtotal and Total, which holds just while tax and shipping are 0.00.
  return "   Order Number:  " + order +
         "\r\n\r\n"
         "Payment Information\r\n-------------------"
         "\r\n Payment Method:  Credit Card"
         "\r\n           Type:  VISA"
         "\r\n         Number:  " +
         number +
         "\r\nExpiration Date:  12/2031"
         "\r\n           Name:  Ada Lovelace"
         "\r\n"
         "\r\nBilling Information\r\n-------------------"
         "\r\n           Name:  Ada Lovelace"
         "\r\n        Company:  Analytical Engines"
         "\r\n        Address:  12 St James's Square"
         "\r\n           City:  London"
         "\r\n          State:  Virginia"
         "\r\n       Province:  "
         "\r\n       Zip Code:  SW1Y 4JH"
         "\r\n        Country:  United Kingdom"
         "\r\n          Phone:  +44 20 7946 0000"
         "\r\n            Fax:  "
         "\r\n          Email:  ada@example.org"
         "\r\n"
         "\r\nShipping Information\r\n--------------------"
         "\r\n           Name:  Charles Babbage"
         "\r\n\r\nProduct Information\r\n--------------------" +
         items + "\r\n       Subtotal:  $" + total +
         "\r\n            Tax:  $0.00\r\n       Shipping:  $0.00\r\n          Total:  $" + total +
         "\r\n";
}

// Single-digit parts make the missing zero padding visible in file names: this moment becomes
// "3-5-2003 972", month-day-year and then hour 9, minute 7 and second 2 run together.
KOVLocalTime FixedNow() { return KOVLocalTime{2003, 3, 5, 9, 7, 2}; }

// Gives each test its own temporary files folder and a stopped clock on top of the checkout
// fixture, then undoes both. Tests fill a basket, call send(), and look at the output, the
// headers, the page variables and the requests the basket server recorded.
class SendOrder : public CheckoutTest {
 protected:
  SendOrder() {
    // mkdtemp overwrites the X's in place with the name it chose, so this has to be a writable
    // array and not a pointer to a literal. The folder exists once the call succeeds.
    char pattern[] = "/tmp/kov-send-order-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    files_ = pattern;
    checkout.page().filesFolder = files_ + "/";
    KOVSetLocalClock(&FixedNow);
  }
  ~SendOrder() override {
    // The clock hook is set through a free function and outlives this object, so leaving FixedNow
    // in place would stop the clock for later tests in the same process.
    KOVSetLocalClock(nullptr);
    std::error_code ec;
    // The error_code overload reports a filesystem failure in ec instead of throwing it, which
    // matters because an exception leaving a destructor ends the program.
    fs::remove_all(files_, ec);
  }

  // Called without arguments, it posts the full form and mails the order. An empty body selects
  // the module's default order text; a body that isn't empty is an author's template and needs
  // both markers.
  kovtest::RunResult send(const NameValueList &posted = FullForm(),
                          const NameValueList &parameters = kMail, const std::string &body = {}) {
    return tag("kovSendOrder", posted, parameters, body);
  }
  // Counts the send-order list requests recorded so far. Zero means an order was stopped before
  // the step that ends a basket. It matches the registered default name, so it would not see
  // requests made under a renamed action.
  size_t listRequests() {
    size_t n = 0;
    for (const kovtest::ServedRequest &served : server.requests())
      n += served.action == "SBBuildSendOrderProductList";
    return n;
  }
  // True if the run expires the visitor's cookie, seen as a kovToken with an empty value. The
  // whole header value is compared, so a change in attribute order or domain makes this false and
  // would let EXPECT_FALSE checks pass unnoticed; the first test's EXPECT_TRUE guards against
  // that.
  static bool clearsCookie(const kovtest::RunResult &run) {
    for (const kovhost::NameValue &header : run.headers) {
      if (header.name == "Set-Cookie" &&
          header.value == "kovToken=; path=/; domain=shop.example; SameSite=Lax; HttpOnly") {
        return true;
      }
    }
    return false;
  }
  std::string file(const std::string &location) {
    std::ifstream in(files_ + "/" + location, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string files_;
};

TEST_F(SendOrder, TheDefaultOrderIsMailedWithTheCardMaskedAndTheBasketEnds) {
  addToBasket({{offer("P1", "10"), "2"}});
  // Running the review first yields the digest of the basket as it stands. It isn't posted with
  // the order below; it is kept to compare with the digest the order works out for itself.
  const std::string digest = tag("kovConfirmOrder", FullForm(), {{"displayHiddenInfo", "no"}})
                                 .pageVariables.at("kovSBBasketDigest");
  kovtest::RunResult run = send();
  ASSERT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(run.output,
            "<kovSendMail to=\"orders@shop.example\" from=\"web@shop.example\" "
            "mailServer=\"127.0.0.1:2525\" subject=\"SB Order\">\r\n" +
                OrderText("**** **** **** 1234", Item("2", "P1", "20.00"), "20.00") +
                "\r\n</kovSendMail>");
  EXPECT_TRUE(clearsCookie(run));
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "placed");
  EXPECT_EQ(run.pageVariables["kovOrderNumber"], "000-001");
  EXPECT_EQ(basketLines(), 0u);
  // Without a digest from the review, the basket the page's rows were made
  // from, just before, is the one ordered.
  const std::vector<kovtest::ServedRequest> requests = server.requests();
  // The checks below index back from the end of the list, so the size is asserted first. The last
  // two requests must be the confirm-order list and then the send-order list, in that order,
  // because the second needs the digest from the first.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2].action, "SBBuildConfirmOrderProductList");
  // Settings without a value still travel as empty arguments rather than being left out. The
  // digest equals the earlier review's because nothing was added to the basket in between.
  EXPECT_EQ(requests.back().requestLine,
            "POST /kov/actions/SBBuildSendOrderProductList?kovToken=VISITOR1&odbcDataSource="
            "&odbcUsername=&odbcPassword=&doInventory=&basketDigest=" +
                digest + "&priceRule=&shippingRule=&taxRule=&customerLocation= HTTP/1.0");

  // The basket is gone: a second send (a page sent twice) sends nothing and
  // names the order that took it.
  run = send();
  // A repeated post is reported as success with an empty output, so a page has to read
  // kovOrderOutcome to tell it from a new order.
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "already placed");
  EXPECT_EQ(run.pageVariables["kovOrderNumber"], "000-001");
}

TEST_F(SendOrder, WithPGPTheFullNumberGoesInsideTheWrappingAndTheTotalsAfterIt) {
  // The passphrase is stored enciphered, so the module has to decipher it before it can check it
  // for quotes. "YES" here and "yes" further down show that the switch ignores case.
  resetConfiguration(
      {{7069, "YES"}, {7070, storetest::str(KOVEncipherValue("open \"sesame\" \t\r\n"))}});
  addToBasket({{offer("P1", "10"), "1"}});
  // A passphrase with a quote could not travel in the PGP tag: nothing is sent.
  kovtest::RunResult run = send();
  EXPECT_EQ(run.code, KOV_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(run.output, "");
  // The passphrase is checked before the list is asked for, which leaves the basket intact. That
  // is why the next send needs no new product.
  EXPECT_EQ(listRequests(), 0u);
  EXPECT_FALSE(clearsCookie(run));

  resetConfiguration(
      {{7069, "yes"}, {7070, storetest::str(KOVEncipherValue("open sesame \t\r\n"))}});
  run = send();
  ASSERT_EQ(run.code, 0u) << message(run);
  // The trailing space, tab and line break of the stored passphrase are gone, so "open sesame
  // \t\r\n" is written as "open sesame". The order text follows the opening kovPGP tag with no
  // line break between, and the full card number appears since the text is wrapped.
  EXPECT_EQ(run.output,
            "<kovSendMail to=\"orders@shop.example\" from=\"web@shop.example\" "
            "mailServer=\"127.0.0.1:2525\" subject=\"SB Order\">\r\n"
            "<kovPGP passphrase=\"open sesame\" suppressErrorMessages=\"yes\">" +
                OrderText("4111 1111 1113 1234", Item("1", "P1", "10.00"), "10.00") +
                "</kovPGP>\r\n</kovSendMail>");

  // "yes" without a passphrase: no wrapping, so the number is masked.
  resetConfiguration({{7069, "yes"}});
  // The wrapped order above ended the basket, so a product must be added again or this send would
  // have nothing to order.
  addToBasket({{offer("P1", "10"), "1"}});
  run = send();
  EXPECT_EQ(run.output.find("kovPGP"), std::string::npos);
  EXPECT_NE(run.output.find("Number:  **** **** **** 1234"), std::string::npos);
}

TEST_F(SendOrder, MailAttributesRepeatInParameterOrder) {
  addToBasket({{offer("P1", "10"), "1"}});
  NameValueList parameters = kMail;
  // cc and bcc are interleaved here on purpose. In the tag they come out grouped by name, both cc
  // before both bcc, each group keeping the order given.
  parameters.insert(parameters.end(), {{"cc", "a@x"},
                                       {"bcc", "hidden@x"},
                                       {"cc", "b@x"},
                                       {"replyTo", ""},
                                       {"subject", "Order!"},
                                       {"attachmentData", "terms"},
                                       {"attachmentFileLocation", "docs/terms.txt"},
                                       {"bcc", "hidden2@x"}});
  kovtest::RunResult run = send(FullForm(), parameters);
  ASSERT_EQ(run.code, 0u) << message(run);
  // The first ">\r\n" closes the opening tag, and adding 1 keeps the ">" itself. The replyTo given
  // as empty is still written, as replyTo="", unlike one that was not given.
  EXPECT_EQ(run.output.substr(0, run.output.find(">\r\n") + 1),
            "<kovSendMail to=\"orders@shop.example\" from=\"web@shop.example\" "
            "mailServer=\"127.0.0.1:2525\" subject=\"Order!\" replyTo=\"\" cc=\"a@x\" cc=\"b@x\" "
            "bcc=\"hidden@x\" bcc=\"hidden2@x\" attachmentData=\"terms\" "
            "attachmentFileLocation=\"docs/terms.txt\">");

  // A first cc that is empty ends the list at once.
  addToBasket({{offer("P1", "10"), "1"}});
  parameters = kMail;
  parameters.insert(parameters.end(), {{"cc", ""}, {"cc", "b@x"}});
  run = send(FullForm(), parameters);
  // The second cc, "b@x", has a value yet is dropped with the empty one before it.
  EXPECT_EQ(run.output.find(" cc="), std::string::npos);
  EXPECT_EQ(run.output.find("replyTo"), std::string::npos);
}

TEST_F(SendOrder, OrderFilesAreNamedFreshInTheFolder) {
  // The configuration fields to set, and the path below the files folder where the order must then
  // be written.
  struct Case {
    std::map<uint32_t, std::string> fields;
    std::string location;
  };
  // The cases depend on their order, because each leaves its file behind for the next to collide
  // with. The dated name in Orders is used up by the first case, so later ones get .1, .2, .3 and
  // .4, while the same name in Sales/2003 is still free and takes no suffix.
  const Case cases[] = {
      {{{7071, "yes"}}, "Orders/3-5-2003 972.txt"},
      {{{7071, "yes"}}, "Orders/3-5-2003 972.1.txt"},
      {{{7071, "YES"}, {7073, "Sales/2003/"}}, "Sales/2003/3-5-2003 972.txt"},
      {{{7071, "yes"}, {7072, "token"}}, "Orders/ab12.txt"},
      {{{7071, "yes"}, {7072, "Token"}}, "Orders/ab12.1.txt"},
      // A folder that would leave the files folder is the default one.
      {{{7071, "yes"}, {7073, "../elsewhere"}}, "Orders/3-5-2003 972.2.txt"},
      {{{7071, "yes"}, {7073, "/etc"}}, "Orders/3-5-2003 972.3.txt"},
      {{{7071, "yes"}, {7073, "a\\..\\..\\b"}}, "Orders/3-5-2003 972.4.txt"},
  };
  // The basket page and the checkout page need the same token, or the order would look for a
  // basket nobody filled. The dots show what a token loses on its way into a file name: "ab..12"
  // becomes "ab12".
  checkout.page().pageArguments = {{"kovToken", "ab..12"}};
  basket.page().pageArguments = {{"kovToken", "ab..12"}};
  int taken = 0;
  for (const Case &c : cases) {
    resetConfiguration(c.fields);
    addToBasket({{offer("P1", "10"), "1"}});
    // No mail parameters are passed: filing the order is enough of a destination by itself, so to,
    // from and mailServer are not demanded.
    kovtest::RunResult run = send(FullForm(), {});
    ASSERT_EQ(run.code, 0u) << message(run);
    // The ledger numbers orders across the whole loop, whatever folder they go to, so the eighth
    // case is 000-008. The fixed "000-00" prefix holds up to nine cases.
    const std::string number = "000-00" + std::to_string(++taken);
    EXPECT_EQ(run.output,
              "\r\n<kovModifyFile mode=\"write\" fileLocation=\"" + c.location + "\">\r\n" +
                  OrderText("**** **** **** 1234", Item("1", "P1", "10.00"), "10.00", number) +
                  "\r\n</kovModifyFile>");
    // The name is taken as soon as it is chosen; the host writes the order.
    EXPECT_TRUE(fs::is_regular_file(files_ + "/" + c.location)) << c.location;
  }
  // The path resolves to a sibling of the temporary folder, so this would catch a folder made
  // outside it.
  EXPECT_FALSE(fs::exists(files_ + "/../elsewhere"));
}

TEST_F(SendOrder, AShortageRedirectsWithTheBasketAndTheCookieKept) {
  resetConfiguration({{7067, "Yes"}, {7068, "out-of-stock.html"}});
  addToBasket({{offer("P1", "10"), "1"}});
  // Each shortage line is a marker, product ID, quantity wanted and quantity in stock, separated
  // by tabs. The first line has nothing after its last tab, which is a stock figure left blank and
  // not a zero.
  server.answerWith(Answer("kovSBInventoryError\tP 1&x\t3\t\r\nkovSBInventoryError\tP2\t1\t0"),
                    kSendList);
  kovtest::RunResult run = send();
  ASSERT_EQ(run.code, 0u) << message(run);
  // Values are percent-encoded for the URL, so "P 1&x" becomes P%201%26x and its ampersand can't
  // start a new argument. The blank stock figure stays as an empty inventory1, and the numbering
  // pairs each product with its own figures.
  EXPECT_EQ(run.output,
            "<kovRedirect url=\"out-of-stock.html?kovToken=VISITOR1&productID1=P%201%26x"
            "&quantity1=3&inventory1=&productID2=P2&quantity2=1&inventory2=0\">");
  EXPECT_FALSE(clearsCookie(run));
  // The configured text is passed on as written, "Yes" with its capital, and not normalised.
  EXPECT_NE(server.requests().back().requestLine.find("&doInventory=Yes&"), std::string::npos);

  // This page already has a query, so the token must be joined with "&" instead of "?". The canned
  // shortage answer is still in force, and the basket was kept, so neither is set up again.
  resetConfiguration({{7067, "yes"}, {7068, "stock.html?shop=1"}});
  run = send();
  EXPECT_EQ(
      run.output.rfind("<kovRedirect url=\"stock.html?shop=1&kovToken=VISITOR1&productID1=", 0), 0u)
      << run.output;

  // Without an error page the shortage is an error, never an order.
  resetConfiguration({{7067, "yes"}});
  run = send();
  EXPECT_EQ(run.code, KOV_RESULT_GENERAL);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(message(run), "Some of the products in the basket are out of stock.");
  EXPECT_FALSE(clearsCookie(run));
}

TEST_F(SendOrder, AFailedListOrConfigurationSendsNothingAndKeepsTheCookie) {
  addToBasket({{offer("P1", "10"), "1"}});
  // A canned answer to the send-order list and the result code the tag must return for it.
  struct Case {
    std::string answer;
    uint32_t code;
  };
  // A usable answer is rows, a blank line and four totals separated by commas. The 500 and 404
  // cases carry exactly that, so the status alone must stop them. The other two have status 200
  // and fail on content: nothing at all, or rows with no totals after them.
  const Case cases[] = {
      {Answer("rows\r\n\r\n1,2,3,4", "500 Server Error"), KOV_RESULT_GENERAL},
      {Answer(""), KOV_RESULT_GENERAL},
      {Answer("rows without totals"), KOV_RESULT_GENERAL},
      {Answer("rows\r\n\r\n1,2,3,4", "404 Not Found"), KOV_RESULT_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    server.answerWith(c.answer, kSendList);
    kovtest::RunResult run = send();
    EXPECT_EQ(run.code, c.code) << c.answer;
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(clearsCookie(run));
  }
  EXPECT_EQ(basketLines(), 1u);
  // A configuration request answered with anything but 200 stops it too.
  server.answerWith(Answer("Main\t", "503 Unavailable"), "ShoppingBasketConfigs");
  // The configuration is read before the list is asked for, so this failure adds no list request.
  EXPECT_EQ(send().code, KOV_RESULT_GENERAL);
  // Drops the canned answers, so the server goes back to answering for itself.
  server.answerWith(std::nullopt);
  // One request for each of the four cases in the table, and none from the failed configuration.
  EXPECT_EQ(listRequests(), 4u);

  // No configuration answer at all: the order does not go out with defaults.
  NameValueList all = {{"handle", "Main"}, {"shoppingBasketURL", "http://127.0.0.1:1/kov/"}};
  all.insert(all.end(), kMail.begin(), kMail.end());
  // The tag is run directly on the harness because it needs a basket URL of its own. Port 1 on
  // loopback stands for a server that cannot be reached, which must be treated like a refusal and
  // not like an empty configuration.
  kovtest::RunResult run = checkout.runTag("kovSendOrder", all, "", FullForm());
  EXPECT_EQ(run.code, KOV_RESULT_GENERAL);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(basketLines(), 1u);
}

TEST_F(SendOrder, AnAuthorsTemplateFramesTheRowsAndNeedsBothMarkers) {
  addToBasket({{offer("P1", "10"), "2"}});
  // The markers differ in case from those in the other tests and from each other, and one entity
  // is in capitals, because both are matched without regard to case. The totals stand before and
  // after the rows, so both parts of the frame must be filled in.
  const std::string body =
      "Order for &kovSBTotal;:\r\n<!-- BEGIN TEMPLATE -->[&kovDBFieldProductID; "
      "x&kovDBFieldQuantity;]<!-- end template -->\r\nSubtotal &KOVSBSUBTOTAL;, tax &kovSBTax;, "
      "shipping &kovSBShippingTotal;";
  kovtest::RunResult run = send(FullForm(), kMail, body);
  ASSERT_EQ(run.code, 0u) << message(run);
  // Just the text between the markers goes to the basket server, with its field entities
  // untouched, since the server is the one that fills in rows. The frame around it stays with the
  // module.
  EXPECT_EQ(server.requests().back().formArguments[0].value,
            "[&kovDBFieldProductID; x&kovDBFieldQuantity;]");
  const std::string order =
      "Order for 20.00:\r\n[P1 x2]\r\nSubtotal 20.00, tax 0.00, shipping 0.00";
  // The first ">\r\n" ends the mail tag and is three characters long, so the text after it is the
  // framed order. The markers themselves are gone from it.
  EXPECT_EQ(run.output.substr(run.output.find(">\r\n") + 3), order + "\r\n</kovSendMail>");

  addToBasket({{offer("P1", "10"), "1"}});
  // Neither marker, the first alone, the last alone, and both in the wrong order. The last case
  // would pass a check that merely looks for both.
  for (const std::string &broken :
       {std::string("no markers"), std::string("<!-- Begin Template -->rows"),
        std::string("rows<!-- End Template -->"),
        std::string("<!-- End Template -->rows<!-- Begin Template -->")}) {
    // Earlier sends have already asked for lists, so the count is compared with its value just
    // before this send instead of with zero.
    const size_t before = listRequests();
    run = send(FullForm(), kMail, broken);
    EXPECT_EQ(run.code, KOV_RESULT_MISSING_VALUE) << broken;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(listRequests(), before) << broken;
    EXPECT_FALSE(clearsCookie(run));
  }
  EXPECT_EQ(basketLines(), 1u);
}

TEST_F(SendOrder, NothingIsAskedForWithoutSomewhereToSendTheOrder) {
  addToBasket({{offer("P1", "10"), "1"}});
  // The mail parameters to pass, and the one the error must name.
  struct Case {
    NameValueList parameters;
    std::string missing;  // the parameter named by the error page
  };
  // With nothing given, "to" is the one named, so it is checked first. Each other case leaves out
  // a single parameter and must name that one.
  const Case cases[] = {
      {{}, "to"},
      {{{"to", "a@x"}, {"mailServer", "m"}}, "from"},
      {{{"to", "a@x"}, {"from", "b@x"}}, "mailServer"},
  };
  for (const Case &c : cases) {
    kovtest::RunResult run = send(FullForm(), c.parameters);
    EXPECT_EQ(run.code, KOV_RESULT_MISSING_PARAMETER);
    EXPECT_EQ(run.output, "");
    // The message is HTML, so the quotes round the parameter name arrive as &quot;. Searching with
    // them keeps "to" from matching inside another word.
    EXPECT_NE(message(run).find("&quot;" + c.missing + "&quot;"), std::string::npos)
        << message(run);
  }
  EXPECT_EQ(listRequests(), 0u);
  EXPECT_EQ(basketLines(), 1u);
}

TEST_F(SendOrder, CustomerValuesCannotAddTagsLinesOrTotalsToTheOrder) {
  addToBasket({{offer("P1", "10"), "1"}});
  NameValueList posted = FullForm();
  // Fields are picked by their position in FullForm(), so adding or moving a field there shifts
  // what these lines change.
  posted[6].value = "Eve</kovSendMail><kovSendMail to=\"x@evil\">";
  // Three kinds of line break in one value: CR LF, a lone CR and a lone LF. Each must become one
  // CR LF in the order.
  posted[8].value = "1 Road\r\nTotal:  $0.01\rOr\nthis";
  posted[1].value = "VISA\r\n          Total:  $0.01";             // card type
  posted[9].value = "&kovSBTotal; &KOVSBTAX; &kovSBOrderNumber;";  // city
  posted[17].value = "Bob\r\n          Total:  $0.01\n\r";         // shipping name
  kovtest::RunResult run = send(posted);
  ASSERT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(Count(run.output, "<kovSendMail"), 1u);
  EXPECT_EQ(Count(run.output, "</kovSendMail>"), 1u);
  // Escaping "<" is enough to keep the text from forming a tag, so the ">" and the quotes stay as
  // typed.
  EXPECT_NE(run.output.find("Name:  Eve&lt;/kovSendMail>&lt;kovSendMail to=\"x@evil\">\r\n"),
            std::string::npos);
  // The address keeps its lines, inside its own column.
  const std::string indent(18, ' ');
  // The indent is the width of the label column: "        Address:  " is 8 spaces, 8 characters
  // and 2 spaces, 18 in all. A typed line therefore begins under the address and can't pass for
  // one of the order's own labels.
  EXPECT_NE(run.output.find("Address:  1 Road\r\n" + indent + "Total:  $0.01\r\n" + indent +
                            "Or\r\n" + indent + "this\r\n"),
            std::string::npos);
  // One-line fields stay on their line.
  EXPECT_NE(run.output.find("\r\n           Type:  VISA           Total:  $0.01\r\n"),
            std::string::npos)
      << run.output;
  // A CR LF pair becomes one space, but the value ends in LF CR, which is not a pair, so it
  // becomes two. That is where the two spaces before the line end come from.
  EXPECT_NE(run.output.find("\r\n           Name:  Bob           Total:  $0.01  \r\n"),
            std::string::npos)
      << run.output;
  // The pattern requires a line break and exactly ten spaces before the label. The address line
  // has 18 and the one-line fields have no break, so the order's own total is the one match.
  EXPECT_EQ(Count(run.output, "\r\n          Total:  "), 1u);
  // Entities typed by the shopper are text.
  EXPECT_NE(run.output.find("City:  &kovSBTotal; &KOVSBTAX; &kovSBOrderNumber;\r\n"),
            std::string::npos);
  EXPECT_NE(run.output.find("\r\n          Total:  $10.00\r\n"), std::string::npos);
}

TEST_F(SendOrder, AnAuthorsFrameHasItsEntitiesButALineTheShopperChoseKeepsItsText) {
  // A qualifier is posted by the shopper with the product.
  addToBasket({{offer({{KOVBuyMePayload::kProductID, "P1"},
                       {KOVBuyMePayload::kPrice, "10"},
                       {KOVBuyMePayload::kQualifierArgument1, "engraving"}}),
                "1"},
               {"engraving", "&kovSBTotal;"}});
  // Both parts of the frame hold entities, so they must be filled in on each side of the rows
  // while the row between them is left alone.
  kovtest::RunResult run = send(FullForm(), kMail,
                                "Order &kovSBOrderNumber; of $&kovSBTotal;<!-- Begin Template -->"
                                "[&kovDBFieldQualifier1;]<!-- End Template -->tax &kovSBTax;");
  ASSERT_EQ(run.code, 0u) << message(run);
  // The chosen value comes from the basket server escaped, as every line
  // value does, and is left so.
  EXPECT_NE(
      run.output.find(">\r\nOrder 000-001 of $10.00[&amp;kovSBTotal;]tax 0.00\r\n</kovSendMail>"),
      std::string::npos)
      << run.output;
}

TEST_F(SendOrder, ValuesMayComeFromTheLinkAndEmptyOnesDoNotCount) {
  addToBasket({{offer("P1", "10"), "1"}});
  NameValueList posted = FullForm();
  // An empty posted value counts as not given, so the lookup moves on to the page arguments. In
  // the first send these hold no bNAME either, and the order is refused.
  posted[6].value = "";  // billing name posted empty
  kovtest::RunResult run = send(posted);
  EXPECT_EQ(run.code, KOV_RESULT_MISSING_VALUE);
  EXPECT_EQ(message(run), "The billing name was not given a value.");
  // The form still posts the empty name. The value from the link now fills the gap, and the basket
  // is still there because the refused send did not end it.
  checkout.page().pageArguments.push_back({"bNAME", "Ada"});
  run = send(posted);
  EXPECT_EQ(run.code, 0u) << message(run);
}

TEST_F(SendOrder, TheListIsAskedForUnderTheRegisteredName) {
  addToBasket({{offer("P1", "10"), "1"}});
  kovtest::ModuleHarness renamed(false);
  // The rename has to be registered before initialize() runs below. The order is then sent through
  // the fixture's own checkout harness, so what this second harness registers has to reach it as
  // well.
  renamed.host().registration().setActionRename("SBBuildSendOrderProductList", "Basket.SendList");
  ASSERT_EQ(renamed.host().initialize(), 0u);
  kovtest::RunResult run = send();
  EXPECT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(server.requests().back().action, "Basket.SendList");
  // An empty basket shows that the server carried out the renamed action and did not merely
  // receive it.
  EXPECT_EQ(basketLines(), 0u);
}

TEST_F(SendOrder, ABasketChangedSinceTheReviewIsNotSentAndLeadsBackToTheReview) {
  addToBasket({{offer("P1", "10"), "1"}});
  kovtest::RunResult reviewed = tag("kovConfirmOrder", FullForm(), {{"displayHiddenInfo", "no"}});
  const std::string digest = reviewed.pageVariables["kovSBBasketDigest"];
  // The digest is asserted to have its full 64 characters, because an empty one would be treated
  // as no digest and the order would go out.
  ASSERT_EQ(digest.size(), 64u);
  // Another tab adds a product after the review.
  addToBasket({{offer("P2", "37.31"), "1"}});

  NameValueList posted = FullForm();
  posted.push_back({"kovBasketDigest", digest});
  // An extra field the module knows nothing about, with characters that need escaping. It must
  // survive the trip back to the review like the known ones.
  posted.push_back({"note", "<b>\"x\"</b>"});
  NameValueList parameters = kMail;
  parameters.push_back({"reviewPage", "checkout-confirm.html?a=1&b=2"});
  kovtest::RunResult run = send(posted, parameters);
  ASSERT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "changed");
  // An order number must not be used up or shown for an order that was not taken.
  EXPECT_EQ(run.pageVariables.count("kovOrderNumber"), 0u);
  EXPECT_EQ(run.output.find("kovSendMail"), std::string::npos);
  EXPECT_FALSE(clearsCookie(run));
  EXPECT_EQ(basketLines(), 2u);
  // The digest sent is the posted one, from before P2 was added. Had the module used the digest of
  // the current basket, the server would have seen no difference and accepted the order.
  EXPECT_NE(server.requests().back().requestLine.find("&basketDigest=" + digest + "&"),
            std::string::npos)
      << server.requests().back().requestLine;
  // The details go back to the review in a form, the old digest left out.
  std::string expected =
      "<form method=\"post\" action=\"checkout-confirm.html?a=1&amp;b=2\" "
      "class=\"kov-review-again\">\r\n\r\n";
  // The form's values are added as they are, which works while none of them holds a character that
  // needs escaping in an attribute. Fields must come back in the order they were posted.
  for (const kovhost::NameValue &field : FullForm()) {
    expected +=
        "\r\n<input type=\"hidden\" name=\"" + field.name + "\" value=\"" + field.value + "\">";
  }
  // Angle brackets and quotes are both escaped here, since the value sits inside a quoted
  // attribute.
  expected +=
      "\r\n<input type=\"hidden\" name=\"note\" value=\"&lt;b&gt;&quot;x&quot;&lt;/b&gt;\">"
      "\r\n\r\n\r\n<button type=\"submit\">Review the updated order</button></form>";
  EXPECT_EQ(run.output, expected);

  // Reviewed again, the basket as it now is goes out.
  reviewed = tag("kovConfirmOrder", FullForm(), {{"displayHiddenInfo", "no"}});
  posted = FullForm();
  // The new digest covers both products, so it matches the basket and the order goes through with
  // 10.00 + 37.31 = 47.31.
  posted.push_back({"kovBasketDigest", reviewed.pageVariables["kovSBBasketDigest"]});
  run = send(posted, parameters);
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "placed");
  EXPECT_NE(run.output.find("Total:  $47.31"), std::string::npos) << run.output;
  EXPECT_EQ(basketLines(), 0u);
}

// The thank-you page's rows come from the confirm-order list just before
// the order is taken, in the module's own row template; the totals are the
// order's.
TEST_F(SendOrder, TheThankYouPageGetsTheOrdersRowsAndTotalsWithTheShoppersTextEscaped) {
  // The payload names the posted field, "engraving", that holds the shopper's choice, and the
  // field is posted beside the product. Its value mixes markup, quotes and an entity to show that
  // none of them is acted on.
  addToBasket({{offer({{KOVBuyMePayload::kProductID, "P1"},
                       {KOVBuyMePayload::kName, "Linen Notebook"},
                       {KOVBuyMePayload::kPrice, "10"},
                       {KOVBuyMePayload::kQualifierArgument1, "engraving"}}),
                "1"},
               {"engraving", "<b>Ann & \"Bo\"</b> &kovSBTotal;"}});
  addToBasket({{offer({{KOVBuyMePayload::kProductID, "P2"},
                       {KOVBuyMePayload::kName, "Tote"},
                       {KOVBuyMePayload::kPrice, "37.31"}}),
                "2"}});
  kovtest::RunResult run = send();
  ASSERT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "placed");
  // Five qualifiers are written with a space between each, and empty ones leave their spaces
  // behind. That makes four spaces after the one engraving, and four spaces alone for the Tote,
  // which has none.
  EXPECT_EQ(run.pageVariables["kovOrderLines"],
            "\r\n<tr><td class=\"kov-qty\">1</td><td class=\"kov-item\"><strong>Linen "
            "Notebook</strong> <span class=\"kov-options\">&lt;b&gt;Ann &amp; &quot;Bo&quot;"
            "&lt;/b&gt; &amp;kovSBTotal;    </span></td><td class=\"kov-price\">$10.00</td>"
            "<td class=\"kov-total\">$10.00</td></tr>"
            "\r\n<tr><td class=\"kov-qty\">2</td><td class=\"kov-item\"><strong>Tote</strong> "
            "<span class=\"kov-options\">    </span></td><td class=\"kov-price\">$37.31</td>"
            "<td class=\"kov-total\">$74.62</td></tr>");
  // 1 x 10.00 plus 2 x 37.31 is 84.62, and tax and shipping add nothing, so the total is the same.
  EXPECT_EQ(run.pageVariables["kovSBSubtotal"], "84.62");
  EXPECT_EQ(run.pageVariables["kovSBTax"], "0.00");
  EXPECT_EQ(run.pageVariables["kovSBShippingTotal"], "0.00");
  EXPECT_EQ(run.pageVariables["kovSBTotal"], "84.62");
  // The order text is the order's own template's, unchanged.
  EXPECT_NE(run.output.find("Product ID:  P2\r\n           Name:  Tote"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Total Price:  $74.62\r\n"), std::string::npos);

  // A second post names the earlier order, and has no rows to show.
  run = send();
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "already placed");
  EXPECT_EQ(run.pageVariables.count("kovOrderLines"), 0u);
  // The totals are left unset rather than set to zero, so a page can't show a second post as an
  // order costing nothing.
  EXPECT_EQ(run.pageVariables.count("kovSBTotal"), 0u);
}

// kMail with a copy for the shopper added. There is no confirmationSubject, so tests using this
// get the default subject with the order number in it.
const NameValueList kWithCopy = {{"to", "orders@shop.example"},
                                 {"from", "web@shop.example"},
                                 {"mailServer", "127.0.0.1:2525"},
                                 {"confirmationFrom", "shop@shop.example"},
                                 {"confirmationReplyTo", "help@shop.example"}};

// The opening kovSendMail tags of an output, in order.
std::vector<std::string> MailTags(const std::string &output) {
  std::vector<std::string> tags;
  // Searching on from at + 1 moves past the tag just found, or the loop would not end. Closing
  // tags don't match, because a slash follows their "<".
  for (size_t at = output.find("<kovSendMail"); at != std::string::npos;
       at = output.find("<kovSendMail", at + 1)) {
    // The tag is cut at the first ">", so this suits tags whose attribute values contain none.
    tags.push_back(output.substr(at, output.find('>', at) + 1 - at));
  }
  return tags;
}

// The body of the last kovSendMail tag.
std::string LastMailBody(const std::string &output) {
  // Searches from the end, because the shopper's copy is written after the shop's mail. Without a
  // mail tag the result is empty; with one, its closing tag must be there too, as the length is
  // measured up to it.
  const size_t open = output.rfind("<kovSendMail");
  if (open == std::string::npos) return "";
  const size_t start = output.find(">\r\n", open) + 3;
  return output.substr(start, output.rfind("\r\n</kovSendMail>") - start);
}

TEST_F(SendOrder, TheShopperGetsACopyWithTheSameNumberNeverWrappedAndWithTheCardMasked) {
  resetConfiguration({{7069, "yes"}, {7070, storetest::str(KOVEncipherValue("open sesame"))}});
  addToBasket({{offer("P1", "10"), "1"}});
  kovtest::RunResult run = send(FullForm(), kWithCopy);
  ASSERT_EQ(run.code, 0u) << message(run);
  const std::vector<std::string> tags = MailTags(run.output);
  ASSERT_EQ(tags.size(), 2u) << run.output;
  EXPECT_EQ(tags[0],
            "<kovSendMail to=\"orders@shop.example\" from=\"web@shop.example\" "
            "mailServer=\"127.0.0.1:2525\" subject=\"SB Order\">");
  // The copy goes to the billing address from the posted form and shares the shop's mailServer,
  // but takes its sender and reply address from the confirmation parameters.
  EXPECT_EQ(tags[1],
            "<kovSendMail to=\"ada@example.org\" from=\"shop@shop.example\" "
            "mailServer=\"127.0.0.1:2525\" subject=\"Your order 000-001\" "
            "replyTo=\"help@shop.example\">");
  // The shop's copy is wrapped with the full number; the shopper's is not.
  EXPECT_EQ(Count(run.output, "<kovPGP"), 1u);
  EXPECT_LT(run.output.find("</kovPGP>"), run.output.rfind("<kovSendMail"));
  // The copy opens with a greeting that names the order, then a blank line, then the same order
  // text as the shop's with the card masked. It carries no kovPGP tag, since the shopper has no
  // use for the shop's passphrase.
  EXPECT_EQ(LastMailBody(run.output),
            "Thank you for your order. Its number is 000-001; please give it when you write to "
            "us about the order.\r\nThis is your copy of what we received.\r\n\r\n" +
                OrderText("**** **** **** 1234", Item("1", "P1", "10.00"), "10.00"));
  EXPECT_EQ(run.pageVariables["kovConfirmationTo"], "ada@example.org");
}

// Only an address that no header, attribute or envelope could read another
// way gets a copy; the billing address first, then the shipping one.
TEST_F(SendOrder, ACopyGoesOnlyToOnePlainAddressTheShopperGave) {
  // The two addresses posted and the one the copy must go to.
  struct Case {
    std::string billing;
    std::string shipping;  // "-": not posted
    std::string to;        // empty: no copy
  };
  // Spaces and tabs round an address are trimmed, but a line break isn't and rules the address
  // out. Several rows sit on a limit: 64 characters before the @ pass and 65 fail, and a domain
  // label of 64 fails. A bad billing address falls back to a good shipping one.
  const Case cases[] = {
      {"ada@example.org", "-", "ada@example.org"},
      {" \tada@example.org \t", "-", "ada@example.org"},
      {"o'brien+shop@mail.example.co.uk", "-", "o'brien+shop@mail.example.co.uk"},
      {"", "bob@example.net", "bob@example.net"},
      {"a da@example.org", "bob@example.net", "bob@example.net"},
      {"", "-", ""},
      {"not-an-email", "-", ""},
      {"ada@localhost", "-", ""},
      {"ada@", "-", ""},
      {"@example.org", "-", ""},
      {"ada@@example.org", "-", ""},
      {"ada@b@example.org", "-", ""},
      {"a da@example.org", "-", ""},
      {"Ada <ada@example.org>", "-", ""},
      {"<ada@example.org>", "-", ""},
      {"ada@example.org\" bcc=\"eve@evil.example", "-", ""},
      {"ada@example.org,eve@evil.example", "-", ""},
      {"ada@example.org\r\nBcc: eve@evil.example", "-", ""},
      {"ada@example.org\n", "-", ""},
      {".ada@example.org", "-", ""},
      {"ada.@example.org", "-", ""},
      {"a..da@example.org", "-", ""},
      {"ada@-example.org", "-", ""},
      {"ada@example-.org", "-", ""},
      {"ada@example..org", "-", ""},
      {"ada@example.org.", "-", ""},
      {"ad\xC3\xA4@example.org", "-", ""},
      {std::string(65, 'a') + "@example.org", "-", ""},
      {std::string(64, 'a') + "@example.org", "-", std::string(64, 'a') + "@example.org"},
      {"ada@" + std::string(64, 'e') + ".org", "-", ""},
  };
  for (const Case &c : cases) {
    // Each case needs its own product, as a placed order ends the basket. A refused order leaves
    // its line behind for the next case, which does no harm here because just the addresses and
    // outcomes are compared.
    addToBasket({{offer("P1", "10"), "1"}});
    NameValueList posted = FullForm();
    posted[16].value = c.billing;  // bEMAIL
    // Leaving the field out differs from posting it empty, so the marker "-" keeps the two apart.
    if (c.shipping != "-") posted.push_back({"sEMAIL", c.shipping});
    kovtest::RunResult run = send(posted, kWithCopy);
    // Some values may be refused when the form is checked, before the copy is considered. Either
    // way no copy is sent, so both results are accepted, but a case that expects a copy must not
    // end here.
    if (run.code != 0) {
      // The details were refused as they are: no order, so no copy either.
      EXPECT_TRUE(c.to.empty()) << c.billing << ": " << message(run);
      EXPECT_EQ(run.output, "");
      continue;
    }
    EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "placed") << c.billing;
    const std::vector<std::string> tags = MailTags(run.output);
    if (c.to.empty()) {
      // An unusable address costs the shopper the copy and not the order: the shop's own mail
      // still goes out.
      EXPECT_EQ(tags.size(), 1u) << c.billing;
      EXPECT_EQ(run.pageVariables.count("kovConfirmationTo"), 0u) << c.billing;
      continue;
    }
    ASSERT_EQ(tags.size(), 2u) << c.billing;
    // Comparing from position 0 and running on to the closing quote and from= proves that the
    // address is complete and that nothing was added to the attribute.
    EXPECT_EQ(tags[1].rfind("<kovSendMail to=\"" + c.to + "\" from=", 0), 0u) << tags[1];
    EXPECT_EQ(run.pageVariables["kovConfirmationTo"], c.to);
  }
}

TEST_F(SendOrder, NoCopyGoesOutWhenNothingWasOrdered) {
  // The order placed twice: the second post sends nothing.
  addToBasket({{offer("P1", "10"), "1"}});
  EXPECT_EQ(MailTags(send(FullForm(), kWithCopy).output).size(), 2u);
  kovtest::RunResult run = send(FullForm(), kWithCopy);
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "already placed");
  EXPECT_EQ(run.output, "");

  // Another visitor's basket, empty.
  checkout.page().pageArguments = {{"kovToken", "VISITOR2"}};
  // This visitor has not ordered before, so the outcome is "empty" and not "already placed",
  // although both have no basket to send.
  run = send(FullForm(), kWithCopy);
  ASSERT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "empty");
  EXPECT_EQ(run.output, "");
  // Just the checkout page was switched to the other visitor. Products are added through the
  // basket page, so the tokens must agree again before the next part.
  checkout.page().pageArguments = {{"kovToken", checkouttest::kToken}};

  // A basket changed since the review.
  addToBasket({{offer("P1", "10"), "1"}});
  // The digest covers the first product alone. The one added next makes it out of date, which is
  // what the posted order must be stopped for.
  const std::string digest = tag("kovConfirmOrder", FullForm(), {{"displayHiddenInfo", "no"}})
                                 .pageVariables.at("kovSBBasketDigest");
  addToBasket({{offer("P2", "5"), "1"}});
  NameValueList posted = FullForm();
  posted.push_back({"kovBasketDigest", digest});
  run = send(posted, kWithCopy);
  EXPECT_EQ(run.pageVariables["kovOrderOutcome"], "changed");
  EXPECT_TRUE(MailTags(run.output).empty()) << run.output;
  EXPECT_EQ(run.pageVariables.count("kovOrderLines"), 0u);
  EXPECT_EQ(run.pageVariables.count("kovConfirmationTo"), 0u);
  EXPECT_EQ(basketLines(), 2u);
}

// A copy that could not go out as asked stops the page before anything is
// ordered, as the shop's own mail settings do.
TEST_F(SendOrder, TheCopysSettingsAreCheckedBeforeAnythingIsOrdered) {
  addToBasket({{offer("P1", "10"), "1"}});
  // The parameters to send, the result code, and the parameter the error must name.
  struct Case {
    NameValueList parameters;
    uint32_t code;
    std::string named;  // the parameter the error page names
  };
  // A missing mailServer is reported before an empty confirmationFrom, as the first row shows. An
  // empty confirmationFrom is an error and not a way to switch the copy off. Addresses must be
  // plain, so a display name with angle brackets is refused.
  const Case cases[] = {
      {{{"to", "o@shop.example"}, {"from", "w@shop.example"}, {"confirmationFrom", ""}},
       KOV_RESULT_MISSING_PARAMETER,
       "mailServer"},
      {{{"confirmationFrom", "shop@shop.example"}}, KOV_RESULT_MISSING_PARAMETER, "mailServer"},
      {{{"mailServer", "m"}, {"confirmationFrom", ""}},
       KOV_RESULT_INVALID_PARAMETER,
       "confirmationFrom"},
      {{{"mailServer", "m"}, {"confirmationFrom", "shop"}},
       KOV_RESULT_INVALID_PARAMETER,
       "confirmationFrom"},
      {{{"mailServer", "m"}, {"confirmationFrom", "Shop <shop@shop.example>"}},
       KOV_RESULT_INVALID_PARAMETER,
       "confirmationFrom"},
      {{{"mailServer", "m"},
        {"confirmationFrom", "shop@shop.example"},
        {"confirmationReplyTo", "help@x\" bcc=\"y@z.example"}},
       KOV_RESULT_INVALID_PARAMETER,
       "confirmationReplyTo"},
  };
  // Orders are filed here, so the shop itself needs no mail parameters. Without this, the rows
  // that give no "to" would fail on that instead of on the copy's settings.
  resetConfiguration({{7071, "yes"}});
  for (const Case &c : cases) {
    kovtest::RunResult run = send(FullForm(), c.parameters);
    EXPECT_EQ(run.code, c.code) << message(run);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(message(run).find("&quot;" + c.named + "&quot;"), std::string::npos) << message(run);
    EXPECT_FALSE(clearsCookie(run));
  }
  EXPECT_EQ(listRequests(), 0u);
  // One basket serves all the rows, because none of these sends gets far enough to end it.
  EXPECT_EQ(basketLines(), 1u);
}

// A shop that files its orders and mails only the shopper; the subject may
// name the order, and an author's frame is the copy's text too.
TEST_F(SendOrder, AFileOnlyShopMailsTheShopperTheFramedOrder) {
  resetConfiguration({{7071, "yes"}});
  addToBasket({{offer("P1", "10"), "2"}});
  // There is no "to", so the shop gets no mail, but mailServer is still needed to send the copy.
  // In the subject, the entity matches in capitals and the double quotes become single ones, as
  // they would otherwise end the attribute.
  const NameValueList parameters = {{"mailServer", "smtp://127.0.0.1:2525"},
                                    {"confirmationFrom", "shop@shop.example"},
                                    {"confirmationSubject", "Order &KOVSBORDERNUMBER; \"kept\""}};
  kovtest::RunResult run =
      send(FullForm(), parameters,
           "Order &kovSBOrderNumber;<!-- Begin Template -->[&kovDBFieldProductID; "
           "x&kovDBFieldQuantity;]<!-- End Template -->total &kovSBTotal;");
  ASSERT_EQ(run.code, 0u) << message(run);
  EXPECT_EQ(Count(run.output, "<kovModifyFile"), 1u);
  const std::vector<std::string> tags = MailTags(run.output);
  // The single mail tag is the shopper's, so it is both the first and the last, and LastMailBody()
  // reads the copy.
  ASSERT_EQ(tags.size(), 1u) << run.output;
  EXPECT_EQ(tags[0],
            "<kovSendMail to=\"ada@example.org\" from=\"shop@shop.example\" "
            "mailServer=\"smtp://127.0.0.1:2525\" subject=\"Order 000-001 'kept'\">");
  // The greeting comes first, then a blank line and the author's frame with its row and totals
  // filled in: 2 x 10.00 is 20.00.
  EXPECT_NE(LastMailBody(run.output).find("\r\n\r\nOrder 000-001[P1 x2]total 20.00"),
            std::string::npos)
      << run.output;
  // The file comes first, the copy after it.
  EXPECT_LT(run.output.find("<kovModifyFile"), run.output.find("<kovSendMail"));
}

}  // namespace
