// The demo shop's basket over HTTP, as a shopper meets it: the same tee
// added twice is one line the offer prices, half a hoodie is not taken, an
// input the basket cannot add is told to the shopper and logged once, and
// the out-of-stock page says what ran out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sqlite/sqlite_database.h"
#include "demo_checkout.h"

namespace {

using kovtest::DemoCheckout;
using kovtest::FirstMatch;

// Each test gets a token from visit(), reads a product page to learn the name of its buy-me input,
// and posts that name with a quantity as the value. The token goes with each of these requests and
// is what ties the posts to one basket, so a test's steps build on the basket left by the steps
// before. The checks read the HTML the shopper ends up with, the redirect address and the server's
// error log. Stock is the exception to working over HTTP: it is set directly in the shop's SQLite
// file.
class DemoBasket : public DemoCheckout {
 protected:
  // The buy-me input of a product page.
  std::string input(const std::string &page, const std::string &token) {
    httplib::Result shown = server.client().Get(("/" + page + "?kovToken=" + token).c_str());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a string. The check of shown below keeps a failed
    // request from being dereferenced.
    EXPECT_TRUE(shown && shown->status == 200);
    // The capture starts at kovBuyMe= and runs to the closing quote, so the result is the whole
    // field name, ready to be a key in the posted fields.
    return shown ? FirstMatch(shown->body, "<input name=\"(kovBuyMe=[^\"]+)\"") : "";
  }

  // Posts to the basket and follows its redirect; the page the shopper sees.
  std::string basketAfter(const std::string &token, const kovtest::Fields &fields,
                          std::string *location = nullptr) {
    httplib::Result added = post("basket.html", token, fields);
    EXPECT_TRUE(added);
    if (!added) return "";
    EXPECT_EQ(added->status, 303) << added->body;
    const std::string to = added->get_header_value("Location");
    if (location != nullptr) *location = to;
    // Location is relative, such as basket.html?kovToken=..., so the slash is added to make the
    // path the client needs.
    httplib::Result shown = server.client().Get(("/" + to).c_str());
    EXPECT_TRUE(shown && shown->status == 200);
    return shown ? shown->body : "";
  }

