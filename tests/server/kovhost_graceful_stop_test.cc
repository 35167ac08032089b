// A host taken out of a cluster with SIGTERM finishes the request it is in
// the middle of before it leaves, refuses new ones meanwhile, and exits 0:
// the shopper whose request arrived first never sees a dropped connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

bool SendAll(int fd, const std::string &text) {
  return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

std::string ReadAll(int fd) {
  timeval patience{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  return answer;
}

TEST(GracefulStop, SigtermDuringASlowRequestLetsItFinish) {
  KovhostProcess server;
  server.writeSite("index.html", "<p>still here</p>");
  ASSERT_TRUE(server.start());
  const pid_t pid = server.pid();

  // A request that takes about 1.5 s to arrive: its header lines trickle in,
  // and SIGTERM comes after the first of them.
  const int fd = Connect(server.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendAll(fd, "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  for (int line = 0; line < 4; ++line) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(SendAll(fd, "X-Slow-" + std::to_string(line) + ": 1\r\n")) << line;
    // While it drains the host takes nobody new: nginx sends them elsewhere.
    if (line == 1) {
      const int late = Connect(server.port());
      EXPECT_LT(late, 0) << "a new connection was accepted after SIGTERM";
      if (late >= 0) close(late);
    }
  }
  ASSERT_TRUE(SendAll(fd, "Connection: close\r\n\r\n"));
  const std::string answer = ReadAll(fd);
  close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("still here"), std::string::npos) << answer;

  // And then it leaves, cleanly.
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

}  // namespace
