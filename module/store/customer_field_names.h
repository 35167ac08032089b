// CustomerFieldNames: the names of the 30 form inputs through which the
// checkout pages exchange payment, billing and shipping information. Which
// names depends on the configuration's `postArgumentSet`.
#ifndef KOV_STORE_CUSTOMER_FIELD_NAMES_H
#define KOV_STORE_CUSTOMER_FIELD_NAMES_H

#include <cstdint>

#include "foundation/text/kov_string.h"

class BasketConfiguration;

// The slots in order: X(member), one a line; the formatter would fold them.
// clang-format off
#define KOV_CUSTOMER_FIELD_SLOTS(X) \
  X(paymentMethod) \
  X(cardType) \
  X(cardNumber) \
  X(expirationMonth) \
  X(expirationYear) \
  X(cardName) \
  X(poNumber) \
  X(poCompany) \
  X(billingName) \
  X(billingCompany) \
  X(billingAddress) \
  X(billingCity) \
  X(billingState) \
  X(billingProvince) \
  X(billingZipCode) \
  X(billingCountry) \
  X(billingPhone) \
  X(billingFax) \
  X(billingEmail) \
  X(shippingName) \
  X(shippingCompany) \
  X(shippingAddress) \
  X(shippingCity) \
  X(shippingState) \
  X(shippingProvince) \
  X(shippingZipCode) \
  X(shippingCountry) \
  X(shippingPhone) \
  X(shippingFax) \
  X(shippingEmail)
// clang-format on

struct CustomerFieldNames {
  static constexpr uint32_t kSlotCount = 30;
  // The billing and the shipping address: kAddressSlotCount slots each, in
  // the same order (name, company, address, city, state, province, zip
  // code, country, phone, fax, email), the shipping one last.
  static constexpr uint32_t kAddressSlotCount = 11;
  static constexpr uint32_t kFirstBillingSlot = 8;
  static constexpr uint32_t kFirstShippingSlot = kFirstBillingSlot + kAddressSlotCount;

#define KOV_CUSTOMER_FIELD_MEMBER(member) KOVString member;
  KOV_CUSTOMER_FIELD_SLOTS(KOV_CUSTOMER_FIELD_MEMBER)
#undef KOV_CUSTOMER_FIELD_MEMBER

  // Slot access, 0 to 29; out of range is clamped to the last slot.
  const KOVString &slot(uint32_t index) const;
  KOVString &slot(uint32_t index);
};

// The two fixed sets, 30 names each in slot order.
extern const char *const kAccessPointFieldNames[CustomerFieldNames::kSlotCount];
extern const char *const kAuthorizeNetFieldNames[CustomerFieldNames::kSlotCount];

// "Authorize.Net" (any case) selects that set; anything else, the empty text
// included, the "Access Point" set.
void SelectCustomerFieldNames(const BasketConfiguration &configuration, CustomerFieldNames &names);

#endif  // KOV_STORE_CUSTOMER_FIELD_NAMES_H
