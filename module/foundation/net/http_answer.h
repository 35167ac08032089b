// Reading the framing of an HTTP answer as it arrives: its status line,
// interim (1xx) answers in front of it, and where its body ends.
#ifndef KOV_FOUNDATION_HTTP_ANSWER_H
#define KOV_FOUNDATION_HTTP_ANSWER_H

#include <cstdint>

// The status code: the first number on the first line behind the protocol
// word. `rest` receives the offset just behind that number. A first line
// without a number gives 0 and a rest of 0 (the whole text is the answer).
[[nodiscard]] int32_t KOVReadHTTPStatus(const char *bytes, uint32_t count, uint32_t *rest);

// Offset of the final answer: behind every leading 1xx answer whose blank
// line has arrived; 0 when there is none.
uint32_t KOVSkipInterimAnswers(const char *bytes, uint32_t count);

// What is known of the final answer so far.
struct KOVHTTPFraming {
  bool headerComplete = false;  // its blank line has arrived
  uint32_t bodyStart = 0;       // offset behind the blank line
  bool lengthKnown = false;     // the body ends at bodyStart + bodyLength
  uint32_t bodyLength = 0;
};

// Reads the final answer's header: Content-Length gives the body's length;
// a HEAD request and the statuses 204 and 304 have no body. Without a length
// the body ends when the peer closes.
KOVHTTPFraming KOVReadHTTPFraming(const char *bytes, uint32_t count, bool headRequest);

#endif  // KOV_FOUNDATION_HTTP_ANSWER_H
