/*
 * Resolves a COM port number to a device path. A STATION_COMn environment variable wins. Next
 * comes a "COMn = path" line in the settings file named by PortSettingsPath, and last
 * /dev/ttyS(n-1). That last fallback is skipped when STATION_SERIAL_PORTS names a run's own map.
 * Port names are parsed case-insensitively, with or without the device-namespace prefix and a
 * trailing colon.
 */
#include "platform/serial/port_map.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace serial {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// 0 means invalid. At most four digits are accepted, so the sum cannot overflow: "12" gives 12,
// "12a" gives 0.
int parseNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return 0;
    int n = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "\\.\com7:" gives 7. The size check demands at least one character after "COM", so a bare "COM"
// gives 0.
int parseName(std::string_view s) {
    s = trim(s);
    if (s.substr(0, 4) == "\\\\.\\") s.remove_prefix(4);
    if (s.size() < 4) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return 0;
    s.remove_prefix(3);
    if (!s.empty() && s.back() == ':') s.remove_suffix(1);
    return parseNumber(s);
}

// The first matching line with a non-empty path wins. Blank and '#' lines are skipped, and a
// missing file yields an empty result.
std::string fromSettingsFile(int port) {
    std::ifstream in(PortSettingsPath());
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = trim(line);
        if (l.empty() || l.front() == '#') continue;
        const auto eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        if (parseName(l.substr(0, eq)) != port) continue;
        const auto path = trim(l.substr(eq + 1));
        if (!path.empty()) return std::string(path);
    }
    return {};
}

}  // namespace

std::string PortSettingsPath() {
    // A run of the simulated station names its own map.
    if (const char* file = std::getenv("STATION_SERIAL_PORTS"); file && *file) return file;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without HOME, the path is relative to the working directory.
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/station/serial-ports";
}

int ParsePortName(const char* name) { return name ? parseName(name) : 0; }

std::string DevicePathForPort(int port) {
    // Port numbers start at 1; 0 or a negative number maps to no device.
    if (port < 1) return {};
    const std::string var = "STATION_COM" + std::to_string(port);
    if (const char* env = std::getenv(var.c_str()); env && *env) return env;
    std::string fromFile = fromSettingsFile(port);
    if (!fromFile.empty()) return fromFile;
    // A run's own map is the whole of that run's ports: a port it does not
    // name opens nothing rather than a device of the machine.
    if (const char* file = std::getenv("STATION_SERIAL_PORTS"); file && *file) return {};
    // COM1 maps to /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace serial
