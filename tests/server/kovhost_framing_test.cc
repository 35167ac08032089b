// HTTP framing over raw sockets: a request whose framing is broken or
// ambiguous gets 400 (413 past the body cap, 414 and 431 past the line and
// header caps) and never reaches the module, so it adds nothing to a basket;
// chunked bodies work and count against the cap; pipelined requests are
// answered in order; a client that half-closes still gets its answer.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kovhost_process.h"
#include "raw_http.h"

namespace {

using kovtest::KovhostProcess;
using kovtest::RawConnection;
using kovtest::StatusOf;

// SetUp fetches this page only to learn the name of the form input the server generates for the
// product.
constexpr char kProductPage[] = "<kovBuyMe productID=\"P1\" price=\"2\" mode=\"hidden\">";
// Each basket line prints its product ID in brackets, so "[P1]" in an answer means the product was
// added, and an empty page means it was not.
constexpr char kBasketPage[] =
    "<kovShoppingBasket handle=\"shop\">[&kovDBFieldProductID;]</kovShoppingBasket>";

// Chunk sizes go on the wire as bare hexadecimal: 17 * 1024 * 1024 becomes "1100000". The buffer
// holds the 16 digits of a 64-bit size with room to spare.
std::string Hex(size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

// Each test gets its own running server and a form body known to be valid, so a test varies only
// the framing around that body.
class FramingServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.writeSite("product.html", kProductPage);
    server.writeSite("basket.html", kBasketPage);
    server.writeSite("a.html", "<p>first</p>");
    server.writeSite("b.html", "<p>second</p>");
    ASSERT_TRUE(server.start());
    httplib::Result page = server.client().Get("/product.html");
    ASSERT_TRUE(page);
    std::smatch match;
    // The input's name comes from the server's page, so it is read from there. The match points
    // into page->body, so the page must stay alive until the name has been copied into the form
    // body.
    ASSERT_TRUE(std::regex_search(page->body, match, std::regex("name=\"(kovBuyMe=[^\"]+)\"")));
    body = kovtest::FormBody({{match[1], "1"}});
  }
  // An exit code of 0 also shows that the server survived the malformed requests and could still
  // stop normally.
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  // The start of a POST that adds the product to the basket of `token`.
  std::string postHead(const std::string &token) const {
    // The text ends after a header line, without the blank line that closes the headers. The
    // caller appends its own framing headers, that blank line and the body.
    return "POST /basket.html?kovToken=" + token + " HTTP/1.1\r\nHost: " + server.host() +
           "\r\nOrigin: " + server.origin() +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  }

  // Each call uses a new connection, so bytes left over from a refused request cannot reach the
  // next one. A failed connect is returned as text in place of the answer and so appears in the
  // caller's failure message.
  std::string exchange(const std::string &bytes, bool halfClose = false) const {
    RawConnection connection;
    if (!connection.connectTo(server.port())) return "cannot connect";
    connection.send(bytes);
    if (halfClose) connection.halfClose();
    return connection.receiveAll();
  }

  // Asks over a separate, well-formed request. "no answer" differs from the empty string, so a
  // dead server cannot pass for an empty basket.
  std::string basketOf(const std::string &token) {
    httplib::Result shown = server.client().Get(("/basket.html?kovToken=" + token).c_str());
    return shown ? shown->body : "no answer";
  }

  KovhostProcess server;
  std::string body;
};

