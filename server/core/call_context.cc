#include "core/call_context.h"

#include <cstring>

#include "core/database_services.h"
#include "core/host.h"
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

void CallContext::noteSessionBegun() {
  // A session begun over one that never ended replaces it unlanded.
  if (sessionOpen_) lostChanges_ = true;
  sessionOpen_ = true;
}

void CallContext::noteSessionEnded(bool landed) {
  sessionOpen_ = false;
  if (!landed) lostChanges_ = true;
}

bool CallContext::chargeWrite(size_t bytes) {
  const size_t limit = host_.writeLimit();
  if (written_ > limit || bytes > limit - written_) return false;
  written_ += bytes;
  return true;
}

void CallContext::finish() {
  if (sessionOpen_) noteSessionEnded(false);
  session_.reset();
}

}  // namespace kovhost
