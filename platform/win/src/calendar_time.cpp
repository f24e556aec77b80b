/*
 * Converts between FILETIME counts of 100-nanosecond units since 1601 and SYSTEMTIME calendar
 * records in UTC, and from UTC to local time. Dates pass through a day count since 1970, using era
 * arithmetic over 400-year cycles of 146097 days with years starting in March so the leap day
 * falls last. Calendar records are range-checked by valid before any conversion from them.
 */
#include "platform/win/calendar_time.h"

#include <ctime>

#include "broken_down_time.h"

namespace win {
namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr int64_t kUnitsPerMillisecond = 10'000;
constexpr int64_t kSecondsPerDay = 86'400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDays = 134'774;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Counting years from March puts February 29 at the end of the year; 1970-01-01 gives year
    // 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097+135080-719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Inverse of daysFromCivil: adding 719468 makes 0000-03-01 day zero, and mp counts months from
// March; days 0 traces to era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, giving
// 1970-01-01.
void civilFromDays(int64_t days, SYSTEMTIME* out) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    out->wYear = static_cast<uint16_t>(static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2));
    out->wMonth = static_cast<uint16_t>(month);
    out->wDay = static_cast<uint16_t>(dayOfYear - (153 * mp + 2) / 5 + 1);
}

bool isLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool valid(const SYSTEMTIME& t) {
    static const uint16_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The year bounds limit inputs to 1601 through 30827; wDayOfWeek is not checked.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12) return false;
    const unsigned days = kDays[t.wMonth - 1] + (t.wMonth == 2 && isLeap(t.wYear) ? 1 : 0);
    return t.wDay >= 1 && t.wDay <= days && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

// Seconds and milliseconds since 1970 of a valid UTC calendar time.
int64_t unixSeconds(const SYSTEMTIME& t) {
    return daysFromCivil(t.wYear, t.wMonth, t.wDay) * kSecondsPerDay + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    // A set top bit is rejected so the 64-bit count stays non-negative as int64_t.
    if (!fileTime || !systemTime || (fileTime->dwHighDateTime & 0x80000000u)) return false;
    const int64_t units = static_cast<int64_t>(static_cast<uint64_t>(fileTime->dwHighDateTime) << 32 |
                                               fileTime->dwLowDateTime);
    const int64_t days = units / (kSecondsPerDay * kUnitsPerSecond);
    const int64_t inDay = units % (kSecondsPerDay * kUnitsPerSecond);
    // For 1970-01-01 the count is 116444736000000000 units, days is 134774, and the weekday is
    // (134774+1)%7 = 4, Thursday, with Sunday as 0.
    civilFromDays(days - kEpochDays, systemTime);
    const int64_t seconds = inDay / kUnitsPerSecond;
    systemTime->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    systemTime->wHour = static_cast<uint16_t>(seconds / 3600);
    systemTime->wMinute = static_cast<uint16_t>(seconds / 60 % 60);
    systemTime->wSecond = static_cast<uint16_t>(seconds % 60);
    systemTime->wMilliseconds = static_cast<uint16_t>(inDay % kUnitsPerSecond / kUnitsPerMillisecond);
    return true;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
    if (!systemTime || !fileTime || !valid(*systemTime)) return false;
    // The second count is shifted from 1970 to 1601 before scaling; each millisecond adds 10000
    // units.
    const int64_t units = (unixSeconds(*systemTime) + kEpochDays * kSecondsPerDay) * kUnitsPerSecond +
                          systemTime->wMilliseconds * kUnitsPerMillisecond;
    fileTime->dwLowDateTime = static_cast<uint32_t>(units);
    fileTime->dwHighDateTime = static_cast<uint32_t>(static_cast<uint64_t>(units) >> 32);
    return true;
}

BOOL SystemTimeToLocalTime(const SYSTEMTIME* utc, SYSTEMTIME* local) {
    if (!utc || !local || !valid(*utc)) return false;
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds(*utc));
    std::tm tm{};
    // localtime_r works in whole seconds, so the UTC milliseconds are carried over unchanged.
    if (!localtime_r(&seconds, &tm)) return false;
    FillSystemTime(local, tm, utc->wMilliseconds);
    return true;
}

}  // namespace win
