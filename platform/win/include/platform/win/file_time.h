#pragma once
// System time as a Windows file time: 100-nanosecond units since 1601-01-01 UTC,
// read from the process's time source.
#include <cstdint>

#include "platform/win/export.h"

namespace win {

struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

// File time of the Unix epoch, 1970-01-01 00:00 UTC.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

STATION_WIN_API void GetSystemTimeAsFileTime(FILETIME* out);
// The same as one 64-bit number.
STATION_WIN_API uint64_t FileTimeNow();

// Installs a time source (time_source.h) whose time of day is the function's and
// whose tick and pauses are real, so tests show what happens when the clock is set
// back; null restores real time.
STATION_WIN_API void SetFileTimeSourceForTesting(uint64_t (*source)());

}  // namespace win
