// Runs store-layer code inside one request served by the test host: the
// harness's host calls a probe entry instead of ProcessKOVRequest, and the
// probe runs the test's body with the request record the host built, so
// that every host call of the body goes through the real callbacks.
#ifndef KOV_TESTS_STORE_STORE_PROBE_H
#define KOV_TESTS_STORE_STORE_PROBE_H

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/text/kov_string.h"
#include "kov/module.h"
#include "store/request_session.h"
#include "support/kov_result_printer.h"
#include "support/module_harness.h"

namespace storetest {

using Body = std::function<KOVResult(KOVRequest *)>;

inline Body &ProbeBody() {
  static Body body;
  return body;
}

inline uint32_t ProbeEntry(KOVRequest *request) {
  if (request->selector != KOV_REQUEST_TAG) return ProcessKOVRequest(request);
  return KOVResultCode(ProbeBody()(request));
}

// One tag request whose handling is `body`. Not for concurrent use.
inline kovtest::RunResult RunInRequest(kovtest::ModuleHarness &harness, Body body) {
  ProbeBody() = std::move(body);
  harness.host().setModuleEntry(&ProbeEntry);
  kovhost::HostRequest request = harness.page();
  kovtest::RunResult result = harness.run(KOV_REQUEST_TAG, request);
  harness.host().setModuleEntry(&ProcessKOVRequest);
  // What the body captured (texts on the host's heap) goes while the module
  // still runs, not at exit after the module has been terminated.
  ProbeBody() = nullptr;
  return result;
}

// The same inside a database session on the host's default database.
inline kovtest::RunResult RunInSession(kovtest::ModuleHarness &harness, Body body) {
  return RunInRequest(harness, [body](KOVRequest *request) {
    KOVResult begun = KOVBeginDatabaseSession(request, KOVDatabaseLogin());
    if (begun != KOVResult::kOK) return begun;
    KOVResult result = body(request);
    KOVEndDatabaseSession(request);
    return result;
  });
}

inline std::string str(const KOVString &text) { return std::string(text.text(), text.length()); }
inline KOVString kov(const std::string &text) {
  return KOVString(text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace storetest

#endif  // KOV_TESTS_STORE_STORE_PROBE_H
