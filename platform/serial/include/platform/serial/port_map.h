#pragma once
// Which device a COM port number stands for. In order: the environment
// (STATION_COM<N>=/dev/pts/7), the settings file
// $XDG_CONFIG_HOME/station/serial-ports (default ~/.config/...; lines
// "COM<N>=<device>", "#" starts a comment), else /dev/ttyS<N-1>. A run that
// names its own map ($STATION_SERIAL_PORTS) has no such default: a port the
// map (or the environment) does not name has no device.
#include <string>

#include "platform/serial/export.h"

namespace serial {

// Empty for a number below 1, and for an unmapped port of a run's own map.
STATION_SERIAL_API std::string DevicePathForPort(int port);
// The number of a port name "COM7", "com7", "\\.\COM12"; 0 when the text is not one.
STATION_SERIAL_API int ParsePortName(const char* name);
// The settings file read by DevicePathForPort: $STATION_SERIAL_PORTS when set,
// else ~/.config/station/serial-ports.
STATION_SERIAL_API std::string PortSettingsPath();

}  // namespace serial
