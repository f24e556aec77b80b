#pragma once
// Time of day, sleeping and a monotonic tick, in the shapes the libraries use;
// all of them read the process's time source (time_source.h).
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// Broken-down calendar time, as the Windows record holds it.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;  // 0 = Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// Current time in UTC.
STATION_WIN_API void GetSystemTime(SYSTEMTIME* out);
// Current time in the local time zone.
STATION_WIN_API void GetLocalTime(SYSTEMTIME* out);
// Blocks the calling thread for the given milliseconds.
STATION_WIN_API void Sleep(uint32_t milliseconds);
// Milliseconds since an arbitrary start, never going back (not the time of day).
STATION_WIN_API uint64_t GetTickCount64();
// Seconds since an arbitrary start with sub-microsecond resolution, monotonic.
STATION_WIN_API double MonotonicSeconds();

// Whole seconds of the monotonic clock, the unit the serial drivers count their
// reply time-outs in.
STATION_WIN_API uint64_t WholeSeconds();

// A time-out counted in whole seconds of the monotonic clock, the way the serial
// drivers count their reply time-outs: it runs out once the seconds count has
// moved on n times since the start, so one of n s ends n - 1 to n s later.
class STATION_WIN_API WholeSecondTimeout {
public:
    explicit WholeSecondTimeout(int seconds);
    bool Expired() const;
    int Seconds() const { return seconds_; }

private:
    uint64_t start_;
    int seconds_;
};

}  // namespace win
