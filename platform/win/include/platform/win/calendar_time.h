#pragma once
// File times and calendar times: the conversions between them in UTC, and from
// UTC to the local time under the time-zone rules in force now.
#include "platform/win/export.h"
#include "platform/win/file_time.h"
#include "platform/win/handle.h"
#include "platform/win/time.h"

namespace win {

// False for a file time beyond the calendar (its top bit set).
STATION_WIN_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// False for a field out of its range (years 1601-30827); the day of the week is not read.
STATION_WIN_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// A UTC calendar time as local time, the day of the week filled in; false for
// an invalid time or one the system cannot convert.
STATION_WIN_API BOOL SystemTimeToLocalTime(const SYSTEMTIME* utc, SYSTEMTIME* local);

}  // namespace win
