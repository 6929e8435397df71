/*
 * Checks dates held as a count of days from 30 December 1899, with the time of day as the
 * fraction. The tests go from encoding and decoding through Unix time to formatted text. Invalid
 * dates and times make the Try functions return false and the plain ones throw EConvertError,
 * while decoding an impossible value gives zeros.
 */
#include "datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sysutils.h"

namespace rs {
namespace datetime_test {

TEST(DateTime, EncodeDecodeKnownDays) {
    struct Case {
        int32_t y, m, d;
        double serial;
        int32_t dow;
    };
    // Weekdays run from 1 for Sunday to 7 for Saturday. Day 0 was a Saturday, hence 7, and 1
    // January 1900 is day 2, a Monday.
    const Case cases[] = {
        {1899, 12, 30, 0, 7},    {1899, 12, 29, -1, 6},    {1900, 1, 1, 2, 2},    {1970, 1, 1, 25569, 5},
        {2000, 2, 29, 36585, 3}, {2024, 12, 31, 45657, 3}, {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int32_t y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(DayOfWeek(c.serial), c.dow) << c.serial;
    }
    TDateTime x;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, x));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, x));
    EXPECT_FALSE(TryEncodeDate(2000, 13, 1, x));
    // Midnight at the end of the day is accepted as 24:00:00.000, but one millisecond more is
    // refused.
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 1, x));
    EXPECT_TRUE(TryEncodeTime(24, 0, 0, 0, x));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(10, 60, 0, 0), EConvertError);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
}

TEST(DateTime, TimesIncludingBefore1899) {
    TDateTime t = EncodeDateTime(2021, 6, 15, 13, 45, 30, 250);
    int32_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20210615);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(mi, 45);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(ms, 250);
    // Before the epoch the fraction is still the time after midnight: -1.25 is 29 Dec, 06:00.
    TDateTime before = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // The whole part is day -1 and the quarter counts forward from its midnight. Plain rounding
    // down would give day -2 and 18:00 instead.
    EXPECT_EQ(before, -1.25);
    DecodeDateTime(before, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    DecodeDateTime(std::nan(""), y, mo, d, h, mi, s, ms);
    EXPECT_EQ(y, 0) << "NaN decodes as zeros";
    DecodeDateTime(1e12, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(y, 0) << "beyond year 9999";
}

TEST(DateTime, UnixConversions) {
    EXPECT_EQ(UnixToDateTime(0), 25569.0);
    // One and a half days in seconds, so 25569 becomes 25570.5.
    EXPECT_EQ(UnixToDateTime(86400 + 43200), 25570.5);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2001, 9, 9, 1, 46, 40, 0)), 1000000000);
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(-86400)), -86400);
    // Local conversions agree with each other whatever the zone.
    TDateTime local = UnixToDateTime(1700000000, false);
    EXPECT_EQ(DateTimeToUnix(local, false), 1700000000);
    // Now is a plausible local time.
    TDateTime now = Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_EQ(Date(), std::floor(Date()));
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);
}

TEST(DateTime, FormatPatterns) {
    TDateTime t = EncodeDateTime(2007, 3, 4, 15, 6, 7, 8);
    struct Case {
        const char* fmt;
        const char* out;
    };
    // An am/pm marker turns the hour into the 12-hour form, so 15 becomes 3, and the marker keeps
    // the case used in the pattern. Quoted text is copied as it stands, which keeps the d in 'of'
    // phrases such as "Day" from being read as a field.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2007-03-04 15:06:07.008"},
        {"yy/m/d h:n:s", "07/3/4 15:6:7"},
        {"hh:mm", "15:06"}, // minutes right after an hour
        {"dddd, d mmmm yyyy", "Sunday, 4 March 2007"},
        {"ddd mmm", "Sun Mar"},
        {"h:nn am/pm", "3:06 pm"},
        {"hh AM/PM", "03 PM"},
        {"'Day' d \"of\" m", "Day 4 of 3"},
        {"yyyymmdd_hhnnss", "20070304_150607"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.fmt, t), c.out) << c.fmt;
}

} // namespace datetime_test
} // namespace rs
