#pragma once
// The sensor description file: a profile file (sections in brackets,
// key=value lines) that describes a sensor whose front-end image names only
// the sensor code 128, with its size, orientation, revision pixels and
// integration-time parameters.
#include <cstdint>

namespace quorrel {

constexpr int kSensorParameterCount = 11;
constexpr int kSensorRevisionPixelCount = 5;

// Results beside 0: 851 no file (or no version), 844 version not supported,
// 808 no parameter array, 505 a parameter count out of range or a parameter
// missing or not convertible. Outputs written before a failure stay written.
// parameters has kSensorParameterCount entries, revisionPixels
// kSensorRevisionPixelCount; every other pointer may be null.
int ReadSensorDescriptionFile(const char* path, int32_t* sensorSize, int32_t* parameter9, int32_t* parameter10,
                              uint16_t* technology, double* parameters, uint16_t* revisionPixels, bool* reversed);

}  // namespace quorrel
