// What the shop tests share: a test host with one visitor, buy-me input
// names made the way the product page makes them, rule rows, and reading
// the basket table back.
#ifndef KOV_TESTS_SHOP_SHOP_FIXTURE_H
#define KOV_TESTS_SHOP_SHOP_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/text/kov_string.h"
#include "shop/buy_me_payload.h"
#include "support/database_inspection.h"
#include "support/kov_result_printer.h"
#include "support/module_harness.h"

namespace shoptest {

using kovhost::NameValueList;

inline std::string str(const KOVString &text) { return std::string(text.text(), text.length()); }
inline KOVString kov(const std::string &text) {
  return KOVString(text.data(), static_cast<uint32_t>(text.size()));
}

// The name of a buy-me input offering a product with these payload fields.
inline std::string offer(const std::map<uint32_t, std::string> &fields) {
  KOVBuyMePayload payload;
  for (const auto &field : fields) payload.setField(field.first, kov(field.second));
  return str(payload.inputName());
}

inline std::string offer(const std::string &productID, const std::string &price = "") {
  return offer({{KOVBuyMePayload::kProductID, productID}, {KOVBuyMePayload::kPrice, price}});
}

constexpr char kBasketTable[] = "\"__KOVDB__SB_Data__\"";

class ShopTest : public ::testing::Test {
 protected:
  static constexpr const char *kToken = "VISITOR1";

  ShopTest() { harness.page().pageArguments = {{"kovToken", kToken}}; }

  // One basket page with the handle "shop".
  kovtest::RunResult showBasket(const NameValueList &form = {}, const std::string &body = kLine,
                                const NameValueList &parameters = {{"handle", "shop"}}) {
    kovhost::HostRequest request = harness.page();
    request.tagName = "kovShoppingBasket";
    request.tagParameters = parameters;
    request.tagBody = body;
    request.formArguments = form;
    return harness.run(KOV_REQUEST_TAG, request);
  }

  // Adds lines the way a posted product form does (the page that adds
  // them also lists the basket, which may fail on a line's rules).
  void addToBasket(const NameValueList &form) { showBasket(form); }

  // One column of the basket table, in record order ("" for NULL).
  std::vector<std::string> column(const std::string &field) {
    std::vector<std::string> values;
    for (const auto &row : harness.query("SELECT " + kovtest::Quoted(field) + " FROM " +
                                         kBasketTable + " ORDER BY \"KOVIDFIELD\"")) {
      values.push_back(row[0] ? *row[0] : "");
    }
    return values;
  }

  size_t lineCount() { return column("KOVIDFIELD").size(); }

  // Rule rows by plain SQL; the tables exist after the first basket page.
  void addPriceRule(const std::string &name, const std::string &scope, const std::string &start,
                    const std::string &end, const std::string &priceBreak, const std::string &scale,
                    const std::string &step, const std::string &scheme = "quantity") {
    harness.execute(
        "INSERT INTO \"__KOVDB__SB_Price_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
        "\"StartValue\", \"EndValue\", \"PriceBreak\", \"Scale\", \"Step\", \"Scheme\") VALUES "
        "(?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {name, scope, start, end, priceBreak, scale, step, scheme});
  }
  void addShippingRule(const std::string &name, const std::string &baseCharge) {
    harness.execute(
        "INSERT INTO \"__KOVDB__SB_Ship_Rules__\" (\"Name\", \"BaseCharge\", "
        "\"BaseChargeScale\", \"SegmentCount\") VALUES (?1, ?2, 'dollars', 0)",
        {name, baseCharge});
  }
  void addTaxRule(const std::string &name, const std::string &percent,
                  const std::string &location) {
    harness.execute(
        "INSERT INTO \"__KOVDB__SB_Tax_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
        "\"Percent\", \"Location\", \"NextRule\") VALUES (?1, 1, 'item', ?2, ?3, '')",
        {name, percent, location});
  }

  static constexpr const char *kLine =
      "[&kovDBFieldProductID;|&kovDBFieldQuantity;|&kovSBItemPriceTotal;]";

  kovtest::ModuleHarness harness;
};

}  // namespace shoptest

#endif  // KOV_TESTS_SHOP_SHOP_FIXTURE_H
