// The module's entry point and request dispatch.
#include "foundation/kov_string.h"
#include "host/host_services.h"
#include "host/region_properties.h"
#include "host/registration.h"
#include "kov/module.h"

namespace {

uint32_t dispatchTag(KOVRequest *request, KOVString &output) {
  KOVString name;
  KOVHost(request).tagName(name);
  if (KOVTagDisabledInRegion(request, name)) return KOV_RESULT_OK;
  KOVHandler handler = KOVFindTagHandler(name);
  return handler == nullptr ? KOV_RESULT_OK : handler(request, output);
}

uint32_t dispatchAction(KOVRequest *request, KOVString &output) {
  KOVString name;
  KOVHost(request).actionName(name);
  KOVHandler handler = KOVFindActionHandler(name);
  return handler == nullptr ? KOV_RESULT_OK : handler(request, output);
}

KOVHandler branchFor(uint32_t selector) {
  switch (selector) {
    case KOV_REQUEST_TAG: return dispatchTag;
    case KOV_REQUEST_ACTION: return dispatchAction;
    case KOV_REQUEST_GET_REGION_PROPERTIES: return KOVRegionEditorForm;
    case KOV_REQUEST_SET_REGION_PROPERTIES: return KOVStoreRegionProperties;
    default: return nullptr;
  }
}

// Whatever the handler appended reaches the page, also when it failed.
void writeOutput(KOVRequest *request, const KOVString &output) noexcept {
  try {
    KOVHost(request).writeText(output);
  } catch (...) {
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t ProcessKOVRequest(KOVRequest *request) {
  if (request == nullptr) return KOV_RESULT_UNKNOWN_SELECTOR;
  // No C++ exception may unwind into the host: memory exhaustion (from the
  // runtime heap or a host allocator that returned null) ends the request
  // with the general failure code after writing what was produced.
  try {
    switch (request->selector) {
      case KOV_REQUEST_INITIALIZE: return KOVRegisterModule(request);
      case KOV_REQUEST_TERMINATE: return KOV_RESULT_OK;
      default: break;
    }
    KOVHandler branch = branchFor(request->selector);
    if (branch == nullptr) return KOV_RESULT_UNKNOWN_SELECTOR;
    KOVString output;
    uint32_t result;
    try {
      result = branch(request, output);
    } catch (...) {
      writeOutput(request, output);
      return KOV_RESULT_GENERAL;
    }
    writeOutput(request, output);
    return result;
  } catch (...) {
    return KOV_RESULT_GENERAL;
  }
}
