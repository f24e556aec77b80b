#pragma once
// A clock for the light-source modules' waits that stands still but for the
// pauses asked and a small step at each reading, so a time-out loop ends
// without real time. It keeps every pause and timed wait asked of it.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kdriver/device_io.h"
#include "platform/win/time_source.h"

class TickingTimeSource : public win::TimeSource {
public:
    static constexpr uint64_t kStepNs = 500'000;  // 0.5 ms per reading

    TickingTimeSource() : previous_(win::SetTimeSource(this)) {}
    ~TickingTimeSource() override { win::SetTimeSource(previous_); }

    uint64_t FileTimeNow() override { return kFileTimeStart + Tick() / 100; }
    uint64_t MonotonicNanoseconds() override { return kMonotonicStart + Tick(); }
    std::chrono::nanoseconds RealTimeFor(uint64_t) override { return std::chrono::nanoseconds(0); }
    void Sleep(uint32_t milliseconds) override {
        std::lock_guard<std::mutex> g(lock_);
        pauses_.push_back(milliseconds);
        elapsed_ += milliseconds * 1'000'000ull;
    }
    void WaitStarting(uint32_t milliseconds) override {
        // The device port's limit of each bus request is not a wait of the modules.
        if (milliseconds == kdriver::kRequestTimeoutMs) return;
        std::lock_guard<std::mutex> g(lock_);
        pauses_.push_back(milliseconds);
    }
    // Every pause and timed wait asked, in order.
    std::vector<uint32_t> Pauses() {
        std::lock_guard<std::mutex> g(lock_);
        return pauses_;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        pauses_.clear();
    }
    void Advance(uint32_t milliseconds) {
        std::lock_guard<std::mutex> g(lock_);
        elapsed_ += milliseconds * 1'000'000ull;
    }

private:
    static constexpr uint64_t kFileTimeStart = 133'000'000'000'000'000ull;
    static constexpr uint64_t kMonotonicStart = 1'000'000'000'000ull;
    uint64_t Tick() {
        std::lock_guard<std::mutex> g(lock_);
        elapsed_ += kStepNs;
        return elapsed_;
    }
    std::mutex lock_;
    uint64_t elapsed_ = 0;
    std::vector<uint32_t> pauses_;
    TimeSource* previous_;
};
