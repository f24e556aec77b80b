// Arbitrary baud rates (14400, 56000, 128000, ...) through termios2. Kept apart
// because the kernel's termios headers clash with the C library's <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

// Declared in port.h, which cannot be included here; exported the same way.
#include "platform/serial/export.h"

namespace serial {

STATION_SERIAL_API int SetCustomBaud(int fd, uint32_t baud) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_cflag &= ~(CBAUD << IBSHIFT);
    t.c_cflag |= BOTHER << IBSHIFT;
    t.c_ospeed = baud;
    t.c_ispeed = baud;
    return ::ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}

STATION_SERIAL_API uint32_t GetCustomBaud(int fd) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

}  // namespace serial
