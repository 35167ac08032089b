/*
 * Stateless checks on header text that scan the bytes and change nothing.
 */
#include "core/header_text.h"

#include <cstring>

namespace kovhost {

bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // strchr also matches the terminating zero, so a zero byte is ruled out first.
    if (!alnum && (c == 0 || std::strchr("!#$%&'*+-.^_`|~", c) == nullptr)) return false;
  }
  return true;
}

bool IsHeaderValue(std::string_view value) {
  // The length 3 keeps the zero byte in the searched set.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace kovhost
