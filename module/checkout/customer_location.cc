#include "checkout/customer_location.h"

#include <cstring>

#include "checkout/address_selects.h"

namespace {

// Positions within an address's eleven slots.
constexpr uint32_t kCityItem = 3;
constexpr uint32_t kStateItem = 4;
constexpr uint32_t kProvinceItem = 5;
constexpr uint32_t kZipCodeItem = 6;
constexpr uint32_t kCountryItem = 7;

struct LocationEntity {
  const char *text;
  uint32_t item;
};

const LocationEntity kEntities[] = {
    {"&kovSBCountry;", kCountryItem},   {"&kovSBState;", kStateItem},
    {"&kovSBProvince;", kProvinceItem}, {"&kovSBCity;", kCityItem},
    {"&kovSBZipCode;", kZipCodeItem},
};
constexpr uint32_t kItems = CustomerFieldNames::kAddressSlotCount;

// The location values of one address, read once; a "," in one becomes a
// space.
struct AddressPlace {
  KOVString values[kItems];

  bool givesAny() const {
    for (const LocationEntity &entity : kEntities) {
      if (values[entity.item].isNotEmpty()) return true;
    }
    return false;
  }
};

AddressPlace ReadPlace(KOVRequest *request, const CustomerFieldNames &names, uint32_t firstSlot,
                       KOVCustomerValueSource source) {
  AddressPlace place;
  for (const LocationEntity &entity : kEntities) {
    KOVString value = KOVCustomerValue(request, names.slot(firstSlot + entity.item), source);
    for (uint32_t i = 0; i < value.length(); ++i) {
      if (value.at(i) == ',') value.setAt(i, ' ');
    }
    place.values[entity.item] = value;
  }
  if (!KOVCountryUsesStates(place.values[kCountryItem])) place.values[kStateItem].clear();
  return place;
}

// The entity that begins at `position` of `pattern`, or null.
const LocationEntity *EntityAt(const KOVString &pattern, uint32_t position) {
  for (const LocationEntity &entity : kEntities) {
    const auto length = static_cast<uint32_t>(std::strlen(entity.text));
    if (position + length > pattern.length()) continue;
    if (pattern.substring(position, length).equalsIgnoringCase(entity.text)) return &entity;
  }
  return nullptr;
}

}  // namespace

KOVString KOVCustomerLocation(KOVRequest *request, const KOVString &pattern,
                              const CustomerFieldNames &names, KOVCustomerValueSource source) {
  if (!pattern.contains("&")) return pattern;
  AddressPlace place = ReadPlace(request, names, CustomerFieldNames::kFirstShippingSlot, source);
  if (!place.givesAny()) {
    place = ReadPlace(request, names, CustomerFieldNames::kFirstBillingSlot, source);
  }
  // One pass, so that a posted value that spells an entity stays text.
  KOVString location;
  for (uint32_t i = 0; i < pattern.length();) {
    const LocationEntity *entity = pattern.at(i) == '&' ? EntityAt(pattern, i) : nullptr;
    if (entity == nullptr) {
      location.append(pattern.at(i));
      ++i;
      continue;
    }
    location.append(place.values[entity->item]);
    i += static_cast<uint32_t>(std::strlen(entity->text));
  }
  return location;
}
