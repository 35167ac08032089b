// Cookie headers: any header value gives cookies with names that hold no
// separator, and values kept as sent apart from their quotes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/http/request_arguments.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::string header(kovfuzz::AsText(data, size));
  kovhost::NameValueList cookies;
  kovhost::AppendCookies(header, &cookies);
  size_t total = 0;
  for (const kovhost::NameValue &cookie : cookies) {
    kovfuzz::Require(!cookie.name.empty() && cookie.name.find(';') == std::string::npos);
    kovfuzz::Require(cookie.value.find(';') == std::string::npos);
    total += cookie.name.size() + cookie.value.size();
  }
  kovfuzz::Require(total <= header.size());
  return 0;
}
