// What the fuzz targets share: an input cut into several texts, so one
// input can fill the fields of a record or the arguments of a call.
#ifndef KOV_FUZZ_FUZZ_INPUT_H
#define KOV_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovfuzz {

// Separates the pieces of an input (ASCII unit separator); the dictionaries
// hold it so the fuzzer finds it.
constexpr char kPieceSeparator = '\x1f';

// The input as text.
inline std::string_view AsText(const uint8_t *data, size_t size) {
  return std::string_view(reinterpret_cast<const char *>(data), size);
}

// The input cut at every separator; always `count` pieces (missing ones
// empty, the last takes the rest, separators included).
inline std::vector<std::string> Pieces(const uint8_t *data, size_t size, size_t count) {
  std::vector<std::string> pieces;
  std::string_view text = AsText(data, size);
  while (pieces.size() + 1 < count) {
    const size_t at = text.find(kPieceSeparator);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  pieces.emplace_back(text);
  pieces.resize(count);
  return pieces;
}

// A failed expectation: a crash the fuzzer reports with the input.
inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace kovfuzz

#endif  // KOV_FUZZ_FUZZ_INPUT_H
