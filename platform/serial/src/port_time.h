#pragma once
// Time-outs of both calling styles are milliseconds of the process's clock
// (platform/win's time source), which tests run faster than real time; the
// port itself waits in real time.
#include <cstdint>

#include "platform/serial/port.h"

namespace serial {

// The real time a port waits for a time-out of the process's clock. A time-out
// that is not zero stays one, however fast the clock runs.
Milliseconds PortTimeFor(uint64_t clockMilliseconds);

}  // namespace serial
