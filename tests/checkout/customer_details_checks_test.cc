// What the checkout refuses and what it asks for by country, through
// ProcessKOVRequest against a basket server on loopback: card numbers,
// expiry dates (by the module's clock), email addresses, the state by the
// address's country, and which address the tax rules see.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "checkout_fixture.h"
#include "foundation/time/local_clock.h"
#include "shop/buy_me_payload.h"

namespace {

using checkouttest::CheckoutTest;
using checkouttest::FullForm;
using kovhost::NameValueList;
using shoptest::offer;

const char kChecked[] = " checked";

// The middle of June 2024 on the module's clock.
KOVLocalTime FixedNow() { return KOVLocalTime{2024, 6, 10, 12, 0, 0}; }

// `form` with `name` set to `value` (added when absent).
NameValueList With(NameValueList form, const std::string &name, const std::string &value) {
  for (kovhost::NameValue &field : form) {
    if (field.name == name) {
      field.value = value;
      return form;
    }
  }
  form.push_back({name, value});
  return form;
}

class CustomerDetails : public CheckoutTest {
 protected:
  CustomerDetails() { KOVSetLocalClock(&FixedNow); }
  ~CustomerDetails() override { KOVSetLocalClock(nullptr); }

  kovtest::RunResult confirm(const NameValueList &posted, const NameValueList &parameters = {}) {
    NameValueList all = {{"displayHiddenInfo", "no"}};
    all.insert(all.end(), parameters.begin(), parameters.end());
    return tag("kovConfirmOrder", posted, all, "x");
  }

  // The error page's message, or "" when the page went through.
  std::string refusal(const NameValueList &posted) {
    kovtest::RunResult run = confirm(posted);
    if (run.code == 0) return "";
    EXPECT_EQ(run.code, KOV_RESULT_MISSING_VALUE) << message(run);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorPages.size(), 1u);
    return message(run);
  }

  // The customerLocation the basket server was last asked with, as sent.
  std::string sentLocation() {
    const std::string line = server.requests().back().requestLine;
    const size_t at = line.find("&customerLocation=");
    if (at == std::string::npos) return "(none)";
    const size_t begin = at + sizeof "&customerLocation=" - 1;
    return line.substr(begin, line.find(' ', begin) - begin);
  }
};

TEST_F(CustomerDetails, CardNumbersThatCannotBeRightAreRefused) {
  addToBasket({{offer("P1", "10"), "1"}});
  const std::string refused = "The credit card number is not a valid card number.";
  struct Case {
    const char *number;
    bool taken;
  };
  const Case cases[] = {
      {"4111111111111111", true},
      {"4111 1111 1111 1111", true},
      {"4111-1111-1111-1111", true},
      {"5555555555554444", true},
      {"378282246310005", true},      // 15 digits
      {"400000000002", true},         // 12 digits, the fewest
      {"4111111111111111110", true},  // 19 digits, the most
      {"1234", false},
      {"40000000006", false},           // passes Luhn, 11 digits
      {"41111111111111111115", false},  // passes Luhn, 20 digits
      {"4111111111111112", false},      // the check digit is wrong
      {"4111111111111121", false},      // two digits swapped
      {"4111 1111 1111 111l", false},   // a letter for a one
      {"4111.1111.1111.1111", false},
      {" - ", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(refusal(With(FullForm(), "CCNUMBER", c.number)), c.taken ? "" : refused) << c.number;
  }
  kovtest::RunResult run = confirm(With(FullForm(), "CCNUMBER", "1234"));
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].suggestion,
            "Please click the \"Back\" button on your browser and provide the credit card number "
            "as it is printed on the card.");
  // Not paying by card, the number is not looked at.
  EXPECT_EQ(refusal(With(With(FullForm(), "CCNUMBER", "1234"), "PAYMENTMETHOD", "Check")), "");
}

TEST_F(CustomerDetails, ExpiryDatesOutsideTheCalendarOrPastAreRefused) {
  addToBasket({{offer("P1", "10"), "1"}});
  const std::string badMonth = "The credit card expiration month is not a month from 1 to 12.";
  const std::string badYear = "The credit card expiration year is not a year.";
  const std::string expired = "The credit card has expired.";
  struct Case {
    const char *month;
    const char *year;
    std::string refused;  // empty: taken
  };
  const Case cases[] = {
      {"6", "2024", ""},  // the card works until June is over
      {"06", "2024", ""},       {"12", "2031", ""},       {"1", "2025", ""},
      {"7", "24", ""},  // two digits: this century
      {"5", "2024", expired},   {"12", "2023", expired},  {"12", "1999", expired},
      {"5", "24", expired},     {"13", "1999", badMonth}, {"13", "2031", badMonth},
      {"0", "2031", badMonth},  {"00", "2031", badMonth}, {"-1", "2031", badMonth},
      {"ab", "2031", badMonth}, {"12", "203", badYear},   {"12", "abcd", badYear},
      {"12", "0000", badYear},  {"12", "+031", badYear},
  };
  for (const Case &c : cases) {
    NameValueList posted = With(With(FullForm(), "EXPMO", c.month), "EXPYE", c.year);
    EXPECT_EQ(refusal(posted), c.refused) << c.month << "/" << c.year;
  }
}

