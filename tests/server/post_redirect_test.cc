// The quantity notice read from the module and carried across the redirect,
// and the redirect's Location as a header writes it.
#include "app/pages/post_redirect.h"

#include <gtest/gtest.h>

namespace {

using kovhost::SeeOtherLocation;

// The module decides what it took (tests/shop tests its notice); the
// server only reads the notice and carries it across the redirect.
TEST(PostRedirectTest, NoticeReadFromTheModuleAndCarriedToTheGet) {
  using kovhost::CarriesQuantityNotice;
  using kovhost::ModuleRefusedQuantity;
  EXPECT_TRUE(ModuleRefusedQuantity({{"kovQuantityNotice", "A quantity was not changed."}}));
  EXPECT_FALSE(ModuleRefusedQuantity({{"kovQuantityNotice", ""}, {"kovSBTotal", "1.00"}}));
  EXPECT_FALSE(ModuleRefusedQuantity({}));
  EXPECT_TRUE(CarriesQuantityNotice({{"kovToken", "T"}, {"kovNotice", "quantity"}}));
  EXPECT_FALSE(CarriesQuantityNotice({{"kovNotice", "Quantity"}}));
  EXPECT_FALSE(CarriesQuantityNotice({{"kovnotice", "quantity"}}));
  // A product input the module could not add has its own words.
  EXPECT_TRUE(kovhost::ModuleDroppedItem({{"kovQuantityNotice", KOV_ITEM_NOTICE}}));
  EXPECT_FALSE(kovhost::ModuleDroppedItem({{"kovQuantityNotice", KOV_QUANTITY_NOTICE}}));
  EXPECT_TRUE(kovhost::CarriesItemNotice({{"kovNotice", "item"}}));
  EXPECT_FALSE(kovhost::CarriesItemNotice({{"kovNotice", "quantity"}}));
  EXPECT_FALSE(CarriesQuantityNotice({{"kovNotice", "item"}}));
}

TEST(PostRedirectTest, LocationCarriesTokenAndNotice) {
  EXPECT_EQ(SeeOtherLocation("basket.html", "ABC", false), "basket.html?kovToken=ABC");
  EXPECT_EQ(SeeOtherLocation("basket.html?x=1#top", "ABC", true),
            "basket.html?x=1&kovToken=ABC&kovNotice=quantity#top");
  EXPECT_EQ(SeeOtherLocation("basket.html?kovToken=OLD", "ABC", false), "basket.html?kovToken=OLD");
  EXPECT_EQ(SeeOtherLocation("/basket.html", "", false), "/basket.html");
  EXPECT_EQ(SeeOtherLocation("basket.html", "ABC", true, "item"),
            "basket.html?kovToken=ABC&kovNotice=item");
}

TEST(PostRedirectTest, TargetFromThePage) {
  EXPECT_EQ(kovhost::PostRedirectTarget("<p><KOVREDIRECTAFTERPOST url='b.html'></p>"), "b.html");
  EXPECT_FALSE(kovhost::PostRedirectTarget("<kovRedirectAfterPost>").has_value());
  EXPECT_FALSE(kovhost::PostRedirectTarget("<kovRedirectAfterPost url=\"a\nb\">").has_value());
  EXPECT_FALSE(kovhost::PostRedirectTarget("<p>no tag</p>").has_value());
}

}  // namespace
