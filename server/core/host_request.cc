/*
 * Resets what a request has recorded and finds its named values by scanning the lists in order.
 */
#include "core/host_request.h"

namespace kovhost {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void HostRequest::clearRecorded() {
  output.clear();
  errorPages.clear();
  pageVariables.clear();
  responseHeaders.clear();
  // The count and the notes go too, so a caller that needs them across a rerun must save them
  // first.
  retries = 0;
  logNotes.clear();
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

const std::string *FindTagParameter(const HostRequest &request, std::string_view name,
                                    uint32_t occurrence) {
  for (const NameValue &parameter : request.tagParameters) {
    if (!EqualsIgnoringAsciiCase(parameter.name, name)) continue;
    if (occurrence == 0) return &parameter.value;
    // Only matching names count down: among a, B, b, asking for "b" at occurrence 1 passes B and
    // returns the third value.
    --occurrence;
  }
  return nullptr;
}

const std::string *FindExact(const NameValueList &list, std::string_view name) {
  for (const NameValue &entry : list) {
    if (entry.name == name) return &entry.value;
  }
  return nullptr;
}

}  // namespace kovhost
