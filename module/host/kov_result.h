// The result of every fallible module function and host service: success or
// one of the host interface's result codes. A host service may also answer a
// code of its own; it travels unchanged, since every enumerator shares the
// C interface's 32-bit value.
//
// [[nodiscard]]: a result is checked, passed on or cast to void beside a
// comment that says why it may be ignored. Only the entry point turns it back
// into the bare uint32_t of the C interface (KOVResultCode).
//
// The module's other fallible functions follow the same rule: one whose
// bool, count or code says whether it did its work (succeeded, found,
// parsed, was accepted) is declared [[nodiscard]]. Queries without an effect
// (isEmpty(), contains()) are not marked: nothing calls them but for their
// answer. A precondition a declaration states is an assert at the top of the
// function; data from outside the module is checked, never asserted.
#ifndef KOV_HOST_KOV_RESULT_H
#define KOV_HOST_KOV_RESULT_H

#include <cstdint>

#include "kov/module.h"

enum class [[nodiscard]] KOVResult : uint32_t{
    kOK = KOV_RESULT_OK,
    kBufferTooSmall = KOV_RESULT_BUFFER_TOO_SMALL,
    kInitFailed = KOV_RESULT_INIT_FAILED,
    kUnknownSelector = KOV_RESULT_UNKNOWN_SELECTOR,
    kMissingParameter = KOV_RESULT_MISSING_PARAMETER,
    kMissingValue = KOV_RESULT_MISSING_VALUE,
    kInvalidParameter = KOV_RESULT_INVALID_PARAMETER,
    kNotFound = KOV_RESULT_NOT_FOUND,
    kUndefinedRule = KOV_RESULT_UNDEFINED_RULE,
    kGeneral = KOV_RESULT_GENERAL,
};

// The code as the C interface carries it.
constexpr uint32_t KOVResultCode(KOVResult result) { return static_cast<uint32_t>(result); }
// A code from the host's callbacks, as it came.
constexpr KOVResult KOVResultFromCode(uint32_t code) { return static_cast<KOVResult>(code); }

#endif  // KOV_HOST_KOV_RESULT_H
