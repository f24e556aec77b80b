#include "platform/win/time.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(WinTime, SystemTimeIsUtcAndInRange) {
    win::SYSTEMTIME st{};
    win::GetSystemTime(&st);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    EXPECT_EQ(st.wYear, tm.tm_year + 1900);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
    EXPECT_LE(st.wHour, 23);
    EXPECT_LE(st.wMinute, 59);
    EXPECT_LE(st.wSecond, 60);
    EXPECT_LE(st.wMilliseconds, 999);
}

TEST(WinTime, SleepWaitsOnTheMonotonicClock) {
    const uint64_t t0 = win::GetTickCount64();
    const double s0 = win::MonotonicSeconds();
    win::Sleep(20);
    EXPECT_GE(win::GetTickCount64() - t0, 19u);
    EXPECT_GE(win::MonotonicSeconds() - s0, 0.019);
}
