// HTTP over a plain socket, for tests that need what an HTTP client library
// will not do: a chosen source address (any of 127.0.0.0/8 is this machine,
// so 127.0.0.2 makes a second client), malformed framing, pipelining, a
// half-closed connection.
//
//   kovtest::RawConnection connection("127.0.0.2");
//   ASSERT_TRUE(connection.connectTo(server.port()));
//   connection.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
//   std::string answer = connection.receiveAll();
#ifndef KOV_TESTS_SERVER_RAW_HTTP_H
#define KOV_TESTS_SERVER_RAW_HTTP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kovtest {

class RawConnection {
 public:
  explicit RawConnection(const std::string &sourceAddress = "127.0.0.1") : source_(sourceAddress) {}
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
  RawConnection(const RawConnection &) = delete;
  RawConnection &operator=(const RawConnection &) = delete;

  // Connects from the source address to 127.0.0.1:port.
  bool connectTo(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, source_.c_str(), &local.sin_addr) != 1) return false;
    if (bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) return false;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    return connect(fd_, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0;
  }

  bool send(const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Ends our side of the stream; the server may still answer.
  void halfClose() { shutdown(fd_, SHUT_WR); }

  // Everything the server sends until it closes, or until `seconds` pass.
  std::string receiveAll(int seconds = 10) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
    return received;
  }

 private:
  std::string source_;
  int fd_ = -1;
};

// The status code of the first response in `answer`, or 0.
inline int StatusOf(const std::string &answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

}  // namespace kovtest

#endif  // KOV_TESTS_SERVER_RAW_HTTP_H
