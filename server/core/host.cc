/*
 * Runs requests through the module's entry function and holds the databases, data sources and
 * region store behind configMutex_. initialize and terminate send an empty request through
 * process, which gives each try its own CallContext by way of call. When a try reports a conflict,
 * process puts the request's recorded results back with RecordedMark and runs it again, up to a
 * limit. The retry counters are atomics outside the mutex.
 */
#include "core/host.h"

#include <utility>

#include "core/call_context.h"
#include "core/host_result_codes.h"

namespace kovhost {

Host::Host(ModuleEntry entry)
    : entry_(entry), regionStore_(std::make_shared<InMemoryRegionPropertyStore>()) {}

Host::~Host() = default;

void Host::setDefaultDatabase(std::shared_ptr<HostDatabase> database) {
  std::lock_guard<std::mutex> lock(configMutex_);
  defaultDatabase_ = std::move(database);
}

std::shared_ptr<HostDatabase> Host::defaultDatabase() const {
  std::lock_guard<std::mutex> lock(configMutex_);
  return defaultDatabase_;
}

void Host::addDataSource(const std::string &name, DataSource source) {
  std::lock_guard<std::mutex> lock(configMutex_);
  dataSources_[name] = std::move(source);
}

HostResult Host::resolveDatabase(const std::string *connectionText,
                                 std::shared_ptr<HostDatabase> *database) const {
  std::string source;
  std::string user;
  std::string password;
  if (connectionText != nullptr) {
    // The module joins the three parts with commas and escapes nothing; a
    // comma inside the user name therefore stays with the user name.
    const size_t first = connectionText->find(',');
    source = connectionText->substr(0, first);
    if (first != std::string::npos) {
      const size_t last = connectionText->rfind(',');
      // With one comma, as in "src,bob", the rest is the user and the password stays empty;
      // "src,a,b,pw" gives user "a,b" and password "pw".
      if (last == first) {
        user = connectionText->substr(first + 1);
      } else {
        user = connectionText->substr(first + 1, last - first - 1);
        password = connectionText->substr(last + 1);
      }
    }
  }
  std::lock_guard<std::mutex> lock(configMutex_);
  // An empty source means the default database; a user or password given with it is not compared.
  if (source.empty()) {
    *database = defaultDatabase_;
    return *database != nullptr ? HostResult::kOk : HostResult::kNotFound;
  }
  auto found = dataSources_.find(source);
  if (found == dataSources_.end() || found->second.database == nullptr) {
    return HostResult::kNotFound;
  }
  // An empty user or password in the data source accepts whatever was sent; a set one must match
  // exactly.
  if ((!found->second.user.empty() && found->second.user != user) ||
      (!found->second.password.empty() && found->second.password != password)) {
    return HostResult::kRefused;
  }
  *database = found->second.database;
  return HostResult::kOk;
}

void Host::setRegionStore(std::shared_ptr<RegionPropertyStore> store) {
  std::lock_guard<std::mutex> lock(configMutex_);
  // Null is ignored, so the store made in the constructor or set last stays in use.
  if (store != nullptr) regionStore_ = std::move(store);
}

std::shared_ptr<RegionPropertyStore> Host::regionStore() const {
  std::lock_guard<std::mutex> lock(configMutex_);
  return regionStore_;
}

uint32_t Host::initialize() {
  // Starts from an empty registration, so nothing from an earlier initialize carries over.
  registration_.clear();
  HostRequest request;
  return process(KOV_REQUEST_INITIALIZE, request);
}

uint32_t Host::terminate() {
  HostRequest request;
  return process(KOV_REQUEST_TERMINATE, request);
}

namespace {

// What a module call records into a request, to be put back when a try is
// discarded. The output, error pages and headers only grow during a call.
struct RecordedMark {
  explicit RecordedMark(const HostRequest &request)
      : outputSize(request.output.size()),
        errorPages(request.errorPages.size()),
        headers(request.responseHeaders.size()),
        pageVariables(request.pageVariables) {}

  void restore(HostRequest &request) const {
    request.output.resize(outputSize);
    request.errorPages.resize(errorPages);
    request.responseHeaders.resize(headers);
    request.pageVariables = pageVariables;
  }

  size_t outputSize;
  size_t errorPages;
  size_t headers;
  // Copied whole, since a size alone could not bring back overwritten values.
  std::map<std::string, std::string> pageVariables;
};

}  // namespace

uint32_t Host::call(uint32_t selector, HostRequest &request, SessionStart start,
                    CallOutcome *outcome) {
  CallContext context(*this, request, start);
  KOVRequest record = context.record(selector);
  const uint32_t result = entry_(&record);
  context.finish();
  outcome->conflicted = context.conflicted();
  outcome->lostChanges = context.lostChanges();
  return result;
}

uint32_t Host::process(uint32_t selector, HostRequest &request) {
  // Refused as a service would be, in the module's result channel.
  if (entry_ == nullptr) return HostResultCode(HostResult::kRefused);
  const RecordedMark mark(request);
  SessionStart start = SessionStart::kDeferred;
  for (int tried = 1;; ++tried) {
    CallOutcome outcome;
    const uint32_t result = call(selector, request, start, &outcome);
    if (!outcome.conflicted && outcome.lostChanges) {
      // Changes were lost without a conflict, so there is no further try: the recorded results are
      // dropped, and an error page and a general failure replace the module's own result.
      mark.restore(request);
      request.errorPages.push_back({kLostChangesMessage, kLostChangesSuggestion});
      return KOV_RESULT_GENERAL;
    }
    if (!outcome.conflicted || start == SessionStart::kRefused) return result;
    mark.restore(request);
    // Each conflicted try before the limit leads to a retry with write intent. If the try at the
    // limit conflicts too, one last run starts as kRefused, and a conflict there no longer loops.
    // With a limit of 3, that makes at most four runs and two counted retries.
    if (tried == kMaxTries) {
      exhausted_.fetch_add(1, std::memory_order_relaxed);
      start = SessionStart::kRefused;
      continue;
    }
    retries_.fetch_add(1, std::memory_order_relaxed);
    ++request.retries;
    start = SessionStart::kWriteIntent;
  }
}

// The two loads are separate, so counts read while requests run may not belong to the same
// instant.
RetryCounts Host::retryCounts() const {
  RetryCounts counts;
  counts.retries = retries_.load(std::memory_order_relaxed);
  counts.exhausted = exhausted_.load(std::memory_order_relaxed);
  return counts;
}

}  // namespace kovhost
