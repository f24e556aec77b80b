#include "pty_line.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "platform/serial/framing_record.h"

namespace sim {

bool ReadLineSettings(int fd, serial::LineSettings* line) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    // The kernel keeps the rate as a number whether it was set by constant or not.
    line->baud = t.c_ospeed;
    line->stopBits = (t.c_cflag & CSTOPB) ? serial::StopBits::Two : serial::StopBits::One;
    // A pseudo-terminal carries 8 bits without parity whatever was set: the
    // driver's port layer leaves what it asked for in the window-size record.
    line->dataBits = 8;
    line->parity = serial::Parity::None;
    winsize w{};
    if (::ioctl(fd, TIOCGWINSZ, &w) == 0) serial::DecodeFramingRecord(w.ws_xpixel, line);
    return true;
}

}  // namespace sim
