/*
 * Gives the named configuration fields a second access by index or number. The member pointers and
 * the names are expanded from one field list, so a position means the same field in both tables.
 */
#include "store/basket_configuration.h"

const KOVString kConfigurationChecked(" checked");

static_assert(BasketConfiguration::kFieldCount == 74, "a configuration has 74 fields");

namespace {

using Member = KOVString BasketConfiguration::*;

const Member kMembers[BasketConfiguration::kFieldCount] = {
#define KOV_CONFIGURATION_POINTER(member, Name) &BasketConfiguration::member,
    KOV_BASKET_CONFIGURATION_FIELDS(KOV_CONFIGURATION_POINTER)
#undef KOV_CONFIGURATION_POINTER
};

const char *const kNames[BasketConfiguration::kFieldCount] = {
#define KOV_CONFIGURATION_NAME(member, Name) #member,
    KOV_BASKET_CONFIGURATION_FIELDS(KOV_CONFIGURATION_NAME)
#undef KOV_CONFIGURATION_NAME
};

// Returned by reference for a bad index, so it has to outlive the call.
const KOVString kNoField;

}  // namespace

BasketConfiguration::~BasketConfiguration() = default;

void BasketConfiguration::SetField(uint32_t number, const KOVString &text) {
  if (number < kFirstNumber || number > kLastNumber) return;
  // Number 7001 gives index 1, tokenStorageMethod. Inserting a field into the middle of the list
  // would shift the numbers of those after it.
  this->*kMembers[number - kFirstNumber] = text;
}

const KOVString &BasketConfiguration::field(uint32_t index) const {
  if (index >= kFieldCount) return kNoField;
  return this->*kMembers[index];
}

KOVString &BasketConfiguration::field(uint32_t index) {
  if (index >= kFieldCount) index = kFieldCount - 1;
  return this->*kMembers[index];
}

const char *BasketConfiguration::fieldName(uint32_t index) {
  return index < kFieldCount ? kNames[index] : "";
}
