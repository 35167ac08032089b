#include "foundation/text/html_escape.h"

namespace {

// The entity for a byte that needs one, or null.
const char *EntityFor(char c, uint32_t *length) {
  switch (c) {
    case '&':
      *length = 5;
      return "&amp;";
    case '<':
      *length = 4;
      return "&lt;";
    case '>':
      *length = 4;
      return "&gt;";
    case '"':
      *length = 6;
      return "&quot;";
    default:
      return nullptr;
  }
}

}  // namespace

void KOVAppendEscapedHTML(const KOVString &text, KOVString &out) {
  const char *bytes = text.text();
  const uint32_t length = text.length();
  // Runs of bytes that stay as they are go in one piece.
  uint32_t run = 0;
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t entityLength = 0;
    const char *entity = EntityFor(bytes[i], &entityLength);
    if (entity == nullptr) continue;
    out.append(bytes + run, i - run);
    out.append(entity, entityLength);
    run = i + 1;
  }
  out.append(bytes + run, length - run);
}

KOVString KOVEscapeHTML(const KOVString &text) {
  KOVString escaped;
  escaped.reserve(text.length());
  KOVAppendEscapedHTML(text, escaped);
  return escaped;
}
