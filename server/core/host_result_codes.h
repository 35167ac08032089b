// Failure codes the host core answers. The module only tells 0, "MBtS" and
// "anything else" apart; the distinct codes are for the host's own logs and
// for tests that want to know why a call was refused.
#ifndef KOVHOST_HOST_RESULT_CODES_H
#define KOVHOST_HOST_RESULT_CODES_H

#include <cstdint>

#include "kov/module.h"

namespace kovhost {

constexpr uint32_t kHostOk = KOV_RESULT_OK;
constexpr uint32_t kHostBufferTooSmall = KOV_RESULT_BUFFER_TOO_SMALL;
// A slot the service needs is null or holds an impossible size or type code.
constexpr uint32_t kHostBadArgument = KOV_FOURCC('H', 'A', 'r', 'g');
// The named parameter, argument, cookie, variable, property, field or record
// does not exist.
constexpr uint32_t kHostNotFound = KOV_FOURCC('H', 'N', 't', 'F');
// The host will not do this (bad header text, refused registration, field
// added outside define mode, selection text it does not accept, ...).
constexpr uint32_t kHostRefused = KOV_FOURCC('H', 'R', 'e', 'f');
// The selector names no service of this callback.
constexpr uint32_t kHostUnknownService = KOV_FOURCC('H', 'U', 'n', 'k');
// A database service other than "MIni" was called without an open session,
// or "MIni" was called while one is open.
constexpr uint32_t kHostNoSession = KOV_FOURCC('H', 'N', 'o', 'S');
// No table is open under the handle.
constexpr uint32_t kHostBadHandle = KOV_FOURCC('H', 'H', 'n', 'd');
// SQLite reported an error (busy past the timeout, constraint, I/O, ...).
constexpr uint32_t kHostDatabaseError = KOV_FOURCC('H', 'D', 'b', 'E');
// A stored value cannot be given in the requested form (text that is not a
// number, a number outside the 32-bit range, a fraction read as an integer).
constexpr uint32_t kHostConversion = KOV_FOURCC('H', 'C', 'n', 'v');
// Another session changed what this one read, or holds the write lock this
// one needs: nothing of the session lands, and the host runs the whole
// module request again.
constexpr uint32_t kHostConflict = KOV_FOURCC('H', 'C', 'n', 'f');
// A text longer than its field's declared size.
constexpr uint32_t kHostValueTooLong = KOV_FOURCC('H', 'L', 'n', 'g');
// The module request has written as much as one request may (Host::
// setWriteLimit); nothing more of it is taken.
constexpr uint32_t kHostWriteLimit = KOV_FOURCC('H', 'L', 'i', 'm');
// An unexpected failure inside the host (for example exhausted memory).
constexpr uint32_t kHostInternalError = KOV_FOURCC('H', 'I', 'n', 't');
// Default code of an injected fault.
constexpr uint32_t kHostInjectedFault = KOV_FOURCC('H', 'F', 'l', 't');

}  // namespace kovhost

#endif  // KOVHOST_HOST_RESULT_CODES_H
