// The operations behind the configuration list and the options list:
// deleting a configuration and resetting one option section. Both work on
// the configuration table the dispatcher holds open.
//
// Neither deletes anything unless every row concerned was selected and
// identified first: a failing selection or record read ends the operation
// with nothing deleted.
#ifndef KOV_ADMIN_CONFIGURATION_COMMANDS_H
#define KOV_ADMIN_CONFIGURATION_COMMANDS_H

#include <cstdint>

#include "admin/option_sections.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// Deletes every row of the handle. KOV_RESULT_NOT_FOUND after the error page
// for an empty handle; otherwise 0 or the host's code of the first failure.
KOVResult KOVDeleteConfiguration(KOVRequest *request, uint32_t *table, const KOVString &handle);

// Removes the section's stored rows of the handle so that they read as
// their defaults; "configuration" deletes the configuration and creates it
// again with only its handle row. 0 or the host's code of the first failure.
KOVResult KOVResetOptionSection(KOVRequest *request, uint32_t *table,
                                const KOVOptionSection &section, const KOVString &handle);

#endif  // KOV_ADMIN_CONFIGURATION_COMMANDS_H
