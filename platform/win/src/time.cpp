/*
 * Turns the file-time clock into broken-down SYSTEMTIME values in UTC or local time, and reads
 * monotonic time from the current time source for ticks, whole seconds and timeouts.
 */
#include "platform/win/time.h"

#include <ctime>

#include "broken_down_time.h"
#include "platform/win/file_time.h"
#include "platform/win/time_source.h"

namespace win {

void FillSystemTime(SYSTEMTIME* out, const std::tm& tm, long millis) {
    // std::tm counts years from 1900 and months from 0, while SYSTEMTIME uses the calendar year
    // and months 1 to 12.
    out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out->wDay = static_cast<uint16_t>(tm.tm_mday);
    out->wHour = static_cast<uint16_t>(tm.tm_hour);
    out->wMinute = static_cast<uint16_t>(tm.tm_min);
    out->wSecond = static_cast<uint16_t>(tm.tm_sec);
    out->wMilliseconds = static_cast<uint16_t>(millis);
}

namespace {

template <typename Convert>
void now(SYSTEMTIME* out, Convert convert) {
    if (!out) return;
    // Milliseconds since 1970, floored so that a time before 1970 still splits correctly.
    const int64_t units = static_cast<int64_t>(FileTimeNow() - kFileTimeUnixEpoch);
    int64_t ms = units / 10000;
    if (units % 10000 < 0) --ms;
    int64_t secs = ms / 1000;
    long millis = static_cast<long>(ms % 1000);
    if (millis < 0) {
        millis += 1000;
        --secs;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    convert(&t, &tm);
    FillSystemTime(out, tm, millis);
}

}  // namespace

void GetSystemTime(SYSTEMTIME* out) { now(out, [](const std::time_t* s, std::tm* tm) { gmtime_r(s, tm); }); }

void GetLocalTime(SYSTEMTIME* out) { now(out, [](const std::time_t* s, std::tm* tm) { localtime_r(s, tm); }); }

void Sleep(uint32_t milliseconds) { CurrentTimeSource().Sleep(milliseconds); }

// Nanoseconds from the monotonic source divided down to milliseconds, so the result never goes
// backward when the wall clock is changed.
uint64_t GetTickCount64() { return CurrentTimeSource().MonotonicNanoseconds() / 1'000'000u; }

uint64_t WholeSeconds() { return CurrentTimeSource().MonotonicNanoseconds() / 1'000'000'000u; }

WholeSecondTimeout::WholeSecondTimeout(int seconds) : start_(WholeSeconds()), seconds_(seconds) {}

// A negative length counts as 0, so such a timeout is expired at once. Elapsed time is counted in
// whole monotonic seconds.
bool WholeSecondTimeout::Expired() const { return WholeSeconds() - start_ >= static_cast<uint64_t>(seconds_ < 0 ? 0 : seconds_); }

double MonotonicSeconds() { return static_cast<double>(CurrentTimeSource().MonotonicNanoseconds()) / 1e9; }

}  // namespace win
