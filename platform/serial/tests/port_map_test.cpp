/*
 * Checks how COM port names are parsed and how a port number becomes a device path. A run map
 * named by STATION_SERIAL_PORTS replaces the settings file and the defaults. A STATION_COM<N>
 * variable wins over either source. Otherwise the lookup uses the serial-ports file under
 * XDG_CONFIG_HOME's station directory, then /dev/ttyS<N-1>.
 */
#include "platform/serial/port_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(PortMap, PortNamesInBothSpellings) {
    struct Case {
        const char* name;
        int port;
    };
    // Parsing ignores case, accepts the device form, a trailing colon and surrounding spaces, and
    // gives 0 for anything else, including a missing number, a sign and a number as long as
    // "COM99999".
    const Case cases[] = {
        {"COM1", 1},   {"com7", 7},  {"\\\\.\\COM12", 12}, {"COM3:", 3}, {"COM", 0},     {"COMx", 0},
        {"LPT1", 0},   {"COM-1", 0}, {"/dev/ttyS0", 0},   {"", 0},      {"COM99999", 0}, {" COM4 ", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(serial::ParsePortName(c.name), c.port) << c.name;
    EXPECT_EQ(serial::ParsePortName(nullptr), 0);
}

TEST(PortMap, EnvironmentThenSettingsFileThenDefault) {
    const auto dir = std::filesystem::temp_directory_path() / ("portmap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "station");
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    {
        std::ofstream f(dir / "station" / "serial-ports");
        // The file mixes CRLF and LF endings, spaces around "=", a comment, a line without "=" and
        // an empty value, and each of these must be tolerated.
        f << "# instruments\r\nCOM2 = /dev/ttyUSB0\r\nCOM3=/dev/ttyACM1\nnonsense\nCOM4=\n";
    }
    ::setenv("STATION_COM3", "/dev/pts/9", 1);
    ::unsetenv("STATION_COM2");
    ::unsetenv("STATION_COM4");
    EXPECT_EQ(serial::PortSettingsPath(), (dir / "station" / "serial-ports").string());
    EXPECT_EQ(serial::DevicePathForPort(2), "/dev/ttyUSB0");
    EXPECT_EQ(serial::DevicePathForPort(3), "/dev/pts/9") << "the environment wins over the file";
    // The default device is the port number less one, so port 4 is /dev/ttyS3 and port 1 is
    // /dev/ttyS0; port 0 gets no device at all.
    EXPECT_EQ(serial::DevicePathForPort(4), "/dev/ttyS3") << "an empty entry falls back to the default";
    EXPECT_EQ(serial::DevicePathForPort(1), "/dev/ttyS0");
    EXPECT_EQ(serial::DevicePathForPort(0), "");

    // A run's own map: what it does not name has no device, never /dev/ttyS*.
    {
        std::ofstream f(dir / "run-ports");
        f << "COM1=/dev/pts/4\n";
    }
    ::setenv("STATION_SERIAL_PORTS", (dir / "run-ports").c_str(), 1);
    EXPECT_EQ(serial::DevicePathForPort(1), "/dev/pts/4");
    EXPECT_EQ(serial::DevicePathForPort(2), "");
    EXPECT_EQ(serial::DevicePathForPort(3), "/dev/pts/9") << "the environment still names its port";
    std::filesystem::remove(dir / "run-ports");
    // The run map is read at each lookup, so once it is deleted port 1 resolves to nothing instead
    // of falling back to the file or the default.
    EXPECT_EQ(serial::DevicePathForPort(1), "") << "a map that is gone names nothing";
    ::unsetenv("STATION_SERIAL_PORTS");
    std::filesystem::remove_all(dir);
}

}  // namespace
