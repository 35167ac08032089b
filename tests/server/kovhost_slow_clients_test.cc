// Slow clients cannot take the shop down: 200 connections that each send a
// header line every 2 s (more than the server's workers) hold no worker, so
// a normal request still answers within a second; the request deadline then
// ends the slow ones.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kovhost_process.h"
#include "support/sanitizer_build.h"

namespace {

using Clock = std::chrono::steady_clock;
using kovtest::KovhostProcess;

constexpr int kSlowClients = 200;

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

TEST(SlowClients, TwoHundredTricklingRequestsDoNotHoldOffANormalOne) {
  if (kovtest::kSanitizerBuild)
    GTEST_SKIP() << "a one-second bound means nothing under a sanitizer";
  KovhostProcess server;
  server.writeSite("index.html", "<p>open</p>");
  ASSERT_TRUE(server.start({"--threads", "8"}));

  std::vector<int> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    const int fd = Connect(server.port());
    ASSERT_GE(fd, 0) << "connection " << i;
    const std::string start = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(start.size()));
    slow.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int round = 0; round < 6 && !stop; ++round) {
      for (int tick = 0; tick < 20 && !stop; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      const std::string line = "X-Slow-" + std::to_string(round) + ": 1\r\n";
      for (int fd : slow) send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
  });

  // While they trickle, normal visitors are answered at once.
  for (int visit = 0; visit < 5; ++visit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    httplib::Client client = server.client();
    const Clock::time_point began = Clock::now();
    httplib::Result answer = client.Get("/index.html");
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    ASSERT_TRUE(answer) << "visit " << visit;
    EXPECT_EQ(answer->status, 200);
    EXPECT_LT(took, 1000) << "visit " << visit;
  }
  stop = true;
  trickle.join();

  // Past the request deadline a trickling request is ended with 408: wait
  // for that answer, well beyond the deadline, however early it came.
  timeval patience{15, 0};
  setsockopt(slow[0], SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char buffer[256];
  const ssize_t got = recv(slow[0], buffer, sizeof buffer - 1, 0);
  ASSERT_GT(got, 0);
  buffer[got] = '\0';
  EXPECT_EQ(std::string(buffer).rfind("HTTP/1.1 408", 0), 0u) << buffer;
  for (int fd : slow) close(fd);
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

}  // namespace
