#include "kvmath/array_math.h"
#include "platform/win/time.h"

#include <cstdio>

namespace {
constexpr const char kVersion[] = "1.7.6";
constexpr int kShortDelayLimitMs = 200;
}  // namespace

extern "C" {

const char* GetKvMathDLLversion(void) { return kVersion; }

int GetDllBuildInfo(char* version, char* date, char* time) {
    // The compiler's date text already pads the day with a blank ("Dec  6 2026").
    if (version) std::snprintf(version, 25, "%s", kVersion);
    if (date) std::snprintf(date, 25, "%s", __DATE__);
    if (time) std::snprintf(time, 25, "%s", __TIME__);
    return 8;
}

void MathDelayMilliSeconds(int milliseconds) {
    // A negative count would have slept for ever (as an unsigned wait): return at once.
    if (milliseconds <= 0) return;
    if (milliseconds > kShortDelayLimitMs) {
        win::Sleep(static_cast<uint32_t>(milliseconds));
        return;
    }
    // Short waits poll. The clock is monotonic, so a wait across midnight ends on time.
    const double end = win::MonotonicSeconds() + milliseconds / 1000.0;
    while (win::MonotonicSeconds() < end) {
    }
}

double GetCurrentSystemTime(void) {
    win::SYSTEMTIME st{};
    win::GetSystemTime(&st);
    return st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond + st.wMilliseconds / 1000.0;
}

double MATHDLLCHECK(void) { return 1.0; }

}  // extern "C"
