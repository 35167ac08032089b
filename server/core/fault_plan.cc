/*
 * Decides for each service call reported to onCall whether it proceeds, fails or answers that the
 * buffer is too small. Setters store one rule per pair of kind and selector, or a single plan-wide
 * rule; onCall counts the call, then turns to the plan-wide rule only when the pair has none of
 * its own. The maps and counters are guarded by mutex_. Until a setter or enableCallCounting
 * raises the atomic active_, onCall returns before locking and counts nothing.
 */
#include "core/fault_plan.h"

namespace kovhost {
namespace {

std::string AsciiLowered(const std::string &text) {
  std::string lowered = text;
  for (char &c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

void FaultPlan::failAlways(ServiceKind kind, uint32_t selector, HostResult code) {
  std::lock_guard<std::mutex> lock(mutex_);
  Rule rule;
  rule.action = FaultDecision::Action::kFail;
  rule.code = code;
  rules_[{kind, selector}] = rule;
  active_ = true;
}

void FaultPlan::failOnCall(ServiceKind kind, uint32_t selector, uint64_t n, HostResult code) {
  if (n == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Rule rule;
  rule.action = FaultDecision::Action::kFail;
  rule.always = false;
  // n counts from the next call, so n = 3 stores 2: two calls proceed and lower it to 0, and the
  // third one fails.
  rule.remaining = n - 1;
  rule.code = code;
  rules_[{kind, selector}] = rule;
  active_ = true;
}

void FaultPlan::answerBufferTooSmall(ServiceKind kind, uint32_t selector, uint32_t neededSize) {
  std::lock_guard<std::mutex> lock(mutex_);
  Rule rule;
  rule.action = FaultDecision::Action::kBufferTooSmall;
  rule.neededSize = neededSize;
  rules_[{kind, selector}] = rule;
  active_ = true;
}

void FaultPlan::failNthCall(uint64_t n, bool persistent, HostResult code) {
  if (n == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The position is absolute: with 10 calls already counted, n = 2 gives 12. A zero n is turned
  // away above because, before any call is counted, it would give 0, the mark for no rule.
  failFromCall_ = totalCalls_ + n;
  failPersistently_ = persistent;
  failCode_ = code;
  active_ = true;
}

uint64_t FaultPlan::totalCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return totalCalls_;
}

std::vector<uint32_t> FaultPlan::failedSelectors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedSelectors_;
}

void FaultPlan::refuseTagRegistration(const std::string &tagName) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusedTags_.insert(AsciiLowered(tagName));
  active_ = true;
}

void FaultPlan::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
  counts_.clear();
  refusedTags_.clear();
  totalCalls_ = 0;
  // Zero alone switches the plan-wide rule off; failPersistently_ and failCode_ may keep old
  // values, since failNthCall sets both anew.
  failFromCall_ = 0;
  failedSelectors_.clear();
  active_ = false;
}

void FaultPlan::enableCallCounting() { active_ = true; }

uint64_t FaultPlan::callCount(ServiceKind kind, uint32_t selector) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = counts_.find({kind, selector});
  return found == counts_.end() ? 0 : found->second;
}

FaultDecision FaultPlan::onCall(ServiceKind kind, uint32_t selector) {
  FaultDecision decision;
  if (!active_.load(std::memory_order_relaxed)) return decision;
  std::lock_guard<std::mutex> lock(mutex_);
  const Key key{kind, selector};
  ++counts_[key];
  ++totalCalls_;
  auto found = rules_.find(key);
  if (found == rules_.end()) {
    const bool hit = failFromCall_ != 0 && (failPersistently_ ? totalCalls_ >= failFromCall_
                                                              : totalCalls_ == failFromCall_);
    if (hit) {
      decision.action = FaultDecision::Action::kFail;
      decision.code = failCode_;
      failedSelectors_.push_back(selector);
    }
    return decision;
  }
  Rule &rule = found->second;
  if (!rule.always) {
    if (rule.remaining > 0) {
      --rule.remaining;
      return decision;
    }
    decision.action = FaultDecision::Action::kFail;
    decision.code = rule.code;
    // A failOnCall rule fires once; with it erased, later calls fall through to the plan-wide
    // rule. The reference `rule` dies here, so its code is copied out first.
    rules_.erase(found);
    return decision;
  }
  decision.action = rule.action;
  decision.code = rule.code;
  decision.neededSize = rule.neededSize;
  return decision;
}

bool FaultPlan::refusesTag(const std::string &tagName) const {
  if (!active_.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return refusedTags_.count(AsciiLowered(tagName)) != 0;
}

}  // namespace kovhost
