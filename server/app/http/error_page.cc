/*
 * Builds the HTML pages shown when a request fails. ModuleErrorContent and ServerErrorContent
 * gather status, title and messages, and BuiltInErrorPage or RenderErrorTemplate makes a page of
 * them. Title and back link are escaped while rendering, but messages and suggestions go in as
 * they stand and must already be HTML, which is why ServerErrorContent escapes its plain text.
 * BackLinkFor reduces a referer to a path on the same host.
 */
#include "app/http/error_page.h"

#include <cstdio>
#include <utility>

#include "kov/module.h"

namespace kovhost {
namespace {

constexpr std::string_view kStyle =
    "<style>body{font-family:system-ui,sans-serif;max-width:40rem;margin:4rem auto;"
    "padding:0 1rem;color:#222}h1{font-size:1.4rem}.suggestion{color:#555}"
    ".box{border-left:4px solid #c0392b;padding:.5rem 1rem;background:#fdf2f1}</style>";

std::string Frame(std::string_view title, const std::string &content) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>";
  page += EscapeHtml(title);
  page += "</title>";
  page += kStyle;
  page += "</head><body><h1>";
  page += EscapeHtml(title);
  page += "</h1>\n";
  page += content;
  page += "</body></html>\n";
  return page;
}

constexpr std::string_view kBeginErrorMarker = "<!-- Begin Error -->";
constexpr std::string_view kEndErrorMarker = "<!-- End Error -->";

// The values every part of a template shares.
struct PageValues {
  // Title and back link are kept here already escaped, since AppendExpanded inserts values
  // unchanged.
  std::string title;
  std::string status;
  std::string backLink;
};

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from) {
  // Written as a sum so that a text shorter than the needle ends the loop at once; a subtraction
  // would wrap around.
  for (size_t at = from; at + needle.size() <= text.size(); ++at) {
    if (StartsWithIgnoringCase(text.substr(at), needle)) return at;
  }
  return std::string_view::npos;
}

// `text` with its entities replaced, in one walk from the left.
void AppendExpanded(std::string_view text, const PageValues &values, const ErrorPage &error,
                    std::string *out) {
  const std::pair<std::string_view, const std::string *> entities[] = {
      {"&kovErrorTitle;", &values.title},          {"&kovErrorStatus;", &values.status},
      {"&kovErrorBackLink;", &values.backLink},    {"&kovErrorMessage;", &error.message},
      {"&kovErrorSuggestion;", &error.suggestion},
  };
  // Marks the end of the template text already written. In "a &kovErrorStatus; b" the entity
  // starts at 2 and is 16 long, so "a " and the status are appended and copying goes on at 18.
  // Inserted values are not searched again, so an entity name inside a message stays as it is, and
  // unknown entities such as "&amp;" are copied through.
  size_t copied = 0;
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at)) {
    bool replaced = false;
    for (const auto &entity : entities) {
      if (text.substr(at, entity.first.size()) != entity.first) continue;
      out->append(text.substr(copied, at - copied)).append(*entity.second);
      at += entity.first.size();
      copied = at;
      replaced = true;
      break;
    }
    if (!replaced) ++at;
  }
  out->append(text.substr(copied));
}

}  // namespace

int StatusForModuleError(uint32_t resultCode) {
  return resultCode == KOV_RESULT_GENERAL ? 500 : 400;
}

std::string ResultCodeText(uint32_t resultCode) {
  if (resultCode == 0) return "0";
  std::string text;
  // Reads the code as four characters, highest byte first: 0x41424344 gives "ABCD". One byte that
  // is not a visible ASCII character turns the whole code into hex, so 0x41420001 gives
  // "0x41420001".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((resultCode >> shift) & 0xFF);
    if (c < 0x21 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", resultCode);
      return hex;
    }
    text += c;
  }
  return text;
}

ErrorPageContent ModuleErrorContent(int status, const std::vector<ErrorPage> &errors) {
  ErrorPageContent content;
  content.status = status;
  content.title = "This page could not be shown";
  content.errors = errors;
  return content;
}

