// The framing of an HTTP answer as the module's client reads it, however
// much of it has arrived: every offset it gives stays inside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/net/http_answer.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  const bool head = (data[0] & 1) != 0;
  // An exact copy, so that a read past the end is caught.
  const std::vector<char> bytes(data + 1, data + size);
  const uint32_t count = static_cast<uint32_t>(bytes.size());
  const char *text = bytes.empty() ? nullptr : bytes.data();

  // The same answer as its bytes arrive: at the end, and cut at a point
  // the input chooses.
  for (uint32_t arrived : {count, static_cast<uint32_t>(data[0]) * 131 % (count + 1)}) {
    const uint32_t start = KOVSkipInterimAnswers(text, arrived);
    kovfuzz::Require(start <= arrived);
    uint32_t rest = 0;
    const int32_t status = KOVReadHTTPStatus(text + start, arrived - start, &rest);
    kovfuzz::Require(rest <= arrived - start);
    // Saturated, never wrapped; a number read lies behind the start.
    kovfuzz::Require(status >= 0 && (status == 0 || rest > 0));
    const KOVHTTPFraming framing = KOVReadHTTPFraming(text, arrived, head);
    if (framing.headerComplete) kovfuzz::Require(framing.bodyStart <= arrived);
  }
  return 0;
}
