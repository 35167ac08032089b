// English month and weekday names shared by the date classes.
#ifndef KOV_FOUNDATION_CALENDAR_NAMES_H
#define KOV_FOUNDATION_CALENDAR_NAMES_H

#include <cstdint>

// "January" ... "December"; null for a month outside 1 to 12.
const char *KOVMonthName(uint32_t month);
// "Jan" ... "Dec"; null for a month outside 1 to 12.
const char *KOVMonthAbbreviation(uint32_t month);
// "Sunday" ... "Saturday" for 1 to 7; null otherwise.
const char *KOVWeekdayName(uint32_t weekday);
// "Sun" ... "Sat" for 1 to 7; null otherwise.
const char *KOVWeekdayAbbreviation(uint32_t weekday);

#endif  // KOV_FOUNDATION_CALENDAR_NAMES_H
