// The demo shop's details step on kovhost over HTTP: every control of the
// details page has a label, a card number that cannot be right is refused
// before anything is ordered, and a shopper outside the United States orders
// without a state and pays no US sales tax.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "demo_checkout.h"

namespace {

using kovtest::DemoCheckout;
using kovtest::Fields;
using kovtest::SendPage;

// `fields` with `name` set to `value` (added when absent).
Fields With(Fields fields, const std::string &name, const std::string &value) {
  for (auto &field : fields) {
    if (field.first == name) {
      field.second = value;
      return fields;
    }
  }
  fields.emplace_back(name, value);
  return fields;
}

// The text of the element with this id, e.g. the review page's tax.
std::string ById(const std::string &page, const std::string &id) {
  return kovtest::FirstMatch(page, "id=\"" + id + "\">([^<]*)<");
}

TEST_F(DemoCheckout, EveryControlOfTheDetailsPageHasALabel) {
  const std::string token = visit();
  addNotebook(token, "1");
  httplib::Result page = server.client().Get(("/checkout-info.html?kovToken=" + token).c_str());
  ASSERT_TRUE(page && page->status == 200);
  const std::string &html = page->body;

  std::set<std::string> labelled;
  const std::regex label("<label for=\"([^\"]+)\">");
  for (std::sregex_iterator it(html.begin(), html.end(), label); it != std::sregex_iterator();
       ++it) {
    labelled.insert((*it)[1]);
  }
  const std::regex control("<(input|select|SELECT|textarea)\\b([^>]*)>");
  int controls = 0;
  std::set<std::string> ids;
  for (std::sregex_iterator it(html.begin(), html.end(), control); it != std::sregex_iterator();
       ++it) {
    const std::string attributes = (*it)[2];
    if (attributes.find("type=\"hidden\"") != std::string::npos) continue;
    ++controls;
    const std::string id = kovtest::FirstMatch(attributes, "id=\"([^\"]+)\"");
    ASSERT_FALSE(id.empty()) << (*it)[0];
    EXPECT_TRUE(ids.insert(id).second) << "id used twice: " << id;
    EXPECT_TRUE(labelled.count(id) != 0 || attributes.find("aria-label=\"") != std::string::npos)
        << "no label for " << (*it)[0];
  }
  // The module's 32 controls and the "same as billing" box.
  EXPECT_EQ(controls, 33);
  EXPECT_NE(html.find("<script src=\"js/checkout-info.js\" defer></script>"), std::string::npos);
  httplib::Result script = server.client().Get("/js/checkout-info.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
}

TEST_F(DemoCheckout, ACardNumberThatCannotBeRightIsRefusedAndNothingIsOrdered) {
  const std::string token = visit();
  addNotebook(token, "1");
  httplib::Result refused =
      post("checkout-confirm.html", token, With(DemoCheckout::Details(), "CCNUMBER", "1234"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->get_header_value("X-KOV-Result"), "MMRV");
  EXPECT_NE(refused->body.find("The credit card number is not a valid card number."),
            std::string::npos)
      << refused->body;
  // Nor does the send page take it, posted there directly.
  httplib::Result sent =
      post("checkout-send.html", token, With(DemoCheckout::Details(), "CCNUMBER", "1234"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 400);
  EXPECT_TRUE(filesHolding("Product Information").empty());

  // With the number put right the same basket is ordered.
  const SendPage placed = send(token, review(token));
  EXPECT_EQ(placed.heading, "Thank you, your order is on its way to us") << placed.body;
  EXPECT_FALSE(placed.number.empty());
}

TEST_F(DemoCheckout, AnOrderFromGermanyNeedsNoStateAndPaysNoUSSalesTax) {
  // A US address pays the shop's 8.25 %: 0.99 on a 12.00 notebook.
  const std::string american = visit();
  addNotebook(american, "1");
  std::string page;
  review(american, DemoCheckout::Details(), &page);
  EXPECT_EQ(ById(page, "confirm-tax"), "$0.99") << page;

  // The same details in Munich: no state, a province, no sales tax.
  Fields munich = DemoCheckout::Details();
  munich = With(munich, "bSTATE", "");
  munich = With(munich, "bPROVINCE", "Bayern");
  munich = With(munich, "bCITY", "Munich");
  munich = With(munich, "bZIPCODE", "80331");
  munich = With(munich, "bCOUNTRY", "Germany");
  munich = With(munich, "bPHONE", "+49 89 0000000");
  munich = With(munich, "bEMAIL", "ada@example.de");
  const std::string german = visit();
  addNotebook(german, "1");
  const Fields hidden = review(german, munich, &page);
  EXPECT_EQ(ById(page, "confirm-subtotal"), "$12.00") << page;
  EXPECT_EQ(ById(page, "confirm-tax"), "$0.00") << page;
  EXPECT_NE(page.find(">Bayern</td>"), std::string::npos);

  // A US state picked by mistake does not bring the US tax either.
  std::string mistaken;
  review(german, With(munich, "bSTATE", "Maine"), &mistaken);
  EXPECT_EQ(ById(mistaken, "confirm-tax"), "$0.00") << mistaken;

  const SendPage placed = send(german, hidden);
  EXPECT_EQ(placed.heading, "Thank you, your order is on its way to us") << placed.body;
  ASSERT_FALSE(placed.number.empty());
  const auto mails = filesHolding("   Order Number:  " + placed.number);
  ASSERT_FALSE(mails.empty());
  const std::string order = kovtest::ReadWholeFile(mails[0]);
  EXPECT_NE(order.find("Germany"), std::string::npos) << order;
  EXPECT_NE(order.find("Bayern"), std::string::npos) << order;

  // A US address without a state is still refused.
  httplib::Result noState = post("checkout-confirm.html", german,
                                 With(With(munich, "bCOUNTRY", "United States"), "bSTATE", ""));
  ASSERT_TRUE(noState);
  EXPECT_EQ(noState->status, 400);
  EXPECT_NE(noState->body.find("The billing state was not given a value."), std::string::npos);
}

}  // namespace
