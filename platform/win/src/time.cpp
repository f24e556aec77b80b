#include "platform/win/time.h"

#include "platform/win/file_time.h"
#include "platform/win/time_source.h"

namespace win {

void GetSystemTime(SYSTEMTIME* out) {
    if (!out) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, out);
}

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, out);
}

void Sleep(uint32_t milliseconds) { CurrentTimeSource().Sleep(milliseconds); }

uint64_t GetTickCount64() { return CurrentTimeSource().MonotonicNanoseconds() / 1'000'000u; }

double MonotonicSeconds() { return static_cast<double>(CurrentTimeSource().MonotonicNanoseconds()) / 1e9; }

}  // namespace win
