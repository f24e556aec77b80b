/*
 * Tests conversion between FILETIME, a count of 100 ns units since 1601 split into 32-bit halves,
 * and SYSTEMTIME calendar fields. The round trip covers both epochs, a century leap day and the
 * last millisecond of 2099, and also checks the computed day of week. Impossible dates and
 * out-of-range file times are refused by every converter. A fixture sets a fixed POSIX time zone
 * so that UTC-to-local conversion across a daylight-saving change can be checked.
 */
#include "platform/win/calendar_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

win::SYSTEMTIME calendar(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                         uint16_t second, uint16_t ms) {
    // Field order is year, month, day of week, day, hour, minute, second, milliseconds; the day of
    // week is left 0 and checked separately after conversion.
    return {year, month, 0, day, hour, minute, second, ms};
}

win::FILETIME fileTime(uint64_t units) {
    // Low half first, then high half.
    return {static_cast<uint32_t>(units), static_cast<uint32_t>(units >> 32)};
}

uint64_t units(const win::FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

TEST(WinCalendarTime, FileTimeAndCalendarTimeRoundTrip) {
    struct Case {
        uint64_t units;
        win::SYSTEMTIME utc;
        uint16_t dayOfWeek;
    };
    // Days of the week count from Sunday as 0, so 1 is Monday and 4 is Thursday; milliseconds
    // since 1970 are multiplied by 10,000 to get 100 ns units.
    const Case cases[] = {
        {0, calendar(1601, 1, 1, 0, 0, 0, 0), 1},
        {win::kFileTimeUnixEpoch, calendar(1970, 1, 1, 0, 0, 0, 0), 4},
        // 2000-02-29 12:34:56.789, a leap day of a century leap year.
        {win::kFileTimeUnixEpoch + 951827696789ull * 10000, calendar(2000, 2, 29, 12, 34, 56, 789), 2},
        {win::kFileTimeUnixEpoch + 4102444799999ull * 10000, calendar(2099, 12, 31, 23, 59, 59, 999), 4},
    };
    for (const Case& c : cases) {
        const win::FILETIME ft = fileTime(c.units);
        win::SYSTEMTIME st{};
        ASSERT_TRUE(win::FileTimeToSystemTime(&ft, &st)) << c.units;
        EXPECT_EQ(st.wYear, c.utc.wYear);
        EXPECT_EQ(st.wMonth, c.utc.wMonth);
        EXPECT_EQ(st.wDay, c.utc.wDay);
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);
        EXPECT_EQ(st.wHour, c.utc.wHour);
        EXPECT_EQ(st.wMinute, c.utc.wMinute);
        EXPECT_EQ(st.wSecond, c.utc.wSecond);
        EXPECT_EQ(st.wMilliseconds, c.utc.wMilliseconds);
        win::FILETIME back{};
        ASSERT_TRUE(win::SystemTimeToFileTime(&c.utc, &back));
        EXPECT_EQ(units(back), c.units);
    }
}

TEST(WinCalendarTime, InvalidTimesAreRefused) {
    // In order: a year before 1601, Feb 29 in a non-leap year, month 13, April 31, hour 24, minute
    // 60, second 60, 1000 ms, and day 0.
    const win::SYSTEMTIME bad[] = {
        calendar(1600, 12, 31, 0, 0, 0, 0), calendar(2023, 2, 29, 0, 0, 0, 0), calendar(2024, 13, 1, 0, 0, 0, 0),
        calendar(2024, 4, 31, 0, 0, 0, 0),  calendar(2024, 1, 1, 24, 0, 0, 0), calendar(2024, 1, 1, 0, 60, 0, 0),
        calendar(2024, 1, 1, 0, 0, 60, 0),  calendar(2024, 1, 1, 0, 0, 0, 1000), calendar(2024, 1, 0, 0, 0, 0, 0),
    };
    for (const auto& t : bad) {
        win::FILETIME ft{};
        win::SYSTEMTIME local{};
        EXPECT_FALSE(win::SystemTimeToFileTime(&t, &ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
        // The local conversion refuses the same inputs.
        EXPECT_FALSE(win::SystemTimeToLocalTime(&t, &local));
    }
    const win::FILETIME beyond = fileTime(0x8000000000000000ull);
    win::SYSTEMTIME st{};
    // A file time with its top bit set is refused.
    EXPECT_FALSE(win::FileTimeToSystemTime(&beyond, &st));
    EXPECT_FALSE(win::FileTimeToSystemTime(nullptr, &st));
}

// Runs with a time zone of fixed rules (central Europe), given as a POSIX rule
// so that no zone database is needed.
class LocalZone : public ::testing::Test {
protected:
    void SetUp() override {
        // Any earlier TZ is saved so TearDown can restore it.
        const char* tz = std::getenv("TZ");
        hadZone_ = tz != nullptr;
        if (tz) saved_ = tz;
        // CET-1 is UTC+1, and CEST runs from the last Sunday of March at the default 02:00 until
        // the last Sunday of October at 03:00; tzset makes the C library reread TZ.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        // Restores or removes the old zone and rereads it, so later tests see the machine's zone.
        if (hadZone_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string saved_;
};

TEST_F(LocalZone, UtcBecomesLocalTimeUnderTheRulesOfItsDate) {
    struct Case {
        win::SYSTEMTIME utc;
        win::SYSTEMTIME local;
    };
    // 2024-03-31 is the change day; clocks jump at 02:00 local, which is 01:00 UTC, so 00:59:59
    // UTC becomes 01:59:59 and 01:00 UTC becomes 03:00.
    const Case cases[] = {
        {calendar(2024, 1, 15, 10, 0, 0, 5), calendar(2024, 1, 15, 11, 0, 0, 5)},      // winter: +1 h
        {calendar(2024, 7, 1, 23, 30, 0, 0), calendar(2024, 7, 2, 1, 30, 0, 0)},       // summer: +2 h, next day
        {calendar(2024, 3, 31, 0, 59, 59, 0), calendar(2024, 3, 31, 1, 59, 59, 0)},    // before the change
        {calendar(2024, 3, 31, 1, 0, 0, 0), calendar(2024, 3, 31, 3, 0, 0, 0)},        // after it
        {calendar(2024, 12, 31, 23, 0, 0, 999), calendar(2025, 1, 1, 0, 0, 0, 999)},  // new year
    };
    for (const Case& c : cases) {
        win::SYSTEMTIME local{};
        ASSERT_TRUE(win::SystemTimeToLocalTime(&c.utc, &local));
        EXPECT_EQ(local.wYear, c.local.wYear);
        EXPECT_EQ(local.wMonth, c.local.wMonth);
        EXPECT_EQ(local.wDay, c.local.wDay);
        EXPECT_EQ(local.wHour, c.local.wHour) << c.utc.wMonth << "/" << c.utc.wDay;
        EXPECT_EQ(local.wMinute, c.local.wMinute);
        EXPECT_EQ(local.wSecond, c.local.wSecond);
        EXPECT_EQ(local.wMilliseconds, c.local.wMilliseconds);
    }
}

}  // namespace
