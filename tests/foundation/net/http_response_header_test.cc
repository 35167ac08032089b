/*
 * Builds the text of a response header and compares it with the exact expected bytes, covering
 * defaults, the order of lines and the status texts. The setters gather the parts, and text()
 * joins them, taking the body length as its argument. The fixture sets a fixed clock before each
 * test, so both date lines are predictable.
 */
#include "foundation/net/http_response_header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/time/local_clock.h"

namespace {

std::string str(const KOVString &s) { return std::string(s.text(), s.length()); }

KOVLocalTime fixedNow() { return KOVLocalTime{2002, 3, 5, 13, 4, 4}; }

// A fixed clock in a zone without offset, so the date reads the same on
// every machine.
class HTTPResponseHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    KOVSetLocalClock(fixedNow);
  }
  void TearDown() override { KOVSetLocalClock(nullptr); }
};

const char kNow[] = "Tue, 05 Mar 2002 13:04:04 GMT";

TEST_F(HTTPResponseHeaderTest, ActionHeaderIsExact) {
  KOVHTTPResponseHeader header;
  header.setStatus(200);
  header.setContentType("text/plain");
  // With no Last-Modified set, that line repeats the date of the Date line, and the server reads
  // "unknown".
  EXPECT_EQ(std::string("HTTP/1.0 200 OK\r\nServer: unknown\r\nDate: ") + kNow +
                "\r\nLast-Modified: " + kNow +
                "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n",
            str(header.text(5)));
}

TEST_F(HTTPResponseHeaderTest, EveryOptionalLineInItsPlace) {
  KOVHTTPResponseHeader header;
  header.setStatus(404);
  header.setServer("kovhost");
  header.setLastModified("Mon, 04 Mar 2002 10:00:00 GMT");
  header.setExpires("Wed, 06 Mar 2002 10:00:00 GMT");
  header.setContentEncoding("gzip");
  header.setLocation("/elsewhere");
  header.addField("X-One", "1");
  // A field without a name is left out, whereas one without a value is still written, as "X-Two:
  // ".
  header.addField("", "dropped");
  header.addField("X-Two", "");
  // Goes in unchanged as the last thing before the blank line, so it must bring its own line end.
  header.setExtraText("Set-Cookie: a=b\r\n");
  EXPECT_EQ(std::string("HTTP/1.0 404 Not Found\r\nServer: kovhost\r\nDate: ") + kNow +
                "\r\nLast-Modified: Mon, 04 Mar 2002 10:00:00 GMT"
                "\r\nExpires: Wed, 06 Mar 2002 10:00:00 GMT\r\nContent-Encoding: gzip"
                "\r\nMIME-Version: 1.0\r\nContent-Type: text/html"
                "\r\nURI: /elsewhere\r\nLocation: /elsewhere\r\nContent-Length: 0"
                "\r\nX-One: 1\r\nX-Two: \r\nSet-Cookie: a=b\r\n\r\n",
            str(header.text(0)));
}

TEST_F(HTTPResponseHeaderTest, LocationLineIsNotRepeated) {
  KOVHTTPResponseHeader header;
  // The server text brings in a second line, LOCATION in capitals. text() then leaves out its own
  // Location line but keeps URI.
  header.setServer("x\r\nLOCATION: /a");
  header.setLocation("/b");
  std::string text = str(header.text(0));
  EXPECT_NE(std::string::npos, text.find("URI: /b\r\n"));
  EXPECT_EQ(std::string::npos, text.find("Location: /b"));
}

TEST_F(HTTPResponseHeaderTest, StatusTexts) {
  // 200, 401 and 404 have built-in words, which a given reason replaces in the 200 and 404 rows;
  // 302 and 500 show the bare number, even with a reason given for 302.
  struct Case {
    uint32_t code;
    const char *reason, *status;
  } cases[] = {
      {200, "", "200 OK"},        {200, "Fine", "200 Fine"}, {401, "", "401 Unauthorized"},
      {404, "", "404 Not Found"}, {404, "Gone", "404 Gone"}, {302, "Found", "302"},
      {500, "", "500"},
  };
  for (const Case &c : cases) {
    KOVHTTPResponseHeader header;
    header.setStatus(c.code, c.reason);
    EXPECT_EQ(c.status, str(header.status()));
  }
  KOVHTTPResponseHeader fresh;
  EXPECT_EQ("200 OK", str(fresh.status()));
  EXPECT_EQ("text/html", str(fresh.contentType()));
}

}  // namespace
