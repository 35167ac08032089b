// The page service callback: everything the module asks of the host about
// the current request, its output and its registration.
//
// Conventions (see kov/module.h): text in is bytes plus a uint32_t holding
// length + 1 (KOV_PAGE_WRITE_TEXT: the length alone); text out is a buffer
// plus its size, answered with KOV_RESULT_BUFFER_TOO_SMALL and the needed
// size (length + 1) when the value and its zero byte do not fit, or with the
// value, a zero byte and the length.
//
// Lookups and their misses (a non-zero code, the module then uses its own
// default):
//   KOV_PAGE_GET_TAG_PARAMETER  name without regard to ASCII case, a5 the
//       occurrence (0 = first; null a5 means 0);
//   KOV_PAGE_GET_PAGE_ARGUMENT, KOV_PAGE_GET_FORM_ARGUMENT,
//   KOV_PAGE_GET_COOKIE  exact-case names, first occurrence;
//   KOV_PAGE_GET_FORM_ARGUMENT_AT  a5 the index; past the end fails; on
//       KOV_RESULT_BUFFER_TOO_SMALL both size slots get the sizes needed;
//   KOV_PAGE_GET_CGI_VARIABLE  CGI variable;
//   KOV_PAGE_GET_REGION_PROPERTY  region property of the request's region.
// KOV_PAGE_REGISTER_ACTION reads the requested name up to the first zero
// byte within the size slot's bytes and answers, in the same buffer, the
// name the host registered (text out against the size slot).
// KOV_PAGE_SET_RESPONSE_HEADER refuses a header whose name is not an HTTP
// token or whose value holds CR, LF or a zero byte.
// KOV_PAGE_REMOVE_REGION_PROPERTY of a property that does not exist
// succeeds.
#ifndef KOVHOST_PAGE_SERVICES_H
#define KOVHOST_PAGE_SERVICES_H

#include <cstdint>

namespace kovhost {

// `userData` must be a CallContext (CallContext::userData()); anything else
// is answered with HostResult::kBadArgument.
[[nodiscard]] uint32_t PageServiceCallback(void *userData, uint32_t selector, void *a1, void *a2,
                                           void *a3, void *a4, void *a5);

}  // namespace kovhost

#endif  // KOVHOST_PAGE_SERVICES_H