TEST_F(CustomerDetails, EmailAddressesAreCheckedWhenGiven) {
  addToBasket({{offer("P1", "10"), "1"}});
  struct Case {
    const char *field;
    const char *address;
    bool taken;
  };
  const Case cases[] = {
      {"bEMAIL", "ada@example.org", true},
      {"bEMAIL", "ada.lovelace+shop@mail.example.co.uk", true},
      {"bEMAIL", "", true},  // not required, and not given
      {"bEMAIL", "not-an-email", false},
      {"bEMAIL", "ada@example", false},
      {"bEMAIL", "ada@@example.org", false},
      {"bEMAIL", "ada@example.org@example.org", false},
      {"bEMAIL", "@example.org", false},
      {"bEMAIL", "ada@.org", false},
      {"bEMAIL", "ada@example.", false},
      {"bEMAIL", "ada.example.org", false},
      {"sEMAIL", "charles@example.org", true},
      {"sEMAIL", "charles", false},
  };
  for (const Case &c : cases) {
    const std::string label = c.field[0] == 'b' ? "billing email" : "shipping email";
    EXPECT_EQ(refusal(With(FullForm(), c.field, c.address)),
              c.taken ? "" : "The " + label + " is not an email address.")
        << c.field << " " << c.address;
  }
  kovtest::RunResult run = confirm(With(FullForm(), "bEMAIL", "not-an-email"));
  ASSERT_EQ(run.errorPages.size(), 1u);
  EXPECT_EQ(run.errorPages[0].suggestion,
            "Please click the \"Back\" button on your browser and provide the billing email as an "
            "address such as name@example.com.");
  // Checked where it is required too, after the values before it.
  resetConfiguration({{7055, kChecked}});  // the billing email required
  EXPECT_EQ(refusal(With(FullForm(), "bEMAIL", "")), "The billing email was not given a value.");
  EXPECT_EQ(refusal(With(FullForm(), "bEMAIL", "x@y")),
            "The billing email is not an email address.");
  EXPECT_EQ(refusal(With(With(FullForm(), "bEMAIL", "x@y"), "bNAME", "")),
            "The billing name was not given a value.");
}

TEST_F(CustomerDetails, AStateIsRequiredOnlyWhereTheCountryHasStates) {
  addToBasket({{offer("P1", "10"), "1"}});
  const NameValueList billing = {{"PAYMENTMETHOD", "Check"}, {"bNAME", "Ada"},
                                 {"bADDRESS1", "1 Quay"},    {"bCITY", "Town"},
                                 {"bZIPCODE", "12345"},      {"bPHONE", "555 0100"}};
  struct Case {
    const char *country;
    const char *state;
    std::string refused;
  };
  const std::string noState = "The billing state was not given a value.";
  const Case cases[] = {
      {"United States of America", "", noState},
      {"United States", "", noState},
      {"united states of america", "", noState},
      {"USA", "", noState},
      {"U.S.A.", "", noState},
      {" US ", "", noState},
      {"", "", noState},  // the state comes before the country
      {"United States of America", "Maine", ""},
      {"Germany", "", ""},
      {"Canada", "", ""},
      {"United Kingdom", "", ""},
      {"United States Minor Outlying Islands", "", ""},
      {"Germany", "Maine", ""},  // given anyway: kept, not asked for
  };
  for (const Case &c : cases) {
    NameValueList posted = billing;
    posted.push_back({"bCOUNTRY", c.country});
    posted.push_back({"bSTATE", c.state});
    posted.push_back({"bPROVINCE", "Bayern"});
    EXPECT_EQ(refusal(posted), c.refused) << "'" << c.country << "'";
  }

  // The shipping state, when the configuration requires it, by the
  // shipping address's own country.
  resetConfiguration({{7060, kChecked}});
  const std::string noShippingState = "The shipping state was not given a value.";
  const Case shipping[] = {
      {"France", "", ""},
      {"United States of America", "", noShippingState},
      {"", "", noShippingState},
      {"US", "Ohio", ""},
  };
  for (const Case &c : shipping) {
    NameValueList posted = With(billing, "bCOUNTRY", "United States of America");
    posted = With(With(posted, "bSTATE", "Maine"), "sCOUNTRY", c.country);
    posted = With(posted, "sSTATE", c.state);
    EXPECT_EQ(refusal(posted), c.refused) << "shipping '" << c.country << "'";
  }
}

