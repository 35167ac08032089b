// KOVDateTime: a local date and time as a calendar day number and the
// seconds of that day, with calendar arithmetic and text forms.
//
// The day number is the truncated astronomical Julian Date of the day's
// midnight (Julian Day Number minus one; 1 January 2000 is 2451544), on the
// Gregorian calendar. Values are plain copies; one value is not to be
// changed from two threads.
#ifndef KOV_FOUNDATION_DATE_TIME_H
#define KOV_FOUNDATION_DATE_TIME_H

#include <cstdint>

#include "foundation/memory/object.h"
#include "foundation/text/kov_string.h"

class KOVNumber;

class KOVDateTime : public KOVObject {
 public:
  // Templates for format(). Each code is its letters between two 0x01 bytes.
  static const char kTimeTemplate[];  // 13:04:05
  static const char kDateTemplate[];  // 2/05/2002
  // The date form of HTTP headers and cookies: Tue, 05 Mar 2002 13:04:04 +0100
  static const char kHTTPDateTemplate[];

  // The current local time (from KOVReadLocalClock), whole seconds.
  KOVDateTime();
  static KOVDateTime now() { return KOVDateTime(); }
  // Seconds beyond one day carry into the day number.
  KOVDateTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 0, uint32_t minute = 0,
              uint32_t second = 0);
  KOVDateTime(const KOVDateTime &other) = default;
  KOVDateTime &operator=(const KOVDateTime &other) = default;

  uint32_t dayNumber() const { return day_; }
  uint32_t secondsOfDay() const { return seconds_; }

  uint32_t year() const;
  uint32_t month() const;       // 1 to 12
  uint32_t dayOfMonth() const;  // 1 to 31
  uint32_t hour() const { return seconds_ / 3600; }
  uint32_t minute() const { return seconds_ % 3600 / 60; }
  uint32_t second() const { return seconds_ % 60; }

  // Carry into (borrow from) the day number at midnight.
  void addSeconds(uint32_t n);
  void subtractSeconds(uint32_t n);
  void addMinutes(uint32_t n);
  void subtractMinutes(uint32_t n);
  void addHours(uint32_t n);
  void subtractHours(uint32_t n);

  uint32_t dayOfWeek() const;   // 1 = Sunday ... 7 = Saturday
  uint32_t dayOfYear() const;   // 1 to 366
  uint32_t weekOfYear() const;  // (day of year - 1) / 7 + 1
  bool isLeapYear() const { return isLeapYear(year()); }
  uint32_t daysInMonth() const { return daysInMonth(month(), year()); }
  static bool isLeapYear(uint32_t year);
  // 0 for a month outside 1 to 12.
  static uint32_t daysInMonth(uint32_t month, uint32_t year);
  // The calendar formula's day number of a date.
  static uint32_t dayNumberOf(uint32_t year, uint32_t month, uint32_t day);
  // The calendar date of a day number; any pointer may be null.
  static void dateOf(uint32_t dayNumber, uint32_t *year, uint32_t *month, uint32_t *day);

  // YYYYMMDDhhmmss (the year unpadded, the rest two digits each).
  KOVString compactStamp() const;

  // Replaces every code in `pattern`; the zone text is the local standard
  // offset in whole hours. Text without codes comes back unchanged.
  KOVString format(const KOVString &pattern) const;
  // With `convert` set and `targetOffset` (hours east of UTC) having a value,
  // the time is moved from the local offset to the target's and the zone
  // text is the target's; otherwise as format(pattern).
  KOVString format(const KOVString &pattern, bool convert, const KOVNumber &targetOffset) const;

 private:
  uint32_t day_ = 0;
  uint32_t seconds_ = 0;
};

// The local standard offset in whole hours east of UTC, toward zero.
int32_t KOVLocalOffsetHours();

// Zone text of an offset in hours given as number text ("1", "-5", "5.5"):
// sign, two hour digits, "30" when the fraction is exactly .5 else "00";
// "GMT" for zero or an empty text.
KOVString KOVZoneText(const KOVString &hoursText);
// The same for a number; "GMT" when it has no value.
KOVString KOVZoneText(const KOVNumber &hours);

#endif  // KOV_FOUNDATION_DATE_TIME_H
