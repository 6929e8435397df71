#pragma once
// The class library's date and time values: TDateTime is a Double counting days since
// 30 December 1899 (the integer part) and the time of day as a fraction of a day.
// Negative values count backwards, the fraction still being the time after midnight.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace rs {

using TDateTime = double;

// Days between 30 December 1899 and 1 January 1970.
constexpr double UnixDateDelta = 25569.0;

bool IsLeapYear(int32_t Year);
int32_t DaysInAMonth(int32_t Year, int32_t Month);

// Year 1..9999, Month 1..12, Day valid for the month.
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date);
// Hour 0..23 (24 only as 24:00:00.000), Min and Sec 0..59, MSec 0..999.
bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time);
// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day);
TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec);
TDateTime EncodeDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Min, int32_t Sec,
                         int32_t MSec);

// Out-of-range values (before year 1 or after 9999, NaN) decode as 0 fields.
void DecodeDate(TDateTime Date, int32_t& Year, int32_t& Month, int32_t& Day);
void DecodeTime(TDateTime Time, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec);
void DecodeDateTime(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day, int32_t& Hour, int32_t& Min,
                    int32_t& Sec, int32_t& MSec);
// 1 = Sunday .. 7 = Saturday.
int32_t DayOfWeek(TDateTime Date);

// Local time now, today at midnight, and the time of day.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Seconds since 1970-01-01 00:00 UTC and back. The TDateTime is in UTC unless the
// local form is asked for (then the time zone and daylight saving of that moment apply).
TDateTime UnixToDateTime(int64_t UnixTime, bool ReturnUTC = true);
int64_t DateTimeToUnix(TDateTime Value, bool InputIsUTC = true);
// A file time (seconds and nanoseconds since 1970 UTC, as stat gives it) as local time.
TDateTime FileTimeToLocalDateTime(int64_t Seconds, int64_t Nanoseconds = 0);

// Text of a date and time by pattern: yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss
// z zzz am/pm, and text in '...' or "..." copied as it is; m or mm right after an hour
// means minutes. Month and day names are English. Other characters are copied.
std::string FormatDateTime(std::string_view Format, TDateTime Value);

} // namespace rs
