/*
 * Trims by finding the first and last byte outside a strip set. The trims return views into the
 * caller's text, which must outlive them, while LowerAscii returns its own string.
 */
#include "app/base/ascii.h"

namespace kovhost {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kWhitespace = " \t\r\n";

std::string_view Trim(std::string_view text, std::string_view strip) {
  const size_t begin = text.find_first_not_of(strip);
  // Text made up only of strippable bytes ends here, so `end` below is always a valid position.
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(strip);
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string LowerAscii(std::string text) {
  for (char &c : text) c = LowerAscii(c);
  return text;
}

std::string_view TrimBlanks(std::string_view text) { return Trim(text, kBlanks); }

std::string_view TrimWhitespace(std::string_view text) { return Trim(text, kWhitespace); }

std::string_view TrimTrailingWhitespace(std::string_view text) {
  const size_t end = text.find_last_not_of(kWhitespace);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace kovhost
