// Slows down password guessing at the administration pages. Each failed
// login makes the client address and the user name (existing or not) wait
// before their next password is checked: 1 s after the first failure, then
// twice as long after each further one, up to a cap. Attempts made while
// waiting are refused unchecked; a burst of them (an attacker that ignores
// Retry-After) locks the address or user out for a longer while. A success
// clears the address and the user; a quiet hour forgets them.
//
// Thread-safe: one lock around the table. The table is bounded; when full,
// the entries that matter least (those not waiting) make room first.
#ifndef KOVHOST_APP_LOGIN_THROTTLE_H
#define KOVHOST_APP_LOGIN_THROTTLE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace kovhost {

// How long failures hold a client or a user back.
struct LoginPolicy {
  std::chrono::seconds firstDelay{1};
  std::chrono::seconds maximumDelay{60};
  int burstAttempts = 20;  // attempts (failed or refused) within burstWindow...
  std::chrono::seconds burstWindow{60};
  std::chrono::seconds lockout{15 * 60};  // ...lock out for this long
  std::chrono::seconds forgetAfter{60 * 60};
  size_t maximumEntries = 10000;
};

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  LoginThrottle() : LoginThrottle(LoginPolicy(), Clock::now) {}
  LoginThrottle(LoginPolicy policy, std::function<Clock::time_point()> now);

  // Whole seconds (rounded up) before a password from `address` for `user`
  // may be checked; 0 when it may be now. A non-zero answer counts as a
  // refused attempt.
  long long admit(const std::string &address, const std::string &user);
  // Returns the whole seconds before the next check of either.
  long long recordFailure(const std::string &address, const std::string &user);
  void recordSuccess(const std::string &address, const std::string &user);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point notBefore{};
    Clock::time_point lockedUntil{};
    Clock::time_point windowStart{};
    int windowAttempts = 0;
    Clock::time_point lastSeen{};
    uint64_t touch = 0;  // order of last use, for making room
  };

  Entry &entryFor(const std::string &key, Clock::time_point now);
  void countAttempt(Entry &entry, Clock::time_point now);
  void makeRoom(Clock::time_point now);

  LoginPolicy policy_;
  std::function<Clock::time_point()> now_;
  std::mutex lock_;
  std::map<std::string, Entry> entries_;
  uint64_t touches_ = 0;  // "a:" address, "u:" user
};

}  // namespace kovhost

#endif  // KOVHOST_APP_LOGIN_THROTTLE_H
