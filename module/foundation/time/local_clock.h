// The machine's local clock and standard time-zone bias, behind one seam so
// that tests can fix "now".
//
// Local time here is always standard time: the zone's standard offset from
// UTC, with no daylight-saving rule, so that a time and the zone text printed
// beside it agree all year round.
#ifndef KOV_FOUNDATION_LOCAL_CLOCK_H
#define KOV_FOUNDATION_LOCAL_CLOCK_H

#include <cstdint>

// A broken-down local time in whole seconds.
struct KOVLocalTime {
  uint32_t year;    // e.g. 2002
  uint32_t month;   // 1 to 12
  uint32_t day;     // 1 to 31
  uint32_t hour;    // 0 to 23
  uint32_t minute;  // 0 to 59
  uint32_t second;  // 0 to 59
};

using KOVLocalClockFunction = KOVLocalTime (*)();

// The current local time from the installed clock (the machine's clock
// unless a test installed another). Thread-safe.
KOVLocalTime KOVReadLocalClock();

// Installs `clock` as the process-wide clock; null restores the machine's
// clock. Meant for tests; safe against concurrent readers.
void KOVSetLocalClock(KOVLocalClockFunction clock);

// The machine's clock: UTC now moved by the standard offset. Thread-safe.
KOVLocalTime KOVMachineLocalTime();

// Minutes west of UTC of the zone's standard time (POSIX `timezone` / 60).
// Each thread reads the zone (tzset()) once and again whenever the TZ
// variable's text differs from the one it read it under, so a changed TZ is
// seen at the next call. What TZ does not show goes unnoticed until TZ
// changes: a zone file (/etc/localtime with TZ unset, or the file TZ names)
// rewritten under a running process. Thread-safe.
int32_t KOVStandardBiasMinutes();

#endif  // KOV_FOUNDATION_LOCAL_CLOCK_H
