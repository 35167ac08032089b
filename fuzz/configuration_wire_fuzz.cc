// The configuration as a checkout page fetches it: any answer text fills
// the record without crashing, and no field holds the separator.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "kov_text.h"
#include "store/basket_configuration.h"
#include "store/configuration_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 32768) return 0;
  BasketConfiguration configuration;
  ParseConfiguration(kovfuzz::Kov(kovfuzz::AsText(data, size)), configuration);
  for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i) {
    const KOVString &field = configuration.field(i);
    for (uint32_t k = 0; k < field.length(); ++k) kovfuzz::Require(field.text()[k] != '\t');
  }
  return 0;
}
