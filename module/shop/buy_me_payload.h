// The buy-me payload: a product's data as the kovBuyMe input carries it in
// its name, enciphered so that a visitor can neither read nor change it.
//
// The plain form is the 18 fields joined by "---" (always 17 separators).
// The format has no escape: a field holding "---" splits on the way back
// and shifts every later field.
#ifndef KOV_SHOP_BUY_ME_PAYLOAD_H
#define KOV_SHOP_BUY_ME_PAYLOAD_H

#include <cstdint>

#include "foundation/memory/object.h"
#include "foundation/text/kov_string.h"

// Posted arguments whose names begin with this (exact case) are buy-me inputs.
extern const char kKOVBuyMePrefix[];

class KOVBuyMePayload : public KOVObject {
 public:
  enum Field : uint32_t {
    kProductID = 0,
    kName = 1,
    kDescription = 2,
    kPrice = 3,
    kShipping = 4,
    kQuantityMultiplier = 5,
    kQualifierArgument1 = 6,  // through kQualifierArgument1 + 4: input names, not values
    kTaxRule = 11,
    kProductDB = 12,
    kInventoryFieldName = 13,
    kProductIDFieldName = 14,
    kWeight = 15,
    kPriceRule = 16,
    kShippingRule = 17,
  };
  static constexpr uint32_t kFieldCount = 18;
  static constexpr uint32_t kQualifierCount = 5;

  // Indexes at or past kFieldCount read as the empty text and are not stored.
  const KOVString &field(uint32_t index) const;
  void setField(uint32_t index, const KOVString &value);

  // The plain form.
  KOVString text() const;
  // Splits a plain form; missing fields are empty, extra pieces are dropped.
  static KOVBuyMePayload fromText(const KOVString &text);

  // The name of the input that offers this product: the prefix, "=" and the
  // cipher text under the process key (its line breaks included). Each call
  // gives a different name for the same payload.
  KOVString inputName() const;
  // The payload a posted input name carries. False when the name is not a
  // buy-me name, its cipher text is empty, damaged or made under another
  // key, or its price, shipping, multiplier or weight is a negative number;
  // `payload` is then left as it was.
  [[nodiscard]] static bool fromInputName(const KOVString &name, KOVBuyMePayload &payload);

  // fromInputName, telling why a name gave no payload.
  enum class Reading {
    kRead,
    kNotBuyMe,        // the name does not begin with the prefix
    kUndecipherable,  // no cipher text, or one damaged or made under another key
    kNegativeAmount,  // a negative price, shipping charge, multiplier or weight
  };
  [[nodiscard]] static Reading read(const KOVString &name, KOVBuyMePayload &payload);

 private:
  KOVString fields_[kFieldCount];
};

#endif  // KOV_SHOP_BUY_ME_PAYLOAD_H
