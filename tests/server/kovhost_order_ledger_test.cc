// The demo shop's send page over HTTP: an order taken gets a number from the
// database, shown to the shopper and written at the head of the mail and the
// order file; a second post of the same order and an empty basket send
// nothing and say so; two shoppers at once get two numbers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo_checkout.h"

namespace {

using kovtest::DemoCheckout;
using kovtest::Fields;
using kovtest::SendPage;

const char kNumberPattern[] = "[0-9]{3}(-[0-9]{3})+";

TEST_F(DemoCheckout, TheShopperTheMailAndTheFileAllNameTheOrder) {
  const std::string token = visit();
  addNotebook(token, "1");
  const Fields hidden = review(token);
  ASSERT_FALSE(hidden.empty());

  const SendPage sent = send(token, hidden);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.heading, "Thank you, your order is on its way to us");
  EXPECT_TRUE(std::regex_match(sent.number, std::regex(kNumberPattern))) << sent.number;
  EXPECT_NE(sent.body.find("Your order number is <strong"), std::string::npos);
  ASSERT_FALSE(sent.cookies.empty());
  // The basket is done with: the last word on the cookie clears it.
  EXPECT_EQ(sent.cookies.back().rfind("kovToken=;", 0), 0u) << sent.cookies.back();
  // The mail and the order file, each headed by the number.
  EXPECT_EQ(filesHolding("   Order Number:  " + sent.number + "\r\n").size(), 2u);
}

TEST_F(DemoCheckout, TheSameOrderPostedAgainIsAlreadyPlacedAndNotSentAgain) {
  const std::string token = visit();
  addNotebook(token, "2");
  const Fields hidden = review(token);
  const SendPage first = send(token, hidden);
  ASSERT_EQ(first.heading, "Thank you, your order is on its way to us") << first.body;
  ASSERT_FALSE(first.number.empty());

  // Back and reload: the same form posted once more.
  const SendPage again = send(token, hidden);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.heading, "Thank you, your order was already placed") << again.body;
  EXPECT_EQ(again.number, first.number);
  EXPECT_EQ(again.body.find("on its way"), std::string::npos);
  EXPECT_EQ(filesHolding("Order Number:").size(), 2u);
}

TEST_F(DemoCheckout, AnEmptyBasketIsSaidToBeEmptyAndNothingIsSent) {
  const std::string token = visit();
  std::string page;
  const Fields hidden = review(token, DemoCheckout::Details(), &page);
  EXPECT_NE(page.find("$0.00"), std::string::npos);
  const SendPage sent = send(token, hidden);
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.heading, "Your basket is empty") << sent.body;
  EXPECT_EQ(sent.number, "");
  EXPECT_EQ(sent.body.find("Thank you"), std::string::npos);
  EXPECT_TRUE(filesHolding("Product Information").empty());
}

TEST_F(DemoCheckout, ShoppersCheckingOutAtOnceGetNumbersOfTheirOwn) {
  constexpr int kShoppers = 6;
  std::vector<std::string> tokens;
  std::vector<Fields> reviewed;
  for (int i = 0; i < kShoppers; ++i) {
    tokens.push_back(visit());
    addNotebook(tokens.back(), "1");
    reviewed.push_back(review(tokens.back()));
  }
  std::vector<SendPage> sent(kShoppers);
  std::vector<std::thread> shoppers;
  for (int i = 0; i < kShoppers; ++i) {
    shoppers.emplace_back([&, i] { sent[i] = send(tokens[i], reviewed[i]); });
  }
  for (std::thread &shopper : shoppers) shopper.join();
  std::set<std::string> numbers;
  for (const SendPage &page : sent) {
    EXPECT_EQ(page.heading, "Thank you, your order is on its way to us") << page.body;
    EXPECT_TRUE(std::regex_match(page.number, std::regex(kNumberPattern))) << page.number;
    numbers.insert(page.number);
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kShoppers));
  for (const std::string &number : numbers) {
    EXPECT_EQ(filesHolding("   Order Number:  " + number + "\r\n").size(), 2u) << number;
  }
}

}  // namespace
