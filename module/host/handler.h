// The shape every tag and action handler has: it appends the text that
// replaces its tag (or the action's whole answer) to `output` and returns 0
// or a result code, after showing its own error page.
#ifndef KOV_HOST_HANDLER_H
#define KOV_HOST_HANDLER_H

#include <cstdint>

#include "foundation/kov_string.h"
#include "kov/module.h"

using KOVHandler = uint32_t (*)(KOVRequest *request, KOVString &output);

#endif  // KOV_HOST_HANDLER_H
