// Port maps from strangers: any bytes give every port a device path, the
// mapped one or the default, and never an empty one.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/serial/port_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        const int made = ::memfd_create("serial-ports", 0);
        if (made >= 0) ::setenv("STATION_SERIAL_PORTS", ("/proc/self/fd/" + std::to_string(made)).c_str(), 1);
        return made;
    }();
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    for (int port = 1; port <= 4; ++port)
        if (serial::DevicePathForPort(port).empty()) std::abort();
    const std::string name(reinterpret_cast<const char*>(data), size);
    serial::ParsePortName(name.c_str());
    return 0;
}
