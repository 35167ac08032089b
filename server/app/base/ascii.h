// Byte tests, case folding and trimming over ASCII only: no locale is
// consulted and no byte above 0x7F is touched, so header names, tag names,
// configuration keys and addresses read the same on every machine.
//
// The trims differ in the bytes they strip, as the texts they serve do;
// each name says which.
#ifndef KOVHOST_APP_ASCII_H
#define KOVHOST_APP_ASCII_H

#include <string>
#include <string_view>

namespace kovhost {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiAlphanumeric(char c) { return IsAsciiDigit(c) || IsAsciiLetter(c); }
constexpr bool IsAsciiHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hexadecimal digit, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// HTML's whitespace between a tag's name and its attributes: space, tab,
// CR, LF and form feed.
constexpr bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// A-Z lowered; every other byte as it is.
constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(std::string text);

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Without the spaces and tabs at either end (HTTP's optional whitespace).
std::string_view TrimBlanks(std::string_view text);
// Without the spaces, tabs, CRs and LFs at either end (a line of a file).
std::string_view TrimWhitespace(std::string_view text);
// Without the spaces, tabs, CRs and LFs at the end only.
std::string_view TrimTrailingWhitespace(std::string_view text);

}  // namespace kovhost

#endif  // KOVHOST_APP_ASCII_H
