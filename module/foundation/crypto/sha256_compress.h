// The SHA-256 compression function (FIPS 180-4) over whole 64-byte blocks:
// portable code, and the x86 SHA extensions where the CPU has them.
#ifndef KOV_FOUNDATION_SHA256_COMPRESS_H
#define KOV_FOUNDATION_SHA256_COMPRESS_H

#include <cstddef>
#include <cstdint>

// Folds `count` blocks of 64 bytes into the eight state words.
using KOVSHA256Compress = void (*)(uint32_t *state, const unsigned char *blocks, std::size_t count);

void KOVSHA256CompressPortable(uint32_t *state, const unsigned char *blocks, std::size_t count);

// The SHA-extensions version, or null when this CPU (or build) has none.
KOVSHA256Compress KOVSHA256CompressWithExtensions();

// The fastest version this CPU runs, chosen on first use.
KOVSHA256Compress KOVSHA256CompressFastest();

#endif  // KOV_FOUNDATION_SHA256_COMPRESS_H
