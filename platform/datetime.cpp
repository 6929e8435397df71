/*
 * Turns calendar fields into TDateTime day counts and back, and builds the local clock, Unix time
 * and text formatting on top. Two helpers carry the arithmetic: DaysBeforeYear counts days up to a
 * year, and ToTimeStamp splits a value into a day number since 0001-01-01 and milliseconds after
 * midnight. Encoding subtracts kDateDelta from such a day number, and decoding adds it again.
 * Below zero the time fraction points away from zero, so date and time are joined by sign instead
 * of simply added. The functions keep no state between calls; local time comes from the C
 * library's time zone.
 */
#include "datetime.h"

#include <chrono>
#include <cmath>

#include "rtlconsts.h"
#include "sysutils.h"

namespace rs {

namespace {

// Row 0 is a common year, row 1 a leap year; the column is the month less one.
constexpr int32_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr double kMSecsPerDay = 86400000.0;

// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t kDateDelta = 693593;

// Whole milliseconds of a TDateTime since 0001-01-01 00:00; false outside years 1..9999.
bool ToTimeStamp(TDateTime v, int64_t& days, int64_t& msOfDay) {
    // Day -693594 is the day before 0001-01-01 and 2958466 is 10000-01-01. The test comes before
    // the cast below, which needs a number that fits 64 bits.
    if (std::isnan(v) || v <= -693594.0 || v >= 2958466.0)
        return false;
    double ms = std::round(v * kMSecsPerDay); // the nearest millisecond
    int64_t total = static_cast<int64_t>(ms);
    // Negative values: the integer part is the day, the fraction is the time after midnight.
    int64_t d = total / 86400000;
    int64_t t = total % 86400000;
    // C++ division truncates towards zero, so a negative value leaves a negative remainder. -1.25
    // gives day -1 and -21600000 ms, which becomes 06:00 on 1899-12-29.
    if (t < 0)
        t = -t;
    days = d + kDateDelta;
    msOfDay = t;
    // Rounding to the millisecond can carry a value just above the lower limit onto the day before
    // year 1.
    return days >= 0;
}

int64_t DaysBeforeYear(int64_t y) { // days from 0001-01-01 to y-01-01
    // Only completed years count. For 1970 that is 1969 * 365 + 492 - 19 + 4 = 719162 days, and
    // less kDateDelta this gives 25569, the value of UnixDateDelta.
    --y;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

} // namespace

bool IsLeapYear(int32_t Year) {
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int32_t DaysInAMonth(int32_t Year, int32_t Month) {
    // Returning 0 keeps the table index in range.
    if (Month < 1 || Month > 12)
        return 0;
    return kMonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date) {
    // The month is tested before DaysInAMonth is asked about the day. On failure Date keeps its
    // old value.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month))
        return false;
    int64_t days = DaysBeforeYear(Year);
    for (int32_t m = 1; m < Month; ++m)
        days += DaysInAMonth(Year, m);
    days += Day - 1;
    Date = static_cast<double>(days - kDateDelta);
    return true;
}

bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time) {
    // Midnight at the end of a day is a whole day, 1.0, so adding it to a date gives the next
    // date.
    if (Hour == 24 && Min == 0 && Sec == 0 && MSec == 0) {
        Time = 1.0;
        return true;
    }
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    Time = ((Hour * 3600000.0) + Min * 60000.0 + Sec * 1000.0 + MSec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
    TDateTime d;
    if (!TryEncodeDate(Year, Month, Day, d))
        throw EConvertError(SDateEncodeError());
    return d;
}

TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec) {
    TDateTime t;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, t))
        throw EConvertError(STimeEncodeError());
    return t;
}

TDateTime EncodeDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Min, int32_t Sec,
                         int32_t MSec) {
    // For 1899-12-29 06:00 the parts are -1 and 0.25, and the result is -1.25, which ToTimeStamp
    // reads back as the same moment.
    TDateTime d = EncodeDate(Year, Month, Day);
    TDateTime t = EncodeTime(Hour, Min, Sec, MSec);
    // Before 1899-12-30 the time is still added away from zero on the day's own count.
    return d >= 0 ? d + t : d - t;
}

