/*
 * Implements manual- and auto-reset events as handle-table objects whose signalled flags share one
 * mutex and condition variable. Setting an event wakes every waiter, and each waiter re-checks its
 * own handles; an auto-reset event is cleared by the waiter that sees it. Registered hooks run at
 * the start of every wait round, and while any exist a wait also wakes every 10 ms to run them
 * again. Timeouts are measured on the current TimeSource.
 */
#include "platform/win/events.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/win/time_source.h"

namespace win {
namespace {

constexpr std::chrono::nanoseconds kHookPollInterval = std::chrono::milliseconds(10);

// One lock and one condition for all events, so that a wait on several events
// is a plain predicate over their states.
std::mutex& stateMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& stateChanged() {
    static std::condition_variable cv;
    return cv;
}

struct Event final : KernelObject {
    Event(bool manual, bool state) : manualReset(manual), signalled(state) {}
    // Manual-reset events stay signalled until ResetEvent; the others are cleared by the wait they
    // satisfy.
    const bool manualReset;
    bool signalled;
};

std::shared_ptr<Event> asEvent(HANDLE h) { return LookupHandleAs<Event>(h); }

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::map<int, std::function<void()>>& hooks() {
    static std::map<int, std::function<void()>> h;
    return h;
}
int nextHookId = 1;

// Hooks are copied under the lock and run outside it, so a hook may add or remove hooks without
// deadlocking; a hook removed meanwhile can still run once. Returns whether any hook exists.
bool runHooks() {
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(hookMutex());
        for (auto& [id, fn] : hooks()) copy.push_back(fn);
    }
    for (auto& fn : copy) fn();
    return !copy.empty();
}

// Index of the event that satisfies the wait, or -1; consumes auto-reset events.
int satisfied(const std::vector<std::shared_ptr<Event>>& events, bool waitAll) {
    // Every event is checked before any is cleared, so a waitAll takes either all auto-reset
    // events or none.
    if (waitAll) {
        for (const auto& e : events)
            if (!e->signalled) return -1;
        for (const auto& e : events)
            if (!e->manualReset) e->signalled = false;
        return 0;
    }
    // The lowest signalled index wins: with handles 1 and 2 both set, 1 is returned and only its
    // state is consumed.
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i]->signalled) {
            if (!events[i]->manualReset) events[i]->signalled = false;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

HANDLE CreateEvent(bool manualReset, bool initialState) {
    // An allocation failure gives a null handle rather than an exception.
    std::shared_ptr<Event> event(new (std::nothrow) Event(manualReset, initialState));
    return event ? RegisterHandle(std::move(event)) : nullptr;
}

bool SetEvent(HANDLE h) {
    const auto e = asEvent(h);
    if (!e) return false;
    {
        std::lock_guard lock(stateMutex());
        e->signalled = true;
    }
    // Notified after the lock is dropped; notify_all because one condition serves waiters on every
    // event.
    stateChanged().notify_all();
    return true;
}

bool ResetEvent(HANDLE h) {
    const auto e = asEvent(h);
    if (!e) return false;
    // No notification: nothing waits for an event to become unsignalled.
    std::lock_guard lock(stateMutex());
    e->signalled = false;
    return true;
}

uint32_t WaitForSingleObject(HANDLE event, uint32_t milliseconds) {
    return WaitForMultipleObjects(1, &event, false, milliseconds);
}

uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll, uint32_t milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Held for the whole wait, so closing a handle meanwhile cannot free the event.
    std::vector<std::shared_ptr<Event>> events;
    for (uint32_t i = 0; i < count; ++i) {
        auto e = asEvent(handles[i]);
        if (!e) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        events.push_back(e);
    }
    TimeSource& clock = CurrentTimeSource();
    const bool timed = milliseconds != INFINITE;
    if (timed && milliseconds != 0) clock.WaitStarting(milliseconds);
    // For INFINITE the deadline is computed but never read; the product fits in 64 bits for any
    // 32-bit millisecond count.
    const uint64_t deadline = clock.MonotonicNanoseconds() + uint64_t{milliseconds} * 1'000'000u;
    for (;;) {
        // Hooks run without the state lock held, so a hook may call SetEvent.
        const bool polling = runHooks();
        std::unique_lock lock(stateMutex());
        int index = satisfied(events, waitAll);
        if (index >= 0) return WAIT_OBJECT_0 + static_cast<uint32_t>(index);
        // A zero timeout is a single check after one round of hooks.
        if (milliseconds == 0) return WAIT_TIMEOUT;
        if (!timed && !polling) {
            stateChanged().wait(lock);
        } else {
            // With hooks present, changes can arrive without a SetEvent in this
            // process: wake up now and then (in real time) to run them again.
            std::chrono::nanoseconds block = polling ? kHookPollInterval : std::chrono::nanoseconds::max();
            if (timed) {
                const uint64_t now = clock.MonotonicNanoseconds();
                if (now >= deadline) return WAIT_TIMEOUT;
                block = std::min(block, clock.RealTimeFor(deadline - now));
            }
            stateChanged().wait_for(lock, block);
        }
        // Checked again before the deadline, so an event set just as time runs out still wins over
        // WAIT_TIMEOUT.
        index = satisfied(events, waitAll);
        if (index >= 0) return WAIT_OBJECT_0 + static_cast<uint32_t>(index);
        if (timed && clock.MonotonicNanoseconds() >= deadline) return WAIT_TIMEOUT;
    }
}

int AddWaitHook(std::function<void()> hook) {
    std::lock_guard lock(hookMutex());
    const int id = nextHookId++;
    hooks().emplace(id, std::move(hook));
    return id;
}

void RemoveWaitHook(int id) {
    std::lock_guard lock(hookMutex());
    hooks().erase(id);
}

}  // namespace win
