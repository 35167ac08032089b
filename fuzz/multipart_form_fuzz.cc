// Multipart form field names as browsers escape them: any name unescapes
// without crashing, never grows, and the three escapes browsers write come
// back as the characters they stand for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/http/request_arguments.h"
#include "fuzz_input.h"

namespace {

// How a browser writes a name into a multipart part header.
std::string BrowserEscaped(const std::string &name) {
  std::string out;
  for (char c : name) {
    if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (c == '"') {
      out += "%22";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::string name(kovfuzz::AsText(data, size));
  kovfuzz::Require(kovhost::UnescapeMultipartName(name).size() <= name.size());
  // A name without "%" of its own travels through the browser's escaping.
  if (name.find('%') == std::string::npos) {
    kovfuzz::Require(kovhost::UnescapeMultipartName(BrowserEscaped(name)) == name);
  }
  return 0;
}
