#include "core/call_context.h"

#include <cstring>
#include <utility>

#include "core/database_services.h"
#include "core/host.h"
#include "core/host_allocator.h"
#include "core/host_result_codes.h"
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

DatabaseSession *CallContext::lookupSession(const std::shared_ptr<HostDatabase> &database) {
  // Retries take the write lock from the start; a lookup session would take
  // it early, beside whatever else the call does, so they look up alone.
  if (start_ != SessionStart::kDeferred || database == nullptr) return nullptr;
  if (lookupSession_ != nullptr && lookupSession_->isOpen() &&
      lookupSession_->database() == database.get()) {
    return lookupSession_.get();
  }
  endLookupSession();  // one that failed lets go of its connection first
  HostResult code = HostResult::kOk;
  lookupSession_ = DatabaseSession::Begin(database, false, &code);
  if (code != HostResult::kOk) lookupSession_.reset();
  return lookupSession_.get();
}

void CallContext::endLookupSession() {
  // It only read: ending it as landed keeps what its connection knows of
  // the tables, which a rollback would make it read again. A commit that
  // fails loses nothing and ends it all the same.
  if (lookupSession_ != nullptr && lookupSession_->isOpen()) (void)lookupSession_->commit();
  lookupSession_.reset();
}

std::unique_ptr<DatabaseSession> CallContext::beginSession(
    const std::shared_ptr<HostDatabase> &database, bool writeIntent, HostResult *code) {
  std::unique_ptr<DatabaseSession> taken = std::move(lookupSession_);
  if (taken != nullptr && taken->isOpen() && !writeIntent && database != nullptr &&
      taken->database() == database.get()) {
    *code = HostResult::kOk;
    return taken;
  }
  if (taken != nullptr && taken->isOpen()) (void)taken->commit();  // it only read, as above
  taken.reset();
  return DatabaseSession::Begin(database, writeIntent, code);
}

void CallContext::finish() {
  if (sessionOpen_) noteSessionEnded(false);
  session_.reset();
  endLookupSession();
}

}  // namespace kovhost
