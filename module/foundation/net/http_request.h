// KOVHTTPRequest: the module's HTTP/1.0 client, for fetching configurations
// and product lists from a basket server.
//
// perform() blocks the calling thread until the answer is complete, the
// peer closes, or the time limit passes. Each request uses its own
// connection; one request value belongs to one thread.
#ifndef KOV_FOUNDATION_HTTP_REQUEST_H
#define KOV_FOUNDATION_HTTP_REQUEST_H

#include <cstdint>

#include "foundation/text/kov_string.h"

// Splits "name" or "name:port" (the host of a URL) into the name to look up
// and the port; no port, or an empty one, means 80. False for a port that is
// not a number from 1 to 65535.
[[nodiscard]] bool KOVSplitHostPort(const KOVString &host, KOVString *name, uint16_t *port);

class KOVHTTPRequest : public KOVObject {
 public:
  enum Method : uint8_t { kGet = 0, kPost = 1, kPut = 2, kHead = 3, kTrace = 4 };

  static constexpr uint32_t kDefaultTimeLimitMilliseconds = 15000;
  static constexpr uint32_t kMaximumRedirects = 5;

  KOVHTTPRequest() = default;

  // A leading "http://" (any case) is dropped; the text up to the first "/"
  // is the host (with its port, if any) and the rest the path; without a "/"
  // the path is "/".
  void setURL(const KOVString &url);
  void setMethod(uint8_t method) { method_ = method; }
  // Empty values send no header line.
  void setAuthorization(const KOVString &value) { authorization_ = value; }
  void setReferer(const KOVString &value) { referer_ = value; }
  void setUserAgent(const KOVString &value) { userAgent_ = value; }
  // Appends name=value to the form data, both percent-encoded with "/", ":"
  // and "~" included, joined to earlier fields by "&".
  void addFormField(const KOVString &name, const KOVString &value);
  // Bounds the whole of perform(), redirects included.
  void setTimeLimit(uint32_t milliseconds) { timeLimitMilliseconds_ = milliseconds; }

  // The exact text sent for the current method, path, host and values.
  KOVString requestText() const;

  // Sends the request and reads the answer, following 301 and 302 (up to
  // kMaximumRedirects in a row) when asked. False when the host cannot be
  // resolved or no socket can be had; the response then stays as it was.
  // Otherwise true: a refused connection, a peer that closes without
  // answering, the time limit and too many redirects all leave an empty
  // header and body and status 0.
  [[nodiscard]] bool perform(bool followRedirects);

  const KOVString &host() const { return host_; }
  const KOVString &path() const { return path_; }
  uint8_t method() const { return method_; }
  const KOVString &formData() const { return formData_; }
  // The status code of the answer (interim 1xx answers skipped); 0 without
  // one. A 404 is recognised by it.
  int32_t statusCode() const { return statusCode_; }
  // The text from behind the status code up to the first blank line; empty
  // when the answer has no blank line.
  const KOVString &responseHeader() const { return responseHeader_; }
  // The value of the answer's first header line named `name` (letter case
  // ignored), without the blanks around it. False when there is none.
  [[nodiscard]] bool responseField(const char *name, KOVString &value) const;
  // The text behind the first blank line, or the whole answer from behind
  // the status code when it has none.
  const KOVString &responseBody() const { return responseBody_; }

 private:
  KOVString path_;
  KOVString host_;
  uint8_t method_ = kGet;
  KOVString authorization_;
  KOVString referer_;
  KOVString userAgent_;
  KOVString formData_;
  uint32_t timeLimitMilliseconds_ = kDefaultTimeLimitMilliseconds;
  int32_t statusCode_ = 0;
  KOVString responseHeader_;
  KOVString responseBody_;
};

#endif  // KOV_FOUNDATION_HTTP_REQUEST_H
