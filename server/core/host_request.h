// Everything the host knows about one page or action request, and what the
// module's services record into it. A host fills one per request (and per
// tag call: tag name, parameters and body change from tag to tag while the
// recorded output, variables and headers accumulate).
//
// Not thread-safe: one request belongs to one thread at a time.
#ifndef KOVHOST_HOST_REQUEST_H
#define KOVHOST_HOST_REQUEST_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/request_id.h"

namespace kovhost {

struct NameValue {
  std::string name;
  std::string value;
};

using NameValueList = std::vector<NameValue>;

struct ErrorPage {
  std::string message;
  std::string suggestion;
};

struct HostRequest {
  // ---- given by the host ----
  std::string tagName;
  NameValueList tagParameters;  // in tag order; a name may occur more than once
  std::string tagBody;
  std::string actionName;
  NameValueList pageArguments;  // exact-case names
  NameValueList formArguments;  // exact-case names; values may hold zero bytes
  NameValueList cookies;        // exact-case names
  std::map<std::string, std::string> cgiVariables;
  std::string siteDomain;
  std::string siteRootPath;
  std::string virtualHost;
  std::string filesFolder;
  std::string regionKey;  // region properties are kept per key
  uint32_t uniqueId = NextRequestId();

  // ---- recorded by the services ----
  std::string output;                                // every KOV_PAGE_WRITE_TEXT, appended
  std::vector<ErrorPage> errorPages;                 // every KOV_PAGE_SHOW_ERROR, in order
  std::map<std::string, std::string> pageVariables;  // KOV_PAGE_SET_PAGE_VARIABLE, for later tags
  NameValueList responseHeaders;                     // KOV_PAGE_SET_RESPONSE_HEADER, in order
  uint32_t retries = 0;  // module runs discarded after a database conflict
  // KOV_PAGE_LOG_NOTE, in order, for the operator's log. Not taken back when
  // a try is run again: the module rate-limits its notes, so a note of a
  // discarded try is not sent a second time.
  std::vector<std::string> logNotes;

  // Clears what the services recorded, keeping what the host gave.
  void clearRecorded();
};

// The value of the `occurrence`-th (from 0) parameter whose name equals
// `name` without regard to ASCII case. Null when there is none.
const std::string *FindTagParameter(const HostRequest &request, std::string_view name,
                                    uint32_t occurrence);

// The first entry whose name equals `name` exactly. Null when there is none.
const std::string *FindExact(const NameValueList &list, std::string_view name);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace kovhost

#endif  // KOVHOST_HOST_REQUEST_H
