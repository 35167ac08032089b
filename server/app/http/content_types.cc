/*
 * Finds the content type for a file name by scanning a fixed table for its extension, without
 * regard to ASCII case. The returned views point at string literals, so they stay valid for the
 * life of the program.
 */
#include "app/http/content_types.h"

#include "core/host_request.h"

namespace kovhost {

std::string_view ContentTypeFor(std::string_view fileName) {
  struct Entry {
    const char *extension;
    const char *type;
  };
  // Extensions stand here without their dot, as the lookup cuts it off.
  static const Entry kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
  };
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.rfind('/');
  // The dot must come after the last slash, or it belongs to a folder: "v1.2/readme" has no
  // extension. Only the last dot counts, so "a.min.js" is looked up as "js", and a name ending in
  // a dot has an empty extension that matches no entry.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = fileName.substr(dot + 1);
    for (const Entry &entry : kTypes) {
      if (EqualsIgnoringAsciiCase(extension, entry.extension)) return entry.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace kovhost