TEST_F(FramingServer, BrokenOrAmbiguousFramingIsRefusedBeforeTheModule) {
  const std::string length = std::to_string(body.size());
  // This text brings its own header and the blank line that ends the headers, so it has to come
  // last, after every other header. Its final five characters are the closing zero chunk, which
  // the case without a last chunk cuts off.
  const std::string chunked =
      "Transfer-Encoding: chunked\r\n\r\n" + Hex(body.size()) + "\r\n" + body + "\r\n0\r\n\r\n";
  // Two chunks of this size make 18 MB together. Each is below the 16777217 bytes refused as a
  // single length, so only a running total over the chunks can catch them.
  const std::string nineMegabytes(9 * 1024 * 1024, 'a');
  struct Case {
    std::string name;
    std::string tail;  // after the POST's first lines
    int status;
    // Needed where the body stops early: closing the sending side tells the server that no more
    // bytes will come, so it need not wait for the rest.
    bool halfClose;
  } cases[] = {
      {"body shorter than its length",
       "Content-Length: " + std::to_string(body.size() + 50) + "\r\n\r\n" + body, 400, true},
      {"negative length", "Content-Length: -5\r\n\r\n" + body, 400, false},
      {"length of 10^20", "Content-Length: 100000000000000000000\r\n\r\n" + body, 413, false},
      {"length past the cap", "Content-Length: 16777217\r\n\r\n" + body, 413, false},
      {"two lengths",
       "Content-Length: " + length + "\r\nContent-Length: " + std::to_string(body.size() + 1) +
           "\r\n\r\n" + body + "x",
       400, false},
      {"two lengths in one field", "Content-Length: " + length + ", 7\r\n\r\n" + body, 400, false},
      {"length and chunked", "Content-Length: " + length + "\r\n" + chunked, 400, false},
      {"gzip", "Transfer-Encoding: gzip\r\n\r\n" + body, 400, false},
      {"gzip then chunked", "Transfer-Encoding: gzip, chunked\r\n\r\n" + body, 400, false},
      {"bad chunk size", "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n", 400,
       false},
      {"chunk longer than its size",
       "Transfer-Encoding: chunked\r\n\r\n2\r\n" + body + "\r\n0\r\n\r\n", 400, false},
      {"chunked without its last chunk", chunked.substr(0, chunked.size() - 5), 400, true},
      {"one chunk past the cap",
       "Transfer-Encoding: chunked\r\n\r\n" + Hex(17 * 1024 * 1024) + "\r\n" + body, 413, false},
      {"chunks past the cap together",
       "Transfer-Encoding: chunked\r\n\r\n" + Hex(body.size()) + "\r\n" + body + "\r\n" +
           Hex(nineMegabytes.size()) + "\r\n" + nineMegabytes + "\r\n" + Hex(nineMegabytes.size()) +
           "\r\n" + nineMegabytes + "\r\n0\r\n\r\n",
       413, false},
      {"folded header", "X-Note: a\r\n b\r\nContent-Length: " + length + "\r\n\r\n" + body, 400,
       false},
      {"blank before the colon", "Content-Length : " + length + "\r\n\r\n" + body, 400, false},
      {"bare line feeds", "Content-Length: " + length + "\n\n" + body, 400, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Every case has a basket of its own (FRAME0, FRAME1 and so on), so a product that slipped
    // through is pinned to the case that let it in.
    const std::string token = "FRAME" + std::to_string(n++);
    const std::string answer = exchange(postHead(token) + c.tail, c.halfClose);
    EXPECT_EQ(StatusOf(answer), c.status) << c.name << ": " << answer.substr(0, 200);
    // After broken framing nobody can tell where the next request would begin, so the connection
    // must not be reused.
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(basketOf(token), "") << c.name;
  }
  // The same product framed properly is added, by length and by chunks.
  EXPECT_EQ(StatusOf(exchange(postHead("GOOD1") + "Content-Length: " + length +
                              "\r\nConnection: close\r\n\r\n" + body)),
            200);
  // Proves that the body itself is good, so the empty baskets above are due to the framing alone.
  EXPECT_EQ(basketOf("GOOD1"), "[P1]");
  // The close header goes in front because the chunked text already contains the end of the
  // headers.
  const std::string answer = exchange(postHead("GOOD2") + "Connection: close\r\n" + chunked);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("[P1]"), std::string::npos) << answer;
}

