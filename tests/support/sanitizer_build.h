// Whether this test binary is built with a sanitizer. Under one, code runs
// several times slower and thread start-up far slower still, so a bound on
// elapsed time says nothing about the code; such bounds are checked in the
// plain builds only.
#pragma once

namespace kovtest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

}  // namespace kovtest
