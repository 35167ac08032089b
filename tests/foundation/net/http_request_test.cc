/*
 * Runs the HTTP client against a scripted server on the loopback interface and checks both the
 * bytes it sends and the answer it parses. A test builds a LoopbackServer from Reply scripts,
 * points a KOVHTTPRequest at its url(), calls perform() and then reads the status, header and
 * body, and the request texts from requests(). perform() returns true even when no usable answer
 * came, leaving status 0 and empty texts; it returns false when the host cannot be resolved or the
 * port is malformed. The server has its own thread and takes one connection at a time.
 */
#include "foundation/net/http_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_listener.h"

namespace {

std::string str(const KOVString &s) { return std::string(s.text(), s.length()); }

using Clock = std::chrono::steady_clock;

long millisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// One scripted answer: pieces sent after a pause each, then the connection
// is held open for a while (or closed at once).
struct Reply {
  std::vector<std::pair<int, std::string>> pieces;
  int holdOpenMs = 0;
};

// The whole text at once, then an immediate close, so the client can take the end of the
// connection as the end of the answer.
Reply answer(const std::string &text) { return Reply{{{0, text}}, 0}; }

// An HTTP server on an ephemeral loopback port, in a thread. Connection n
// gets reply n (the last reply repeats) and every request text is kept as
// received, byte for byte.
class LoopbackServer {
 public:
  // replies must not be empty, because serve() indexes with size() - 1. The listener is open and
  // port_ is set before the thread starts, so url() is valid as soon as the constructor returns.
  explicit LoopbackServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
    listen_ = kovtest::OpenLoopbackListener(&port_);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag ends the loop, the join waits until the thread has let go of the
  // socket, and only then is it closed. An unfinished pause is cut short, so a 4000 ms hold does
  // not delay the end of a test.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }

