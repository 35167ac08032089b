#include "foundation/net/http_answer.h"

#include <cstring>

#include "foundation/text/kov_string.h"

namespace {

const char kBlankLine[] = "\r\n\r\n";
const char kContentLength[] = "content-length:";

// Offset of the first `pattern` at or after `from`, or `count` when none.
uint32_t FindFrom(const char *bytes, uint32_t count, uint32_t from, const char *pattern) {
  uint32_t m = static_cast<uint32_t>(std::strlen(pattern));
  for (uint32_t i = from; i + m <= count; ++i) {
    if (std::memcmp(bytes + i, pattern, m) == 0) return i;
  }
  return count;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithIgnoringCase(const char *bytes, uint32_t count, const char *prefix) {
  uint32_t m = static_cast<uint32_t>(std::strlen(prefix));
  if (count < m) return false;
  for (uint32_t i = 0; i < m; ++i) {
    if (KOVLowerByte(static_cast<unsigned char>(bytes[i])) != static_cast<unsigned char>(prefix[i]))
      return false;
  }
  return true;
}

// The value of the first Content-Length line in [start, end); false when
// there is none or it holds no number.
[[nodiscard]] bool ReadContentLength(const char *bytes, uint32_t start, uint32_t end,
                                     uint32_t *length) {
  uint32_t line = start;
  while (line < end) {
    uint32_t lineEnd = FindFrom(bytes, end, line, "\r\n");
    if (StartsWithIgnoringCase(bytes + line, lineEnd - line, kContentLength)) {
      uint32_t i = line + static_cast<uint32_t>(std::strlen(kContentLength));
      while (i < lineEnd && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
      if (i == lineEnd || !IsDigit(bytes[i])) return false;
      uint64_t value = 0;
      for (; i < lineEnd && IsDigit(bytes[i]); ++i) {
        value = value * 10 + static_cast<uint64_t>(bytes[i] - '0');
        if (value > 0xFFFFFFFFu) return false;
      }
      *length = static_cast<uint32_t>(value);
      return true;
    }
    line = lineEnd + 2;
  }
  return false;
}

}  // namespace

int32_t KOVReadHTTPStatus(const char *bytes, uint32_t count, uint32_t *rest) {
  *rest = 0;
  uint32_t lineEnd = FindFrom(bytes, count, 0, "\r\n");
  uint32_t i = 0;
  while (i < lineEnd && bytes[i] != ' ' && bytes[i] != '\t') ++i;  // the protocol word
  while (i < lineEnd && !IsDigit(bytes[i])) ++i;
  if (i == lineEnd) return 0;
  uint32_t code = 0;
  for (; i < lineEnd && IsDigit(bytes[i]); ++i) {
    // Saturate rather than wrap: a long digit run must not pass for a 200.
    code = code > 99999999u ? 999999999u : code * 10 + static_cast<uint32_t>(bytes[i] - '0');
  }
  *rest = i;
  return static_cast<int32_t>(code);
}

uint32_t KOVSkipInterimAnswers(const char *bytes, uint32_t count) {
  uint32_t start = 0;
  for (;;) {
    uint32_t rest;
    int32_t status = KOVReadHTTPStatus(bytes + start, count - start, &rest);
    if (status < 100 || status > 199) return start;
    uint32_t blank = FindFrom(bytes, count, start, kBlankLine);
    if (blank == count) return start;
    start = blank + 4;
  }
}

KOVHTTPFraming KOVReadHTTPFraming(const char *bytes, uint32_t count, bool headRequest) {
  KOVHTTPFraming framing;
  uint32_t start = KOVSkipInterimAnswers(bytes, count);
  uint32_t blank = FindFrom(bytes, count, start, kBlankLine);
  if (blank == count) return framing;
  framing.headerComplete = true;
  framing.bodyStart = blank + 4;
  uint32_t rest;
  int32_t status = KOVReadHTTPStatus(bytes + start, count - start, &rest);
  if (headRequest || status == 204 || status == 304) {
    framing.lengthKnown = true;
    framing.bodyLength = 0;
    return framing;
  }
  framing.lengthKnown = ReadContentLength(bytes, start, blank, &framing.bodyLength);
  return framing;
}
