#include "platform/win/file_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

uint64_t fixedClock() { return 42; }

TEST(FileTime, CountsHundredNanosecondsSince1601) {
    const std::time_t before = std::time(nullptr);
    win::FILETIME ft{};
    win::GetSystemTimeAsFileTime(&ft);
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const uint64_t seconds = (t - win::kFileTimeUnixEpoch) / 10000000u;
    EXPECT_GE(seconds + 1, static_cast<uint64_t>(before));
    EXPECT_LE(seconds, static_cast<uint64_t>(std::time(nullptr)) + 1);
    // 1601 to 1970 is 369 years with 89 leap days.
    EXPECT_EQ(win::kFileTimeUnixEpoch, (369ull * 365 + 89) * 86400 * 10000000ull);

    win::SetFileTimeSourceForTesting(fixedClock);
    EXPECT_EQ(win::FileTimeNow(), 42u);
    win::SetFileTimeSourceForTesting(nullptr);
    EXPECT_GT(win::FileTimeNow(), win::kFileTimeUnixEpoch);
}

win::FILETIME fileTime(uint64_t units) {
    return {static_cast<uint32_t>(units), static_cast<uint32_t>(units >> 32)};
}

TEST(FileTime, ConvertsToCalendarAndBackAndRefusesWhatTheSystemRefuses) {
    win::SYSTEMTIME t{};
    // 1601-01-01 00:00:00.000 is a Monday.
    win::FILETIME zero = fileTime(0);
    ASSERT_TRUE(win::FileTimeToSystemTime(&zero, &t));
    EXPECT_EQ(t.wYear, 1601);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wDayOfWeek, 1);
    // 2024-02-29 13:45:30.123 and a remainder below one millisecond.
    const uint64_t leapDay = win::kFileTimeUnixEpoch + 1709214330ull * 10000000 + 1234567;
    win::FILETIME ft = fileTime(leapDay);
    ASSERT_TRUE(win::FileTimeToSystemTime(&ft, &t));
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.wMonth, 2);
    EXPECT_EQ(t.wDay, 29);
    EXPECT_EQ(t.wHour, 13);
    EXPECT_EQ(t.wMinute, 45);
    EXPECT_EQ(t.wSecond, 30);
    EXPECT_EQ(t.wMilliseconds, 123);
    win::FILETIME back{};
    ASSERT_TRUE(win::SystemTimeToFileTime(&t, &back));
    EXPECT_EQ((static_cast<uint64_t>(back.dwHighDateTime) << 32) | back.dwLowDateTime, leapDay - 4567);

    win::FILETIME tooLate = fileTime(1ull << 63);
    EXPECT_FALSE(win::FileTimeToSystemTime(&tooLate, &t));
    win::SYSTEMTIME bad = t;
    bad.wYear = 2023;  // no 29 February
    EXPECT_FALSE(win::SystemTimeToFileTime(&bad, &back));
    EXPECT_FALSE(win::SystemTimeToTzSpecificLocalTime(nullptr, &bad, &t));
}

TEST(FileTime, LocalTimeFollowsTheProcessTimeZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    win::SYSTEMTIME utc{2024, 7, 0, 1, 22, 30, 15, 250};
    win::SYSTEMTIME local{};
    ASSERT_TRUE(win::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    EXPECT_EQ(local.wDay, 2);
    EXPECT_EQ(local.wHour, 0);
    EXPECT_EQ(local.wMinute, 30);
    EXPECT_EQ(local.wMilliseconds, 250);
    int zone = 0;
    EXPECT_FALSE(win::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
