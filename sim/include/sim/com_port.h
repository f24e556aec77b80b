#pragma once
// Puts a peer's line in the place of COM port n for this process: platform/serial
// looks up STATION_COM<n> first when it opens the port.
#include <stdlib.h>

#include <string>

namespace sim {

inline void MapComPort(int port, const std::string& path) {
    ::setenv(("STATION_COM" + std::to_string(port)).c_str(), path.c_str(), 1);
}

}  // namespace sim
