// The HTTP server with kovhost's own reading of the wire. cpp-httplib (as
// Debian ships it) answers requests whose framing is ambiguous or broken,
// reads chunked bodies without a limit, loses pipelined requests and answers
// nothing to a client that half-closes. This server reads each connection
// itself and hands httplib only requests whose framing is whole and
// unambiguous, one at a time, with a plain Content-Length body:
//
//   400  a malformed request line or header, a bad chunk, a body shorter
//        than its Content-Length when the client ends the stream, two
//        different Content-Lengths, Content-Length together with
//        Transfer-Encoding, any transfer coding but chunked
//   408  a request not whole within the request deadline
//   413  a body (chunked or not) past the body cap
//   414  a request line past the line cap
//   431  more header lines, or more header bytes, than the caps
//
// After such an answer the connection is closed and nothing of the request
// reaches a handler. Pipelined requests are answered in order; a client that
// half-closes after its request still gets the answer.
//
// Thread-safe as httplib::Server is: each connection is served by one worker.
#ifndef KOVHOST_APP_FRAMED_HTTP_SERVER_H
#define KOVHOST_APP_FRAMED_HTTP_SERVER_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace kovhost {

struct FramingLimits {
  size_t maxBodyBytes = 16 * 1024 * 1024;
  size_t maxLineBytes = 8192;         // request line, header line, chunk line
  size_t maxHeaderBytes = 64 * 1024;  // all header lines together
  size_t maxHeaderCount = 100;
  std::chrono::seconds requestDeadline{10};  // from a request's first byte to its last
};

class FramedHttpServer : public httplib::Server {
 public:
  explicit FramedHttpServer(FramingLimits limits = FramingLimits()) : limits_(limits) {}

 private:
  bool process_and_close_socket(socket_t sock) override;

  FramingLimits limits_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_FRAMED_HTTP_SERVER_H
