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

// A SELECT named `name`, with the element id `id` (for its label), an empty
// first option and one option per state (countries: with closing tags). The
// option whose text equals `current` exactly is marked SELECTED; `name` and
// `id` are written as they are.
KOVString KOVStateSelect(const KOVString &name, const KOVString &id, const KOVString &current);
KOVString KOVCountrySelect(const KOVString &name, const KOVString &id, const KOVString &current);

// Whether an address in `country` has one of the states above: the United
// States (written as the country list has it, "United States", "USA" or
// "US", in any case, with or without dots) or no country at all. Elsewhere
// the state stays empty and the province says the region.
bool KOVCountryUsesStates(const KOVString &country);

#endif  // KOV_CHECKOUT_ADDRESS_SELECTS_H
