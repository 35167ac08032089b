// Module texts from fuzz input and back.
#ifndef KOV_FUZZ_KOV_TEXT_H
#define KOV_FUZZ_KOV_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text/kov_string.h"

namespace kovfuzz {

inline KOVString Kov(std::string_view text) {
  return KOVString(text.data(), static_cast<uint32_t>(text.size()));
}

inline std::string Std(const KOVString &text) { return std::string(text.text(), text.length()); }

}  // namespace kovfuzz

#endif  // KOV_FUZZ_KOV_TEXT_H
