// The four option editors of a configuration (General, Customer
// Information, Inventory, Order Processing) and the save of a posted
// editor. Every input is named by the decimal number of the field it edits.
#ifndef KOV_ADMIN_OPTION_EDITORS_H
#define KOV_ADMIN_OPTION_EDITORS_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "kov/module.h"
#include "store/basket_configuration.h"

// Each appends the complete form for the configuration.
void KOVAppendGeneralOptions(KOVString &out, const BasketConfiguration &configuration);
void KOVAppendCustomerInformationOptions(KOVString &out, const BasketConfiguration &configuration);
void KOVAppendInventoryOptions(KOVString &out, const BasketConfiguration &configuration);
void KOVAppendOrderProcessingOptions(KOVString &out, const BasketConfiguration &configuration);

// Stores the posted fields of the section (letter case ignored; other
// names store nothing) under the handle in the open configuration table,
// field by field in number order. A failing store does not stop the others.
// TAB, CR and LF in a posted value become spaces, because the
// configuration's wire form separates fields by TAB and has no escape. The
// passphrase is stored enciphered, and only when posted non-empty.
void KOVSaveOptions(KOVRequest *request, uint32_t *table, const KOVString &section,
                    const KOVString &handle);

#endif  // KOV_ADMIN_OPTION_EDITORS_H
