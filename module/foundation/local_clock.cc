#include "foundation/local_clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace {

std::atomic<KOVLocalClockFunction> gClock{nullptr};

// tzset() rewrites the `timezone` global; readers take the same lock so that
// they never see it half-written.
std::mutex &ZoneLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

int32_t KOVStandardBiasMinutes() {
  std::lock_guard<std::mutex> guard(ZoneLock());
  tzset();
  return static_cast<int32_t>(timezone / 60);
}

KOVLocalTime KOVMachineLocalTime() {
  int32_t bias = KOVStandardBiasMinutes();
  std::time_t local = std::time(nullptr) - static_cast<std::time_t>(bias) * 60;
  std::tm parts{};
  gmtime_r(&local, &parts);
  KOVLocalTime now;
  now.year = static_cast<uint32_t>(parts.tm_year + 1900);
  now.month = static_cast<uint32_t>(parts.tm_mon + 1);
  now.day = static_cast<uint32_t>(parts.tm_mday);
  now.hour = static_cast<uint32_t>(parts.tm_hour);
  now.minute = static_cast<uint32_t>(parts.tm_min);
  // A leap second reads as the last second of its minute.
  now.second = parts.tm_sec > 59 ? 59u : static_cast<uint32_t>(parts.tm_sec);
  return now;
}

KOVLocalTime KOVReadLocalClock() {
  KOVLocalClockFunction clock = gClock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : KOVMachineLocalTime();
}

void KOVSetLocalClock(KOVLocalClockFunction clock) {
  gClock.store(clock, std::memory_order_release);
}
