#include "foundation/time/date_time.h"

#include <cstring>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/text_conversions.h"
#include "foundation/time/calendar_names.h"
#include "foundation/time/local_clock.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

const uint32_t kMonthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

KOVString TwoDigits(uint32_t value) { return KOVUnsignedToText(value, 10, 2); }

}  // namespace

// Codes are written with octal escapes: a hex escape would swallow the
// letters A to F and digits that follow it.
const char KOVDateTime::kTimeTemplate[] = "\001hh\001:\0010m\001:\0010s\001";
const char KOVDateTime::kDateTemplate[] = "\001M\001/\0010D\001/\001YYYY\001";
const char KOVDateTime::kHTTPDateTemplate[] =
    "\001ADW\001, \0010D\001 \001AMN\001 \001YYYY\001 \001hh\001:\0010m\001:\0010s\001 "
    "\001GMTo\001";

KOVDateTime::KOVDateTime() {
  KOVLocalTime now = KOVReadLocalClock();
  *this = KOVDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

KOVDateTime::KOVDateTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                         uint32_t minute, uint32_t second)
    : day_(dayNumberOf(year, month, day)) {
  uint64_t seconds = uint64_t{hour} * 3600 + uint64_t{minute} * 60 + second;
  day_ += static_cast<uint32_t>(seconds / kSecondsPerDay);
  seconds_ = static_cast<uint32_t>(seconds % kSecondsPerDay);
}

uint32_t KOVDateTime::dayNumberOf(uint32_t year, uint32_t month, uint32_t day) {
  // Meeus, in integers: trunc(365.25 (Y + 4716)) + trunc(30.6001 (M + 1))
  // + D + B - 1524.5, truncated, where the sum before the half is whole.
  int64_t y = year;
  int64_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int64_t a = y / 100;
  int64_t b = 2 - a + a / 4;
  int64_t days = 1461 * (y + 4716) / 4 + 306001 * (m + 1) / 10000 + day + b - 1525;
  return days < 0 ? 0u : static_cast<uint32_t>(days);
}

void KOVDateTime::dateOf(uint32_t dayNumber, uint32_t *year, uint32_t *month, uint32_t *day) {
  // Fliegel and Van Flandern, on the Julian Day Number.
  int64_t l = int64_t{dayNumber} + 1 + 68569;
  int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  int64_t j = 80 * l / 2447;
  int64_t d = l - 2447 * j / 80;
  l = j / 11;
  int64_t m = j + 2 - 12 * l;
  int64_t y = 100 * (n - 49) + i + l;
  if (year != nullptr) *year = static_cast<uint32_t>(y);
  if (month != nullptr) *month = static_cast<uint32_t>(m);
  if (day != nullptr) *day = static_cast<uint32_t>(d);
}

uint32_t KOVDateTime::year() const {
  uint32_t y;
  dateOf(day_, &y, nullptr, nullptr);
  return y;
}

uint32_t KOVDateTime::month() const {
  uint32_t m;
  dateOf(day_, nullptr, &m, nullptr);
  return m;
}

uint32_t KOVDateTime::dayOfMonth() const {
  uint32_t d;
  dateOf(day_, nullptr, nullptr, &d);
  return d;
}

void KOVDateTime::addSeconds(uint32_t n) {
  day_ += n / kSecondsPerDay;
  seconds_ += n % kSecondsPerDay;
  if (seconds_ >= kSecondsPerDay) {
    seconds_ -= kSecondsPerDay;
    ++day_;
  }
}

void KOVDateTime::subtractSeconds(uint32_t n) {
  day_ -= n / kSecondsPerDay;
  uint32_t rest = n % kSecondsPerDay;
  if (rest > seconds_) {
    seconds_ += kSecondsPerDay;
    --day_;
  }
  seconds_ -= rest;
}

