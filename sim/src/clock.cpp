/*
 * Supplies two clocks behind one interface: a process-wide steady clock that counts milliseconds
 * since its first use, and a manual clock whose time moves only when Advance is called. Sleepers
 * wait on a condition variable guarded by the clock's mutex. Interrupt and Advance notify it, so
 * each sleeper rechecks its deadline and its abandon predicate. ManualClock records every
 * sleeper's deadline, so a caller can wait until enough threads are asleep before advancing time.
 * BusyTimer stores an end time on a given clock and reports how much time is left.
 */
#include "sim/clock.h"

#include <iterator>

namespace sim {
namespace {

class SteadyClock : public Clock {
public:
    Milliseconds Now() const override {
        return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start_);
    }
    bool SleepUntil(Milliseconds deadline, const std::function<bool()>& abandon) override {
        std::unique_lock<std::mutex> g(lock_);
        // wait_until returns the predicate's value, so this is true when the deadline passed with
        // abandon still false, and false as soon as abandon turns true.
        return !changed_.wait_until(g, start_ + deadline, abandon);
    }
    void Interrupt() override {
        std::lock_guard<std::mutex> g(lock_);
        changed_.notify_all();
    }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex lock_;
    std::condition_variable changed_;
};

}  // namespace

std::shared_ptr<Clock> RealClock() {
    // A single instance serves the whole process, so every user shares one start point and their
    // Now values can be compared.
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

Milliseconds ManualClock::Now() const {
    std::lock_guard<std::mutex> g(lock_);
    return now_;
}

bool ManualClock::SleepUntil(Milliseconds deadline, const std::function<bool()>& abandon) {
    std::unique_lock<std::mutex> g(lock_);
    // The deadline is registered and announced before waiting, so WaitForSleepers sees this
    // sleeper.
    const auto entry = deadlines_.insert(deadline);
    changed_.notify_all();
    changed_.wait(g, [&] { return now_ >= deadline || abandon(); });
    deadlines_.erase(entry);
    changed_.notify_all();
    // True when time reached the deadline, even if abandon also became true by then.
    return now_ >= deadline;
}

void ManualClock::Interrupt() {
    std::lock_guard<std::mutex> g(lock_);
    changed_.notify_all();
}

void ManualClock::Advance(Milliseconds by) {
    std::lock_guard<std::mutex> g(lock_);
    now_ += by;
    changed_.notify_all();
}

size_t ManualClock::pendingLocked() const {
    // Only deadlines still in the future are counted; a sleeper whose deadline equals now_ is
    // about to wake. E.g. now_ 100 with deadlines {100, 150, 200} gives 2.
    return static_cast<size_t>(std::distance(deadlines_.upper_bound(now_), deadlines_.end()));
}

size_t ManualClock::Sleepers() const {
    std::lock_guard<std::mutex> g(lock_);
    return pendingLocked();
}

bool ManualClock::WaitForSleepers(size_t count, Milliseconds within) const {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, within, [&] { return pendingLocked() >= count; });
}

BusyTimer::BusyTimer(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

void BusyTimer::Start(Milliseconds length) {
    std::lock_guard<std::mutex> g(lock_);
    end_ = clock_->Now() + length;
}

bool BusyTimer::Busy() const { return Remaining().count() > 0; }

Milliseconds BusyTimer::Remaining() const {
    std::lock_guard<std::mutex> g(lock_);
    const Milliseconds left = end_ - clock_->Now();
    // Clamped so that a timer which has run out reports zero rather than a negative time.
    return left.count() > 0 ? left : Milliseconds(0);
}

}  // namespace sim
