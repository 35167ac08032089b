// The option sections of a configuration: what the options list shows for
// each, the command that edits it and the field numbers a reset removes.
#ifndef KOV_ADMIN_OPTION_SECTIONS_H
#define KOV_ADMIN_OPTION_SECTIONS_H

#include <cstdint>

#include "foundation/text/kov_string.h"

struct KOVOptionSection {
  const char *name;      // posted in kovShoppingBasket_Options
  const char *label;     // the options list row
  uint32_t editCommand;  // 0 for "configuration"
  uint32_t firstNumber;  // the fields a reset removes; none when first > last
  uint32_t lastNumber;
};

// "configuration" first, then the rows of the options list in their order.
const KOVOptionSection *KOVOptionSections(uint32_t *count);
// The section of that name (letter case ignored); null when there is none.
const KOVOptionSection *KOVFindOptionSection(const KOVString &name);

extern const char kSectionConfiguration[];  // "configuration"

#endif  // KOV_ADMIN_OPTION_SECTIONS_H
