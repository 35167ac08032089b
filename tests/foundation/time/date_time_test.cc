/*
 * Checks calendar arithmetic, formatting and zone handling of KOVDateTime, KOVSerialDate and the
 * functions for local offsets. The tests run in a fixture that sets TZ and installs a clock which
 * returns gFixedNow, so "now" and the offset are known. A test that needs another moment or zone
 * assigns gFixedNow or calls setZone before it creates the date, and TearDown restores the zone
 * and removes the clock. P turns readable patterns into the form the formatter expects, and S
 * turns results into standard strings for comparison.
 */
#include "foundation/time/date_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "foundation/numbers/decimal_number.h"
#include "foundation/time/local_clock.h"
#include "foundation/time/serial_date.h"

namespace {

// Patterns are written with "|" for the 0x01 byte around each code.
KOVString P(const char *readable) {
  std::string text(readable);
  // Every bar is turned into the code byte, so a pattern written through P cannot contain a
  // literal bar.
  for (char &c : text) {
    if (c == '|') c = '\001';
  }
  return KOVString(text.c_str());
}

std::string S(const KOVString &text) { return std::string(text.text(), text.length()); }

// The clock is installed as a plain function that takes no arguments, so the time it returns has
// to live outside the fixture. A test may assign a new value while the clock is installed.
KOVLocalTime gFixedNow;
KOVLocalTime fixedClock() { return gFixedNow; }

// Fixes the clock and the zone for one test and puts both back afterwards.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *tz = std::getenv("TZ");
    // Remembers whether TZ was set at all, since an unset variable and an empty one have to be
    // restored differently.
    hadZone_ = tz != nullptr;
    // The text is copied because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    if (hadZone_) savedZone_ = tz;
    // POSIX zone texts count hours west of Greenwich, so "UTC-1" lies one hour east and shows up
    // as +0100 in the results.
    setZone("UTC-1");
    gFixedNow = {2002, 2, 5, 13, 4, 5};
    KOVSetLocalClock(fixedClock);
  }
  void TearDown() override {
    // A null clock brings back the machine's own time.
    KOVSetLocalClock(nullptr);
    if (hadZone_) {
      setenv("TZ", savedZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void setZone(const char *zone) {
    setenv("TZ", zone, 1);
    // The C library keeps what it last read from TZ; tzset makes it take in the new text.
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string savedZone_;
};

TEST_F(DateTimeTest, CalendarAgreesWithTheCLibraryFrom1900To2100) {
  // timegm counts days from 1970-01-01, whose Julian Day Number is 2440588.
  std::tm day{};
  // tm_year counts from 1900 and tm_mon from 0, so the walk begins on 1 January 1900.
  day.tm_year = 0;
  day.tm_mon = 0;
  day.tm_mday = 1;
  for (;;) {
    std::time_t seconds = timegm(&day);  // also normalises day and fills weekday
    // Ends at 1 January 2101, after all of 2100 has been compared, a year divisible by four that
    // is no leap year.
    if (day.tm_year > 200) break;
    uint32_t year = static_cast<uint32_t>(day.tm_year + 1900);
    uint32_t month = static_cast<uint32_t>(day.tm_mon + 1);
    uint32_t dayOfMonth = static_cast<uint32_t>(day.tm_mday);
    // One less than the Julian Day Number: 1970-01-01 gives 0 / 86400 + 2440587. The seconds are
    // whole days, so the division is exact before 1970 too, and 1900-01-01 gives 2440587 - 25567 =
    // 2415020.
    uint32_t expected = static_cast<uint32_t>(seconds / 86400 + 2440587);
    ASSERT_EQ(KOVDateTime::dayNumberOf(year, month, dayOfMonth), expected)
        << year << "-" << month << "-" << dayOfMonth;
    KOVDateTime date(year, month, dayOfMonth);
    ASSERT_EQ(date.year(), year);
    ASSERT_EQ(date.month(), month);
    ASSERT_EQ(date.dayOfMonth(), dayOfMonth);
    // tm_wday starts at 0 for Sunday and tm_yday at 0 for 1 January; the dates here count both
    // from 1.
    ASSERT_EQ(date.dayOfWeek(), static_cast<uint32_t>(day.tm_wday + 1)) << expected;
    ASSERT_EQ(date.dayOfYear(), static_cast<uint32_t>(day.tm_yday + 1)) << expected;
    // This may produce 32 January, which timegm turns into 1 February on the next pass.
    ++day.tm_mday;
  }
}

TEST_F(DateTimeTest, FirstOfJanuary2000) {
  KOVDateTime date(2000, 1, 1, 0, 0, 0);
  // The Julian Day Number of this day is 2451545; day numbers here lie one below it.
  EXPECT_EQ(date.dayNumber(), 2451545u - 1);
  EXPECT_EQ(date.dayOfWeek(), 7u);  // Saturday
  EXPECT_EQ(date.dayOfYear(), 1u);
  EXPECT_EQ(date.weekOfYear(), 1u);
  EXPECT_EQ(S(date.compactStamp()), "20000101000000");
  EXPECT_EQ(S(KOVDateTime(2002, 2, 5, 13, 4, 5).compactStamp()), "20020205130405");
  EXPECT_EQ(S(KOVDateTime(2999, 12, 31, 23, 59, 59).compactStamp()), "29991231235959");
}

TEST_F(DateTimeTest, LeapYearsAndMonthLengths) {
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, whereas 2000 has one.
  EXPECT_FALSE(KOVDateTime::isLeapYear(1900));
  EXPECT_TRUE(KOVDateTime::isLeapYear(2000));
  EXPECT_TRUE(KOVDateTime::isLeapYear(2024));
  EXPECT_FALSE(KOVDateTime::isLeapYear(2023));
  struct Case {
    uint32_t month, year, days;
  } cases[] = {{2, 1900, 28}, {2, 2000, 29},  {2, 2001, 28}, {1, 2001, 31},
               {4, 2001, 30}, {12, 2001, 31}, {0, 2001, 0},  {13, 2001, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(KOVDateTime::daysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
  }
  EXPECT_EQ(KOVDateTime(2000, 2, 10).daysInMonth(), 29u);
  EXPECT_TRUE(KOVDateTime(2000, 2, 10).isLeapYear());
  EXPECT_EQ(KOVDateTime(2000, 12, 31).dayOfYear(), 366u);
  EXPECT_EQ(KOVDateTime(2001, 12, 31).dayOfYear(), 365u);
  // Weeks are runs of seven days from 1 January: day 366 gives (366 - 1) / 7 + 1 = 53, whatever
  // weekday the year began on.
  EXPECT_EQ(KOVDateTime(2000, 12, 31).weekOfYear(), 53u);
}

TEST_F(DateTimeTest, ArithmeticCarriesAcrossMidnight) {
  KOVDateTime date(1999, 12, 31, 23, 59, 59);
  date.addSeconds(86400);
  EXPECT_EQ(S(date.compactStamp()), "20000101235959");
  date.addSeconds(1);
  EXPECT_EQ(S(date.compactStamp()), "20000102000000");
  date.subtractSeconds(1);
  EXPECT_EQ(S(date.compactStamp()), "20000101235959");
  // Two days and one hour, so the step crosses the turn of the year and changes the time of day as
  // well.
  date.subtractSeconds(86400 * 2 + 3600);
  EXPECT_EQ(S(date.compactStamp()), "19991230225959");
  date.addMinutes(61);
  EXPECT_EQ(S(date.compactStamp()), "19991231000059");
  date.subtractMinutes(1);
  EXPECT_EQ(S(date.compactStamp()), "19991230235959");
  date.addHours(48);
  EXPECT_EQ(S(date.compactStamp()), "20000101235959");
  // 365 days back from 1 January 2000 is 1 January 1999, because 1999 is not a leap year.
  date.subtractHours(24 * 365);
  EXPECT_EQ(S(date.compactStamp()), "19990101235959");

  KOVDateTime midnight(2000, 3, 1);
  midnight.subtractSeconds(1);
  EXPECT_EQ(S(midnight.compactStamp()), "20000229235959");
}

TEST_F(DateTimeTest, ConstructorCarriesExcessSecondsIntoTheDay) {
  // Hour 24 is accepted: 24 * 3600 + 30 = 86430 seconds make one more day and 30 seconds, here 29
  // February.
  KOVDateTime date(2000, 2, 28, 24, 0, 30);
  EXPECT_EQ(S(date.compactStamp()), "20000229000030");
}

// Midnight and noon both show as 12 on the twelve-hour clock. In the last rows the time is half
// past midnight: "||AMPM|N|" first becomes "|AMN|", which is replaced in its turn by "Feb", while
// "||AMPM|PM|" becomes "|AMPM|" after that code has had its turn and so stays.
TEST_F(DateTimeTest, FormatCodes) {
  struct Case {
    KOVDateTime when;
    const char *pattern;
    const char *expected;
  } cases[] = {
      {KOVDateTime(2002, 2, 5, 0, 30, 7), "|h| |0h| |hh| |AMPM|", "12 12 00 AM"},
      {KOVDateTime(2002, 2, 5, 12, 30, 7), "|h| |0h| |hh| |AMPM|", "12 12 12 PM"},
      {KOVDateTime(2002, 2, 5, 13, 0, 7), "|h| |0h| |hh| |AMPM|", "1 01 13 PM"},
      {KOVDateTime(2002, 2, 5, 11, 59, 59), "|h| |AMPM|", "11 AM"},
      {KOVDateTime(2002, 2, 5, 23, 4, 7), "|h|:|m|:|s| |0m|:|0s|", "11:4:7 04:07"},
      {KOVDateTime(2002, 2, 5), "|MN| |AMN| |M| |0M| |D| |0D|", "February Feb 2 02 5 05"},
      {KOVDateTime(2002, 12, 25), "|MN| |AMN| |M| |0M| |D| |0D|", "December Dec 12 12 25 25"},
      {KOVDateTime(2002, 2, 5), "|YYYY| |YY|", "2002 02"},
      {KOVDateTime(2000, 2, 5), "|YY|", "00"},
      {KOVDateTime(2002, 2, 5), "|DW| |ADW| |#DW|", "Tuesday Tue 3"},
      {KOVDateTime(2000, 1, 1), "|DW| |ADW| |#DW|", "Saturday Sat 7"},
      {KOVDateTime(2000, 1, 2), "|DW| |#DW|", "Sunday 1"},
      {KOVDateTime(2002, 2, 5), "|DY| |0DY| |WY| |0WY|", "36 036 6 06"},
      {KOVDateTime(2002, 1, 9), "|DY| |0DY| |WY| |0WY|", "9 009 2 02"},
      {KOVDateTime(2000, 12, 31), "|DY| |0DY| |WY| |0WY|", "366 366 53 53"},
      {KOVDateTime(2000, 1, 1), "|JD|", "2451544"},
      {KOVDateTime(2002, 2, 5, 13, 4, 5), "|GMTo|", "+0100"},
      {KOVDateTime(2002, 2, 5), "no codes at all, not even |", "no codes at all, not even |"},
      {KOVDateTime(2002, 2, 5), "|D|-|D|-|D|", "5-5-5"},
      {KOVDateTime(2002, 2, 5), "|XX| |m", "|XX| |m"},  // unknown and unclosed codes stay
      {KOVDateTime(2002, 2, 5), "", ""},
      // Codes are replaced one after another: a value can complete a code
      // replaced later, never one replaced before it.
      {KOVDateTime(2002, 2, 5, 0, 30, 7), "||AMPM|N|", "Feb"},
      {KOVDateTime(2002, 2, 5, 0, 30, 7), "||AMPM|PM|", "|AMPM|"},
  };
  for (const Case &c : cases) {
    // The expected text goes through P as well, because codes that are left alone keep their 0x01
    // bytes in the result.
    KOVString expected = P(c.expected);
    EXPECT_EQ(S(c.when.format(P(c.pattern))), S(expected)) << c.pattern;
  }
}

TEST_F(DateTimeTest, LibraryTemplates) {
  KOVDateTime when(2002, 3, 5, 13, 4, 4);
  EXPECT_EQ(S(when.format(KOVDateTime::kTimeTemplate)), "13:04:04");
  EXPECT_EQ(S(when.format(KOVDateTime::kDateTemplate)), "3/05/2002");
  // The template writes the local time with its offset; it does not convert to GMT by itself.
  EXPECT_EQ(S(when.format(KOVDateTime::kHTTPDateTemplate)), "Tue, 05 Mar 2002 13:04:04 +0100");
  EXPECT_EQ(S(KOVDateTime(2002, 11, 20, 8, 0, 0).format(KOVDateTime::kHTTPDateTemplate)),
            "Wed, 20 Nov 2002 08:00:00 +0100");
}

TEST_F(DateTimeTest, NowComesFromTheInstalledClock) {
  KOVDateTime now;
  EXPECT_EQ(S(now.compactStamp()), "20020205130405");
  EXPECT_EQ(S(KOVDateTime::now().format(KOVDateTime::kHTTPDateTemplate)),
            "Tue, 05 Feb 2002 13:04:05 +0100");
  // A date created after this line must show the new time, so the clock has to be read again and
  // not remembered.
  gFixedNow = {1999, 12, 31, 23, 59, 59};
  EXPECT_EQ(S(KOVDateTime::now().compactStamp()), "19991231235959");
}

TEST_F(DateTimeTest, MachineClockIsStandardLocalTime) {
  KOVSetLocalClock(nullptr);
  // A zone with summer time: the clock and the zone text stay on standard
  // time whatever the season.
  setZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // The second may change while the date is being made, so the time is taken before and after and
  // any second in between is accepted.
  std::time_t before = std::time(nullptr);
  KOVDateTime now;
  std::time_t after = std::time(nullptr);
  bool matched = false;
  for (std::time_t t = before; t <= after && !matched; ++t) {
    // CET is one hour ahead in standard time. Adding it by hand and using gmtime_r keeps summer
    // time out of the expected value, on whatever day the test runs.
    std::time_t local = t + 3600;
    std::tm parts{};
    gmtime_r(&local, &parts);
    KOVDateTime expected(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                         parts.tm_min, parts.tm_sec);
    matched = S(expected.compactStamp()) == S(now.compactStamp());
  }
  EXPECT_TRUE(matched) << S(now.compactStamp());
  EXPECT_EQ(S(now.format(P("|GMTo|"))), "+0100");
}

// The sign turns round between the zone text and the offset: "NST3:30" is west of Greenwich and
// gives -3, with the half hour dropped. "XYZ-0:30" is cut to 0 and therefore reads as GMT.
TEST_F(DateTimeTest, LocalOffsetFollowsTheStandardZoneInWholeHours) {
  struct Case {
    const char *zone;
    int32_t hours;
    const char *text;
  } cases[] = {
      {"UTC-1", 1, "+0100"},    {"EST5", -5, "-0500"},    {"EST5EDT,M3.2.0,M11.1.0", -5, "-0500"},
      {"IST-5:30", 5, "+0500"},  // whole hours, toward zero
      {"NPT-5:45", 5, "+0500"}, {"NST3:30", -3, "-0300"}, {"UTC0", 0, "GMT"},
      {"XYZ-0:30", 0, "GMT"},   {"NZST-12", 12, "+1200"},
  };
  // A date in July, when EST5EDT is on summer time; the offset must stay at -5 all the same.
  KOVDateTime when(2002, 7, 5, 13, 4, 5);
  for (const Case &c : cases) {
    setZone(c.zone);
    EXPECT_EQ(KOVLocalOffsetHours(), c.hours) << c.zone;
    EXPECT_EQ(S(when.format(P("|GMTo|"))), c.text) << c.zone;
  }
}

TEST_F(DateTimeTest, ZoneIsReadAgainWhenTheZoneTextChanges) {
  // A thread that has read one zone sees another set later, by any thread.
  setZone("EST5");
  // The two flags put the steps in order: the reader takes its first offset, the zone changes, the
  // reader takes its second. They also keep setenv from running while the reader is looking at the
  // environment.
  std::atomic<bool> readFirst{false};
  std::atomic<bool> changed{false};
  // 99 is no possible offset, so a value the reader failed to store would show in the checks.
  int32_t before = 99;
  int32_t after = 99;
  std::thread reader([&] {
    before = KOVLocalOffsetHours();
    readFirst = true;
    while (!changed) std::this_thread::yield();
    after = KOVLocalOffsetHours();
  });
  while (!readFirst) std::this_thread::yield();
  setZone("NZST-12");
  changed = true;
  // before and after are plain variables, so they may be read here only once the thread has ended.
  reader.join();
  EXPECT_EQ(before, -5);
  EXPECT_EQ(after, 12);

  // The text counts, not where the environment keeps it: an entry changed in
  // place, and a zone set back to one seen before.
  static char entry[] = "TZ=UTC-3";
  // putenv puts the array itself into the environment instead of a copy, which is why entry is
  // static and has to outlive the test.
  ASSERT_EQ(putenv(entry), 0);
  EXPECT_EQ(KOVLocalOffsetHours(), 3);
  // Index 7 is the hour digit of "TZ=UTC-3". The change is made without setenv or tzset, so the
  // offset can follow only if the text itself is looked at again.
  entry[7] = '4';
  EXPECT_EQ(KOVLocalOffsetHours(), 4);
  setZone("EST5");
  EXPECT_EQ(KOVLocalOffsetHours(), -5);
  setZone("NZST-12");
  EXPECT_EQ(KOVLocalOffsetHours(), 12);
}

// From a text, half an hour is recognised by a fraction written exactly as ".5": "5.5" gives
// +0530, but "5.75" and "5.50" give whole hours. Zero in any of these spellings, and an empty
// text, give GMT.
TEST_F(DateTimeTest, ZoneTextOfOffsetTexts) {
  struct Case {
    const char *hours;
    const char *text;
  } cases[] = {
      {"1", "+0100"},  {"-5", "-0500"},   {"5.5", "+0530"}, {"5.75", "+0500"},
      {"0", "GMT"},    {"", "GMT"},       {"-0", "GMT"},    {"+3", "+0300"},
      {"12", "+1200"}, {"-9.5", "-0930"}, {"0.5", "+0030"}, {"5.50", "+0500"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(S(KOVZoneText(KOVString(c.hours))), c.text) << c.hours;
  }
}

// 13:04:05 is second 47045, and 47045 / 86400 = 0.5445023148..., stored as 0.54450231. Multiplied
// back this gives 47044.9996 seconds, which is cut to 47044, or 13:04:04.
TEST_F(DateTimeTest, SerialOfNowRoundsTheDayFractionToEightPlaces) {
  KOVSerialDate now;
  EXPECT_EQ(now.dayNumber(), 2452310u);
  EXPECT_EQ(S(now.serial().toText()), "2452310.54450231");
  EXPECT_EQ(now.serial().scale(), 8);
  // Rounded down, so the time reads back one second early.
  EXPECT_EQ(S(now.fieldText(KOVSerialDate::kTime)), "13:04:04");
  // The arguments run month, day, year. Noon is half a day, hence .5, and midnight leaves no
  // fraction.
  EXPECT_EQ(S(KOVSerialDate(2, 5, 2002, 12, 0, 0).serial().toText()), "2452310.5");
  EXPECT_EQ(S(KOVSerialDate(2, 5, 2002, 0, 0, 0).serial().toText()), "2452310");
}

// The first row loses a second because its fraction was rounded down. 14:30:00 is 0.604166...,
// rounded up to 0.60416667, so it reads back unchanged.
TEST_F(DateTimeTest, CookieExpiryIsTwentyEightDaysOn) {
  struct Case {
    KOVLocalTime now;
    const char *expiry;
  } cases[] = {
      {{2002, 2, 5, 13, 4, 5}, "Tue, 05 Mar 2002 13:04:04 +0100"},
      {{2002, 2, 5, 14, 30, 0}, "Tue, 05 Mar 2002 14:30:00 +0100"},
      {{2000, 2, 10, 0, 0, 0}, "Thu, 09 Mar 2000 00:00:00 +0100"},  // over 29 February
      {{2002, 12, 20, 23, 59, 59}, "Fri, 17 Jan 2003 23:59:59 +0100"},
  };
  for (const Case &c : cases) {
    // Must come before the serial date below, which takes its time from the clock when it is
    // created.
    gFixedNow = c.now;
    KOVSerialDate expiry(KOVSerialDate().serial() + KOVNumber(28));
    KOVDateTime when(expiry.year(), expiry.month(), expiry.dayOfMonth(), expiry.hour(),
                     expiry.minute(), expiry.second());
    EXPECT_EQ(S(when.format(KOVDateTime::kHTTPDateTemplate)), c.expiry);
    // The date rebuilt from the single fields and the one from toDateTime must agree, including
    // the second lost to rounding.
    EXPECT_EQ(S(expiry.toDateTime().format(KOVDateTime::kHTTPDateTemplate)), c.expiry);
  }
}

TEST_F(DateTimeTest, SerialFromANumberDerivesItsFields) {
  // Three quarters of a day is 18 hours.
  KOVSerialDate evening(KOVNumber("2451544.75"));
  EXPECT_EQ(evening.dayNumber(), 2451544u);
  EXPECT_EQ(S(evening.fieldText(KOVSerialDate::kLongDate)), "January 1, 2000");
  EXPECT_EQ(S(evening.fieldText(KOVSerialDate::kTime)), "18:00:00");
  KOVSerialDate midnight(KOVNumber("2451544"));
  EXPECT_EQ(S(midnight.fieldText(KOVSerialDate::kTime)), "00:00:00");
  EXPECT_EQ(S(midnight.fieldText(KOVSerialDate::kWeekdayName)), "Saturday");
  // Fractions of a second are cut off.
  KOVSerialDate early(KOVNumber("2451544.00001"));
  EXPECT_EQ(S(early.fieldText(KOVSerialDate::kTime)), "00:00:00");
  KOVSerialDate later(KOVNumber("2451544.00002"));
  EXPECT_EQ(S(later.fieldText(KOVSerialDate::kTime)), "00:00:01");
  EXPECT_EQ(S(KOVSerialDate(2, 5, 2002, 14, 30, 0).fieldText(KOVSerialDate::kTime)), "14:30:00");
}

TEST_F(DateTimeTest, SerialFieldCodes) {
  KOVSerialDate when(2, 5, 2002, 14, 30, 0);
  // The place in this table is the field code, from 0 to 24, so the order of the entries matters.
  const char *expected[] = {
      "February",
      "Feb",
      "2",
      "02",
      "5",
      "05",
      "Tuesday",
      "Tue",
      "3",
      "2002",
      "02",
      "6",
      "06",
      "36",
      "036",
      "2452310",
      "February 5, 2002",
      "2",
      "02",
      "14",
      "30",
      "00",
      "PM",
      "14:30:00",
      "th",
  };
  for (uint32_t code = 0; code < sizeof expected / sizeof expected[0]; ++code) {
    EXPECT_EQ(S(when.fieldText(code)), expected[code]) << "code " << code;
  }
  // Codes from 25 up, even the largest value, fall back to the long date and the time, with two
  // spaces between them.
  for (uint32_t code : {25u, 99u, 0xFFFFFFFFu}) {
    EXPECT_EQ(S(when.fieldText(code)), "February 5, 2002  14:30:00") << "code " << code;
  }
}

TEST_F(DateTimeTest, SerialWeekAndDayCountsAndPadding) {
  // 1 January 2002 was a Tuesday, so the weekday-based count has already
  // turned over on Sunday the 6th while the plain seven-day count has not.
  KOVSerialDate sunday(1, 6, 2002, 0, 0, 0);
  EXPECT_EQ(S(sunday.fieldText(KOVSerialDate::kWeekFromFirstWeekday)), "2");
  // Counted in plain runs of seven days, the 6th is still in the first: (6 - 1) / 7 + 1 = 1.
  EXPECT_EQ(S(sunday.fieldText(KOVSerialDate::kWeekOfYear2)), "01");
  EXPECT_EQ(S(sunday.fieldText(KOVSerialDate::kWeekdayNumber)), "1");
  EXPECT_EQ(S(sunday.fieldText(KOVSerialDate::kDayOfYear3)), "006");
  KOVSerialDate lastDay(12, 31, 2000, 0, 0, 0);
  EXPECT_EQ(S(lastDay.fieldText(KOVSerialDate::kDayOfYear)), "366");
  EXPECT_EQ(S(lastDay.fieldText(KOVSerialDate::kDayOfYear3)), "366");
  EXPECT_EQ(S(lastDay.fieldText(KOVSerialDate::kYear2)), "00");
  EXPECT_EQ(S(lastDay.fieldText(KOVSerialDate::kWeekdayAbbreviation)), "Sun");
  // 31 + 28 + 31 + 15 = 105, already three digits, so no zeros are added.
  EXPECT_EQ(S(KOVSerialDate(4, 15, 2003, 0, 0, 0).fieldText(KOVSerialDate::kDayOfYear3)), "105");
}

// The rows lie on both sides of noon and midnight: hours 0 and 12 both read 12 and differ in AM
// and PM alone, and 13 starts again at 1.
TEST_F(DateTimeTest, SerialTwelveHourClock) {
  struct Case {
    uint32_t hour, minute;
    const char *hour12, *hour12Two, *hour24, *half;
  } cases[] = {
      {0, 30, "12", "12", "00", "AM"},  {11, 59, "11", "11", "11", "AM"},
      {12, 30, "12", "12", "12", "PM"}, {13, 0, "1", "01", "13", "PM"},
      {23, 15, "11", "11", "23", "PM"},
  };
  for (const Case &c : cases) {
    KOVSerialDate when(2, 5, 2002, c.hour, c.minute, 0);
    EXPECT_EQ(S(when.fieldText(KOVSerialDate::kHour12)), c.hour12) << c.hour;
    EXPECT_EQ(S(when.fieldText(KOVSerialDate::kHour12_2)), c.hour12Two) << c.hour;
    EXPECT_EQ(S(when.fieldText(KOVSerialDate::kHour24_2)), c.hour24) << c.hour;
    EXPECT_EQ(S(when.fieldText(KOVSerialDate::kAMPM)), c.half) << c.hour;
  }
}

// 11, 12 and 13 take "th" although they end in 1, 2 and 3; 21, 22 and 23 follow their last digit
// again.
TEST_F(DateTimeTest, SerialOrdinalSuffixes) {
  struct Case {
    uint32_t day;
    const char *suffix;
  } cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {11, "th"}, {12, "th"},
               {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {30, "th"}, {31, "st"}};
  for (const Case &c : cases) {
    EXPECT_EQ(S(KOVSerialDate(1, c.day, 2002, 0, 0, 0).fieldText(KOVSerialDate::kOrdinalSuffix)),
              c.suffix)
        << c.day;
  }
}

// The time goes to UTC first, 12:04:04 here, and then to the target. For 5.75 the clock moves by
// the full 5:45 to 17:49:04, while the zone text shows whole hours, +0500. A target of 12 carries
// the date on to Wednesday.
TEST_F(DateTimeTest, ConvertingMovesTheTimeToTheTargetZone) {
  KOVDateTime when(2002, 3, 5, 13, 4, 4);  // local zone UTC+1
  struct Case {
    const char *target;
    const char *text;
  } cases[] = {
      {"0", "Tue, 05 Mar 2002 12:04:04 GMT"},      {"1", "Tue, 05 Mar 2002 13:04:04 +0100"},
      {"-5", "Tue, 05 Mar 2002 07:04:04 -0500"},   {"5.5", "Tue, 05 Mar 2002 17:34:04 +0530"},
      {"5.75", "Tue, 05 Mar 2002 17:49:04 +0500"}, {"-11.5", "Tue, 05 Mar 2002 00:34:04 -1130"},
      {"-12", "Tue, 05 Mar 2002 00:04:04 -1200"},  {"12", "Wed, 06 Mar 2002 00:04:04 +1200"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(S(when.format(KOVDateTime::kHTTPDateTemplate, true, KOVNumber(c.target))), c.text)
        << c.target;
  }
  // 00:30 on 1 March is 23:30 UTC on 28 February, and five hours less is 18:30; the weekday and
  // month in the text must change along with the date.
  EXPECT_EQ(S(KOVDateTime(2002, 3, 1, 0, 30, 0)
                  .format(KOVDateTime::kHTTPDateTemplate, true, KOVNumber("-5"))),
            "Thu, 28 Feb 2002 18:30:00 -0500");
  // Without the flag, or without a target value, nothing moves.
  EXPECT_EQ(S(when.format(KOVDateTime::kHTTPDateTemplate, false, KOVNumber("-5"))),
            "Tue, 05 Mar 2002 13:04:04 +0100");
  // A number without a value differs from 0 here: 0 would move the time to GMT.
  EXPECT_EQ(S(when.format(KOVDateTime::kHTTPDateTemplate, true, KOVNumber())),
            "Tue, 05 Mar 2002 13:04:04 +0100");
}

// For numbers the value decides and not the spelling: "5.50" gives +0530 here, unlike the same
// characters passed as text. A number without a value gives GMT.
TEST_F(DateTimeTest, ZoneTextOfNumbers) {
  struct Case {
    KOVNumber hours;
    const char *text;
  } cases[] = {
      {KOVNumber(1), "+0100"},      {KOVNumber(-5), "-0500"},     {KOVNumber("5.5"), "+0530"},
      {KOVNumber("5.75"), "+0500"}, {KOVNumber(0), "GMT"},        {KOVNumber(), "GMT"},
      {KOVNumber("5.50"), "+0530"}, {KOVNumber("-3.5"), "-0330"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(S(KOVZoneText(c.hours)), c.text) << S(c.hours.toText());
  }
}

}  // namespace
