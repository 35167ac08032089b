// The quantity check the server's notice rests on must agree with what the
// module takes; and the redirect's Location as a header writes it.
#include "app/pages/post_redirect.h"

#include <gtest/gtest.h>

namespace {

using kovhost::IsTakenQuantity;
using kovhost::SeeOtherLocation;

TEST(PostRedirectTest, QuantitiesTheBasketTakes) {
  for (const char *taken : {"1", "12", " 3 ", "+2", "1.5", "0.0001", "0.00005", "1000000",
                            "1000000.0000", "0001000000", "7."}) {
    EXPECT_TRUE(IsTakenQuantity(taken)) << taken;
  }
  for (const char *refused : {"", " ", "abc", "-1", "0", "0.00", "0.00001", "1e9", "1,000",
                              "1000001", "1000000.0001", "999999999999", "1.2.3", "- 1", "."}) {
    EXPECT_FALSE(IsTakenQuantity(refused)) << refused;
  }
}

TEST(PostRedirectTest, RefusedQuantityInAPostedForm) {
  using kovhost::HasRefusedQuantity;
  // An empty buy-me value declines the product; an emptied basket field
  // changes nothing, which the visitor is told.
  EXPECT_FALSE(HasRefusedQuantity({{"kovBuyMe=abc", ""}, {"size", "XL"}}));
  EXPECT_TRUE(HasRefusedQuantity({{"kovBuyMe=abc", "two"}}));
  EXPECT_TRUE(HasRefusedQuantity({{"kovSBModifiableQuantity---1.0---2", ""}}));
  EXPECT_FALSE(HasRefusedQuantity({{"kovSBModifiableQuantity---1.0---2", "2"}, {"q", "x"}}));
}

TEST(PostRedirectTest, LocationCarriesTokenAndNotice) {
  EXPECT_EQ(SeeOtherLocation("basket.html", "ABC", false), "basket.html?kovToken=ABC");
  EXPECT_EQ(SeeOtherLocation("basket.html?x=1#top", "ABC", true),
            "basket.html?x=1&kovToken=ABC&kovNotice=quantity#top");
  EXPECT_EQ(SeeOtherLocation("basket.html?kovToken=OLD", "ABC", false), "basket.html?kovToken=OLD");
  EXPECT_EQ(SeeOtherLocation("/basket.html", "", false), "/basket.html");
}

TEST(PostRedirectTest, TargetFromThePage) {
  EXPECT_EQ(kovhost::PostRedirectTarget("<p><KOVREDIRECTAFTERPOST url='b.html'></p>"), "b.html");
  EXPECT_FALSE(kovhost::PostRedirectTarget("<kovRedirectAfterPost>").has_value());
  EXPECT_FALSE(kovhost::PostRedirectTarget("<kovRedirectAfterPost url=\"a\nb\">").has_value());
  EXPECT_FALSE(kovhost::PostRedirectTarget("<p>no tag</p>").has_value());
}

}  // namespace
