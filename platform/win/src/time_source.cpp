/*
 * Keeps one process-wide clock that callers reach through CurrentTimeSource. By default that clock
 * is the real one: system_clock supplies file time, in 100 ns units since 1601, and steady_clock
 * supplies monotonic nanoseconds. A FastTimeSource or SteppedTimeSource installs itself when
 * constructed and puts back the source it replaced when destroyed, so nested test clocks restore
 * correctly only if they end in reverse order of creation. FastTimeSource scales elapsed real time
 * up by its factor and shortens sleeps to match. SteppedTimeSource moves only when Sleep or
 * Advance is called, and both test clocks record the pauses asked of them.
 */
#include "platform/win/time_source.h"

#include <atomic>
#include <thread>

#include "platform/win/file_time.h"

namespace win {
namespace {

// Built on first use and never replaced; this is the source used whenever nothing is installed.
RealTimeSource& realTime() {
    static RealTimeSource source;
    return source;
}

// Non-owning pointer to the installed test source; null means the real clock.
std::atomic<TimeSource*> g_source{nullptr};

uint64_t steadyNanoseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

TimeSource::~TimeSource() = default;

void TimeSource::Sleep(uint32_t milliseconds) {
    // A zero-length sleep still gives up the time slice instead of returning at once.
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    // The 64-bit multiply keeps a large uint32 count from overflowing, and the virtual RealTimeFor
    // lets a test clock shorten or skip the real wait.
    std::this_thread::sleep_for(RealTimeFor(milliseconds * 1'000'000ull));
}

// Does nothing on the real clock; test sources override it to note waits as they begin.
void TimeSource::WaitStarting(uint32_t) {}

uint64_t RealTimeSource::FileTimeNow() {
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // Nanoseconds become 100 ns units, then the 1601-to-1970 offset is added.
    return kFileTimeUnixEpoch + static_cast<uint64_t>(since1970 / 100);
}

uint64_t RealTimeSource::MonotonicNanoseconds() { return steadyNanoseconds(); }

std::chrono::nanoseconds RealTimeSource::RealTimeFor(uint64_t nanoseconds) {
    return std::chrono::nanoseconds(static_cast<int64_t>(nanoseconds));
}

// Returns the source that was installed before so the caller can put it back later.
TimeSource* SetTimeSource(TimeSource* source) { return g_source.exchange(source); }

TimeSource& CurrentTimeSource() {
    TimeSource* source = g_source.load();
    return source ? *source : realTime();
}

// A factor of 0 is taken as 1, so RealTimeFor never divides by zero; the start points are captured
// before the source installs itself.
FastTimeSource::FastTimeSource(uint32_t factor)
    : factor_(factor ? factor : 1),
      realStart_(std::chrono::steady_clock::now()),
      fileTimeStart_(realTime().FileTimeNow()),
      monotonicStart_(steadyNanoseconds()),
      previous_(SetTimeSource(this)) {}

FastTimeSource::~FastTimeSource() { SetTimeSource(previous_); }

uint64_t FastTimeSource::ElapsedNanoseconds() const {
    const auto real = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - realStart_);
    // Real elapsed time times the factor, e.g. 2 ms real with factor 50 reads as 100,000,000 ns.
    return static_cast<uint64_t>(real.count()) * factor_;
}

// File time starts at the real time of construction and then runs at the scaled rate.
uint64_t FastTimeSource::FileTimeNow() { return fileTimeStart_ + ElapsedNanoseconds() / 100; }

uint64_t FastTimeSource::MonotonicNanoseconds() { return monotonicStart_ + ElapsedNanoseconds(); }

std::chrono::nanoseconds FastTimeSource::RealTimeFor(uint64_t nanoseconds) {
    // Simulated time becomes real time, e.g. 1,000,000,000 ns with factor 4 waits 250 ms.
    return std::chrono::nanoseconds(static_cast<int64_t>(nanoseconds / factor_));
}

void FastTimeSource::Sleep(uint32_t milliseconds) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Recorded under the lock before sleeping, so a concurrent Pauses() already sees a sleep
        // that is in progress.
        pauses_.push_back(milliseconds);
    }
    TimeSource::Sleep(milliseconds);
}

// Only records the wait; nothing is delayed here.
void FastTimeSource::WaitStarting(uint32_t milliseconds) {
    std::lock_guard<std::mutex> g(lock_);
    waits_.push_back(milliseconds);
}

std::vector<uint32_t> FastTimeSource::Pauses() const {
    std::lock_guard<std::mutex> g(lock_);
    // Returns a copy, so callers can read while other threads keep recording.
    return pauses_;
}

std::vector<uint32_t> FastTimeSource::Waits() const {
    std::lock_guard<std::mutex> g(lock_);
    return waits_;
}

void FastTimeSource::ClearRecords() {
    std::lock_guard<std::mutex> g(lock_);
    pauses_.clear();
    waits_.clear();
}

namespace {
// Monotonic readings start from this fixed value, not from the real clock, so stepped tests see
// the same numbers on every run.
constexpr uint64_t kSteppedStart = 1'000'000'000'000ull;  // 1000 s
}  // namespace

// The time of day starts on a whole second too, so whole-second stamps taken
// from it move exactly with the steps.
SteppedTimeSource::SteppedTimeSource()
    : fileTimeStart_(realTime().FileTimeNow() / 10'000'000u * 10'000'000u), previous_(SetTimeSource(this)) {}

// Puts back the source that was installed when this one was constructed.
SteppedTimeSource::~SteppedTimeSource() { SetTimeSource(previous_); }

uint64_t SteppedTimeSource::FileTimeNow() {
    std::lock_guard<std::mutex> g(lock_);
    // Elapsed nanoseconds become 100 ns units, e.g. 1,500,000,000 ns adds 15,000,000, which is 1.5
    // s.
    return fileTimeStart_ + elapsed_ / 100;
}

uint64_t SteppedTimeSource::MonotonicNanoseconds() {
    std::lock_guard<std::mutex> g(lock_);
    return kSteppedStart + elapsed_;
}

// Simulated time costs no real time at all.
std::chrono::nanoseconds SteppedTimeSource::RealTimeFor(uint64_t) { return std::chrono::nanoseconds(0); }

// Never blocks: the request is recorded and the clock moves forward by exactly that amount.
void SteppedTimeSource::Sleep(uint32_t milliseconds) {
    std::lock_guard<std::mutex> g(lock_);
    pauses_.push_back(milliseconds);
    elapsed_ += milliseconds * 1'000'000ull;
}

// Moves the clock without recording a pause, so Pauses() lists only Sleep calls.
void SteppedTimeSource::Advance(uint64_t milliseconds) {
    std::lock_guard<std::mutex> g(lock_);
    elapsed_ += milliseconds * 1'000'000ull;
}

std::vector<uint32_t> SteppedTimeSource::Pauses() const {
    std::lock_guard<std::mutex> g(lock_);
    return pauses_;
}

void SteppedTimeSource::ClearRecords() {
    std::lock_guard<std::mutex> g(lock_);
    pauses_.clear();
}

}  // namespace win
