// Readers of the current tag's parameters and the host error page that every
// handler reports through.
#ifndef KOV_HOST_TAG_PARAMETERS_H
#define KOV_HOST_TAG_PARAMETERS_H

#include <cstdint>

#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "kov/module.h"

// True when the host gave the parameter (an empty value counts); otherwise
// `value` is the default. Occurrence 0 is the parameter's first occurrence.
[[nodiscard]] bool KOVReadOptionalParameter(KOVRequest *request, const KOVHashedString &name,
                                            KOVString &value, const KOVString &defaultValue,
                                            uint32_t occurrence = 0);
// The parameter's first occurrence, or `defaultValue` when the host gives none.
KOVString KOVOptionalParameter(KOVRequest *request, const KOVHashedString &name,
                               const char *defaultValue = "");

// True when the host gave the parameter. Otherwise `value` is empty and the
// missing-parameter error page has been shown; the caller returns
// KOVResult::kMissingParameter.
[[nodiscard]] bool KOVReadRequiredParameter(KOVRequest *request, const KOVHashedString &name,
                                            KOVString &value);

// Shows the host's error page. Both texts are HTML fragments shown as they
// are. Nothing for the caller to check: a page the host refuses is not
// counted as shown (KOVErrorPageWasShown), so the dispatcher shows its
// general page in its place when the request fails.
void KOVShowErrorPage(KOVRequest *request, const KOVString &message, const KOVString &suggestion);

#endif  // KOV_HOST_TAG_PARAMETERS_H