ErrorPageContent ServerErrorContent(int status, std::string_view title, std::string_view text) {
  ErrorPageContent content;
  content.status = status;
  content.title = std::string(title);
  content.errors.push_back({EscapeHtml(text), std::string()});
  return content;
}

std::string BuiltInErrorPage(const ErrorPageContent &content) {
  std::string body;
  for (const ErrorPage &error : content.errors) {
    if (error.suggestion.empty()) {
      body += "<p>" + error.message + "</p>\n";
      continue;
    }
    body += "<div class=\"box\"><p class=\"message\">" + error.message +
            "</p>\n<p class=\"suggestion\">" + error.suggestion + "</p></div>\n";
  }
  return Frame(content.title, body);
}

std::string ModuleErrorPage(const std::vector<ErrorPage> &errors) {
  return BuiltInErrorPage(ModuleErrorContent(500, errors));
}

std::string ServerErrorPage(std::string_view title, std::string_view text) {
  return BuiltInErrorPage(ServerErrorContent(500, title, text));
}

std::string RenderErrorTemplate(std::string_view templateText, const ErrorPageContent &content) {
  // Stands in for the first error when there is none, so that the message entities outside the
  // repeated block come out empty. It is static because `first` refers to it.
  static const ErrorPage kNone;
  const ErrorPage &first = content.errors.empty() ? kNone : content.errors.front();
  const PageValues values{EscapeHtml(content.title), std::to_string(content.status),
                          EscapeHtml(content.backLink)};
  // The end marker is searched from the begin marker on, so one that stands earlier is ignored. If
  // either is missing, the whole template is rendered once with the first error.
  const size_t begin = FindIgnoringCase(templateText, kBeginErrorMarker, 0);
  const size_t end = begin == std::string_view::npos
                         ? std::string_view::npos
                         : FindIgnoringCase(templateText, kEndErrorMarker, begin);
  std::string page;
  if (end == std::string_view::npos) {
    AppendExpanded(templateText, values, first, &page);
    return page;
  }
  const size_t blockStart = begin + kBeginErrorMarker.size();
  AppendExpanded(templateText.substr(0, begin), values, first, &page);
  // Repeats the text between the markers for each error; the parts before and after use the first
  // one. Without errors the block disappears.
  for (const ErrorPage &error : content.errors) {
    AppendExpanded(templateText.substr(blockStart, end - blockStart), values, error, &page);
  }
  AppendExpanded(templateText.substr(end + kEndErrorMarker.size()), values, first, &page);
  return page;
}

std::string BackLinkFor(std::string_view host, std::string_view referer) {
  constexpr const char *home = "/";
  size_t start = 0;
  if (StartsWithIgnoringCase(referer, "http://")) {
    start = 7;
  } else if (StartsWithIgnoringCase(referer, "https://")) {
    start = 8;
  } else {
    return home;
  }
  const size_t pathStart = referer.find_first_of("/?#", start);
  // Without a path, pathStart is npos and the length is huge; substr cuts it to what is there. The
  // search for "#" below relies on the same.
  const std::string_view authority = referer.substr(start, pathStart - start);
  if (host.empty() || !EqualsIgnoringAsciiCase(authority, host)) return home;
  if (pathStart == std::string_view::npos) return home;
  std::string link(referer.substr(pathStart, referer.find('#', pathStart) - pathStart));
  if (link.empty() || link[0] == '#') return home;
  if (link[0] == '?') link.insert(0, "/");
  // "//x" and "/\x" would name another host; a control character has no
  // place in a link.
  if (link.size() > 1 && (link[1] == '/' || link[1] == '\\')) return home;
  // Unsigned, so that the bytes of UTF-8 text are not negative and taken for control characters.
  for (unsigned char c : link) {
    if (c < 0x20 || c == 0x7F) return home;
  }
  return link;
}

// Escapes both kinds of quotes too, so the result can stand inside a quoted attribute as well as
// in text. Working character by character keeps the "&" of an inserted entity from being escaped
// again.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kovhost
