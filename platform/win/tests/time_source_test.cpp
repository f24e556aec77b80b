/*
 * Tests the replaceable clock behind the win time functions: time of day, tick counts, Sleep and
 * timed waits all read whichever TimeSource was installed last. Sources nest, since installing one
 * returns the one it replaces and removing it restores that one, so test clocks live as scoped
 * objects. StoppedClock holds fixed times and records pauses, FastTimeSource runs its own faster
 * time and records waits and pauses, and SetFileTimeSourceForTesting installs a plain function for
 * the file time. The last test checks the 64-handle limit and closed handles in
 * WaitForMultipleObjects.
 */
#include "platform/win/time_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win/events.h"
#include "platform/win/file_time.h"
#include "platform/win/time.h"

namespace {

// A clock that stands still where the test puts it and keeps the pauses asked of it.
class StoppedClock : public win::TimeSource {
public:
    // Installs itself on construction and keeps the source it replaced; the destructor puts that
    // one back, so these objects must be destroyed in reverse order of creation.
    StoppedClock() : previous_(win::SetTimeSource(this)) {}
    ~StoppedClock() override { win::SetTimeSource(previous_); }
    uint64_t FileTimeNow() override { return fileTime; }
    uint64_t MonotonicNanoseconds() override { return monotonic; }
    // Reports zero real time for any span of this clock's time.
    std::chrono::nanoseconds RealTimeFor(uint64_t) override { return std::chrono::nanoseconds(0); }
    // Records the pause instead of sleeping, so the test never waits.
    void Sleep(uint32_t ms) override { pauses.push_back(ms); }

    uint64_t fileTime = 0;
    uint64_t monotonic = 0;
    std::vector<uint32_t> pauses;

private:
    win::TimeSource* previous_;
};

// The calendar time as "year-month-day (weekday) hh:mm:ss.ms".
std::string utcNow() {
    win::SYSTEMTIME st{};
    win::GetSystemTime(&st);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u (%u) %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay,
                  st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return text;
}

TEST(TimeSource, TimeOfDayTickAndPausesAllReadTheInstalledSource) {
    StoppedClock clock;
    clock.fileTime = 126256467067890000ull;  // 2001-02-03 04:05:06.789 UTC, a Saturday
    clock.monotonic = 7'250'000'000ull;
    EXPECT_EQ(win::FileTimeNow(), clock.fileTime);
    EXPECT_EQ(utcNow(), "2001-02-03 (6) 04:05:06.789");
    // 7,250,000,000 ns is 7250 ms for the tick count and 7.25 s for MonotonicSeconds.
    EXPECT_EQ(win::GetTickCount64(), 7250u);
    EXPECT_DOUBLE_EQ(win::MonotonicSeconds(), 7.25);
    win::Sleep(0);
    win::Sleep(500);
    EXPECT_EQ(clock.pauses, (std::vector<uint32_t>{0, 500}));

    // One millisecond before 1970 is the last millisecond of 1969, a Wednesday.
    clock.fileTime = win::kFileTimeUnixEpoch - 10000;
    // File times count 100 ns units, so 10000 units is 1 ms before the Unix epoch.
    EXPECT_EQ(utcNow(), "1969-12-31 (3) 23:59:59.999");
}

TEST(TimeSource, RemovingASourceRestoresTheOneBefore) {
    win::TimeSource& before = win::CurrentTimeSource();
    {
        // Installed first, so it must become current again once inner is destroyed.
        win::FastTimeSource outer(10);
        {
            StoppedClock inner;
            EXPECT_EQ(&win::CurrentTimeSource(), &inner);
        }
        EXPECT_EQ(&win::CurrentTimeSource(), &outer);
    }
    EXPECT_EQ(&win::CurrentTimeSource(), &before);
}

TEST(TimeSource, FastClockTimesWaitsOutOnItsOwnTimeAndRecordsThem) {
    win::FastTimeSource clock(100000);
    win::HANDLE never = win::CreateEvent(true, false);
    const uint64_t tick = win::GetTickCount64();
    // A minute of this clock passes in well under a real second.
    EXPECT_EQ(win::WaitForSingleObject(never, 60000), win::WAIT_TIMEOUT);
    EXPECT_GE(win::GetTickCount64() - tick, 60000u);
    // A zero timeout is only a poll and is not recorded among the waits.
    EXPECT_EQ(win::WaitForSingleObject(never, 0), win::WAIT_TIMEOUT);
    win::Sleep(16);
    win::Sleep(0);
    // Only the 60000 ms wait is kept here; Sleep calls, including Sleep(0), go to Pauses.
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{60000}));
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{16, 0}));
    clock.ClearRecords();
    EXPECT_TRUE(clock.Pauses().empty() && clock.Waits().empty());
    win::CloseHandle(never);
}

TEST(TimeSource, FileTimeHookForTestsIsATimeSource) {
    // Static so the lambda can refer to it without a capture.
    static uint64_t fixed = 42;
    win::SetFileTimeSourceForTesting([] { return fixed; });
    EXPECT_EQ(win::CurrentTimeSource().FileTimeNow(), 42u);
    win::SetFileTimeSourceForTesting(nullptr);
    // Passing nullptr removes the hook, and the real clock's file time then lies after the Unix
    // epoch.
    EXPECT_GT(win::FileTimeNow(), win::kFileTimeUnixEpoch);
}

TEST(Waits, MoreThanSixtyFourHandlesOrABadOneFail) {
    std::vector<win::HANDLE> events(65);
    for (auto& e : events) e = win::CreateEvent(true, false);
    win::SetEvent(events[63]);
    // 64 handles are accepted, and the signalled index 63 gives WAIT_OBJECT_0 + 63.
    EXPECT_EQ(win::WaitForMultipleObjects(64, events.data(), false, 0), win::WAIT_OBJECT_0 + 63);
    win::SetLastError(0);
    // 65 handles are rejected outright with ERROR_INVALID_PARAMETER, even though one of them is
    // signalled.
    EXPECT_EQ(win::WaitForMultipleObjects(65, events.data(), false, 0), win::WAIT_FAILED);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    win::CloseHandle(events[0]);
    // A closed handle among those waited on fails the call with ERROR_INVALID_HANDLE.
    EXPECT_EQ(win::WaitForMultipleObjects(2, events.data(), false, 0), win::WAIT_FAILED);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    for (auto e : events) win::CloseHandle(e);
}

}  // namespace
