// The state of one call of the module: which host and which request the
// callbacks serve, and the database session the module opened during it.
// A request record's host user data points at one of these.
//
// Not thread-safe: a call runs on one thread.
#ifndef KOVHOST_CALL_CONTEXT_H
#define KOVHOST_CALL_CONTEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/host_database_session.h"
#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "kov/module.h"

namespace kovhost {

class Host;

// How the call's database session is to begin. Only a call that will be run
// again after a conflict may begin deferred (Host::process); any other takes
// the write lock up front, so that it cannot meet one.
enum class SessionStart {
  kDeferred,     // a reader until its first write
  kWriteIntent,  // holding the write lock from the start
  kRefused,      // KOV_DB_INITIALIZE fails: the retries are used up
};

class CallContext {
 public:
  CallContext(Host &host, HostRequest &request, SessionStart start = SessionStart::kWriteIntent);
  // Rolls back a session the module left open.
  ~CallContext();
  CallContext(const CallContext &) = delete;
  CallContext &operator=(const CallContext &) = delete;

  // A request record whose callbacks and memory functions are the host core's
  // and whose host user data is this context.
  KOVRequest record(uint32_t selector);
  void *userData() { return this; }
  // The context behind a callback's first argument; null for anything that is
  // not a live context.
  static CallContext *From(void *userData);

  Host &host() { return host_; }
  HostRequest &request() { return request_; }
  std::unique_ptr<DatabaseSession> &session() { return session_; }
  SessionStart sessionStart() const { return start_; }
  // A database service met a conflict: the call's output is void and the
  // request is to run again.
  void noteConflict() { conflicted_ = true; }
  bool conflicted() const { return conflicted_; }
  // KOV_DB_INITIALIZE began a session; KOV_DB_TERMINATE ended one, landed
  // (committed) or not.
  void noteSessionBegun();
  void noteSessionEnded(bool landed);
  // A session of this call ended without its changes landing: a failed
  // commit, a database error that ended it, or one the module left open.
  // What the module wrote to the page may tell of changes never stored.
  bool lostChanges() const { return lostChanges_; }
  // Takes `bytes` from what the call may still write; false, taking
  // nothing, once that would pass the host's write limit.
  [[nodiscard]] bool chargeWrite(size_t bytes);

  // A session for a lookup the host makes for the module on `database` before
  // KOV_DB_INITIALIZE (the region property every tag asks for first), begun
  // deferred on a first try and kept for the call; null when none can be had (a
  // retry, no database, a refusal). KOV_DB_INITIALIZE on the same database then
  // takes it over (beginSession), so that the call reads in one transaction on
  // one connection instead of borrowing a second for the lookup.
  DatabaseSession *lookupSession(const std::shared_ptr<HostDatabase> &database);
  // Ends the lookup session, so that what the call sets next lands where
  // its later lookups see it.
  void endLookupSession();
  // The session KOV_DB_INITIALIZE begins: the lookup session when it is
  // open on `database` and begun as `writeIntent` asks, else a new one.
  std::unique_ptr<DatabaseSession> beginSession(const std::shared_ptr<HostDatabase> &database,
                                                bool writeIntent, HostResult *code);
  // Ends the call: a session still open is rolled back (the module did not
  // send KOV_DB_TERMINATE) and counts as lost.
  void finish();

 private:
  static constexpr uint64_t kLiveMark = 0x6B6F76686F737431ull;  // "kovhost1"
  uint64_t mark_ = kLiveMark;
  Host &host_;
  HostRequest &request_;
  const SessionStart start_;
  bool conflicted_ = false;
  bool sessionOpen_ = false;
  bool lostChanges_ = false;
  size_t written_ = 0;
  std::unique_ptr<DatabaseSession> session_;
  // Read only by the host's lookups; never counts as begun or lost.
  std::unique_ptr<DatabaseSession> lookupSession_;
};

}  // namespace kovhost

#endif  // KOVHOST_CALL_CONTEXT_H
