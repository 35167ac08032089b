#include "foundation/html_escape.h"

KOVString KOVEscapeHTML(const KOVString &text) {
  KOVString escaped;
  escaped.reserve(text.length());
  for (uint32_t i = 0; i < text.length(); ++i) {
    char c = text.at(i);
    switch (c) {
      case '&':
        escaped.append("&amp;");
        break;
      case '<':
        escaped.append("&lt;");
        break;
      case '>':
        escaped.append("&gt;");
        break;
      case '"':
        escaped.append("&quot;");
        break;
      default:
        escaped.append(c);
    }
  }
  return escaped;
}
