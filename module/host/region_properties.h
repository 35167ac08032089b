// The per-region switch with which a site owner disables single tags for a
// region of a site, and the module's part of the host's region editor.
#ifndef KOV_HOST_REGION_PROPERTIES_H
#define KOV_HOST_REGION_PROPERTIES_H

#include "foundation/kov_string.h"
#include "kov/module.h"

// True when the region property named like the tag is exactly "no".
bool KOVTagDisabledInRegion(KOVRequest *request, const KOVString &tagName);

// Appends the checkbox table of the region-property editor.
uint32_t KOVRegionEditorForm(KOVRequest *request, KOVString &output);

// Stores what the editor posted: "no" for every unticked tag, the property
// removed for every ticked one.
uint32_t KOVStoreRegionProperties(KOVRequest *request, KOVString &output);

#endif  // KOV_HOST_REGION_PROPERTIES_H