void DecodeDateTime(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day, int32_t& Hour, int32_t& Min,
                    int32_t& Sec, int32_t& MSec) {
    int64_t days, ms;
    // The fields are cleared first, so a value out of range leaves zeros in them.
    Year = Month = Day = Hour = Min = Sec = MSec = 0;
    if (!ToTimeStamp(Value, days, ms))
        return;
    // No year is shorter than 365 days, so the estimate is never too early. Day 693593 gives 1901,
    // and the loop steps back to 1899, leaving day 363 of that year: 30 December.
    int64_t y = days / 365 + 1; // estimate, then correct
    while (y > 1 && DaysBeforeYear(y) > days)
        --y;
    while (DaysBeforeYear(y + 1) <= days)
        ++y;
    int64_t doy = days - DaysBeforeYear(y);
    int32_t m = 1;
    while (m < 12 && doy >= DaysInAMonth(static_cast<int32_t>(y), m))
        doy -= DaysInAMonth(static_cast<int32_t>(y), m++);
    Year = static_cast<int32_t>(y);
    Month = m;
    Day = static_cast<int32_t>(doy) + 1;
    Hour = static_cast<int32_t>(ms / 3600000);
    Min = static_cast<int32_t>(ms / 60000 % 60);
    Sec = static_cast<int32_t>(ms / 1000 % 60);
    MSec = static_cast<int32_t>(ms % 1000);
}

void DecodeDate(TDateTime Date, int32_t& Year, int32_t& Month, int32_t& Day) {
    int32_t h, n, s, z;
    DecodeDateTime(Date, Year, Month, Day, h, n, s, z);
}

void DecodeTime(TDateTime Time, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec) {
    int32_t y, m, d;
    DecodeDateTime(Time, y, m, d, Hour, Min, Sec, MSec);
}

int32_t DayOfWeek(TDateTime Date) {
    int64_t days, ms;
    if (!ToTimeStamp(Date, days, ms))
        return 0;
    return static_cast<int32_t>((days + 1) % 7) + 1; // 0001-01-01 was a Monday
}

TDateTime UnixToDateTime(int64_t UnixTime, bool ReturnUTC) {
    // Local time needs the offset in force at that moment, so it goes through localtime_r.
    if (!ReturnUTC)
        return FileTimeToLocalDateTime(UnixTime, 0);
    return UnixDateDelta + static_cast<double>(UnixTime) / 86400.0;
}

int64_t DateTimeToUnix(TDateTime Value, bool InputIsUTC) {
    int32_t y, mo, d, h, mi, s, ms;
    // Whole fields are used rather than the raw fraction, so milliseconds are dropped. A value out
    // of range decodes to month 0, TryEncodeDate refuses it and the result is 0.
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    TDateTime dayOnly;
    if (!TryEncodeDate(y, mo, d, dayOnly))
        return 0;
    int64_t secs = (static_cast<int64_t>(dayOnly) - static_cast<int64_t>(UnixDateDelta)) * 86400 + h * 3600 +
                   mi * 60 + s;
    if (InputIsUTC)
        return secs;
    // Local time: let the C library find the offset in force at that moment.
    std::tm tmv{};
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    // A negative flag makes mktime decide for itself whether daylight saving applies.
    tmv.tm_isdst = -1;
    std::time_t t = ::mktime(&tmv);
    // -1 is how mktime reports failure; the fields are then counted as if they were UTC.
    return t == static_cast<std::time_t>(-1) ? secs : static_cast<int64_t>(t);
}

TDateTime FileTimeToLocalDateTime(int64_t Seconds, int64_t Nanoseconds) {
    std::time_t t = static_cast<std::time_t>(Seconds);
    std::tm tmv{};
    if (!::localtime_r(&t, &tmv))
        return 0;
    TDateTime d, tm;
    if (!TryEncodeDate(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, d))
        return 0;
    // TryEncodeTime refuses second 60, which would lose the time of day.
    int32_t sec = tmv.tm_sec > 59 ? 59 : tmv.tm_sec; // a leap second
    int32_t msec = static_cast<int32_t>((Nanoseconds / 1000000) % 1000);
    if (!TryEncodeTime(tmv.tm_hour, tmv.tm_min, sec, msec < 0 ? 0 : msec, tm))
        return d;
    return d >= 0 ? d + tm : d - tm;
}