  uint16_t port() const { return port_; }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  KOVString url(const std::string &path) const {
    std::string text = "http://" + hostPort() + path;
    return KOVString(text.c_str());
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  // Sleeps in steps of 5 ms so that stop_ is noticed soon, where one long sleep would hold up the
  // destructor's join.
  void pause(int ms) {
    for (auto until = Clock::now() + std::chrono::milliseconds(ms); !stop_ && Clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Reads up to the blank line and, when the request has a Content-Length,
  // that many bytes behind it.
  static std::string readRequest(int client) {
    std::string text;
    char buffer[4096];
    // Gives up after two seconds, so a request that never completes cannot hang the thread; what
    // has arrived is then returned as it is.
    auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
      size_t blank = text.find("\r\n\r\n");
      if (blank != std::string::npos) {
        size_t length = 0;
        size_t field = text.find("Content-Length: ");
        // The field counts only if it starts before the blank line, so the same words in a body
        // are ignored. Its name with colon and space is 16 characters long.
        if (field != std::string::npos && field < blank)
          length = std::stoul(text.substr(field + 16));
        // Complete means the header, the 4 bytes of the blank line and the body. The size is
        // tested on every pass because the body may arrive in later reads.
        if (text.size() >= blank + 4 + length) break;
      }
      pollfd entry{client, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  void serve() {
    size_t served = 0;
    while (!stop_) {
      pollfd entry{listen_, POLLIN, 0};
      // Waits 10 ms at most, so the loop sees stop_ even when no client connects; a blocking
      // accept would leave the join waiting.
      if (::poll(&entry, 1, 10) <= 0) continue;
      int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request = readRequest(client);
      {
        // Stored before the reply goes out, so a test that has its answer finds the request in
        // requests().
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
      }
      // With two replies, connections 0, 1 and 2 get indexes 0, 1 and 1.
      const Reply &reply = replies_[std::min(served++, replies_.size() - 1)];
      for (const auto &piece : reply.pieces) {
        // The client may have closed already when a later piece is due; MSG_NOSIGNAL turns that
        // into a failed send instead of a signal that ends the process.
        pause(piece.first);
        ::send(client, piece.second.data(), piece.second.size(), MSG_NOSIGNAL);
      }
      pause(reply.holdOpenMs);
      ::close(client);
    }
  }

  std::vector<Reply> replies_;
  int listen_ = -1;
  uint16_t port_ = 0;
  // Atomic because the destructor sets it while the serving thread reads it.
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

const char kPlainAnswer[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello";

// The scheme is matched in either case and may be missing, a missing path becomes "/", and a port
// stays part of the host.
TEST(HTTPRequestURL, SplitsHostAndPath) {
  struct Case {
    const char *url, *host, *path;
  } cases[] = {
      {"HTTP://host1/cgi/x?a=1", "host1", "/cgi/x?a=1"},
      {"host1", "host1", "/"},
      {"hTtP://h/", "h", "/"},
      {"http://127.0.0.1:8080/actions/", "127.0.0.1:8080", "/actions/"},
      {"shop.example/a/b/c", "shop.example", "/a/b/c"},
  };
  for (const Case &c : cases) {
    KOVHTTPRequest request;
    request.setURL(c.url);
    EXPECT_EQ(c.host, str(request.host())) << c.url;
    EXPECT_EQ(c.path, str(request.path())) << c.url;
  }
}

// A bare name or an empty port gives 80. Port 0, 65536, trailing letters and a number too long for
// 32 bits are refused rather than cut down to some valid port.
TEST(HTTPRequestURL, SplitsPortFromHost) {
  struct Case {
    const char *host;
    bool ok;
    const char *name;
    uint16_t port;
  } cases[] = {
      {"shop.example", true, "shop.example", 80},
      {"shop.example:8080", true, "shop.example", 8080},
      {"127.0.0.1:65535", true, "127.0.0.1", 65535},
      {"shop.example:", true, "shop.example", 80},
      {"shop.example:0", false, "", 0},
      {"shop.example:65536", false, "", 0},
      {"shop.example:80x", false, "", 0},
      {"shop.example:99999999999", false, "", 0},
  };
  for (const Case &c : cases) {
    KOVString name;
    uint16_t port = 0;
    ASSERT_EQ(c.ok, KOVSplitHostPort(c.host, &name, &port)) << c.host;
    if (!c.ok) continue;
    EXPECT_EQ(c.name, str(name)) << c.host;
    EXPECT_EQ(c.port, port) << c.host;
  }
}

TEST(HTTPRequestForm, EncodesFieldsAndJoinsThem) {
  KOVHTTPRequest request;
  request.addFormField("a", "1 2");
  request.addFormField("b", "x/y&z");
  EXPECT_EQ("a=1%202&b=x%2Fy%26z", str(request.formData()));
  request.addFormField("t~:", "line1\r\nline2");
  EXPECT_EQ("a=1%202&b=x%2Fy%26z&t%7E%3A=line1\r\nline2", str(request.formData()));
}

TEST(HTTPRequestWire, GetTextIsExact) {
  for (bool withOptionalLines : {false, true}) {
    LoopbackServer server({answer(kPlainAnswer)});
    KOVHTTPRequest request;
    request.setURL(server.url("/cgi/x?a=1"));
    std::string optional;
    if (withOptionalLines) {
      request.setAuthorization("Basic dTpw");
      request.setReferer("http://from.example/");
      request.setUserAgent("kovtest/1");
      // The lines appear in this order whatever the order of the setters: here Authorization is
      // set first and sent last.
      optional =
          "Referer: http://from.example/\r\nUser-Agent: kovtest/1\r\n"
          "Authorization: Basic dTpw\r\n";
    }
    ASSERT_TRUE(request.perform(true));
    std::vector<std::string> seen = server.requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("GET /cgi/x?a=1 HTTP/1.0\r\nHost: " + server.hostPort() + "\r\n" + optional + "\r\n",
              seen[0]);
    EXPECT_EQ(200, request.statusCode());
    // The header text starts right behind the status digits and ends before the blank line.
    EXPECT_EQ(" OK\r\nContent-Type: text/plain", str(request.responseHeader()));
    EXPECT_EQ("hello", str(request.responseBody()));
  }
}

TEST(HTTPRequestWire, HeadTextIsExactAndItsAnswerEndsWithTheHeader) {
  // Announces 900 bytes that never come and holds the connection for 4 seconds. Finishing within
  // 1.5 seconds shows that the client did not wait for a body.
  LoopbackServer server({Reply{{{0, "HTTP/1.0 200 OK\r\nContent-Length: 900\r\n\r\n"}}, 4000}});
  KOVHTTPRequest request;
  request.setURL(server.url("/x"));
  request.setMethod(KOVHTTPRequest::kHead);
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(request.perform(true));
  EXPECT_LT(millisecondsSince(start), 1500);
  std::vector<std::string> seen = server.requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("HEAD /x HTTP/1.0\r\nHost: " + server.hostPort() + "\r\n\r\n", seen[0]);
  EXPECT_EQ(" OK\r\nContent-Length: 900", str(request.responseHeader()));
  EXPECT_TRUE(request.responseBody().isEmpty());
}

TEST(HTTPRequestWire, PostTextIsExact) {
  LoopbackServer server({answer(kPlainAnswer)});
  KOVHTTPRequest request;
  request.setURL(server.url("/SBBuildConfirmOrderProductList"));
  request.setMethod(KOVHTTPRequest::kPost);
  request.addFormField("a", "1 2");
  request.addFormField("b", "x/y&z");
  ASSERT_TRUE(request.perform(true));
  std::vector<std::string> seen = server.requests();
  ASSERT_EQ(1u, seen.size());
  // a=1%202 has 7 characters, b=x%2Fy%26z has 11 and the "&" makes 19, the Content-Length.
  EXPECT_EQ("POST /SBBuildConfirmOrderProductList HTTP/1.0\r\nHost: " + server.hostPort() +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 19\r\n\r\na=1%202&b=x%2Fy%26z",
            seen[0]);
  EXPECT_EQ("hello", str(request.responseBody()));
}

TEST(HTTPRequestRedirect, FollowsRelativeLowerCaseLocationOnSameHostAndPort) {
  // The field name is lower case and the value has blanks and a tab around it; the second request
  // must show the bare /new.
  LoopbackServer server({answer("HTTP/1.0 302 Found\r\nlocation:   /new \t\r\n\r\nmoved"),
                         answer("HTTP/1.0 200 OK\r\n\r\narrived")});
  KOVHTTPRequest request;
  request.setURL(server.url("/old"));
  ASSERT_TRUE(request.perform(true));
  std::vector<std::string> seen = server.requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("GET /new HTTP/1.0\r\nHost: " + server.hostPort() + "\r\n\r\n", seen[1]);
  EXPECT_EQ(200, request.statusCode());
  EXPECT_EQ("arrived", str(request.responseBody()));
}

TEST(HTTPRequestRedirect, WithoutFollowingTheRedirectIsTheAnswer) {
  LoopbackServer server({answer("HTTP/1.0 301 Moved\r\nLocation: /new\r\n\r\nmoved")});
  KOVHTTPRequest request;
  request.setURL(server.url("/old"));
  ASSERT_TRUE(request.perform(false));
  EXPECT_EQ(1u, server.requests().size());
  EXPECT_EQ(301, request.statusCode());
  EXPECT_EQ(" Moved\r\nLocation: /new", str(request.responseHeader()));
  EXPECT_EQ("moved", str(request.responseBody()));
}

TEST(HTTPRequestRedirect, EndlessRedirectsEndLikeNoAnswer) {
  LoopbackServer server({answer("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n")});
  KOVHTTPRequest request;
  request.setURL(server.url("/start"));
  ASSERT_TRUE(request.perform(true));
  // The first request plus one for each permitted redirect. The single reply repeats, so only the
  // limit ends the chain.
  EXPECT_EQ(1u + KOVHTTPRequest::kMaximumRedirects, server.requests().size());
  EXPECT_EQ(0, request.statusCode());
  EXPECT_TRUE(request.responseHeader().isEmpty());
  EXPECT_TRUE(request.responseBody().isEmpty());
}

TEST(HTTPRequestAnswer, WithoutBlankLineAllOfItIsTheBody) {
  LoopbackServer server({answer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nhello")});
  KOVHTTPRequest request;
  request.setURL(server.url("/"));
  ASSERT_TRUE(request.perform(true));
  EXPECT_TRUE(request.responseHeader().isEmpty());
  EXPECT_EQ(" OK\r\nContent-Type: text/plain\r\nhello", str(request.responseBody()));
}

TEST(HTTPRequestAnswer, StatusCodeIsExposed) {
  struct Case {
    const char *answer;
    int32_t status;
    const char *header, *body;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\nnone", 404, " Not Found\r\nServer: x", "none"},
      // An interim answer does not hide the real one.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\nnone", 404, " Not Found",
       "none"},
      {"NONSENSE\r\n\r\nbody", 0, "NONSENSE", "body"},
  };
  for (const Case &c : cases) {
    LoopbackServer server({answer(c.answer)});
    KOVHTTPRequest request;
    request.setURL(server.url("/"));
    ASSERT_TRUE(request.perform(true));
    EXPECT_EQ(c.status, request.statusCode()) << c.answer;
    EXPECT_EQ(c.header, str(request.responseHeader())) << c.answer;
    EXPECT_EQ(c.body, str(request.responseBody())) << c.answer;
  }
}

TEST(HTTPRequestAnswer, SlowAnswerArrivesWhole) {
  std::string rows(3000, 'r');
  // 3000 bytes, a gap of 1100 ms, then 3006 more match the announced 6006. A gap of over a second
  // must not pass for the end.
  LoopbackServer server({Reply{
      {{0, "HTTP/1.0 200 OK\r\nContent-Length: 6006\r\n\r\n" + rows}, {1100, rows + "10.00,"}},
      0}});
  KOVHTTPRequest request;
  request.setURL(server.url("/list"));
  ASSERT_TRUE(request.perform(true));
  EXPECT_EQ(rows + rows + "10.00,", str(request.responseBody()));
}

TEST(HTTPRequestAnswer, ContentLengthEndsTheAnswerWithoutWaitingForClose) {
  LoopbackServer server({Reply{{{0, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"}}, 4000}});
  KOVHTTPRequest request;
  request.setURL(server.url("/"));
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(request.perform(true));
  EXPECT_LT(millisecondsSince(start), 1500);
  EXPECT_EQ("hello", str(request.responseBody()));
}

TEST(HTTPRequestAnswer, TimeLimitEndsLikeNoAnswer) {
  // Only 4 of the 50 announced bytes arrive, so the 300 ms limit ends the wait. The partial answer
  // is discarded, status included.
  LoopbackServer server({Reply{{{0, "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\npart"}}, 4000}});
  KOVHTTPRequest request;
  request.setURL(server.url("/"));
  request.setTimeLimit(300);
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(request.perform(true));
  EXPECT_LT(millisecondsSince(start), 1500);
  EXPECT_EQ(0, request.statusCode());
  EXPECT_TRUE(request.responseHeader().isEmpty());
  EXPECT_TRUE(request.responseBody().isEmpty());
}

TEST(HTTPRequestFailure, RefusedConnectionIsAnEmptyAnswer) {
  // Bound but not listening: connecting is refused, and no other process
  // can take the port meanwhile.
  int bound = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname reads
  // back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(bound, reinterpret_cast<sockaddr *>(&address), sizeof address));
  socklen_t size = sizeof address;
  ::getsockname(bound, reinterpret_cast<sockaddr *>(&address), &size);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  KOVHTTPRequest request;
  request.setURL(url.c_str());
  EXPECT_TRUE(request.perform(true));
  EXPECT_EQ(0, request.statusCode());
  EXPECT_TRUE(request.responseHeader().isEmpty());
  EXPECT_TRUE(request.responseBody().isEmpty());
  ::close(bound);
}

TEST(HTTPRequestFailure, UnresolvableHostFailsAndKeepsTheLastAnswer) {
  LoopbackServer server({answer(kPlainAnswer)});
  KOVHTTPRequest request;
  request.setURL(server.url("/"));
  ASSERT_TRUE(request.perform(true));
  // Names under .invalid never resolve. Unlike a refused connection, this makes perform() return
  // false and leaves the status and body of the earlier answer in place.
  request.setURL("http://basket.invalid/actions/");
  EXPECT_FALSE(request.perform(true));
  EXPECT_EQ(200, request.statusCode());
  EXPECT_EQ("hello", str(request.responseBody()));

  request.setURL("http://basket.example:notaport/");
  EXPECT_FALSE(request.perform(true));
}

}  // namespace
