#include "app/http/framed_http_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "app/base/ascii.h"
#include "app/http/error_page.h"

namespace kovhost {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWriteTimeoutMs = 5000;
constexpr size_t kReadChunk = 16384;

bool IsTokenChar(char c) {
  return IsAsciiAlphanumeric(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(const std::string &text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

[[nodiscard]] bool SendAll(socket_t sock, const char *data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    pollfd ready{sock, POLLOUT, 0};
    if (poll(&ready, 1, kWriteTimeoutMs) <= 0) return false;
    const ssize_t n = ::send(sock, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void AddressOf(socket_t sock, bool peer, std::string &ip, int &port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr *>(&address), &length)
                       : getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
  if (got != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr *>(&address), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// The bytes of one connection, read as they are needed.
class ConnectionReader {
 public:
  enum class Got { kData, kEnd, kTimeout, kTooLong };

  explicit ConnectionReader(socket_t sock) : sock_(sock) {}

  bool hasBuffered() const { return pos_ < buffer_.size(); }

  // Waits for the first byte of a request; false when the client ends the
  // connection or stays silent until `deadline`.
  [[nodiscard]] bool waitForData(Clock::time_point deadline) {
    return hasBuffered() || readMore(deadline) == Got::kData;
  }

  // One line ended by CR LF (a bare LF is refused as malformed by the
  // caller: `*bareLF`), without its end; kTooLong past `maximum` bytes.
  Got line(std::string *out, size_t maximum, Clock::time_point deadline, bool *bareLF) {
    *bareLF = false;
    for (;;) {
      const size_t newline = buffer_.find('\n', pos_);
      if (newline != std::string::npos) {
        if (newline - pos_ > maximum) return Got::kTooLong;
        if (newline == pos_ || buffer_[newline - 1] != '\r') *bareLF = true;
        const size_t end = *bareLF ? newline : newline - 1;
        out->assign(buffer_, pos_, end - pos_);
        pos_ = newline + 1;
        compact();
        return Got::kData;
      }
      if (buffer_.size() - pos_ > maximum) return Got::kTooLong;
      const Got got = readMore(deadline);
      if (got != Got::kData) return got;
    }
  }

  // Exactly `count` bytes appended to `out`.
  Got bytes(size_t count, std::string *out, Clock::time_point deadline) {
    while (buffer_.size() - pos_ < count) {
      const size_t have = buffer_.size() - pos_;
      out->append(buffer_, pos_, have);
      count -= have;
      pos_ = buffer_.size();
      compact();
      const Got got = readMore(deadline);
      if (got != Got::kData) return got;
    }
    out->append(buffer_, pos_, count);
    pos_ += count;
    compact();
    return Got::kData;
  }

  // Reads and drops what the client still sends, for a little while, so
  // that closing does not reset the connection before it read our answer.
  void drain() {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
    char scratch[kReadChunk];
    size_t dropped = 0;
    while (dropped < 4 * 1024 * 1024) {
      pollfd ready{sock_, POLLIN, 0};
      if (poll(&ready, 1, MillisecondsUntil(until)) <= 0) return;
      const ssize_t n = recv(sock_, scratch, sizeof scratch, 0);
      if (n <= 0) return;
      dropped += static_cast<size_t>(n);
    }
  }

 private:
  Got readMore(Clock::time_point deadline) {
    char chunk[kReadChunk];
    for (;;) {
      pollfd ready{sock_, POLLIN, 0};
      const int waited = poll(&ready, 1, MillisecondsUntil(deadline));
      if (waited < 0 && errno == EINTR) continue;
      if (waited <= 0) return Got::kTimeout;
      const ssize_t n = recv(sock_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Got::kEnd;
      buffer_.append(chunk, static_cast<size_t>(n));
      return Got::kData;
    }
  }

  void compact() {
    if (pos_ > kReadChunk && pos_ * 2 > buffer_.size()) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
  }

  socket_t sock_;
  std::string buffer_;
  size_t pos_ = 0;
};

// One request as httplib gets it: framing resolved, the body whole.
struct FramedRequest {
  std::string text;
  bool closeAfter = false;
};

using Got = ConnectionReader::Got;

int StatusFor(Got got, int tooLong) {
  return got == Got::kTooLong ? tooLong : got == Got::kTimeout ? 408 : 400;
}

struct Header {
  std::string name;
  std::string value;
};

// What the headers say of the framing and the connection.
struct Framing {
  bool hasLength = false;
  std::string length;
  std::string codings;
  bool hasCodings = false;
  bool continueExpected = false;
  bool closeAsked = false;
  bool keepAliveAsked = false;
};

// 0 and the request line with its version, or the status that refuses it.
[[nodiscard]] int ReadRequestLine(ConnectionReader &reader, const FramingLimits &limits,
                                  Clock::time_point deadline, std::string *requestLine,
                                  std::string *version) {
  bool bareLF = false;
  // Empty lines before a request are allowed (a client's stray CR LF).
  for (int skipped = 0;; ++skipped) {
    const Got got = reader.line(requestLine, limits.maxLineBytes, deadline, &bareLF);
    if (got != Got::kData) return StatusFor(got, 414);
    if (bareLF) return 400;
    if (!requestLine->empty()) break;
    if (skipped > 4) return 400;
  }
  const size_t firstSpace = requestLine->find(' ');
  const size_t secondSpace =
      firstSpace == std::string::npos ? firstSpace : requestLine->find(' ', firstSpace + 1);
  if (secondSpace == std::string::npos || secondSpace == firstSpace + 1) return 400;
  const std::string method = requestLine->substr(0, firstSpace);
  *version = requestLine->substr(secondSpace + 1);
  if (!IsToken(method) || (*version != "HTTP/1.1" && *version != "HTTP/1.0")) return 400;
  return 0;
}

// 0 and the header fields (`*headerBytes` counts their bytes), or a status.
[[nodiscard]] int ReadHeaders(ConnectionReader &reader, const FramingLimits &limits,
                              Clock::time_point deadline, std::vector<Header> *headers,
                              size_t *headerBytes) {
  bool bareLF = false;
  for (;;) {
    std::string line;
    const Got got = reader.line(&line, limits.maxLineBytes, deadline, &bareLF);
    if (got != Got::kData) return StatusFor(got, 431);
    if (bareLF) return 400;
    if (line.empty()) break;
    *headerBytes += line.size() + 2;
    if (headers->size() >= limits.maxHeaderCount || *headerBytes > limits.maxHeaderBytes) {
      return 431;
    }
    // A folded line, or blanks before the colon, read differently by
    // different servers: the stuff of request smuggling.
    const size_t colon = line.find(':');
    if (colon == std::string::npos || !IsToken(line.substr(0, colon))) return 400;
    headers->push_back({line.substr(0, colon), std::string(TrimBlanks(line.substr(colon + 1)))});
  }
  return 0;
}

// 0 and the framing, or 400 for lengths that disagree.
[[nodiscard]] int ReadFraming(const std::vector<Header> &headers, Framing *framing) {
  for (const Header &header : headers) {
    const std::string name = LowerAscii(header.name);
    if (name == "content-length") {
      // "5, 5" is one length written twice; anything else two lengths.
      size_t pos = 0;
      while (pos <= header.value.size()) {
        size_t comma = header.value.find(',', pos);
        if (comma == std::string::npos) comma = header.value.size();
        const std::string value(TrimBlanks(header.value.substr(pos, comma - pos)));
        pos = comma + 1;
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
          return 400;
        }
        const std::string digits =
            value.substr(std::min(value.find_first_not_of('0'), value.size() - 1));
        if (framing->hasLength && digits != framing->length) return 400;
        framing->hasLength = true;
        framing->length = digits;
      }
    } else if (name == "transfer-encoding") {
      framing->codings += (framing->hasCodings ? "," : "") + LowerAscii(header.value);
      framing->hasCodings = true;
    } else if (name == "expect") {
      framing->continueExpected = LowerAscii(header.value) == "100-continue";
    } else if (name == "connection") {
      const std::string tokens = LowerAscii(header.value);
      framing->closeAsked = framing->closeAsked || tokens.find("close") != std::string::npos;
      framing->keepAliveAsked =
          framing->keepAliveAsked || tokens.find("keep-alive") != std::string::npos;
    }
  }
  return 0;
}

// 0 and a chunked body (its trailer fields dropped, counted against the
// header caps on top of `headerBytes`), or a status.
[[nodiscard]] int ReadChunkedBody(ConnectionReader &reader, const FramingLimits &limits,
                                  Clock::time_point deadline, size_t headerBytes,
                                  std::string *body) {
  bool bareLF = false;
  for (;;) {
    std::string line;
    const Got got = reader.line(&line, limits.maxLineBytes, deadline, &bareLF);
    if (got != Got::kData) return StatusFor(got, 400);
    if (bareLF) return 400;
    const std::string size(TrimBlanks(line.substr(0, line.find(';'))));
    if (size.empty() || size.size() > 15 ||
        size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return 400;
    }
    const size_t chunk = static_cast<size_t>(std::stoull(size, nullptr, 16));
    if (chunk > limits.maxBodyBytes - body->size()) return 413;
    if (chunk == 0) break;
    const Got data = reader.bytes(chunk, body, deadline);
    if (data != Got::kData) return StatusFor(data, 400);
    const Got end = reader.line(&line, limits.maxLineBytes, deadline, &bareLF);
    if (end != Got::kData) return StatusFor(end, 400);
    if (bareLF || !line.empty()) return 400;
  }
  // Trailer fields, dropped; they count against the header caps.
  for (;;) {
    std::string line;
    const Got got = reader.line(&line, limits.maxLineBytes, deadline, &bareLF);
    if (got != Got::kData) return StatusFor(got, 431);
    if (bareLF) return 400;
    if (line.empty()) break;
    headerBytes += line.size() + 2;
    if (headerBytes > limits.maxHeaderBytes) return 431;
  }
  return 0;
}

// The request as httplib reads it: the framing fields replaced by the one
// length of the body as read.
std::string ReframedText(const std::string &requestLine, const std::vector<Header> &headers,
                         const Framing &framing, const std::string &body) {
  std::string text = requestLine + "\r\n";
  for (const Header &header : headers) {
    const std::string name = LowerAscii(header.name);
    if (name == "content-length" || name == "transfer-encoding" ||
        (name == "expect" && framing.continueExpected)) {
      continue;
    }
    text += header.name + ": " + header.value + "\r\n";
  }
  if (framing.hasLength || framing.hasCodings) {
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  text += "\r\n";
  text += body;
  return text;
}

// 0 and `request`, or the status that refuses the request.
[[nodiscard]] int ReadRequest(ConnectionReader &reader, const FramingLimits &limits, socket_t sock,
                              FramedRequest *request) {
  const Clock::time_point deadline = Clock::now() + limits.requestDeadline;
  std::string requestLine;
  std::string version;
  if (int status = ReadRequestLine(reader, limits, deadline, &requestLine, &version)) {
    return status;
  }
  std::vector<Header> headers;
  size_t headerBytes = 0;
  if (int status = ReadHeaders(reader, limits, deadline, &headers, &headerBytes)) return status;
  Framing framing;
  if (int status = ReadFraming(headers, &framing)) return status;
  if (framing.hasCodings && (framing.hasLength || TrimBlanks(framing.codings) != "chunked")) {
    return 400;
  }
  size_t bodyLength = 0;
  if (framing.hasLength) {
    if (framing.length.size() > 15) return 413;
    bodyLength = static_cast<size_t>(std::stoull(framing.length));
    if (bodyLength > limits.maxBodyBytes) return 413;
  }

  // The body is read here, before anything answers, so a client waiting
  // for leave to send it gets it now.
  if (framing.continueExpected && version == "HTTP/1.1" && (bodyLength > 0 || framing.hasCodings)) {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!SendAll(sock, kContinue, sizeof kContinue - 1)) return 400;
  }
  std::string body;
  if (framing.hasCodings) {
    if (int status = ReadChunkedBody(reader, limits, deadline, headerBytes, &body)) return status;
  } else if (bodyLength > 0) {
    const Got got = reader.bytes(bodyLength, &body, deadline);
    if (got != Got::kData) return StatusFor(got, 400);
  }

  request->text = ReframedText(requestLine, headers, framing, body);
  request->closeAfter = framing.closeAsked || (version == "HTTP/1.0" && !framing.keepAliveAsked);
  return 0;
}

// Both ends of a connection, as httplib gives them to every request on it;
// found once per connection rather than by two system calls per request.
struct ConnectionEnds {
  explicit ConnectionEnds(socket_t sock) {
    AddressOf(sock, true, remoteIp, remotePort);
    AddressOf(sock, false, localIp, localPort);
  }
  std::string remoteIp;
  int remotePort = 0;
  std::string localIp;
  int localPort = 0;
};

// The request for httplib to read, its answer straight to the client.
class FramedStream : public httplib::Stream {
 public:
  FramedStream(socket_t sock, const std::string &request, const ConnectionEnds &ends)
      : sock_(sock), request_(request), ends_(ends) {}

  bool is_readable() const override { return pos_ < request_.size(); }
  bool is_writable() const override {
    pollfd ready{sock_, POLLOUT, 0};
    return poll(&ready, 1, kWriteTimeoutMs) > 0;
  }
  ssize_t read(char *ptr, size_t size) override {
    const size_t count = std::min(size, request_.size() - pos_);
    std::memcpy(ptr, request_.data() + pos_, count);
    pos_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char *ptr, size_t size) override {
    return SendAll(sock_, ptr, size) ? static_cast<ssize_t>(size) : -1;
  }
  void get_remote_ip_and_port(std::string &ip, int &port) const override {
    ip = ends_.remoteIp;
    port = ends_.remotePort;
  }
  void get_local_ip_and_port(std::string &ip, int &port) const override {
    ip = ends_.localIp;
    port = ends_.localPort;
  }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  const std::string &request_;
  const ConnectionEnds &ends_;
  size_t pos_ = 0;
};

const char *ReasonFor(int status) {
  switch (status) {
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Bad Request";
  }
}

void Refuse(socket_t sock, int status) {
  const std::string body =
      ServerErrorPage(ReasonFor(status), "The request could not be read as HTTP.");
  const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + ReasonFor(status) +
                             "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // The connection closes either way; a client that left gets nothing.
  (void)SendAll(sock, answer.data(), answer.size());
}

}  // namespace

bool FramedHttpServer::process_and_close_socket(socket_t sock) {
  ConnectionReader reader(sock);
  const ConnectionEnds ends(sock);
  for (size_t served = 0;; ++served) {
    // Between requests a connection may wait the keep-alive time; within one
    // the request deadline holds.
    const Clock::time_point idleUntil =
        Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    if (!reader.waitForData(idleUntil)) break;
    FramedRequest request;
    const int refused = ReadRequest(reader, limits_, sock, &request);
    if (refused != 0) {
      Refuse(sock, refused);
      shutdown(sock, SHUT_WR);
      reader.drain();
      break;
    }
    const bool last =
        request.closeAfter || served + 1 >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
    FramedStream stream(sock, request.text, ends);
    bool closed = false;
    process_request(stream, last, closed, nullptr);
    if (last || closed) break;
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return true;
}

}  // namespace kovhost
