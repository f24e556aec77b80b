/*
 * Converts a process-clock time-out into the real time a port waits; milliseconds become
 * nanoseconds for the time source and are rounded up.
 */
#include "port_time.h"

#include <algorithm>
#include <chrono>

#include "platform/win/time_source.h"

namespace serial {

Milliseconds PortTimeFor(uint64_t clockMilliseconds) {
    if (clockMilliseconds == 0) return Milliseconds(0);
    const auto real =
        std::chrono::ceil<Milliseconds>(win::CurrentTimeSource().RealTimeFor(clockMilliseconds * 1'000'000ull));
    return std::max(real, Milliseconds(1));
}

}  // namespace serial
