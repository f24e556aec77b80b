#pragma once
// A critical section: a lock the thread that holds it may enter again, as often
// as it leaves it. Also a standard Lockable, for std::lock_guard and friends.
#include <cstdint>
#include <mutex>

#include "platform/win/export.h"

namespace win {

class STATION_WIN_API CriticalSection {
public:
    // The spin count tunes the lock on multiprocessors; it is accepted and not needed here.
    explicit CriticalSection(uint32_t spinCount = 0);
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    // False at once when another thread holds it.
    bool TryEnter();
    void Leave();

    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace win
