// The page service callback: everything the module asks of the host about
// the current request, its output and its registration.
//
// Conventions (see kov/module.h): text in is bytes plus a uint32_t holding
// length + 1 ("MWtS": the length alone); text out is a buffer plus its size,
// answered with "MBtS" and the needed size (length + 1) when the value and
// its zero byte do not fit, or with the value, a zero byte and the length.
//
// Lookups and their misses (a non-zero code, the module then uses its own
// default):
//   "MTPm"  tag parameter, name without regard to ASCII case, a5 the
//           occurrence (0 = first; null a5 means 0);
//   "MPAr", "MFAr", "MGCk"  exact-case names, first occurrence;
//   "MFAI"  a5 the index; past the end fails; on "MBtS" both size slots get
//           the sizes needed;
//   "MCGI"  CGI variable; "MGPr" region property of the request's region.
// "MRfA" reads the requested name up to the first zero byte within the size
// slot's bytes and answers, in the same buffer, the name the host registered
// (text out against the size slot). "MSRH" refuses a header whose name is not
// an HTTP token or whose value holds CR, LF or a zero byte. "MRPr" of a
// property that does not exist succeeds.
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