  static size_t count(const std::string &text, const std::string &part) {
    size_t found = 0;
    // The search resumes one character after each match, not after its end, so overlapping matches
    // would count too; the row markup counted here cannot overlap itself.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  }

  void setStock(const std::string &product, int stock) {
    auto database =
        kovhost::Database::OpenFile((server.data() / "kovhost.db").string(), {}, nullptr);
    ASSERT_NE(database, nullptr);
    std::string error;
    // A failed ASSERT leaves only this helper and the calling test runs on, with the failure
    // recorded.
    ASSERT_TRUE(database->execute("UPDATE \"Products\" SET \"Stock\" = " + std::to_string(stock) +
                                      " WHERE \"ProductID\" = '" + product + "'",
                                  &error))
        << error;
  }

  static constexpr char kNotice[] = "<p class=\"notice\" id=\"quantity-notice\" role=\"status\">";
};

TEST_F(DemoBasket, TheSameTeeTwiceIsOneLineAtTheOffersPrice) {
  const std::string token = visit();
  const std::string tee = input("product-tee-organic.html", token);
  basketAfter(token, {{"size", "M"}, {"colour", "Chalk"}, {tee, "2"}});
  // Size and colour repeat the first post exactly, so 2 and 1 join into one line of 3, and the
  // line's price and the subtotal both read US$48.00.
  const std::string basket = basketAfter(token, {{"size", "M"}, {"colour", "Chalk"}, {tee, "1"}});
  EXPECT_EQ(count(basket, "<tr class=\"line\""), 1u) << basket;
  EXPECT_NE(basket.find("<span class=\"now\">US$48.00</span>"), std::string::npos) << basket;
  EXPECT_NE(basket.find("id=\"basket-subtotal\">US$48.00<"), std::string::npos) << basket;

  // Another colour is another line.
  const std::string two = basketAfter(token, {{"size", "M"}, {"colour", "Navy"}, {tee, "1"}});
  EXPECT_EQ(count(two, "<tr class=\"line\""), 2u) << two;
}

TEST_F(DemoBasket, HalfAHoodieIsNotTaken) {
  const std::string token = visit();
  const std::string hoodie = input("product-hoodie-harbour.html", token);
  // One fraction above a whole item and one far below it, so neither rounding down to 1 nor
  // rounding to nothing can pass as a valid quantity.
  for (const char *quantity : {"1.5", "0.0001"}) {
    std::string location;
    const std::string basket = basketAfter(token, {{"size", "M"}, {hoodie, quantity}}, &location);
    EXPECT_EQ(location, "basket.html?kovToken=" + token + "&kovNotice=quantity") << quantity;
    EXPECT_NE(basket.find(std::string(kNotice) + KOV_QUANTITY_NOTICE + "</p>"), std::string::npos);
    EXPECT_EQ(count(basket, "<tr class=\"line\""), 0u) << quantity;
  }
  // A whole one is taken; changing it to a fraction is not.
  const std::string one = basketAfter(token, {{"size", "M"}, {hoodie, "1"}});
  ASSERT_EQ(count(one, "<tr class=\"line\""), 1u) << one;
  // The field's name has a suffix after the dashes, so it is read from the basket page instead of
  // being written out here.
  const std::string field = FirstMatch(one, "name=\"(kovSBModifiableQuantity---[^\"]+)\"");
  ASSERT_FALSE(field.empty()) << one;
  const std::string changed = basketAfter(token, {{field, "1.5"}});
  EXPECT_NE(changed.find(KOV_QUANTITY_NOTICE), std::string::npos);
  // The subtotal is still that of one hoodie: the refused 1.5 neither changed the line nor removed
  // it.
  EXPECT_NE(changed.find("id=\"basket-subtotal\">US$59.00<"), std::string::npos) << changed;
}

TEST_F(DemoBasket, AnInputTheBasketCannotAddIsToldAndLoggedOnce) {
  const std::string token = visit();
  std::string forged = input("product-mug-stoneware.html", token);
  // Guards the fixed positions used below: index 25 is changed, and substr(9, 20) reads indexes 9
  // to 28.
  ASSERT_GT(forged.size(), 30u);
  // Swapping A for B, and anything else for A, makes the character differ whatever it was.
  forged[25] = forged[25] == 'A' ? 'B' : 'A';
  for (int i = 0; i < 3; ++i) {
    std::string location;
    const std::string basket = basketAfter(token, {{forged, "1"}}, &location);
    EXPECT_EQ(location, "basket.html?kovToken=" + token + "&kovNotice=item");
    EXPECT_NE(basket.find(std::string(kNotice) + KOV_ITEM_NOTICE + "</p>"), std::string::npos)
        << basket;
    EXPECT_EQ(count(basket, "<tr class=\"line\""), 0u);
  }
  const std::string errors = server.errors();
  // Three identical posts, each answered with the notice, leave a single log entry.
  EXPECT_EQ(count(errors, "did not decipher under the shop's cipher key"), 1u) << errors;
  EXPECT_NE(errors.find("/basket.html: shopping basket: "), std::string::npos) << errors;
  // kovBuyMe= is 9 characters long, so this looks for the first 20 characters of the value itself,
  // the altered one among them: the log must not repeat what was posted.
  EXPECT_EQ(errors.find(forged.substr(9, 20)), std::string::npos) << errors;
}

TEST_F(DemoBasket, TheOutOfStockPageSaysWhatRanOut) {
  const std::string token = visit();
  // One fewer than the 4 asked for next, so the order fails on stock and both numbers can be told
  // apart in the address and on the page.
  setStock("backpack-trail", 3);
  addProduct(token, "product-backpack-trail.html", "4");
  httplib::Result sent = post("checkout-send.html", token, review(token));
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 302) << sent->body;
  const std::string location = sent->get_header_value("Location");
  // The address carries the product, the quantity asked for and the stock left, numbered from 1;
  // the page fetched next shows the same 4 and 3.
  EXPECT_EQ(location, "out-of-stock.html?kovToken=" + token +
                          "&productID1=backpack-trail&quantity1=4&inventory1=3");
  httplib::Result page = server.client().Get(("/" + location).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(
      page->body.find("<div class=\"shortages\" id=\"shortages\"><ul "
                      "class=\"kovSBShortages\"><li><span class=\"kovSBShortName\">Trail "
                      "Backpack 24 L</span>: <span class=\"kovSBShortQuantity\">4</span> asked "
                      "for, <span class=\"kovSBShortInventory\">3</span> left</li></ul></div>"),
      std::string::npos)
      << page->body;
  // The basket is kept as it was, and shown beside the list.
  EXPECT_NE(page->body.find("<li data-product=\"backpack-trail\">Trail Backpack"),
            std::string::npos)
      << page->body;

  // An address made up by someone else lists nothing the basket lacks.
  httplib::Result madeUp = server.client().Get(
      ("/out-of-stock.html?kovToken=" + token +
       "&productID1=%3Cscript%3E&quantity1=1&inventory1=0&productID2=mug-stoneware&inventory2=0")
          .c_str());
  ASSERT_TRUE(madeUp);
  // The basket holds only the backpack, so neither the script text nor the mug is listed, and the
  // container stays empty.
  EXPECT_NE(madeUp->body.find("<div class=\"shortages\" id=\"shortages\"></div>"),
            std::string::npos)
      << madeUp->body;
  // %3Cscript%3E decodes to a script tag, which must not reach the page as markup anywhere, not
  // just in the list.
  EXPECT_EQ(madeUp->body.find("<script>"), std::string::npos);
}

}  // namespace
