// The shape every tag and action handler has: it appends the text that
// replaces its tag (or the action's whole answer) to `output` and returns
// KOVResult::kOK or a failure, after showing its own error page.
//
// A handler written against the older shape (returning uint32_t, 0 for
// success) becomes:
//   KOVResult KOVSomeTag(KOVRequest *request, KOVString &output);
// returning KOVResult::kOK, KOVResult::kMissingParameter, ... instead of 0 and
// the KOV_RESULT_ macros.
#ifndef KOV_HOST_HANDLER_H
#define KOV_HOST_HANDLER_H

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

using KOVHandler = KOVResult (*)(KOVRequest *request, KOVString &output);

#endif  // KOV_HOST_HANDLER_H
