// The screens of the configuration list and the options list, with their
// two confirmations. Each appends one complete screen to `out`.
#ifndef KOV_ADMIN_CONFIGURATION_SCREENS_H
#define KOV_ADMIN_CONFIGURATION_SCREENS_H

#include "admin/handle_list.h"
#include "foundation/text/kov_string.h"

void KOVAppendConfigurationList(KOVString &out, const KOVHandleList &handles);
// `handle` is the configuration's stored handle (empty when it has no rows).
void KOVAppendOptionsList(KOVString &out, const KOVString &handle);
void KOVAppendDeleteConfigurationQuestion(KOVString &out, const KOVString &handle);
void KOVAppendDefaultOptionsQuestion(KOVString &out, const KOVString &handle,
                                     const KOVString &section);

#endif  // KOV_ADMIN_CONFIGURATION_SCREENS_H
