// The pages the server answers with when something went wrong: the module's
// error page (its message and suggestion are HTML already, written with
// character entities by the module, and go in as they are) and the server's
// own (plain texts, escaped here). A site may give them its own look with a
// template (RenderErrorTemplate); without one they are the server's plain
// page.
#ifndef KOVHOST_APP_ERROR_PAGE_H
#define KOVHOST_APP_ERROR_PAGE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_request.h"

namespace kovhost {

// The status for a module's error page: 500 for a database failure
// (KOV_RESULT_GENERAL), 400 for everything the visitor or page author can
// act on.
int StatusForModuleError(uint32_t resultCode);

// A result code for the X-KOV-Result header: its four characters ("MGen"
// for KOV_RESULT_GENERAL), "0" for success, hexadecimal for codes that are
// not printable.
std::string ResultCodeText(uint32_t resultCode);

// What one error page says, whichever look it gets.
struct ErrorPageContent {
  int status = 500;
  std::string title;              // plain text
  std::vector<ErrorPage> errors;  // each message and suggestion HTML already
  std::string backLink;           // where "back" leads (plain; escaped where written)
};

// The module's errors ("This page could not be shown").
ErrorPageContent ModuleErrorContent(int status, const std::vector<ErrorPage> &errors);
// The server's own: a title and one plain text, with no suggestion.
ErrorPageContent ServerErrorContent(int status, std::string_view title, std::string_view text);

// The server's plain page.
std::string BuiltInErrorPage(const ErrorPageContent &content);
std::string ModuleErrorPage(const std::vector<ErrorPage> &errors);
std::string ServerErrorPage(std::string_view title, std::string_view text);

// The site's template with the content in it. Entities, matched exactly:
//   &kovErrorTitle;       the title, escaped
//   &kovErrorStatus;      the status code
//   &kovErrorBackLink;    the back link, escaped for an attribute
//   &kovErrorMessage;     a message (HTML)
//   &kovErrorSuggestion;  its suggestion (HTML)
// The text between "<!-- Begin Error -->" and "<!-- End Error -->" is
// written once per error, with that error's message and suggestion; outside
// it (or without it) the two name the first error's. The template is read
// once, left to right: what a value brings in is never read as an entity.
std::string RenderErrorTemplate(std::string_view templateText, const ErrorPageContent &content);

// Where a visitor who came from `referer` goes back to: its path and query
// when it is an http or https address of `host` (the request's Host
// header, as sent), else the site's home page "/".
std::string BackLinkFor(std::string_view host, std::string_view referer);

std::string EscapeHtml(std::string_view text);

}  // namespace kovhost

#endif  // KOVHOST_APP_ERROR_PAGE_H