TEST_F(CustomerDetails, TaxRulesSeeTheAddressAndAStateOnlyInTheUnitedStates) {
  addToBasket({});  // the rule tables
  // maineTax: keyed by a US state. usTax: the country, then the state.
  basket.execute(
      "INSERT INTO \"__KOVDB__SB_Tax_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
      "\"Percent\", \"Location\", \"NextRule\") VALUES "
      "('maineTax', 1, 'item', '5.5', 'Maine', ''), "
      "('usTax', 1, 'item', '1', 'United States of America, US', 'usStateTax'), "
      "('usStateTax', 2, 'item|item', '10|0', 'Maine|*', '|')");
  addToBasket({{offer({{KOVBuyMePayload::kProductID, "P1"},
                       {KOVBuyMePayload::kPrice, "100"},
                       {KOVBuyMePayload::kTaxRule, "maineTax"}}),
                "1"},
               {offer({{KOVBuyMePayload::kProductID, "P2"},
                       {KOVBuyMePayload::kPrice, "10"},
                       {KOVBuyMePayload::kTaxRule, "usTax"}}),
                "1"}});
  struct Case {
    const char *location;  // the tag's customerLocation
    std::map<std::string, std::string> address;
    const char *sent;
    const char *tax;
  };
  const Case cases[] = {
      {"&kovSBState;",
       {{"bCOUNTRY", "United States of America"}, {"bSTATE", "Maine"}},
       "Maine",
       "5.50"},
      {"&kovSBState;", {{"bCOUNTRY", ""}, {"bSTATE", "Maine"}}, "Maine", "5.50"},
      {"&kovSBState;", {{"bCOUNTRY", "Germany"}, {"bSTATE", "Maine"}}, "", "0.00"},
      {"&kovSBState;", {{"bCOUNTRY", "Germany"}, {"bSTATE", ""}}, "", "0.00"},
      // The shipping address, when it says where, is where the order goes.
      {"&kovSBState;",
       {{"bCOUNTRY", "Germany"}, {"sCOUNTRY", "United States of America"}, {"sSTATE", "Maine"}},
       "Maine",
       "5.50"},
      {"&kovSBState;",
       {{"bCOUNTRY", "US"}, {"bSTATE", "Maine"}, {"sCOUNTRY", "France"}, {"sSTATE", "Maine"}},
       "",
       "0.00"},
      // A chain from the country: 1 % of 10 in the US, 10 % more of it in
      // Maine; the rule keyed by the state alone now meets the country.
      {"&kovSBCountry;,&kovSBState;",
       {{"bCOUNTRY", "United States of America"}, {"bSTATE", "Maine"}},
       "United%20States%20of%20America,Maine",
       "1.10"},
      {"&kovSBCountry;,&kovSBState;",
       {{"bCOUNTRY", "United States of America"}, {"bSTATE", "Ohio"}},
       "United%20States%20of%20America,Ohio",
       "0.10"},
      {"&kovSBCountry;,&kovSBState;",
       {{"bCOUNTRY", "Germany"}, {"bSTATE", "Maine"}},
       "Germany,",
       "0.00"},
      // The other parts, in any case; a "," in a value is no new location,
      // and a value that spells an entity stays text.
      {"&KOVSBCITY;,&kovsbprovince;,&kovSBZipCode;",
       {{"bCITY", "Munich, Old Town"}, {"bPROVINCE", "&kovSBZipCode;"}, {"bZIPCODE", "80331"}},
       "Munich%20%20Old%20Town,%26kovSBZipCode%3B,80331",
       "0.00"},
      // A fixed location is sent as it is written.
      {"US,Maine", {{"bCOUNTRY", "Germany"}}, "US,Maine", "1.10"},
  };
  resetConfiguration({{7012, "Selective"}});  // nothing required: only the location counts
  for (const Case &c : cases) {
    NameValueList posted = {{"PAYMENTMETHOD", "Check"}, {"bCOUNTRY", ""}, {"bSTATE", ""}};
    for (const auto &field : c.address) posted = With(posted, field.first, field.second);
    kovtest::RunResult run = confirm(posted, {{"customerLocation", c.location}});
    ASSERT_EQ(run.code, 0u) << message(run);
    EXPECT_EQ(sentLocation(), c.sent) << c.location;
    EXPECT_EQ(run.pageVariables["kovSBTax"], c.tax) << c.location << " " << c.sent;
  }
}

TEST_F(CustomerDetails, TheSendPageRefusesTooAndKeepsTheBasket) {
  addToBasket({{offer("P1", "10"), "1"}});
  for (const auto &[field, value] : NameValueList{
           {"CCNUMBER", "1234"}, {"EXPMO", "13"}, {"EXPYE", "1999"}, {"bEMAIL", "not-an-email"}}) {
    kovtest::RunResult run = tag("kovSendOrder", With(FullForm(), field, value));
    EXPECT_EQ(run.code, KOV_RESULT_MISSING_VALUE) << field;
    EXPECT_EQ(run.output, "") << field;
    EXPECT_EQ(basketLines(), 1u) << field;
  }
}

}  // namespace
