#include "platform/win/file_time.h"

#include <atomic>
#include <ctime>

#include "platform/win/time_source.h"

namespace win {
namespace {

// Real time but for the time of day, which comes from a test's function.
class FileTimeHookSource final : public RealTimeSource {
public:
    std::atomic<uint64_t (*)()> hook{nullptr};
    uint64_t FileTimeNow() override {
        auto source = hook.load();
        return source ? source() : RealTimeSource::FileTimeNow();
    }
};

FileTimeHookSource g_hookSource;

constexpr int64_t kUnitsPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochSeconds = static_cast<int64_t>(kFileTimeUnixEpoch / kUnitsPerSecond);

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool validFields(const SYSTEMTIME& t) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12) return false;
    const int monthDays = days[t.wMonth - 1] + (t.wMonth == 2 && isLeap(t.wYear) ? 1 : 0);
    return t.wDay >= 1 && t.wDay <= monthDays && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

void fromTm(const std::tm& tm, uint16_t milliseconds, SYSTEMTIME* out) {
    out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out->wDay = static_cast<uint16_t>(tm.tm_mday);
    out->wHour = static_cast<uint16_t>(tm.tm_hour);
    out->wMinute = static_cast<uint16_t>(tm.tm_min);
    out->wSecond = static_cast<uint16_t>(tm.tm_sec);
    out->wMilliseconds = milliseconds;
}

std::tm toTm(const SYSTEMTIME& t) {
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    return tm;
}

}  // namespace

uint64_t FileTimeNow() { return CurrentTimeSource().FileTimeNow(); }

void GetSystemTimeAsFileTime(FILETIME* out) {
    if (!out) return;
    const uint64_t t = FileTimeNow();
    out->dwLowDateTime = static_cast<uint32_t>(t);
    out->dwHighDateTime = static_cast<uint32_t>(t >> 32);
}

bool FileTimeToSystemTime(const FILETIME* in, SYSTEMTIME* out) {
    if (!in || !out) return false;
    const uint64_t units = (static_cast<uint64_t>(in->dwHighDateTime) << 32) | in->dwLowDateTime;
    if (units >> 63) return false;
    const std::time_t seconds = static_cast<std::time_t>(static_cast<int64_t>(units / kUnitsPerSecond) - kEpochSeconds);
    std::tm tm{};
    if (!gmtime_r(&seconds, &tm)) return false;
    fromTm(tm, static_cast<uint16_t>(units % kUnitsPerSecond / 10000), out);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME* in, FILETIME* out) {
    if (!in || !out || !validFields(*in)) return false;
    std::tm tm = toTm(*in);
    const int64_t seconds = static_cast<int64_t>(timegm(&tm)) + kEpochSeconds;
    const uint64_t units = static_cast<uint64_t>(seconds) * kUnitsPerSecond + in->wMilliseconds * 10000ull;
    out->dwLowDateTime = static_cast<uint32_t>(units);
    out->dwHighDateTime = static_cast<uint32_t>(units >> 32);
    return true;
}

bool SystemTimeToTzSpecificLocalTime(const void* zone, const SYSTEMTIME* utc, SYSTEMTIME* local) {
    if (zone || !utc || !local || !validFields(*utc)) return false;
    std::tm tm = toTm(*utc);
    const std::time_t seconds = timegm(&tm);
    std::tm localTm{};
    if (!localtime_r(&seconds, &localTm)) return false;
    fromTm(localTm, utc->wMilliseconds, local);
    return true;
}

void SetFileTimeSourceForTesting(uint64_t (*source)()) {
    g_hookSource.hook.store(source);
    SetTimeSource(source ? &g_hookSource : nullptr);
}

}  // namespace win
