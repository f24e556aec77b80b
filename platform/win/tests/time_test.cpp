/*
 * Checks the time functions against the real clock and against SteppedTimeSource, a clock that
 * moves only when slept on or advanced. WholeSecondTimeout counts changes of the whole-second
 * value rather than elapsed milliseconds, so where in a second it starts decides how long it runs.
 */
#include "platform/win/time.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/win/time_source.h"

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
    // 60 allows for a leap second.
    EXPECT_LE(st.wSecond, 60);
    EXPECT_LE(st.wMilliseconds, 999);
}

TEST(WinTime, SleepWaitsOnTheMonotonicClock) {
    const uint64_t t0 = win::GetTickCount64();
    const double s0 = win::MonotonicSeconds();
    win::Sleep(20);
    // 19 rather than 20 leaves one millisecond of slack in the tick count.
    EXPECT_GE(win::GetTickCount64() - t0, 19u);
    EXPECT_GE(win::MonotonicSeconds() - s0, 0.019);
}

TEST(WinTime, WholeSecondTimeoutEndsWhenTheSecondsCountHasMovedOnNTimes) {
    struct Case {
        uint64_t startMs;  // within a second
        int seconds;
        uint64_t lastUnexpiredMs;  // after the start
    };
    // From 900 ms, two second changes come at 1000 and 2000, 100 and 1100 ms later, so 1099 ms
    // after the start is the last unexpired moment; from 999 ms, one change comes 1 ms later.
    for (const Case& c : {Case{0, 2, 1999}, Case{900, 2, 1099}, Case{999, 1, 0}, Case{0, 30, 29999}}) {
        win::SteppedTimeSource clock;
        clock.Advance(c.startMs);
        const win::WholeSecondTimeout timeout(c.seconds);
        clock.Advance(c.lastUnexpiredMs);
        EXPECT_FALSE(timeout.Expired()) << c.startMs << " " << c.seconds;
        clock.Advance(1);
        EXPECT_TRUE(timeout.Expired()) << c.startMs << " " << c.seconds;
    }
    win::SteppedTimeSource clock;
    // A stepped clock is installed here too, and a zero-second timeout is already expired when
    // created.
    EXPECT_TRUE(win::WholeSecondTimeout(0).Expired());
}

TEST(WinTime, SteppedClockMovesByItsPausesAlone) {
    win::SteppedTimeSource clock;
    const uint64_t t0 = win::GetTickCount64();
    win::Sleep(250);
    win::Sleep(0);
    clock.Advance(5);
    // The clock moved 250 + 0 for the sleeps and 5 for Advance, 255 ms in all.
    EXPECT_EQ(win::GetTickCount64() - t0, 255u);
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{250, 0}));
}
