#pragma once
// The one clock of the process: time of day, the monotonic tick, pauses and the
// time-outs of waits all read it. Real time by default; tests install a source
// that runs faster than real time and records the pauses and waits asked for.
// Install a source before the threads that use it start and remove it only
// after they have ended: a wait keeps using the source it started with.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/export.h"

namespace win {

class STATION_WIN_API TimeSource {
public:
    virtual ~TimeSource();
    // Time of day as a file time: 100 ns units since 1601-01-01 UTC.
    virtual uint64_t FileTimeNow() = 0;
    // Nanoseconds since an arbitrary start; never goes back.
    virtual uint64_t MonotonicNanoseconds() = 0;
    // The real time during which this clock advances by the given nanoseconds.
    virtual std::chrono::nanoseconds RealTimeFor(uint64_t nanoseconds) = 0;
    // Blocks the calling thread for the given milliseconds of this clock; 0 only yields.
    virtual void Sleep(uint32_t milliseconds);
    // Told of every wait with a finite, non-zero time-out before it blocks.
    virtual void WaitStarting(uint32_t milliseconds);
};

// The system's clocks.
class STATION_WIN_API RealTimeSource : public TimeSource {
public:
    uint64_t FileTimeNow() override;
    uint64_t MonotonicNanoseconds() override;
    std::chrono::nanoseconds RealTimeFor(uint64_t nanoseconds) override;
};

// Installs a source (null: real time again); returns the one it replaces.
STATION_WIN_API TimeSource* SetTimeSource(TimeSource* source);
STATION_WIN_API TimeSource& CurrentTimeSource();

// A clock that runs `factor` times faster than real time from the moment it is
// made, and keeps every pause and every timed wait asked of it. Installs itself
// for its lifetime.
class STATION_WIN_API FastTimeSource : public TimeSource {
public:
    explicit FastTimeSource(uint32_t factor);
    ~FastTimeSource() override;
    FastTimeSource(const FastTimeSource&) = delete;
    FastTimeSource& operator=(const FastTimeSource&) = delete;

    uint64_t FileTimeNow() override;
    uint64_t MonotonicNanoseconds() override;
    std::chrono::nanoseconds RealTimeFor(uint64_t nanoseconds) override;
    void Sleep(uint32_t milliseconds) override;
    void WaitStarting(uint32_t milliseconds) override;

    // Milliseconds of every Sleep (0 for a yield) and of every timed wait, in order.
    std::vector<uint32_t> Pauses() const;
    std::vector<uint32_t> Waits() const;
    void ClearRecords();

private:
    uint64_t ElapsedNanoseconds() const;

    const uint32_t factor_;
    const std::chrono::steady_clock::time_point realStart_;
    const uint64_t fileTimeStart_;
    const uint64_t monotonicStart_;
    mutable std::mutex lock_;
    std::vector<uint32_t> pauses_;
    std::vector<uint32_t> waits_;
    TimeSource* previous_;
};

// A clock that stands still unless a pause or the owner moves it: a pause of
// n ms moves it n ms at once, so a test walks through time-outs without waiting.
// Installs itself for its lifetime and keeps every pause, like FastTimeSource.
class STATION_WIN_API SteppedTimeSource : public TimeSource {
public:
    // Starts at a whole second of the monotonic clock and of the time of day.
    SteppedTimeSource();
    ~SteppedTimeSource() override;
    SteppedTimeSource(const SteppedTimeSource&) = delete;
    SteppedTimeSource& operator=(const SteppedTimeSource&) = delete;

    uint64_t FileTimeNow() override;
    uint64_t MonotonicNanoseconds() override;
    // No real time: a port's time-out on this clock is as short as the port allows.
    std::chrono::nanoseconds RealTimeFor(uint64_t nanoseconds) override;
    void Sleep(uint32_t milliseconds) override;

    void Advance(uint64_t milliseconds);
    std::vector<uint32_t> Pauses() const;
    void ClearRecords();

private:
    mutable std::mutex lock_;
    uint64_t elapsed_ = 0;
    const uint64_t fileTimeStart_;
    std::vector<uint32_t> pauses_;
    TimeSource* previous_;
};

}  // namespace win
