// What the checkout tests share: a basket server (the module's actions on a
// test host of their own, over loopback HTTP) holding one visitor's basket
// and the shop configuration "Main", and a second test host that runs the
// checkout tags against it through ProcessKOVRequest.
#ifndef KOV_TESTS_CHECKOUT_CHECKOUT_FIXTURE_H
#define KOV_TESTS_CHECKOUT_CHECKOUT_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shop/shop_fixture.h"
#include "store/basket_tables.h"
#include "store/configuration_store.h"
#include "store/store_probe.h"
#include "support/basket_server.h"
#include "support/module_harness.h"

namespace checkouttest {

using kovhost::NameValueList;
using storetest::kov;
using storetest::str;

constexpr char kToken[] = "VISITOR1";

// Occurrences of `needle` in `text`.
inline size_t Count(const std::string &text, const std::string &needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class CheckoutTest : public ::testing::Test {
 protected:
  CheckoutTest() : server(basket) {
    checkout.page().pageArguments = {{"kovToken", kToken}};
    checkout.page().virtualHost = "shop.example";
    basket.page().pageArguments = {{"kovToken", kToken}};
    configure({});
  }

  std::string basketURL() const { return server.url("/kov/actions/"); }

  // Replaces the configuration "Main" by one with these fields (number ->
  // value; flags take " checked").
  void configure(const std::map<uint32_t, std::string> &fields) {
    kovtest::RunResult run = storetest::RunInSession(basket, [&fields](KOVRequest *request) {
      uint32_t table = 0;
      KOVResult result = KOVOpenOrDefineTable(request, KOVTable::kConfigs, &table);
      if (result != KOVResult::kOK) return result;
      result = CreateConfiguration(request, &table, "Main");
      for (const auto &field : fields) {
        if (result == KOVResult::kOK) {
          result = StoreConfigurationField(request, &table, "Main", field.first, kov(field.second));
        }
      }
      KOVCloseTable(request, &table);
      return result;
    });
    ASSERT_EQ(run.code, 0u);
  }
  void resetConfiguration(const std::map<uint32_t, std::string> &fields) {
    basket.execute("DELETE FROM \"__KOVDB__SB_Configs__\"");
    configure(fields);
  }

  // Puts lines into the visitor's basket the way the basket page does.
  void addToBasket(const NameValueList &offers) {
    kovhost::HostRequest request = basket.page();
    request.tagName = "kovShoppingBasket";
    request.tagParameters = {{"handle", "Main"}};
    request.tagBody = "x";
    request.formArguments = offers;
    ASSERT_EQ(basket.run(KOV_REQUEST_TAG, request).code, 0u);
  }
  size_t basketLines() {
    return basket.query("SELECT \"KOVIDFIELD\" FROM \"__KOVDB__SB_Data__\"").size();
  }

  // One checkout tag; `parameters` come after handle and shoppingBasketURL.
  kovtest::RunResult tag(const std::string &name, const NameValueList &form,
                         const NameValueList &parameters = {}, const std::string &body = {}) {
    NameValueList all = {{"handle", "Main"}, {"shoppingBasketURL", basketURL()}};
    all.insert(all.end(), parameters.begin(), parameters.end());
    return checkout.runTag(name, all, body, form);
  }

  static std::string message(const kovtest::RunResult &run) {
    return run.errorPages.empty() ? std::string("(no error page)") : run.errorPages[0].message;
  }

  kovtest::ModuleHarness basket;
  kovtest::BasketServer server;
  kovtest::ModuleHarness checkout;
};

// A filled-in form of the Access Point names: credit card (a number that
// passes the Luhn check), billing and shipping, every value given.
inline NameValueList FullForm() {
  return {{"PAYMENTMETHOD", "Credit Card"},
          {"CardType", "VISA"},
          {"CCNUMBER", "4111 1111 1113 1234"},
          {"EXPMO", "12"},
          {"EXPYE", "2031"},
          {"CCNAME", "Ada Lovelace"},
          {"bNAME", "Ada Lovelace"},
          {"bCOMPANY", "Analytical Engines"},
          {"bADDRESS1", "12 St James's Square"},
          {"bCITY", "London"},
          {"bSTATE", "Virginia"},
          {"bPROVINCE", ""},
          {"bZIPCODE", "SW1Y 4JH"},
          {"bCOUNTRY", "United Kingdom"},
          {"bPHONE", "+44 20 7946 0000"},
          {"bFAX", ""},
          {"bEMAIL", "ada@example.org"},
          {"sNAME", "Charles Babbage"}};
}

}  // namespace checkouttest

#endif  // KOV_TESTS_CHECKOUT_CHECKOUT_FIXTURE_H
