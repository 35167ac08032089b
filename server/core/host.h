// The host side of the module interface, in process: the registration the
// module made, its region properties, the databases it may use, the fault
// plan, and the module's entry point.
//
// Thread-safe once configured: a server configures the databases, the region
// store and the renames before its first request, then calls process() from
// many threads. The fault plan, registration and region store are
// thread-safe at any time.
#ifndef KOVHOST_HOST_H
#define KOVHOST_HOST_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/call_context.h"
#include "core/fault_plan.h"
#include "core/host_database.h"
#include "core/host_request.h"
#include "core/host_result_codes.h"
#include "core/module_registration.h"
#include "core/region_property_store.h"
#include "kov/module.h"

namespace kovhost {

// A database the module may name in KOV_DB_INITIALIZE. An empty user or
// password is not checked; a non-empty one must match what the module
// passes.
struct DataSource {
  std::shared_ptr<HostDatabase> database;
  std::string user;
  std::string password;
};

// How often module requests met a database conflict and were run again.
struct RetryCounts {
  uint64_t retries = 0;    // runs after the first
  uint64_t exhausted = 0;  // requests that met a conflict on every try
};

class Host {
 public:
  // Tries of one module request that meet a database conflict before the
  // request is answered with the database error.
  static constexpr int kMaxTries = 5;
  // Bytes one module call may write to the database, values and records;
  // past it the database services answer HostResult::kWriteLimit.
  static constexpr size_t kDefaultWriteLimit = size_t{1} << 20;
  // The error page of a request whose changes did not land.
  static constexpr char kLostChangesMessage[] = "The changes could not be saved in the database.";
  static constexpr char kLostChangesSuggestion[] =
      "Please try again in a moment. If this goes on, please contact the webmaster to report "
      "this problem.";

  using ModuleEntry = uint32_t (*)(KOVRequest *);

  // `entry` is the module's ProcessKOVRequest (linked in, or from dlsym).
  explicit Host(ModuleEntry entry = nullptr);
  ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  void setModuleEntry(ModuleEntry entry) { entry_ = entry; }

  // The database of KOV_DB_INITIALIZE with null slots (and of an empty
  // source name).
  void setDefaultDatabase(std::shared_ptr<HostDatabase> database);
  std::shared_ptr<HostDatabase> defaultDatabase() const;
  void addDataSource(const std::string &name, DataSource source);
  // The database for KOV_DB_INITIALIZE: null text = default; otherwise
  // "source,user,password". HostResult::kNotFound for an unknown source or no
  // default, HostResult::kRefused for credentials that do not match.
  HostResult resolveDatabase(const std::string *connectionText,
                             std::shared_ptr<HostDatabase> *database) const;

  // Replaces the in-memory store every Host starts with.
  void setRegionStore(std::shared_ptr<RegionPropertyStore> store);
  std::shared_ptr<RegionPropertyStore> regionStore() const;

  void setWriteLimit(size_t bytes) { writeLimit_.store(bytes, std::memory_order_relaxed); }
  size_t writeLimit() const { return writeLimit_.load(std::memory_order_relaxed); }

  ModuleRegistration &registration() { return registration_; }
  FaultPlan &faults() { return faults_; }

  // Send KOV_REQUEST_INITIALIZE (clearing an earlier registration first)
  // and KOV_REQUEST_TERMINATE.
  [[nodiscard]] uint32_t initialize();
  [[nodiscard]] uint32_t terminate();
  // Calls the module with `selector` for `request`, serving its callbacks from
  // a fresh CallContext, and rolls back a database session it left open.
  // Returns the module's result code (that of HostResult::kRefused without
  // an entry point).
  //
  // When a database service met a conflict with another session (nothing of
  // the try landed), what the try recorded into `request` is discarded and
  // the module is called again, its session now taking the write lock from
  // the start. Only the last try's output, page variables, headers and error
  // pages stay; request.retries counts the extra runs. After kMaxTries tries
  // that all met a conflict the module runs once more with KOV_DB_INITIALIZE
  // failing, so the visitor gets the module's own database error page.
  //
  // A call whose session ended without landing for any other reason (a
  // failed commit: a full disk, a read-only file) is not run again: what it
  // recorded is discarded (its output may tell of an order that was never
  // stored, and hold host tags that would send it), an error page of
  // kLostChangesMessage takes its place, and the result is
  // KOV_RESULT_GENERAL.
  [[nodiscard]] uint32_t process(uint32_t selector, HostRequest &request);
  RetryCounts retryCounts() const;

 private:
  struct CallOutcome {
    bool conflicted = false;
    bool lostChanges = false;
  };
  [[nodiscard]] uint32_t call(uint32_t selector, HostRequest &request, SessionStart start,
                              CallOutcome *outcome);

  ModuleEntry entry_;
  std::atomic<uint64_t> retries_{0};
  std::atomic<uint64_t> exhausted_{0};
  std::atomic<size_t> writeLimit_{kDefaultWriteLimit};
  ModuleRegistration registration_;
  FaultPlan faults_;
  mutable std::mutex configMutex_;
  std::shared_ptr<RegionPropertyStore> regionStore_;
  std::shared_ptr<HostDatabase> defaultDatabase_;
  std::map<std::string, DataSource> dataSources_;
};

}  // namespace kovhost

#endif  // KOVHOST_HOST_H
