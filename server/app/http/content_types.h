// Content types of the static files a site serves, by file extension.
#ifndef KOVHOST_APP_CONTENT_TYPES_H
#define KOVHOST_APP_CONTENT_TYPES_H

#include <string_view>

namespace kovhost {

// The type for a file name ("style.css" → "text/css; charset=utf-8");
// "application/octet-stream" for unknown extensions.
std::string_view ContentTypeFor(std::string_view fileName);

}  // namespace kovhost

#endif  // KOVHOST_APP_CONTENT_TYPES_H
