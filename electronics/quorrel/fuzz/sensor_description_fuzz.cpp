// Sensor description files come from a stranger's disk: reading one ends in a
// result code, with every output inside its array.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sensor_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("sensor_description", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    // One guard value past each array shows a write beyond it.
    double parameters[quorrel::kSensorParameterCount + 1];
    uint16_t pixels[quorrel::kSensorRevisionPixelCount + 1];
    parameters[quorrel::kSensorParameterCount] = -12345.0;
    pixels[quorrel::kSensorRevisionPixelCount] = 0xBEEF;
    int32_t sensorSize = 0, rows = 0, word4 = 0;
    uint16_t technology = 0;
    bool reversed = false;
    const int result = quorrel::ReadSensorDescriptionFile(path.c_str(), &sensorSize, &rows, &word4, &technology,
                                                          parameters, pixels, &reversed);
    if (result != 0 && result != 851 && result != 844 && result != 505) std::abort();
    if (parameters[quorrel::kSensorParameterCount] != -12345.0 || pixels[quorrel::kSensorRevisionPixelCount] != 0xBEEF)
        std::abort();
    return 0;
}
