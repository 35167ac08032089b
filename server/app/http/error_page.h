// The pages the server answers with when something went wrong: the module's
// error page (its message and suggestion are HTML already, written with
// character entities by the module, and go in as they are) and the server's
// own (plain texts, escaped here).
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

std::string ModuleErrorPage(const std::vector<ErrorPage> &errors);

// A page with a title and one paragraph of plain text.
std::string ServerErrorPage(std::string_view title, std::string_view text);

std::string EscapeHtml(std::string_view text);

}  // namespace kovhost

#endif  // KOVHOST_APP_ERROR_PAGE_H
