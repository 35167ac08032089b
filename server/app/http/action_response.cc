/*
 * Splits a module's raw HTTP response into status, headers and body. The status line is checked
 * first, the header lines are then walked in order, and the body is cut last with the length noted
 * on the way. The result is built in a local object and moved out at the end, so a refused text
 * leaves *response as it was.
 */
#include "app/http/action_response.h"

#include "app/base/ascii.h"

namespace kovhost {
namespace {

bool IsConnectionHeader(std::string_view name) {
  for (const char *hop : {"content-length", "transfer-encoding", "connection", "keep-alive"}) {
    if (EqualsIgnoringAsciiCase(name, hop)) return true;
  }
  return false;
}

}  // namespace

bool ParseActionResponse(std::string_view text, ActionResponse *response) {
  const size_t blank = text.find("\r\n\r\n");
  if (blank == std::string_view::npos) return false;
  std::string_view head = text.substr(0, blank);
  const size_t lineEnd = head.find("\r\n");
  std::string_view statusLine = head.substr(0, lineEnd);
  if (statusLine.substr(0, 5) != "HTTP/") return false;
  const size_t space = statusLine.find(' ');
  // Makes sure three characters follow the blank: in "HTTP/1.0 200" the blank is at 8 and the size
  // is 12, which just fits.
  if (space == std::string_view::npos || space + 4 > statusLine.size()) return false;
  int status = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    const char c = statusLine[i];
    if (c < '0' || c > '9') return false;
    status = status * 10 + (c - '0');
  }
  if (status < 100 || status > 599) return false;
  // The code must end after three digits, so "2000" is refused while a line without a reason
  // phrase passes.
  if (space + 4 < statusLine.size() && statusLine[space + 4] != ' ') return false;

  ActionResponse parsed;
  parsed.status = status;
  // -1 means that no length was declared; a declared 0 empties the body.
  long long declaredLength = -1;
  // The head ends before the blank line, so its last line has no CRLF. With a status line alone,
  // the position starts at the end and the loop is skipped.
  size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (!IsHeaderName(name) || !IsHeaderValue(value)) return false;
    if (EqualsIgnoringAsciiCase(name, "content-length")) {
      long long length = 0;
      for (char c : value) {
        // The limit is tested before multiplying, so the value stays near 10 * 2^40 at most and
        // cannot overflow.
        if (c < '0' || c > '9' || length > (1LL << 40)) return false;
        length = length * 10 + (c - '0');
      }
      declaredLength = length;
    }
    if (IsConnectionHeader(name)) continue;
    parsed.headers.push_back({std::string(name), std::string(value)});
  }
  std::string_view body = text.substr(blank + 4);
  if (declaredLength >= 0 && static_cast<size_t>(declaredLength) < body.size()) {
    body = body.substr(0, static_cast<size_t>(declaredLength));
  }
  parsed.body = std::string(body);
  *response = std::move(parsed);
  return true;
}

}  // namespace kovhost
