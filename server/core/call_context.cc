#include "core/call_context.h"

#include <cstring>

#include "core/database_services.h"
#include "core/host_allocator.h"
#include "core/page_services.h"

namespace kovhost {

CallContext::CallContext(Host &host, HostRequest &request, SessionStart start)
    : host_(host), request_(request), start_(start) {}

CallContext::~CallContext() {
  finish();
  mark_ = 0;
}

KOVRequest CallContext::record(uint32_t selector) {
  KOVRequest record;
  std::memset(&record, 0, sizeof record);
  record.hostUserData = this;
  record.selector = selector;
  record.pageService = &PageServiceCallback;
  record.databaseService = &DatabaseServiceCallback;
  record.allocate = &HostAllocate;
  record.release = &HostRelease;
  return record;
}

CallContext *CallContext::From(void *userData) {
  if (userData == nullptr) return nullptr;
  CallContext *context = static_cast<CallContext *>(userData);
  return context->mark_ == kLiveMark ? context : nullptr;
}

void CallContext::finish() { session_.reset(); }

}  // namespace kovhost
