#include "shop/buy_me_payload.h"

#include <initializer_list>

#include "foundation/crypto/stored_value_cipher.h"
#include "foundation/numbers/decimal_number.h"
#include "foundation/text/string_list.h"

const char kKOVBuyMePrefix[] = "kovBuyMe";

namespace {

const char kSeparator[] = "---";
// The prefix and the one character after it ("=" in the names this module
// writes) come before the cipher text.
constexpr uint32_t kCipherTextStart = 9;

const KOVString &EmptyText() {
  static const KOVString empty;
  return empty;
}

// A negative price, shipping charge, weight or multiplier would lower the
// order's total below what the goods cost, whoever wrote the page.
bool HasNegativeAmount(const KOVBuyMePayload &payload) {
  const KOVNumber zero(int32_t{0});
  for (uint32_t field : {KOVBuyMePayload::kPrice, KOVBuyMePayload::kShipping,
                         KOVBuyMePayload::kQuantityMultiplier, KOVBuyMePayload::kWeight}) {
    const KOVString &text = payload.field(field);
    if (text.isEmpty()) continue;
    KOVNumber amount(KOVNumber::kDefaultPrecision, KOVNumber::kDefaultScale, text);
    if (amount.hasValue() && amount < zero) return true;
  }
  return false;
}

}  // namespace

const KOVString &KOVBuyMePayload::field(uint32_t index) const {
  return index < kFieldCount ? fields_[index] : EmptyText();
}

void KOVBuyMePayload::setField(uint32_t index, const KOVString &value) {
  if (index < kFieldCount) fields_[index] = value;
}

KOVString KOVBuyMePayload::text() const {
  KOVString joined;
  for (uint32_t i = 0; i < kFieldCount; ++i) {
    if (i != 0) joined.append(kSeparator);
    joined.append(fields_[i]);
  }
  return joined;
}

KOVBuyMePayload KOVBuyMePayload::fromText(const KOVString &text) {
  KOVBuyMePayload payload;
  KOVStringList pieces(text, kSeparator);
  for (uint32_t i = 0; i < kFieldCount; ++i) payload.fields_[i] = pieces.item(i);
  return payload;
}

KOVString KOVBuyMePayload::inputName() const {
  KOVString name(kKOVBuyMePrefix);
  name.append('=');
  name.append(KOVEncipherValue(text()));
  return name;
}

bool KOVBuyMePayload::fromInputName(const KOVString &name, KOVBuyMePayload &payload) {
  return read(name, payload) == Reading::kRead;
}

KOVBuyMePayload::Reading KOVBuyMePayload::read(const KOVString &name, KOVBuyMePayload &payload) {
  if (!name.startsWith(kKOVBuyMePrefix)) return Reading::kNotBuyMe;
  KOVString cipherText = name.substring(kCipherTextStart);
  if (cipherText.isEmpty()) return Reading::kUndecipherable;
  // A genuine payload always holds its separators, so an empty plain text
  // can only mean that the cipher text was refused.
  KOVString plain = KOVDecipherValue(cipherText);
  if (plain.isEmpty()) return Reading::kUndecipherable;
  KOVBuyMePayload parsed = fromText(plain);
  if (HasNegativeAmount(parsed)) return Reading::kNegativeAmount;
  payload = parsed;
  return Reading::kRead;
}
