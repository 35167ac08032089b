// Texts to numbers, in the module and in the host's value conversion: no
// text crashes or overflows, and each side's own number texts read back as
// the same number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/host_result_codes.h"
#include "core/value_conversion.h"
#include "foundation/text/text_conversions.h"
#include "fuzz_input.h"
#include "kov_text.h"

namespace {

void ModuleConversions(uint8_t radix, const std::string &text) {
  const KOVString kov = kovfuzz::Kov(text);
  const int32_t integer = KOVTextToInteger(kov, radix);
  KOVTextToDouble(kov);
  if (radix >= 2 && radix <= 36) {
    // Commas are skipped in radix 10 only, and no other radix writes them.
    kovfuzz::Require(KOVTextToInteger(KOVSignedToText(integer, radix), radix) == integer);
    const uint32_t width = radix % 40;
    kovfuzz::Require(KOVUnsignedToText(static_cast<uint32_t>(integer), radix, width).length() >=
                     width);
  } else {
    kovfuzz::Require(KOVUnsignedToText(static_cast<uint32_t>(integer), radix).length() == 0);
  }
}

void HostConversions(const std::string &text) {
  const std::optional<int64_t> integer = kovhost::ParseInteger(text);
  if (integer) kovfuzz::Require(kovhost::ParseInteger(std::to_string(*integer)) == integer);
  const std::optional<double> real = kovhost::ParseDouble(text);
  if (real && std::isfinite(*real)) {
    const std::optional<double> again = kovhost::ParseDouble(kovhost::FormatDouble(*real));
    kovfuzz::Require(again && *again == *real);
  }
  const kovhost::SqlValue given = text;
  for (kovhost::FieldStorage storage :
       {kovhost::FieldStorage::kInteger, kovhost::FieldStorage::kReal,
        kovhost::FieldStorage::kText}) {
    for (uint32_t kind : {2u, 3u, 4u, 5u, 6u, 7u}) {
      kovhost::SqlValue stored;
      if (kovhost::ConvertForField(given, storage, kind, &stored) != kovhost::HostResult::kOk) {
        continue;
      }
      // What is kept is of the field's class, or empty.
      const bool empty = std::holds_alternative<std::monostate>(stored);
      kovfuzz::Require(empty || (storage == kovhost::FieldStorage::kInteger
                                     ? std::holds_alternative<int64_t>(stored)
                                 : storage == kovhost::FieldStorage::kReal
                                     ? std::holds_alternative<double>(stored)
                                     : std::holds_alternative<std::string>(stored)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  ModuleConversions(data[0], text);
  HostConversions(text);
  return 0;
}