void KOVDateTime::addMinutes(uint32_t n) { addSeconds(n * 60); }
void KOVDateTime::subtractMinutes(uint32_t n) { subtractSeconds(n * 60); }
void KOVDateTime::addHours(uint32_t n) { addSeconds(n * 3600); }
void KOVDateTime::subtractHours(uint32_t n) { subtractSeconds(n * 3600); }

uint32_t KOVDateTime::dayOfWeek() const { return (day_ + 2) % 7 + 1; }

uint32_t KOVDateTime::dayOfYear() const {
  uint32_t y, m, d;
  dateOf(day_, &y, &m, &d);
  uint32_t days = d;
  for (uint32_t earlier = 1; earlier < m; ++earlier) days += daysInMonth(earlier, y);
  return days;
}

uint32_t KOVDateTime::weekOfYear() const { return (dayOfYear() - 1) / 7 + 1; }

bool KOVDateTime::isLeapYear(uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t KOVDateTime::daysInMonth(uint32_t month, uint32_t year) {
  if (month < 1 || month > 12) return 0;
  if (month == 2 && isLeapYear(year)) return 29;
  return kMonthLengths[month - 1];
}

KOVString KOVDateTime::compactStamp() const {
  uint32_t y, m, d;
  dateOf(day_, &y, &m, &d);
  KOVString stamp = KOVUnsignedToText(y);
  stamp += TwoDigits(m);
  stamp += TwoDigits(d);
  stamp += TwoDigits(hour());
  stamp += TwoDigits(minute());
  stamp += TwoDigits(second());
  return stamp;
}

namespace {

// The codes in the order they are replaced: a code's text may only appear
// once those before it have been replaced ("\001AMPM\001" gives "AM", which
// can complete an "\001AMN\001" around it).
const KOVString kCodes[] = {
    "\001h\001",   "\0010h\001", "\001hh\001",   "\001m\001",   "\0010m\001",
    "\001s\001",   "\0010s\001", "\001AMPM\001", "\001MN\001",  "\001AMN\001",
    "\001M\001",   "\0010M\001", "\001D\001",    "\0010D\001",  "\001YYYY\001",
    "\001YY\001",  "\001DW\001", "\001ADW\001",  "\001#DW\001", "\001DY\001",
    "\0010DY\001", "\001WY\001", "\0010WY\001",  "\001JD\001",  "\001GMTo\001",
};
constexpr uint32_t kZoneCode = 24;

// The fields of one moment that the codes show.
struct Fields {
  uint32_t year, month, day, hour, minute, second, weekday, dayOfYear, dayNumber;

  explicit Fields(const KOVDateTime &when)
      : hour(when.hour()),
        minute(when.minute()),
        second(when.second()),
        weekday(when.dayOfWeek()),
        dayOfYear(when.dayOfYear()),
        dayNumber(when.dayNumber()) {
    KOVDateTime::dateOf(dayNumber, &year, &month, &day);
  }

  KOVString value(uint32_t code) const {
    const uint32_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const uint32_t nameMonth = month >= 1 && month <= 12 ? month : 1;
    const uint32_t weekOfYear = (dayOfYear - 1) / 7 + 1;
    switch (code) {
      case 0:
        return KOVUnsignedToText(hour12);
      case 1:
        return TwoDigits(hour12);
      case 2:
        return TwoDigits(hour);
      case 3:
        return KOVUnsignedToText(minute);
      case 4:
        return TwoDigits(minute);
      case 5:
        return KOVUnsignedToText(second);
      case 6:
        return TwoDigits(second);
      case 7:
        return hour < 12 ? "AM" : "PM";
      case 8:
        return KOVMonthName(nameMonth);
      case 9:
        return KOVMonthAbbreviation(nameMonth);
      case 10:
        return KOVUnsignedToText(month);
      case 11:
        return TwoDigits(month);
      case 12:
        return KOVUnsignedToText(day);
      case 13:
        return TwoDigits(day);
      case 14:
        return KOVUnsignedToText(year);
      case 15:
        return TwoDigits(year % 100);
      case 16:
        return KOVWeekdayName(weekday);
      case 17:
        return KOVWeekdayAbbreviation(weekday);
      case 18:
        return KOVUnsignedToText(weekday);
      case 19:
        return KOVUnsignedToText(dayOfYear);
      case 20:
        return KOVUnsignedToText(dayOfYear, 10, 3);
      case 21:
        return KOVUnsignedToText(weekOfYear);
      case 22:
        return TwoDigits(weekOfYear);
      default:
        return KOVUnsignedToText(dayNumber);
    }
  }
};

// A plain search: the texts are a few dozen bytes, too short for a skip
// table to pay for itself 25 times over.
bool Holds(const KOVString &text, const KOVString &code) {
  return memmem(text.text(), text.length(), code.text(), code.length()) != nullptr;
}

// Every code of the template language in `pattern` replaced from `when`,
// code after code. Only the codes the text holds are worked out; the zone
// text is that of `targetOffset`, or of the local zone when it is null.
KOVString ExpandCodes(const KOVString &pattern, const KOVDateTime &when,
                      const KOVNumber *targetOffset) {
  KOVString text(pattern);
  // Without a code there is nothing to do; most callers' texts are short.
  if (std::memchr(text.text(), '\001', text.length()) == nullptr) return text;
  const Fields fields(when);
  for (uint32_t code = 0; code < sizeof kCodes / sizeof kCodes[0]; ++code) {
    if (!Holds(text, kCodes[code])) continue;
    KOVString value;
    if (code != kZoneCode) {
      value = fields.value(code);
    } else if (targetOffset != nullptr) {
      value = KOVZoneText(*targetOffset);
    } else {
      value = KOVZoneText(KOVSignedToText(KOVLocalOffsetHours()));
    }
    text.replaceAll(kCodes[code], value, 0);
  }
  return text;
}

}  // namespace

KOVString KOVDateTime::format(const KOVString &pattern) const {
  return ExpandCodes(pattern, *this, nullptr);
}

KOVString KOVDateTime::format(const KOVString &pattern, bool convert,
                              const KOVNumber &targetOffset) const {
  if (!convert || !targetOffset.hasValue()) return format(pattern);
  // trunc((target - local) x 60) is the whole hours of the difference and
  // its remaining minutes cut toward zero, taken together.
  KOVNumber difference = targetOffset - KOVNumber(KOVLocalOffsetHours());
  int32_t minutes = (difference * 60).toInteger();
  KOVDateTime moved(*this);
  if (minutes < 0) {
    moved.subtractMinutes(0u - static_cast<uint32_t>(minutes));
  } else {
    moved.addMinutes(static_cast<uint32_t>(minutes));
  }
  return ExpandCodes(pattern, moved, &targetOffset);
}

KOVString KOVZoneText(const KOVNumber &hours) {
  if (!hours.hasValue()) return "GMT";
  return KOVZoneText(hours.toText());
}

int32_t KOVLocalOffsetHours() { return -KOVStandardBiasMinutes() / 60; }

KOVString KOVZoneText(const KOVString &hoursText) {
  KOVString hours = hoursText;
  KOVString minutes = "00";
  uint32_t point;
  if (hours.find(".", 0, KOVString::kUnlimited, 0, &point)) {
    if (hours.substring(point + 1) == "5") minutes = "30";
    hours = hours.substring(0, point);
  }
  const char *sign = "+";
  if (hours.startsWith("-")) {
    sign = "-";
    hours.removeRange(0, 1);
  } else if (hours.startsWith("+")) {
    hours.removeRange(0, 1);
  }
  while (hours.length() < 2) hours.prepend("0");
  KOVString zone = KOVString(sign) + hours + minutes;
  if (zone == "+0000" || zone == "-0000") return "GMT";
  return zone;
}
