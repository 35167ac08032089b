// KOVHTTPResponseHeader: the HTTP/1.0 header the module's actions put in
// front of their output.
#ifndef KOV_FOUNDATION_HTTP_RESPONSE_HEADER_H
#define KOV_FOUNDATION_HTTP_RESPONSE_HEADER_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "foundation/text/string_array.h"

class KOVHTTPResponseHeader : public KOVObject {
 public:
  // Status 200 OK, content type text/html, everything else empty.
  KOVHTTPResponseHeader();
  KOVHTTPResponseHeader(const KOVHTTPResponseHeader &) = delete;
  KOVHTTPResponseHeader &operator=(const KOVHTTPResponseHeader &) = delete;

  // 200, 401 and 404 get the reason, or OK, Unauthorized or Not Found when
  // it is empty; any other code is sent as its number alone.
  void setStatus(uint32_t code, const KOVString &reason = KOVString());
  void setContentType(const KOVString &type) { contentType_ = type; }
  // Empty is sent as "unknown".
  void setServer(const KOVString &server) { server_ = server; }
  void setLocation(const KOVString &location) { location_ = location; }
  void setContentEncoding(const KOVString &encoding) { contentEncoding_ = encoding; }
  // Empty means "now".
  void setLastModified(const KOVString &date) { lastModified_ = date; }
  void setExpires(const KOVString &date) { expires_ = date; }
  // A further "name: value" line; fields with an empty name are left out.
  void addField(const KOVString &name, const KOVString &value);
  // Raw text at the very end of the header, before its final CR LF.
  void setExtraText(const KOVString &text) { extraText_ = text; }

  const KOVString &status() const { return status_; }
  const KOVString &contentType() const { return contentType_; }

  // The whole header, ending with the blank line, for a body of
  // `bodyLength` bytes. Date (and an empty Last-Modified) is the current
  // local time in the HTTP date form.
  KOVString text(uint32_t bodyLength) const;

 private:
  KOVString server_;
  KOVString status_;
  KOVString location_;
  KOVString contentType_;
  KOVString contentEncoding_;
  KOVString lastModified_;
  KOVString expires_;
  KOVStringArray fieldNames_;
  KOVStringArray fieldValues_;
  KOVString extraText_;
};

// The header of a "200 OK" text/plain answer of `bodyLength` bytes: what
// the module's actions put in front of their output.
KOVString KOVPlainTextAnswerHeader(uint32_t bodyLength);

#endif  // KOV_FOUNDATION_HTTP_RESPONSE_HEADER_H
