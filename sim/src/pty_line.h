#pragma once
// Reading a pseudo-terminal's line settings from the peer's side. Kept in a
// file of its own because the kernel's termios2 header clashes with the C
// library's <termios.h>.
#include "platform/serial/port.h"

namespace sim {

// Rate, data bits, parity and stop bits of the line that `fd` belongs to;
// false, with the line untouched, when the descriptor has no line settings.
bool ReadLineSettings(int fd, serial::LineSettings* line);

}  // namespace sim
