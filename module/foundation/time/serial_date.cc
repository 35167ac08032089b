#include "foundation/time/serial_date.h"

#include "foundation/text/text_conversions.h"
#include "foundation/time/calendar_names.h"
#include "foundation/time/local_clock.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

KOVString Digits(uint32_t value, uint8_t width) { return KOVUnsignedToText(value, 10, width); }

KOVString OrNothing(const char *name) { return name != nullptr ? KOVString(name) : KOVString(); }

const char *OrdinalSuffix(uint32_t day) {
  switch (day) {
    case 1:
    case 21:
    case 31:
      return "st";
    case 2:
    case 22:
      return "nd";
    case 3:
    case 23:
      return "rd";
    default:
      return "th";
  }
}

}  // namespace

KOVSerialDate::KOVSerialDate() {
  KOVLocalTime now = KOVReadLocalClock();
  setFromFields(now.month, now.day, now.year, now.hour, now.minute, now.second);
}

KOVSerialDate::KOVSerialDate(uint32_t month, uint32_t day, uint32_t year, uint32_t hour,
                             uint32_t minute, uint32_t second) {
  setFromFields(month, day, year, hour, minute, second);
}

KOVSerialDate::KOVSerialDate(const KOVNumber &serial)
    : day_(static_cast<uint32_t>(serial.toInteger())), serial_(serial) {}

void KOVSerialDate::setFromFields(uint32_t month, uint32_t day, uint32_t year, uint32_t hour,
                                  uint32_t minute, uint32_t second) {
  day_ = KOVDateTime::dayNumberOf(year, month, day);
  // The quotient is rounded to eight places, so a time can come back one
  // second early (13:04:05 reads back as 13:04:04).
  KOVNumber fraction(hour * 3600 + minute * 60 + second);
  fraction /= KOVNumber(kSecondsPerDay);
  serial_ = KOVNumber(day_);
  serial_ += fraction;
  fieldsValid_ = false;
}

void KOVSerialDate::deriveFields() const {
  if (fieldsValid_) return;
  KOVDateTime::dateOf(day_, &year_, &month_, &dayOfMonth_);
  uint32_t secondOfDay = 0;
  KOVString text = serial_.toText();
  uint32_t point;
  if (text.find(".", 0, KOVString::kUnlimited, 0, &point)) {
    KOVNumber seconds(KOVString("0.") + text.substring(point + 1));
    seconds *= KOVNumber(kSecondsPerDay);
    secondOfDay = static_cast<uint32_t>(seconds.toInteger());
  }
  hour_ = secondOfDay / 3600;
  minute_ = secondOfDay % 3600 / 60;
  second_ = secondOfDay % 60;
  fieldsValid_ = true;
}

uint32_t KOVSerialDate::month() const {
  deriveFields();
  return month_;
}

uint32_t KOVSerialDate::dayOfMonth() const {
  deriveFields();
  return dayOfMonth_;
}

uint32_t KOVSerialDate::year() const {
  deriveFields();
  return year_;
}

uint32_t KOVSerialDate::hour() const {
  deriveFields();
  return hour_;
}

uint32_t KOVSerialDate::minute() const {
  deriveFields();
  return minute_;
}

uint32_t KOVSerialDate::second() const {
  deriveFields();
  return second_;
}

KOVDateTime KOVSerialDate::toDateTime() const {
  deriveFields();
  return KOVDateTime(year_, month_, dayOfMonth_, hour_, minute_, second_);
}

KOVString KOVSerialDate::fieldText(uint32_t code) const {
  deriveFields();
  // Day number mod 7 is 0 on a Tuesday; weekday numbers count from Sunday.
  uint32_t weekday = (day_ + 2) % 7 + 1;
  uint32_t dayOfYear = day_ - KOVDateTime::dayNumberOf(year_, 1, 1) + 1;
  uint32_t hour12 = hour_ % 12 == 0 ? 12 : hour_ % 12;
  KOVString time = Digits(hour_, 2) + ":" + Digits(minute_, 2) + ":" + Digits(second_, 2);
  KOVString longDate =
      OrNothing(KOVMonthName(month_)) + " " + Digits(dayOfMonth_, 0) + ", " + Digits(year_, 0);
  switch (code) {
    case kMonthName:
      return OrNothing(KOVMonthName(month_));
    case kMonthAbbreviation:
      return OrNothing(KOVMonthAbbreviation(month_));
    case kMonth:
      return Digits(month_, 0);
    case kMonth2:
      return Digits(month_, 2);
    case kDay:
      return Digits(dayOfMonth_, 0);
    case kDay2:
      return Digits(dayOfMonth_, 2);
    case kWeekdayName:
      return KOVWeekdayName(weekday);
    case kWeekdayAbbreviation:
      return KOVWeekdayAbbreviation(weekday);
    case kWeekdayNumber:
      return Digits(weekday, 0);
    case kYear:
      return Digits(year_, 0);
    case kYear2:
      return Digits(year_ % 100, 2);
    case kWeekFromFirstWeekday: {
      uint32_t firstWeekday = (KOVDateTime::dayNumberOf(year_, 1, 1) + 2) % 7 + 1;
      return Digits((dayOfYear + firstWeekday - 2) / 7 + 1, 0);
    }
    case kWeekOfYear2:
      return Digits((dayOfYear - 1) / 7 + 1, 2);
    case kDayOfYear:
      return Digits(dayOfYear, 0);
    case kDayOfYear3:
      return Digits(dayOfYear, 3);
    case kDayNumber:
      return Digits(day_, 0);
    case kLongDate:
      return longDate;
    case kHour12:
      return Digits(hour12, 0);
    case kHour12_2:
      return Digits(hour12, 2);
    case kHour24_2:
      return Digits(hour_, 2);
    case kMinute2:
      return Digits(minute_, 2);
    case kSecond2:
      return Digits(second_, 2);
    case kAMPM:
      return hour_ < 12 ? "AM" : "PM";
    case kTime:
      return time;
    case kOrdinalSuffix:
      return OrdinalSuffix(dayOfMonth_);
    default:
      return longDate + "  " + time;
  }
}
