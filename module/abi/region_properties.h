// The per-region switch with which a site owner disables single tags for a
// region of a site, and the module's part of the host's region editor.
#ifndef KOV_ABI_REGION_PROPERTIES_H
#define KOV_ABI_REGION_PROPERTIES_H

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// True when the region property named like the tag is exactly "no".
bool KOVTagDisabledInRegion(KOVRequest *request, const KOVString &tagName);

// Appends the checkbox table of the region-property editor.
KOVResult KOVRegionEditorForm(KOVRequest *request, KOVString &output);

// Stores what the editor posted: "no" for every unticked tag, the property
// removed for every ticked one.
KOVResult KOVStoreRegionProperties(KOVRequest *request, KOVString &output);

#endif  // KOV_ABI_REGION_PROPERTIES_H
