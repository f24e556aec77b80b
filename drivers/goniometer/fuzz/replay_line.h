#pragma once
// Replies from the fuzzer's bytes: each reply is the next piece up to a NUL (at
// most 51 characters, as the transports keep), on a clock that never waits.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "goniometer/tessary_goniometer.h"
#include "module_state.h"
#include "platform/win/time_source.h"
#include "serial_line.h"

namespace goniometer::fuzzing {

class InstantClock : public win::TimeSource {
public:
    InstantClock() : previous_(win::SetTimeSource(this)) {}
    ~InstantClock() override { win::SetTimeSource(previous_); }
    uint64_t FileTimeNow() override { return 0; }
    uint64_t MonotonicNanoseconds() override { return now_; }
    std::chrono::nanoseconds RealTimeFor(uint64_t) override { return std::chrono::nanoseconds(0); }
    void Sleep(uint32_t ms) override { now_ += ms * 1'000'000ull; }
    void Advance(uint64_t ms) { now_ += ms * 1'000'000ull; }

private:
    uint64_t now_ = 0;
    win::TimeSource* previous_;
};

class ReplayLine : public Line {
public:
    ReplayLine(const uint8_t* data, size_t size, InstantClock* clock) : data_(data), size_(size), clock_(clock) {}
    int Send(const char* command) override { return static_cast<int>(std::strlen(command)); }
    int Receive(char* reply, int) override {
        // Each reply takes a second, so busy waits end.
        clock_->Advance(1000);
        if (next_ >= size_) return -1;
        size_t n = 0;
        while (next_ + n < size_ && data_[next_ + n] != 0) ++n;
        const size_t keep = n < 51 ? n : 51;
        std::memcpy(reply, data_ + next_, keep);
        reply[keep] = '\0';
        next_ += n + 1;
        return 1;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    InstantClock* clock_;
};

// The input as one NUL-terminated reply, cut to fit.
template <size_t N>
void ReplyOf(const uint8_t* data, size_t size, char (&reply)[N]) {
    const size_t n = size < N - 1 ? size : N - 1;
    std::memcpy(reply, data, n);
    reply[n] = '\0';
}

// Both controllers on line over the replay line, from the defaults.
struct Session {
    Session(const uint8_t* data, size_t size) : line(data, size, &clock) {
        IndexerInitializeVariables();
        SetLines(&line, &line);
        Indexer().port.onLine = 1;
        FifthAxis().port.onLine = 1;
    }
    ~Session() {
        SetLines(nullptr, nullptr);
        IndexerInitializeVariables();
    }
    InstantClock clock;
    ReplayLine line;
};

}  // namespace goniometer::fuzzing
