/*
 * Keeps one table in which each login attempt touches two entries, one for the address and one for
 * the user name, and the longer wait of the two applies. A caller asks admit first, checks the
 * password only on 0, then reports the outcome through recordFailure or recordSuccess. Refused and
 * failed attempts both feed countAttempt, which starts lock-outs. The private helpers expect the
 * lock to be held already.
 */
#include "app/admin/login_throttle.h"

#include <algorithm>
#include <utility>

namespace kovhost {
namespace {

// The prefixes keep an address and a user name with the same text apart in the one map.
std::string AddressKey(const std::string &address) { return "a:" + address; }
// Long names are cut, so that made-up ones cannot fill memory.
std::string UserKey(const std::string &user) { return "u:" + user.substr(0, 256); }

// Rounds milliseconds up: 1000 gives 1 and 1001 gives 2.
long long WholeSecondsUntil(LoginThrottle::Clock::time_point until,
                            LoginThrottle::Clock::time_point now) {
  if (until <= now) return 0;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
  return (wait + 999) / 1000;
}

}  // namespace

// `now` is called before the lock is taken, so it must bear concurrent calls.
LoginThrottle::LoginThrottle(LoginPolicy policy, std::function<Clock::time_point()> now)
    : policy_(policy), now_(std::move(now)) {}

// May erase other entries to make room, so a reference from an earlier call must not be used after
// this one.
LoginThrottle::Entry &LoginThrottle::entryFor(const std::string &key, Clock::time_point now) {
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    if (entries_.size() >= policy_.maximumEntries) makeRoom(now);
    found = entries_.emplace(key, Entry()).first;
  } else if (now - found->second.lastSeen >= policy_.forgetAfter &&
             now >= found->second.lockedUntil) {
    found->second = Entry();
  }
  found->second.lastSeen = now;
  found->second.touch = ++touches_;
  return found->second;
}

void LoginThrottle::countAttempt(Entry &entry, Clock::time_point now) {
  // A lock-out runs its course; attempts during it do not prolong it.
  if (entry.lockedUntil > now) return;
  if (entry.windowAttempts == 0 || now - entry.windowStart >= policy_.burstWindow) {
    entry.windowStart = now;
    entry.windowAttempts = 0;
  }
  // With the default policy, the 20th attempt inside 60 seconds starts a 15-minute lock-out. The
  // count restarts at zero for the time after it.
  if (++entry.windowAttempts >= policy_.burstAttempts) {
    entry.lockedUntil = now + policy_.lockout;
    entry.windowAttempts = 0;
  }
}

// Drops the forgotten entries, then those no longer waiting; an entry that
// still holds someone back goes only when nothing else can.
void LoginThrottle::makeRoom(Clock::time_point now) {
  auto waiting = [now](const Entry &entry) {
    return entry.notBefore > now || entry.lockedUntil > now;
  };
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Erasing an entry loses its failure count too, so that key's next failure waits only the
    // first delay again.
    it = waiting(it->second) ? std::next(it) : entries_.erase(it);
  }
  if (entries_.size() < policy_.maximumEntries) return;
  auto oldest = std::min_element(
      entries_.begin(), entries_.end(),
      [](const auto &a, const auto &b) { return a.second.touch < b.second.touch; });
  entries_.erase(oldest);
}

long long LoginThrottle::admit(const std::string &address, const std::string &user) {
  const Clock::time_point now = now_();
  std::lock_guard<std::mutex> hold(lock_);
  Clock::time_point until = now;
  for (const std::string &key : {AddressKey(address), UserKey(user)}) {
    auto found = entries_.find(key);
    if (found == entries_.end()) continue;
    // Looked up with find, so an attempt that is let through adds no entry.
    until = std::max({until, found->second.notBefore, found->second.lockedUntil});
  }
  if (until <= now) return 0;
  // Both keys are charged, even when only one of them was waiting.
  for (const std::string &key : {AddressKey(address), UserKey(user)}) {
    countAttempt(entryFor(key, now), now);
  }
  // The lock-out may have begun with this very attempt.
  for (const std::string &key : {AddressKey(address), UserKey(user)}) {
    until = std::max(until, entries_[key].lockedUntil);
  }
  return WholeSecondsUntil(until, now);
}

long long LoginThrottle::recordFailure(const std::string &address, const std::string &user) {
  const Clock::time_point now = now_();
  std::lock_guard<std::mutex> hold(lock_);
  Clock::time_point until = now;
  for (const std::string &key : {AddressKey(address), UserKey(user)}) {
    Entry &entry = entryFor(key, now);
    ++entry.failures;
    std::chrono::seconds delay = policy_.firstDelay;
    // By default failures 1, 2 and 3 wait 1, 2 and 4 seconds; the 7th reaches 64 and is cut to 60.
    // Stopping at the cap also keeps the doubling from overflowing.
    for (int i = 1; i < entry.failures && delay < policy_.maximumDelay; ++i) delay *= 2;
    entry.notBefore = now + std::min(delay, policy_.maximumDelay);
    countAttempt(entry, now);
    until = std::max({until, entry.notBefore, entry.lockedUntil});
  }
  return WholeSecondsUntil(until, now);
}

// Erasing the entries also lifts any wait or lock-out on them; an absent key is no error.
void LoginThrottle::recordSuccess(const std::string &address, const std::string &user) {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.erase(AddressKey(address));
  entries_.erase(UserKey(user));
}

}  // namespace kovhost
