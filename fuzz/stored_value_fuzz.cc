// Visitors post protected values back to the shop: any text either
// deciphers (only what this module enciphered does) or gives nothing.
#include <cstddef>
#include <cstdint>

#include "foundation/crypto/stored_value_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  KOVString text(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size));
  KOVString plain = KOVDecipherValue(text);
  if (plain.isNotEmpty() && KOVDecipherValue(KOVEncipherValue(plain)) != plain) __builtin_trap();
  return 0;
}
