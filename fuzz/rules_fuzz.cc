// Rules as the owner's tables hold them: a price, a shipping and a tax rule
// whose every field (segment count and "|"-separated segment lists) comes
// from the input are loaded and applied to a basket line, at item and at
// basket scope. No rule text crashes the basket pass or makes it run away;
// a rule that does not price gives an error page and a non-zero result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "kov_text.h"
#include "module_host.h"
#include "shop/buy_me_payload.h"

namespace {

using kovfuzz::ModuleHost;

ModuleHost &Shop() {
  static ModuleHost *host = [] {
    auto *made = new ModuleHost;
    // The first basket page defines the tables.
    kovhost::HostRequest request;
    request.tagParameters = {{"handle", "shop"}};
    request.pageArguments = {{"kovToken", "FUZZ"}};
    kovfuzz::Require(made->runTag("kovShoppingBasket", request) == 0);
    return made;
  }();
  return *host;
}

std::string Values(const std::vector<std::string> &pieces, size_t from, size_t count) {
  std::string values;
  for (size_t i = from; i < from + count; ++i) {
    values += ", " + ModuleHost::Literal(pieces[i]);
  }
  return values;
}

// The segment count as the owner's editor stores it: a small integer.
std::string Count(const std::string &piece) {
  int count = 0;
  for (char c : piece) count = (count * 31 + static_cast<unsigned char>(c)) % 12;
  return std::to_string(count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  // 3 price counts/fields... : see the column lists below.
  const std::vector<std::string> p = kovfuzz::Pieces(data, size, 32);
  ModuleHost &shop = Shop();
  shop.execute(
      "DELETE FROM \"__KOVDB__SB_Data__\"; DELETE FROM \"__KOVDB__SB_Price_Rules__\";"
      "DELETE FROM \"__KOVDB__SB_Ship_Rules__\"; DELETE FROM \"__KOVDB__SB_Tax_Rules__\";");
  shop.execute(
      "INSERT INTO \"__KOVDB__SB_Price_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
      "\"StartValue\", \"EndValue\", \"PriceBreak\", \"Scale\", \"Step\", \"Scheme\") VALUES "
      "('P', " +
      Count(p[0]) + Values(p, 1, 7) + ")");
  shop.execute(
      "INSERT INTO \"__KOVDB__SB_Ship_Rules__\" (\"Name\", \"SegmentCount\", \"BaseCharge\", "
      "\"BaseChargeScale\", \"Scope\", \"ItemBaseCharge\", \"ItemBaseChargeScale\", "
      "\"StartValue\", \"EndValue\", \"Charge\", \"Scale\", \"Step\", \"Scheme\") VALUES "
      "('S', " +
      Count(p[8]) + Values(p, 9, 11) + ")");
  shop.execute(
      "INSERT INTO \"__KOVDB__SB_Tax_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
      "\"Percent\", \"Location\", \"NextRule\") VALUES ('T', " +
      Count(p[20]) + Values(p, 21, 4) + ")");
  // A second tax rule for chains that name it.
  shop.execute(
      "INSERT INTO \"__KOVDB__SB_Tax_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
      "\"Percent\", \"Location\", \"NextRule\") VALUES ('U', 1, 'item', '5', '', 'T')");

  KOVBuyMePayload payload;
  payload.setField(KOVBuyMePayload::kProductID, "X");
  payload.setField(KOVBuyMePayload::kPrice, kovfuzz::Kov(p[25]));
  payload.setField(KOVBuyMePayload::kShipping, kovfuzz::Kov(p[26]));
  payload.setField(KOVBuyMePayload::kQuantityMultiplier, kovfuzz::Kov(p[27]));
  payload.setField(KOVBuyMePayload::kWeight, kovfuzz::Kov(p[28]));
  payload.setField(KOVBuyMePayload::kPriceRule, "P");
  payload.setField(KOVBuyMePayload::kShippingRule, "S");
  payload.setField(KOVBuyMePayload::kTaxRule, "T");

  // Item scope (the line's rules), then basket scope (the tag's).
  kovhost::HostRequest add;
  add.pageArguments = {{"kovToken", "FUZZ"}};
  add.tagParameters = {{"handle", "shop"}};
  add.tagBody = "[&kovSBItemPriceTotal;|&kovSBItemShippingTotal;|&kovSBItemTax;]";
  add.formArguments = {{kovfuzz::Std(payload.inputName()), p[29].empty() ? "1" : p[29]}};
  // A line the basket refuses says so on the page, as the basket does below.
  const uint32_t added = shop.runTag("kovShoppingBasket", add);
  kovfuzz::Require(added == 0 || !add.errorPages.empty());

  kovhost::HostRequest basket;
  basket.pageArguments = {{"kovToken", "FUZZ"}};
  basket.tagParameters = {{"handle", "shop"},
                          {"priceRule", "P"},
                          {"shippingRule", "S"},
                          {"taxRule", p[30].empty() ? "U" : "T"},
                          {"customerLocation", p[31]}};
  basket.tagBody = add.tagBody;
  const uint32_t code = shop.runTag("kovShoppingBasket", basket);
  kovfuzz::Require(code == 0 || !basket.errorPages.empty());
  return 0;
}
