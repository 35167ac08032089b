/*
 * Takes request targets, form text, multipart names and cookie headers apart, and percent-encodes
 * text for the way back. Form text is split before it is decoded, so an encoded "&" or "=" stays
 * part of its name or value. Malformed escapes are not refused but kept as they stand. No state is
 * held between calls.
 */
#include "app/http/request_arguments.h"

#include "app/base/ascii.h"

namespace kovhost {
namespace {

// One pass, left to right, so a decoded byte is never decoded again: "%2541" gives "%41". A "%"
// without two hex digits after it is copied.
std::string Decode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

NameValueList ParseUrlEncoded(std::string_view text) {
  NameValueList list;
  size_t pos = 0;
  // Stepping past each separator ends the loop even when the text is empty. "a=1&&b" gives a with
  // "1" and b with an empty value.
  while (pos <= text.size()) {
    size_t end = text.find('&', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(pos, end - pos);
    if (!piece.empty()) {
      const size_t equals = piece.find('=');
      if (equals == std::string_view::npos) {
        list.push_back({Decode(piece, true), std::string()});
      } else {
        list.push_back(
            {Decode(piece.substr(0, equals), true), Decode(piece.substr(equals + 1), true)});
      }
    }
    pos = end + 1;
  }
  return list;
}

// The result points into the text behind `target` and is valid only as long as that text.
std::string_view QueryOf(std::string_view target) {
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string_view();
  std::string_view query = target.substr(question + 1);
  const size_t hash = query.find('#');
  return hash == std::string_view::npos ? query : query.substr(0, hash);
}

std::string_view PathOf(std::string_view target) {
  const size_t end = target.find_first_of("?#");
  return end == std::string_view::npos ? target : target.substr(0, end);
}

std::string PercentDecodePath(std::string_view text) { return Decode(text, false); }

std::string PercentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since a byte above 127 in a signed char would give kHex a negative index; 0xE9
  // becomes "%E9".
  for (unsigned char c : text) {
    const bool unreserved =
        IsAsciiAlphanumeric(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string UnescapeMultipartName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size()) {
      const int code = HexDigitValue(name[i + 1]) * 16 + HexDigitValue(name[i + 2]);
      // Only CR, LF and the double quote are decoded: "%22" becomes a quote, while "%41" stays as
      // sent.
      const bool escaped = HexDigitValue(name[i + 1]) >= 0 && HexDigitValue(name[i + 2]) >= 0 &&
                           (code == '\r' || code == '\n' || code == '"');
      if (escaped) {
        out.push_back(static_cast<char>(code));
        i += 2;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

void AppendCookies(std::string_view header, NameValueList *cookies) {
  size_t pos = 0;
  while (pos <= header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view piece = TrimBlanks(header.substr(pos, end - pos));
    const size_t equals = piece.find('=');
    // A piece that starts with "=" has no name and is dropped; one without "=" becomes a name with
    // an empty value.
    if (!piece.empty() && equals != 0) {
      std::string_view name = TrimBlanks(piece.substr(0, equals));
      std::string_view value = equals == std::string_view::npos
                                   ? std::string_view()
                                   : TrimBlanks(piece.substr(equals + 1));
      // The length check keeps a lone quote from counting as both ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      cookies->push_back({std::string(name), std::string(value)});
    }
    pos = end + 1;
  }
}

}  // namespace kovhost
