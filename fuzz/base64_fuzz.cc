// Base64 as protected values carry it: any text decodes to some bytes
// without reading or writing outside its buffers, and what the encoder
// writes decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/memory/byte_buffer.h"
#include "foundation/text/base64.h"
#include "fuzz_input.h"
#include "kov_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  KOVByteBuffer decoded(0);
  const uint32_t count = KOVBase64Decode(kovfuzz::Kov(kovfuzz::AsText(data, size)), decoded);
  kovfuzz::Require(count == decoded.size() && count <= size);

  const KOVString encoded = KOVBase64Encode(data, static_cast<uint32_t>(size));
  KOVByteBuffer again(0);
  kovfuzz::Require(KOVBase64Decode(encoded, again) == size);
  kovfuzz::Require(size == 0 || std::memcmp(again.data(), data, size) == 0);
  return 0;
}