TDateTime Now() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    int64_t s = ns / 1000000000;
    int64_t rem = ns % 1000000000;
    // Division truncates towards zero, so before 1970 the remainder is negative. One nanosecond
    // before the epoch becomes second -1 and 999999999 ns.
    if (rem < 0) {
        rem += 1000000000;
        --s;
    }
    return FileTimeToLocalDateTime(s, rem);
}

TDateTime Date() {
    return std::floor(Now());
}

TDateTime Time() {
    // The clock is read once, so both terms belong to the same instant.
    TDateTime n = Now();
    return n - std::floor(n);
}

std::string FormatDateTime(std::string_view Format, TDateTime Value) {
    int32_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    auto two = [](int32_t v) {
        std::string r = std::to_string(v);
        return r.size() < 2 ? "0" + r : r;
    };
    std::string out;
    // True after an hour field, until another field or a character other than colon, space or dot.
    // In "hh:mm dd/mm" the first mm is minutes, the second the month.
    bool afterHour = false;
    size_t i = 0;
    // Length of the run of one letter from position i, in either case; setting bit 0x20 makes a
    // capital small.
    auto count = [&](char c) {
        size_t n = 0;
        while (i + n < Format.size() && (Format[i + n] | 0x20) == c)
            ++n;
        return n;
    };
    while (i < Format.size()) {
        char c = Format[i];
        char lc = static_cast<char>(c | 0x20);
        if (c == '\'' || c == '"') {
            // Without a closing quote the rest of the pattern is literal text.
            size_t end = Format.find(c, i + 1);
            if (end == std::string_view::npos)
                end = Format.size();
            out.append(Format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (lc == 'a' && (Format.substr(i, 5) == "am/pm" || Format.substr(i, 5) == "AM/PM")) {
            bool upper = c == 'A';
            out += h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        size_t n;
        switch (lc) {
        case 'y':
            n = count('y');
            out += n <= 2 ? two(y % 100) : std::to_string(y);
            i += n;
            afterHour = false;
            break;
        case 'm':
            n = count('m');
            if (afterHour && n <= 2) {
                out += n == 1 ? std::to_string(mi) : two(mi);
            } else if (n == 1) {
                out += std::to_string(mo);
            } else if (n == 2) {
                out += two(mo);
            } else if (mo >= 1) {
                // Month 0, from a value out of range, never reaches the table. The weekday 0 is
                // held back the same way below.
                out += n == 3 ? std::string(kMonthNames[mo - 1], 3) : std::string(kMonthNames[mo - 1]);
            }
            i += n;
            afterHour = false;
            break;
        case 'd': {
            n = count('d');
            int32_t dow = DayOfWeek(Value);
            if (n == 1)
                out += std::to_string(d);
            else if (n == 2)
                out += two(d);
            else if (dow >= 1)
                out += n == 3 ? std::string(kDayNames[dow - 1], 3) : std::string(kDayNames[dow - 1]);
            i += n;
            afterHour = false;
            break;
        }
        case 'h': {
            n = count('h');
            // The whole pattern is searched, since the am/pm mark usually follows the hour. Hours
            // 0 and 12 then show as 12, and 13 as 1.
            bool twelve = Format.find("am/pm") != std::string_view::npos ||
                          Format.find("AM/PM") != std::string_view::npos;
            int32_t hh = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
            out += n == 1 ? std::to_string(hh) : two(hh);
            i += n;
            afterHour = true;
            break;
        }
        case 'n':
            n = count('n');
            out += n == 1 ? std::to_string(mi) : two(mi);
            i += n;
            afterHour = false;
            break;
        case 's':
            n = count('s');
            out += n == 1 ? std::to_string(s) : two(s);
            i += n;
            afterHour = false;
            break;
        case 'z': {
            n = count('z');
            std::string z = std::to_string(ms);
            // Milliseconds have at most three digits, so the pad count can't go below zero; 7
            // becomes "007".
            if (n >= 3)
                z.insert(0, 3 - z.size(), '0');
            out += z;
            i += n;
            afterHour = false;
            break;
        }
        default:
            out += c;
            ++i;
            // Separators between an hour and "mm" keep the minute meaning (hh:mm).
            if (c != ':' && c != ' ' && c != '.')
                afterHour = false;
            break;
        }
    }
    return out;
}

} // namespace rs
