// The texts of an HTTP request the module asks for, taken apart in their
// order: query strings and urlencoded bodies into name-value lists (a name
// may occur several times, values may hold any byte), cookie headers into
// cookies. Pure functions.
#ifndef KOVHOST_APP_REQUEST_ARGUMENTS_H
#define KOVHOST_APP_REQUEST_ARGUMENTS_H

#include <string>
#include <string_view>

#include "core/host_request.h"

namespace kovhost {

// "a=1&b=%41+c" → a: "1", b: "A c". An empty piece is skipped; a piece
// without "=" is a name with an empty value; a "%" not followed by two hex
// digits stays as it is.
NameValueList ParseUrlEncoded(std::string_view text);

// The query part of a request target ("/p?x=1#f" → "x=1"), without "?".
std::string_view QueryOf(std::string_view target);

// The path part of a request target, still percent-encoded.
std::string_view PathOf(std::string_view target);

// "%41%2f" → "A/". Plus signs stay plus signs (paths, not forms).
std::string PercentDecodePath(std::string_view text);

// Characters other than unreserved ones (RFC 3986) as %XX.
std::string PercentEncode(std::string_view text);

// A multipart form field's name as the browser meant it: browsers write CR,
// LF and double quotes in those names as %0D, %0A and %22 (the buy-me input
// names hold line breaks); every other "%" stays as it is.
std::string UnescapeMultipartName(std::string_view name);

// One Cookie header value: "a=1; b=two" → a: "1", b: "two". Values are kept
// as sent, except that surrounding double quotes are removed.
void AppendCookies(std::string_view header, NameValueList *cookies);

}  // namespace kovhost

#endif  // KOVHOST_APP_REQUEST_ARGUMENTS_H
