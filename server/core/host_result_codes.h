// The results of the host core's services: success, or why a call was
// refused. The module only tells KOV_RESULT_OK, KOV_RESULT_BUFFER_TOO_SMALL
// and "anything else" apart; the distinct codes are for the host's own logs
// and for tests that want to know why a call was refused. Each value is the
// FOURCC the module receives; an injected fault may answer any other 32-bit
// code, which travels unchanged.
//
// [[nodiscard]]: a result is checked, passed on or cast to void beside a
// comment that says why it may be ignored. It becomes the bare uint32_t of
// the C interface (HostResultCode) where the two callbacks answer the
// module, and where Host::process answers for a module it has no entry of.
#ifndef KOVHOST_HOST_RESULT_CODES_H
#define KOVHOST_HOST_RESULT_CODES_H

#include <cstdint>

#include "kov/module.h"

namespace kovhost {

enum class [[nodiscard]] HostResult : uint32_t{
    kOk = KOV_RESULT_OK,
    kBufferTooSmall = KOV_RESULT_BUFFER_TOO_SMALL,
    // A slot the service needs is null or holds an impossible size or type code.
    kBadArgument = KOV_FOURCC('H', 'A', 'r', 'g'),
    // The named parameter, argument, cookie, variable, property, field or
    // record does not exist.
    kNotFound = KOV_FOURCC('H', 'N', 't', 'F'),
    // The host will not do this (bad header text, refused registration, field
    // added outside define mode, selection text it does not accept, ...).
    kRefused = KOV_FOURCC('H', 'R', 'e', 'f'),
    // The selector names no service of this callback.
    kUnknownService = KOV_FOURCC('H', 'U', 'n', 'k'),
    // A database service other than KOV_DB_INITIALIZE was called without an
    // open session, or KOV_DB_INITIALIZE was called while one is open.
    kNoSession = KOV_FOURCC('H', 'N', 'o', 'S'),
    // No table is open under the handle.
    kBadHandle = KOV_FOURCC('H', 'H', 'n', 'd'),
    // The database engine reported an error (busy past the timeout,
    // constraint, I/O, ...).
    kDatabaseError = KOV_FOURCC('H', 'D', 'b', 'E'),
    // A stored value cannot be given in the requested form (text that is not
    // a number, a number outside the 32-bit range, a fraction read as an
    // integer).
    kConversion = KOV_FOURCC('H', 'C', 'n', 'v'),
    // Another session changed what this one read, or holds the write lock this
    // one needs: nothing of the session lands, and the host runs the whole
    // module request again.
    kConflict = KOV_FOURCC('H', 'C', 'n', 'f'),
    // A text longer than its field's declared size.
    kValueTooLong = KOV_FOURCC('H', 'L', 'n', 'g'),
    // The module request has written as much as one request may
    // (Host::setWriteLimit); nothing more of it is taken.
    kWriteLimit = KOV_FOURCC('H', 'L', 'i', 'm'),
    // An unexpected failure inside the host (for example exhausted memory).
    kInternalError = KOV_FOURCC('H', 'I', 'n', 't'),
    // Default code of an injected fault.
    kInjectedFault = KOV_FOURCC('H', 'F', 'l', 't'),
};

// The code as the C interface carries it.
constexpr uint32_t HostResultCode(HostResult result) { return static_cast<uint32_t>(result); }
// A code of the C interface as a host result (an injected fault's, say).
constexpr HostResult HostResultFromCode(uint32_t code) { return static_cast<HostResult>(code); }

}  // namespace kovhost

#endif  // KOVHOST_HOST_RESULT_CODES_H
