// 32-bit words in the byte order of the cipher, the hash and the prefix
// (most significant byte first).
#ifndef KOV_FOUNDATION_BIG_ENDIAN_H
#define KOV_FOUNDATION_BIG_ENDIAN_H

#include <cstdint>

inline uint32_t KOVReadBigEndian32(const unsigned char *bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

inline void KOVWriteBigEndian32(uint32_t word, unsigned char *bytes) {
  bytes[0] = static_cast<unsigned char>(word >> 24);
  bytes[1] = static_cast<unsigned char>(word >> 16);
  bytes[2] = static_cast<unsigned char>(word >> 8);
  bytes[3] = static_cast<unsigned char>(word);
}

#endif  // KOV_FOUNDATION_BIG_ENDIAN_H
