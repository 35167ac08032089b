/*
 * Looks names up in fixed tables by a number counted from 1; the results point at string literals,
 * so they stay valid for the whole run and must not be freed.
 */
#include "foundation/time/calendar_names.h"

namespace {

const char *const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char *const kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first to match KOVDateTime::dayOfWeek, which gives 1 for Sunday.
const char *const kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
const char *const kWeekdayAbbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

const char *KOVMonthName(uint32_t month) {
  // The lower bound matters because month is unsigned: 0 - 1 would wrap to index 4294967295.
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : nullptr;
}

const char *KOVMonthAbbreviation(uint32_t month) {
  return month >= 1 && month <= 12 ? kMonthAbbreviations[month - 1] : nullptr;
}

const char *KOVWeekdayName(uint32_t weekday) {
  return weekday >= 1 && weekday <= 7 ? kWeekdayNames[weekday - 1] : nullptr;
}

const char *KOVWeekdayAbbreviation(uint32_t weekday) {
  return weekday >= 1 && weekday <= 7 ? kWeekdayAbbreviations[weekday - 1] : nullptr;
}
