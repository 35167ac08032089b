// The state and country selects of the information page's billing and
// shipping sections.
#ifndef KOV_CHECKOUT_ADDRESS_SELECTS_H
#define KOV_CHECKOUT_ADDRESS_SELECTS_H

#include <cstdint>

#include "foundation/text/kov_string.h"

constexpr uint32_t kKOVStateCount = 51;
constexpr uint32_t kKOVCountryCount = 240;
extern const char *const kKOVStates[kKOVStateCount];
extern const char *const kKOVCountries[kKOVCountryCount];

// A SELECT named `name` with an empty first option and one option per state
// (countries: with closing tags). The option whose text equals `current`
// exactly is marked SELECTED; `name` is written as it is.
KOVString KOVStateSelect(const KOVString &name, const KOVString &current);
KOVString KOVCountrySelect(const KOVString &name, const KOVString &current);

#endif  // KOV_CHECKOUT_ADDRESS_SELECTS_H
