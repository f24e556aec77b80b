/*
 * Checks that GetSystemTimeAsFileTime agrees with time() to within a second, that the Unix epoch
 * constant is correct, and that FileTimeNow can be sent to a test clock and returned to the real
 * one by passing null.
 */
#include "platform/win/file_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

uint64_t fixedClock() { return 42; }

TEST(FileTime, CountsHundredNanosecondsSince1601) {
    const std::time_t before = std::time(nullptr);
    win::FILETIME ft{};
    win::GetSystemTimeAsFileTime(&ft);
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const uint64_t seconds = (t - win::kFileTimeUnixEpoch) / 10000000u;
    // One second of slack on each side covers truncation and the gap between the readings.
    EXPECT_GE(seconds + 1, static_cast<uint64_t>(before));
    EXPECT_LE(seconds, static_cast<uint64_t>(std::time(nullptr)) + 1);
    // 1601 to 1970 is 369 years with 89 leap days.
    EXPECT_EQ(win::kFileTimeUnixEpoch, (369ull * 365 + 89) * 86400 * 10000000ull);

    // The test clock's value comes back unchanged.
    win::SetFileTimeSourceForTesting(fixedClock);
    EXPECT_EQ(win::FileTimeNow(), 42u);
    win::SetFileTimeSourceForTesting(nullptr);
    EXPECT_GT(win::FileTimeNow(), win::kFileTimeUnixEpoch);
}

}  // namespace
