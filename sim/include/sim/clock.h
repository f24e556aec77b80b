#pragma once
// The time a simulated instrument keeps: how long it takes to answer, to
// finish a move, to pause between the chunks of a reply. A peer program runs on
// the machine's steady clock; tests give their peers a manual clock that moves
// only when the test advances it, so no test waits real time for a peer.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace sim {

using Milliseconds = std::chrono::milliseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Time since the clock's start.
    virtual Milliseconds Now() const = 0;
    // Blocks until Now() reaches the deadline (true) or `abandon` holds (false).
    // `abandon` is looked at again on every Interrupt.
    virtual bool SleepUntil(Milliseconds deadline, const std::function<bool()>& abandon) = 0;
    // Wakes every sleeper to look at its abandon condition.
    virtual void Interrupt() = 0;
};

// The machine's steady clock.
std::shared_ptr<Clock> RealClock();

class ManualClock : public Clock {
public:
    Milliseconds Now() const override;
    bool SleepUntil(Milliseconds deadline, const std::function<bool()>& abandon) override;
    void Interrupt() override;

    // Moves time on; sleepers whose deadline it reaches wake.
    void Advance(Milliseconds by);
    // Threads asleep until a time still ahead (one whose time has come counts no
    // more, woken or not).
    size_t Sleepers() const;
    // Returns once at least `count` threads are such sleepers (false if that has
    // not happened within `within` of real time): a test advances the clock once
    // the peer has begun its pause.
    bool WaitForSleepers(size_t count, Milliseconds within) const;

private:
    size_t pendingLocked() const;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    Milliseconds now_{0};
    std::multiset<Milliseconds> deadlines_;
};

// An operation of the instrument that takes time (a move, a scan): busy from
// Start until its length has passed on the clock. A peer's handler answers
// "busy" from it, and may make the length proportional to the move.
class BusyTimer {
public:
    explicit BusyTimer(std::shared_ptr<Clock> clock);
    void Start(Milliseconds length);
    bool Busy() const;
    Milliseconds Remaining() const;

private:
    std::shared_ptr<Clock> clock_;
    mutable std::mutex lock_;
    Milliseconds end_{0};
};

}  // namespace sim
