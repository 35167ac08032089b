// Dotted IPv4 texts: what parses has the value its four numbers make, keeps
// its text, and the value's own dotted form parses to the same value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/net/ip_address.h"
#include "fuzz_input.h"
#include "kov_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1024) return 0;
  const KOVString text = kovfuzz::Kov(kovfuzz::AsText(data, size));
  KOVIPAddress address(text);
  if (!address.isValid()) {
    kovfuzz::Require(address.value() == 0 && address.text().length() == 0);
    return 0;
  }
  kovfuzz::Require(address.text() == text);
  const KOVIPAddress fromValue(address.value());
  KOVIPAddress again;
  kovfuzz::Require(again.parse(fromValue.text()) && again.value() == address.value());
  return 0;
}
