// Port maps from strangers: any bytes give every port the device path the
// map names for it, or none: a run's own map never falls back to a device of
// the machine.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/serial/port_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        for (int port = 1; port <= 4; ++port) ::unsetenv(("STATION_COM" + std::to_string(port)).c_str());  // the map alone
        const int made = ::memfd_create("serial-ports", 0);
        if (made >= 0) ::setenv("STATION_SERIAL_PORTS", ("/proc/self/fd/" + std::to_string(made)).c_str(), 1);
        return made;
    }();
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    const std::string name(reinterpret_cast<const char*>(data), size);
    for (int port = 1; port <= 4; ++port) {
        const std::string path = serial::DevicePathForPort(port);
        if (!path.empty() && name.find(path) == std::string::npos) std::abort();
    }
    serial::ParsePortName(name.c_str());
    return 0;
}
