#include "platform/win/time.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace win {
namespace {

void fill(SYSTEMTIME* out, const std::tm& tm, long millis) {
    out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out->wDay = static_cast<uint16_t>(tm.tm_mday);
    out->wHour = static_cast<uint16_t>(tm.tm_hour);
    out->wMinute = static_cast<uint16_t>(tm.tm_min);
    out->wSecond = static_cast<uint16_t>(tm.tm_sec);
    out->wMilliseconds = static_cast<uint16_t>(millis);
}

template <typename Convert>
void now(SYSTEMTIME* out, Convert convert) {
    if (!out) return;
    const auto t = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    convert(&secs, &tm);
    fill(out, tm, static_cast<long>(ms % 1000));
}

}  // namespace

void GetSystemTime(SYSTEMTIME* out) { now(out, [](const std::time_t* s, std::tm* tm) { gmtime_r(s, tm); }); }

void GetLocalTime(SYSTEMTIME* out) { now(out, [](const std::time_t* s, std::tm* tm) { localtime_r(s, tm); }); }

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

uint64_t GetTickCount64() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

double MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace win
