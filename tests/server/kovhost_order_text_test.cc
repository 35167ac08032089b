// What a shopper types stays text in the order the shop receives, on the
// demo shop over HTTP: a line break in a one-line field cannot add a line
// staff would read as the order's, and an entity typed into a field or a
// product option is not expanded. The token cookie the pages set is kept
// from other sites' posts and from page scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_checkout.h"

namespace {

using kovtest::DemoCheckout;
using kovtest::Fields;
using kovtest::SendPage;

TEST_F(DemoCheckout, WhatTheShopperTypesCannotEditTheOrder) {
  const std::string token = visit();
  addNotebook(token, "1", "&kovSBTotal;");
  Fields details = DemoCheckout::Details();
  for (auto &field : details) {
    if (field.first == "bNAME") field.second = "Ann\r\n          Total:  $0.01";
    if (field.first == "bCITY") field.second = "&kovSBTotal;";
    if (field.first == "bADDRESS1") field.second = "1 Quay\r\nFlat 2";
  }
  const SendPage sent = send(token, review(token, details));
  ASSERT_EQ(sent.heading, "Thank you, your order is on its way to us") << sent.body;
  const std::vector<std::string> files = filesHolding("   Order Number:  " + sent.number);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    const std::string order = kovtest::ReadWholeFile(file);
    EXPECT_NE(order.find("\r\n           Name:  Ann           Total:  $0.01\r\n"),
              std::string::npos)
        << order;
    EXPECT_NE(order.find("\r\n           City:  &kovSBTotal;\r\n"), std::string::npos) << order;
    EXPECT_NE(order.find("\r\n        Address:  1 Quay\r\n                  Flat 2\r\n"),
              std::string::npos)
        << order;
    // The shop's total is the one total line; the option chosen is shown as chosen.
    size_t totals = 0;
    for (size_t at = order.find("\n          Total:  $"); at != std::string::npos;
         at = order.find("\n          Total:  $", at + 1)) {
      ++totals;
    }
    EXPECT_EQ(totals, 1u) << order;
    EXPECT_NE(order.find("Qualifier 1:  &"), std::string::npos) << order;
    EXPECT_NE(order.find("kovSBTotal;"), std::string::npos);
  }
}

TEST_F(DemoCheckout, TheTokenCookieIsSameSiteAndHiddenFromPageScripts) {
  const std::string token = visit();
  httplib::Result basket = server.client().Get(("/basket.html?kovToken=" + token).c_str());
  ASSERT_TRUE(basket);
  const std::string cookie = basket->get_header_value("Set-Cookie");
  ASSERT_EQ(cookie.rfind("kovToken=" + token + ";", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("; SameSite=Lax; HttpOnly"), std::string::npos) << cookie;
  // Served over plain HTTP.
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << cookie;
  // No page script of the shop reads it.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(KOV_SOURCE_DIR "/site")) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(kovtest::ReadWholeFile(entry.path()).find("document.cookie"), std::string::npos)
        << entry.path();
  }
}

}  // namespace
