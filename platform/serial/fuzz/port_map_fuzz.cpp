// Port maps from strangers: any bytes give every port the device path the
// map names for it, or none: a run's own map never falls back to a device of
// the machine.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/memory_file.h"
#include "platform/serial/port_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file("serial-ports");
    static const bool mapped = [] {
        for (int port = 1; port <= 4; ++port) ::unsetenv(("STATION_COM" + std::to_string(port)).c_str());  // the map alone
        return ::setenv("STATION_SERIAL_PORTS", file.path(), 1) == 0;
    }();
    if (!mapped || !file.Hold(data, size)) return 0;
    const std::string name(reinterpret_cast<const char*>(data), size);
    for (int port = 1; port <= 4; ++port) {
        const std::string path = serial::DevicePathForPort(port);
        if (!path.empty() && name.find(path) == std::string::npos) std::abort();
    }
    serial::ParsePortName(name.c_str());
    return 0;
}
