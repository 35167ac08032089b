// What may stand in an HTTP header the module or a page asks for: a name of
// RFC 9110 token characters, a value without CR, LF or a zero byte (either
// would let it start a header, or the body, of its own). Pure.
#ifndef KOVHOST_HEADER_TEXT_H
#define KOVHOST_HEADER_TEXT_H

#include <string_view>

namespace kovhost {

bool IsHeaderName(std::string_view name);
bool IsHeaderValue(std::string_view value);

}  // namespace kovhost

#endif  // KOVHOST_HEADER_TEXT_H
