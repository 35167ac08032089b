#include "app/http/error_page.h"

#include <cstdio>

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

}  // namespace

int StatusForModuleError(uint32_t resultCode) {
  return resultCode == KOV_RESULT_GENERAL ? 500 : 400;
}

std::string ResultCodeText(uint32_t resultCode) {
  if (resultCode == 0) return "0";
  std::string text;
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

std::string ModuleErrorPage(const std::vector<ErrorPage> &errors) {
  std::string content;
  for (const ErrorPage &error : errors) {
    content += "<div class=\"box\"><p class=\"message\">" + error.message +
               "</p>\n<p class=\"suggestion\">" + error.suggestion + "</p></div>\n";
  }
  return Frame("This page could not be shown", content);
}

std::string ServerErrorPage(std::string_view title, std::string_view text) {
  return Frame(title, "<p>" + EscapeHtml(text) + "</p>\n");
}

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
