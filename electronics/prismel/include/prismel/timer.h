#pragma once
// Elapsed-time test on the system clock, for bounding polling waits.
#include <cstdint>

#include "prismel/prismel_api.h"

class PRISMEL_API CTimer {
public:
    CTimer();
    // Starts (or restarts) the timer at Now() and returns that time.
    uint64_t Start();
    // True when the timer is stopped, or when at least ms milliseconds have passed
    // since Start; reaching the limit stops the timer. The two-argument form also
    // stores the whole milliseconds elapsed when the timer runs (elapsed may be null).
    bool IsElapsed(uint32_t ms);
    bool IsElapsed(uint32_t ms, uint32_t* elapsed);
    // The system time as a file time: 100-ns units since 1601-01-01 UTC.
    static uint64_t Now();

    uint64_t start;  // 0: stopped
};
