// The order placed is the order the shopper reviewed: on the demo shop over
// HTTP, a basket changed in another tab after the review is not ordered; the
// send page says so and leads back to the review with the details kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "demo_checkout.h"

namespace {

using kovtest::DemoCheckout;
using kovtest::Fields;
using kovtest::SendPage;

TEST_F(DemoCheckout, ABasketChangedInAnotherTabIsNotOrderedUntilReviewedAgain) {
  const std::string token = visit();
  addNotebook(token, "1");
  std::string page;
  const Fields reviewed = review(token, DemoCheckout::Details(), &page);
  EXPECT_NE(page.find("Linen Notebook A5"), std::string::npos);
  EXPECT_EQ(page.find("Stoneware Mug"), std::string::npos);

  // Tab 2 adds a product while tab 1 stays on the review.
  addProduct(token, "product-mug-stoneware.html", "2");
  const SendPage changed = send(token, reviewed);
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.heading, "Your basket changed since you reviewed it") << changed.body;
  EXPECT_EQ(changed.number, "");
  EXPECT_EQ(changed.body.find("Thank you"), std::string::npos);
  EXPECT_TRUE(filesHolding("Product Information").empty());
  for (const std::string &cookie : changed.cookies) {
    EXPECT_NE(cookie.rfind("kovToken=;", 0), 0u) << "the basket's cookie is kept";
  }

  // One click: the form posts the details back to the review.
  const std::string action =
      kovtest::FirstMatch(changed.body, "<form method=\"post\" action=\"([^\"]*)\"");
  EXPECT_EQ(action.rfind("checkout-confirm.html", 0), 0u) << changed.body;
  Fields details = kovtest::HiddenInputs(changed.body);
  EXPECT_NE(std::find(details.begin(), details.end(),
                      std::make_pair(std::string("bNAME"), std::string("Ada Lovelace"))),
            details.end());
  const Fields again = review(token, details, &page);
  EXPECT_NE(page.find("Linen Notebook A5"), std::string::npos);
  EXPECT_NE(page.find("Stoneware Mug"), std::string::npos) << page;

  const SendPage placed = send(token, again);
  EXPECT_EQ(placed.heading, "Thank you, your order is on its way to us") << placed.body;
  ASSERT_FALSE(placed.number.empty());
  const auto mails = filesHolding("   Order Number:  " + placed.number);
  ASSERT_FALSE(mails.empty());
  const std::string order = kovtest::ReadWholeFile(mails[0]);
  EXPECT_NE(order.find("notebook-linen"), std::string::npos) << order;
  EXPECT_NE(order.find("mug-stoneware"), std::string::npos) << order;
}

}  // namespace
