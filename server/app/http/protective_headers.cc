/*
 * Builds one fixed list of response headers on first use and hands every caller the same one, the
 * policy text among its values.
 */
#include "app/http/protective_headers.h"

namespace kovhost {

const char kContentSecurityPolicy[] =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'; "
    "base-uri 'self'; frame-ancestors 'none'";

const NameValueList &ProtectiveHeaders() {
  static const NameValueList headers = {
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"Referrer-Policy", "same-origin"},
  };
  return headers;
}

}  // namespace kovhost
