// The module's entry point and request dispatch.
#include "abi/region_properties.h"
#include "abi/registration.h"
#include "foundation/memory/allocator.h"
#include "foundation/text/kov_string.h"
#include "host/host_services.h"
#include "host/kov_result.h"
#include "kov/module.h"

namespace {

KOVResult DispatchTag(KOVRequest *request, KOVString &output) {
  KOVString name;
  // A host that cannot name the tag leaves the name empty, which no handler has.
  (void)KOVHost(request).tagName(name);
  if (KOVTagDisabledInRegion(request, name)) return KOVResult::kOK;
  KOVHandler handler = KOVFindTagHandler(name);
  return handler == nullptr ? KOVResult::kOK : handler(request, output);
}

KOVResult DispatchAction(KOVRequest *request, KOVString &output) {
  KOVString name;
  // As for tags: an empty name finds no handler.
  (void)KOVHost(request).actionName(name);
  KOVHandler handler = KOVFindActionHandler(name);
  return handler == nullptr ? KOVResult::kOK : handler(request, output);
}

KOVHandler BranchFor(uint32_t selector) {
  switch (selector) {
    case KOV_REQUEST_TAG:
      return DispatchTag;
    case KOV_REQUEST_ACTION:
      return DispatchAction;
    case KOV_REQUEST_GET_REGION_PROPERTIES:
      return KOVRegionEditorForm;
    case KOV_REQUEST_SET_REGION_PROPERTIES:
      return KOVStoreRegionProperties;
    default:
      return nullptr;
  }
}

// Whatever the handler appended reaches the page, also when it failed.
void WriteOutput(KOVRequest *request, const KOVString &output) noexcept {
  try {
    // The request's result is the handler's: a page the host would not take
    // has nowhere else to go.
    (void)KOVHost(request).writeText(output);
  } catch (...) {
  }
}

// A failing request the handler reported without an error page (a host
// service that failed and whose code was passed on) still tells the visitor.
void ShowGeneralErrorPage(KOVRequest *request) noexcept {
  try {
    (void)KOVHost(request).showError("The request could not be completed.",
                                     "Please contact the webmaster to report this problem.");
  } catch (...) {
  }
}

// After memory ran out nothing more can be allocated: the texts go to the
// host as they stand in the library.
void ShowMemoryErrorPage(KOVRequest *request) noexcept {
  static const char kMessage[] = "The server ran out of memory.";
  static const char kSuggestion[] = "Please try again in a moment.";
  uint32_t messageSize = sizeof kMessage;
  uint32_t suggestionSize = sizeof kSuggestion;
  (void)request->pageService(request->hostUserData, KOV_PAGE_SHOW_ERROR,
                             const_cast<char *>(kMessage), &messageSize,
                             const_cast<char *>(kSuggestion), &suggestionSize, nullptr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t ProcessKOVRequest(KOVRequest *request) {
  if (request == nullptr) return KOV_RESULT_UNKNOWN_SELECTOR;
  // No C++ exception may unwind into the host: memory exhaustion (from the
  // runtime heap or a host allocator that returned null) ends the request
  // with the general failure code after writing what was produced.
  try {
    switch (request->selector) {
      case KOV_REQUEST_INITIALIZE:
        return KOVResultCode(KOVRegisterModule(request));
      case KOV_REQUEST_TERMINATE:
        // The host may shut its allocator down once this returns.
        KOVRemoveHostAllocator();
        return KOV_RESULT_OK;
      default:
        break;
    }
    KOVHandler branch = BranchFor(request->selector);
    if (branch == nullptr) return KOV_RESULT_UNKNOWN_SELECTOR;
    KOVBeginErrorPageWatch();
    KOVString output;
    KOVResult result;
    try {
      result = branch(request, output);
    } catch (...) {
      WriteOutput(request, output);
      ShowMemoryErrorPage(request);
      return KOV_RESULT_GENERAL;
    }
    WriteOutput(request, output);
    if (result != KOVResult::kOK && !KOVErrorPageWasShown()) ShowGeneralErrorPage(request);
    return KOVResultCode(result);
  } catch (...) {
    return KOV_RESULT_GENERAL;
  }
}
