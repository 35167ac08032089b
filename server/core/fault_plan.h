// Fault injection for tests: makes chosen host services fail so the module's
// failure paths can be exercised. Off (and nearly free) until a rule is set.
//
// Thread-safe.
#ifndef KOVHOST_FAULT_PLAN_H
#define KOVHOST_FAULT_PLAN_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/host_result_codes.h"

namespace kovhost {

enum class ServiceKind { kPage, kDatabase };

struct FaultDecision {
  enum class Action { kProceed, kFail, kBufferTooSmall };
  Action action = Action::kProceed;
  HostResult code = HostResult::kOk;  // for kFail
  uint32_t neededSize = 0;            // for kBufferTooSmall: written into the size slot(s)
};

class FaultPlan {
 public:
  // Every call of the service answers `code`.
  void failAlways(ServiceKind kind, uint32_t selector,
                  HostResult code = HostResult::kInjectedFault);
  // Only the `n`-th call (1 = the next one) from now on answers `code`.
  void failOnCall(ServiceKind kind, uint32_t selector, uint64_t n,
                  HostResult code = HostResult::kInjectedFault);
  // Every call of a text-returning service answers
  // KOV_RESULT_BUFFER_TOO_SMALL with `neededSize` in its size slot(s), so the
  // module's single retry fails as well.
  void answerBufferTooSmall(ServiceKind kind, uint32_t selector, uint32_t neededSize);
  // The `n`-th service call of any kind and selector from now on (1 = the
  // next one) answers `code`: that call alone, or with `persistent` that one
  // and every later one. Rules for single services come first.
  void failNthCall(uint64_t n, bool persistent, HostResult code = HostResult::kInjectedFault);
  // Calls of every service together since counting started, and the
  // selectors of the calls that were made to fail, in order.
  uint64_t totalCalls() const;
  std::vector<uint32_t> failedSelectors() const;
  // KOV_PAGE_REGISTER_TAG of this tag name (ASCII case ignored) is refused.
  void refuseTagRegistration(const std::string &tagName);
  // Drops every rule and every call count.
  void clear();

  // Calls are counted per service once counting is on (or any rule is set).
  void enableCallCounting();
  uint64_t callCount(ServiceKind kind, uint32_t selector) const;

  // For the services: counts the call and says what to do with it.
  FaultDecision onCall(ServiceKind kind, uint32_t selector);
  bool refusesTag(const std::string &tagName) const;

 private:
  struct Rule {
    FaultDecision::Action action = FaultDecision::Action::kProceed;
    bool always = true;
    uint64_t remaining = 0;  // calls left before the one that fails
    HostResult code = HostResult::kOk;
    uint32_t neededSize = 0;
  };
  using Key = std::pair<ServiceKind, uint32_t>;

  std::atomic<bool> active_{false};
  mutable std::mutex mutex_;
  std::map<Key, Rule> rules_;
  std::map<Key, uint64_t> counts_;
  std::set<std::string> refusedTags_;  // lower-cased
  uint64_t totalCalls_ = 0;
  uint64_t failFromCall_ = 0;  // 0: no such rule
  bool failPersistently_ = false;
  HostResult failCode_ = HostResult::kOk;
  std::vector<uint32_t> failedSelectors_;
};

}  // namespace kovhost

#endif  // KOVHOST_FAULT_PLAN_H
