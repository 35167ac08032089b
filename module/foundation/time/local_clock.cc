#include "foundation/time/local_clock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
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

// What one thread last learnt of the zone, keyed by the TZ text it was
// learnt under. tzset() takes the C library's global lock and, with TZ
// unset, looks at /etc/localtime on every call; a request asks for the zone
// several times, and the zone changes only when TZ does.
struct ZoneSeen {
  static constexpr uint32_t kTextCapacity = 128;  // longer TZ texts are not kept
  bool known = false;
  bool zoneSet = false;  // TZ was in the environment
  uint32_t length = 0;
  char text[kTextCapacity];
  int32_t biasMinutes = 0;

  bool matches(const char *zone) const {
    if (!known || (zone != nullptr) != zoneSet) return false;
    return zone == nullptr || (std::strlen(zone) == length && std::memcmp(zone, text, length) == 0);
  }
  void remember(const char *zone, int32_t bias) {
    const std::size_t size = zone != nullptr ? std::strlen(zone) : 0;
    known = size < kTextCapacity;
    zoneSet = zone != nullptr;
    length = static_cast<uint32_t>(size);
    if (known && size != 0) std::memcpy(text, zone, size);
    biasMinutes = bias;
  }
};

thread_local ZoneSeen tZoneSeen;

int32_t ReadZoneBias() {
  std::lock_guard<std::mutex> guard(ZoneLock());
  tzset();
  return static_cast<int32_t>(timezone / 60);
}

}  // namespace

int32_t KOVStandardBiasMinutes() {
  const char *zone = std::getenv("TZ");
  if (tZoneSeen.matches(zone)) return tZoneSeen.biasMinutes;
  const int32_t bias = ReadZoneBias();
  tZoneSeen.remember(zone, bias);
  return bias;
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
