// The operating system's random source, for values an outsider must not
// guess (cipher prefixes, the random part of visitor tokens).
#ifndef KOV_FOUNDATION_SYSTEM_RANDOM_H
#define KOV_FOUNDATION_SYSTEM_RANDOM_H

#include <cstdint>

// Fills `bytes` from getrandom(), going on after interruptions. Returns the
// number of bytes filled: fewer than `count` only when the source fails (a
// kernel without getrandom); the caller decides what stands in.
[[nodiscard]] uint32_t KOVFillFromSystemRandom(unsigned char *bytes, uint32_t count);

#endif  // KOV_FOUNDATION_SYSTEM_RANDOM_H
