// An action's output is a whole HTTP response the module wrote ("HTTP/1.0
// 200 OK", header lines, a blank line, the body). This takes it apart so the
// server can send it as it stands over its own connection. Pure.
#ifndef KOVHOST_APP_ACTION_RESPONSE_H
#define KOVHOST_APP_ACTION_RESPONSE_H

#include <string>
#include <string_view>

#include "core/header_text.h"
#include "core/host_request.h"

namespace kovhost {

struct ActionResponse {
  int status = 0;
  NameValueList headers;  // in order; connection-level ones left out
  std::string body;
};

// False when the text does not start with an HTTP status line and a header
// block ending in an empty line. Header lines with CR or LF inside a value
// cannot occur (lines end at them); names that are not HTTP tokens make the
// whole answer invalid. Content-Length, Transfer-Encoding, Connection and
// Keep-Alive are dropped: the server frames the body itself. A
// Content-Length shorter than the body cuts the body.
[[nodiscard]] bool ParseActionResponse(std::string_view text, ActionResponse *response);

}  // namespace kovhost

#endif  // KOVHOST_APP_ACTION_RESPONSE_H
