// KOVSerialDate: a local moment as one decimal number of days, the day
// number plus the fraction of the day elapsed, which the module stores and
// computes with (a cookie that expires 28 days from now is now + 28).
//
// The calendar and time fields are derived from the number on first use and
// cached, so even const calls change the value: one value is not to be used
// from two threads.
#ifndef KOV_FOUNDATION_SERIAL_DATE_H
#define KOV_FOUNDATION_SERIAL_DATE_H

#include <cstdint>

#include "foundation/memory/object.h"
#include "foundation/numbers/decimal_number.h"
#include "foundation/text/kov_string.h"
#include "foundation/time/date_time.h"

class KOVSerialDate : public KOVObject {
 public:
  // Codes of fieldText(); any other code gives kLongDateTime's text.
  enum Field : uint32_t {
    kMonthName = 0,              // "January" ... "December"
    kMonthAbbreviation = 1,      // "Jan" ... "Dec"
    kMonth = 2,                  // 2
    kMonth2 = 3,                 // 02
    kDay = 4,                    // 5
    kDay2 = 5,                   // 05
    kWeekdayName = 6,            // "Sunday" ... "Saturday"
    kWeekdayAbbreviation = 7,    // "Sun" ... "Sat"
    kWeekdayNumber = 8,          // 1 (Sunday) to 7
    kYear = 9,                   // 2002
    kYear2 = 10,                 // 02
    kWeekFromFirstWeekday = 11,  // weeks counted from the weekday of 1 January
    kWeekOfYear2 = 12,           // (day of year - 1) / 7 + 1, two digits
    kDayOfYear = 13,             // 36
    kDayOfYear3 = 14,            // 036
    kDayNumber = 15,             // 2452310
    kLongDate = 16,              // February 5, 2002
    kHour12 = 17,                // 1 (0 gives 12)
    kHour12_2 = 18,              // 01
    kHour24_2 = 19,              // 13
    kMinute2 = 20,               // 04
    kSecond2 = 21,               // 05
    kAMPM = 22,                  // "AM" before noon, "PM" from noon
    kTime = 23,                  // 13:04:05
    kOrdinalSuffix = 24,         // "st", "nd", "rd" or "th" for the day of month
    kLongDateTime = 25,          // February 5, 2002  13:04:05
  };

  // Now, from KOVReadLocalClock.
  KOVSerialDate();
  KOVSerialDate(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
                uint32_t second);
  // The serial is the number as given; the day number its integer part.
  explicit KOVSerialDate(const KOVNumber &serial);
  KOVSerialDate(const KOVSerialDate &other) = default;
  KOVSerialDate &operator=(const KOVSerialDate &other) = default;
  ~KOVSerialDate() override = default;

  // A copy of the number (precision 38, scale 8 when made from a time).
  KOVNumber serial() const { return serial_; }
  uint32_t dayNumber() const { return day_; }

  uint32_t month() const;
  uint32_t dayOfMonth() const;
  uint32_t year() const;
  uint32_t hour() const;
  uint32_t minute() const;
  uint32_t second() const;

  KOVString fieldText(uint32_t code) const;
  // The same moment in whole seconds.
  KOVDateTime toDateTime() const;

 private:
  void setFromFields(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
                     uint32_t second);
  void deriveFields() const;

  uint32_t day_ = 0;
  KOVNumber serial_;
  mutable uint32_t month_ = 0;
  mutable uint32_t dayOfMonth_ = 0;
  mutable uint32_t year_ = 0;
  mutable uint32_t hour_ = 0;
  mutable uint32_t minute_ = 0;
  mutable uint32_t second_ = 0;
  mutable bool fieldsValid_ = false;
};

#endif  // KOV_FOUNDATION_SERIAL_DATE_H
