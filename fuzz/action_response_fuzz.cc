// An action's output, which the module writes as a whole HTTP response:
// whatever text a module gives, the parsed answer has a real status, no
// header the server must frame itself, and no header that could split the
// response it sends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/http/action_response.h"
#include "fuzz_input.h"

namespace {

bool Is(const std::string &name, const char *framing) {
  return kovhost::EqualsIgnoringAsciiCase(name, framing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(kovfuzz::AsText(data, size));
  kovhost::ActionResponse response;
  if (!kovhost::ParseActionResponse(text, &response)) return 0;
  kovfuzz::Require(response.status >= 100 && response.status <= 999);
  kovfuzz::Require(response.body.size() <= text.size());
  for (const kovhost::NameValue &header : response.headers) {
    kovfuzz::Require(!header.name.empty());
    kovfuzz::Require(!Is(header.name, "Content-Length") && !Is(header.name, "Transfer-Encoding") &&
                     !Is(header.name, "Connection") && !Is(header.name, "Keep-Alive"));
    kovfuzz::Require(header.name.find_first_of("\r\n: ") == std::string::npos);
    kovfuzz::Require(header.value.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