TEST_F(FramingServer, HeaderAndLineCaps) {
  const std::string get = "GET /a.html HTTP/1.1\r\nHost: x\r\n";
  std::string many;
  for (int i = 0; i < 101; ++i) many += "X-Header-" + std::to_string(i) + ": v\r\n";
  std::string large;
  // Each line is about 7 KB, shorter than the 9 KB line refused on its own. Ten of them come to
  // 70130 bytes, so this case tests the total size of the headers.
  for (int i = 0; i < 10; ++i)
    large += "X-Large-" + std::to_string(i) + ": " + std::string(7000, 'v') + "\r\n";
  const struct {
    const char *name;
    std::string request;
    int status;
  } cases[] = {
      {"101 header lines", get + many + "\r\n", 431},
      {"one header line of 9 KB", get + "X-Big: " + std::string(9000, 'b') + "\r\n\r\n", 431},
      {"70 KB of headers", get + large + "\r\n", 431},
      {"a 9 KB address", "GET /a.html?q=" + std::string(9000, 'q') + " HTTP/1.1\r\n\r\n", 414},
      {"no version", std::string("GET /a.html\r\nHost: x\r\n\r\n"), 400},
      {"HTTP/2.0", std::string("GET /a.html HTTP/2.0\r\nHost: x\r\n\r\n"), 400},
      {"100 header lines", get + many.substr(0, many.rfind("X-Header-98")) + "\r\n", 200},
  };
  for (const auto &c : cases) {
    std::string request = c.request;
    // The last of the 100 lines: the connection is to close after it.
    if (c.status == 200) request.insert(request.size() - 2, "Connection: close\r\n");
    const std::string answer = exchange(request);
    EXPECT_EQ(StatusOf(answer), c.status) << c.name << ": " << answer.substr(0, 200);
  }
}

TEST_F(FramingServer, PipelinedRequestsAreAnsweredInOrder) {
  const std::string host = "Host: " + server.host() + "\r\n";
  // All three requests go out in one send, and only the last asks to close. The server must take
  // exactly the stated length as the POST's body, or it would swallow the start of the GET that
  // follows.
  const std::string answer =
      exchange("GET /a.html HTTP/1.1\r\n" + host + "\r\n" + postHead("PIPE1") +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
               "GET /b.html HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  const size_t first = answer.find("<p>first</p>");
  const size_t basket = answer.find("[P1]");
  const size_t second = answer.find("<p>second</p>");
  ASSERT_NE(first, std::string::npos) << answer;
  ASSERT_NE(basket, std::string::npos) << answer;
  ASSERT_NE(second, std::string::npos) << answer;
  EXPECT_LT(first, basket);
  EXPECT_LT(basket, second);
  EXPECT_EQ(std::regex_search(answer, std::regex("HTTP/1\\.1 200")), true);
  // Counting the status lines shows that each request got one successful answer, which the order
  // of the page texts alone would not prove.
  size_t count = 0;
  for (size_t at = answer.find("HTTP/1.1 200 OK"); at != std::string::npos;
       at = answer.find("HTTP/1.1 200 OK", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u) << answer;
}

TEST_F(FramingServer, AClientThatHalfClosesGetsItsAnswer) {
  // The request is complete before the sending side closes, so the end of input must not be taken
  // for a client that has gone away.
  const std::string answer = exchange(
      postHead("HALF1") + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
      true);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("[P1]"), std::string::npos) << answer;
  // The same for a request without a body, where the headers alone complete it.
  const std::string page =
      exchange("GET /a.html HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n", true);
  EXPECT_NE(page.find("<p>first</p>"), std::string::npos) << page;
}

TEST_F(FramingServer, AClientThatWaitsForContinueSendsItsBodyAfterIt) {
  RawConnection connection;
  ASSERT_TRUE(connection.connectTo(server.port()));
  // The headers announce the length, but the body is held back until the interim answer has been
  // read.
  connection.send(postHead("CONTINUE1") + "Expect: 100-continue\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
  // Nothing else is sent until the server says so (within a second here).
  const std::string interim = connection.receiveAll(1);
  // The exact comparison also rules out a final answer sent before the body has arrived.
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  connection.send(body);
  // The interim answer was consumed by the earlier read, so the status found here is that of the
  // final answer.
  const std::string answer = connection.receiveAll();
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("[P1]"), std::string::npos) << answer;
}

}  // namespace
