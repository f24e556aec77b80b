/*
 * Reads a sensor description file in profile (INI) format through the Windows private-profile
 * calls. The GENERAL section's VERSION chooses how many integration-time parameters must be
 * present: 9 for version 1000 and 11 for version 2000. The sensor section gives the size,
 * orientation and revision pixels, and each output other than parameters is filled only when its
 * pointer is given. The result is 0, or a code for a missing file, an unsupported version, a
 * missing parameter array or a bad parameter.
 */
#include "sensor_description.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "error_codes.h"
#include "platform/win/profile.h"

namespace quorrel {
namespace {

constexpr int kFileNotFound = 851;            // "FILE COULD NOT BE FOUND"
constexpr int kVersionNotSupported = 844;     // "FILE VERSION NOT SUPPORTED"
constexpr int kInvalidUse = 808;              // "INVALID USE OF FUNCTION"
constexpr uint16_t kNoRevisionPixel = 65535;

const char* const kGeneral = "GENERAL";
const char* const kSensorSection = "SENSOR_PARAMETER";
const char* const kIntegrationSection = "INTEGRATIONTIME_PARAMETER";
const char* const kMissingText = "ERR";

// A C decimal number at the start of the text; 0 when there is none.
double decimalValue(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // from_chars rejects a leading plus sign, so it is skipped here. Text that is not a number,
    // such as "abc", gives 0.
    if (*text == '+') ++text;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, value).ec != std::errc()) return 0.0;
    return value;
}

// The whole part of a parameter as int32; false when it has none there.
bool wholePart(double value, int32_t* out) {
    if (!out) return true;
    const double whole = std::trunc(value);
    // Truncation goes toward zero, so -2.7 gives -2, while 3e9 is out of range and fails.
    if (!std::isfinite(whole) || whole < -2147483648.0 || whole > 2147483647.0) return false;
    *out = static_cast<int32_t>(whole);
    return true;
}

}  // namespace

int ReadSensorDescriptionFile(const char* path, int32_t* sensorSize, int32_t* parameter9, int32_t* parameter10,
                              uint16_t* technology, double* parameters, uint16_t* revisionPixels, bool* reversed) {
    if (!path || !*path) return kFileNotFound;
    const uint16_t version = static_cast<uint16_t>(win::GetPrivateProfileInt(kGeneral, "VERSION", 0, path));
    int smallestCount;
    switch (version) {
        case 0: return kFileNotFound;
        case 1000:
            smallestCount = 9;
            if (technology) *technology = 2;
            // Version 1000 files need not hold parameters 9 and 10, so they default to 1.0; with N
            // = 9 both whole parts become 1.
            if (parameters) parameters[9] = parameters[10] = 1.0;
            break;
        case 2000: smallestCount = 11; break;
        default: return kVersionNotSupported;
    }
    if (!parameters) return kInvalidUse;
    if (version == 2000 && technology)
        *technology = static_cast<uint16_t>(win::GetPrivateProfileInt(kGeneral, "SENSOR_TECH", 0, path));

    if (sensorSize) *sensorSize = static_cast<int32_t>(win::GetPrivateProfileInt(kSensorSection, "SENSOR_SIZE", 0, path));
    if (reversed) *reversed = win::GetPrivateProfileInt(kSensorSection, "SENSOR_ORIENTATION", 0, path) != 0;
    for (int i = 0; i < kSensorRevisionPixelCount && revisionPixels; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "REVISION_PIXEL_%1d", i + 1);
        // Keys run from REVISION_PIXEL_1 upward. A missing key leaves 65535, and the loop stops at
        // once when revisionPixels is null.
        revisionPixels[i] = static_cast<uint16_t>(win::GetPrivateProfileInt(kSensorSection, key, kNoRevisionPixel, path));
    }

    const int32_t count = static_cast<int32_t>(win::GetPrivateProfileInt(kIntegrationSection, "N", 0, path));
    if (count < smallestCount || count > kSensorParameterCount) return kCodeInvalidParameter;
    for (int i = 0; i < count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "PAR_A%d", i);
        char text[256];
        win::GetPrivateProfileString(kIntegrationSection, key, kMissingText, text, sizeof text, path);
        // A value whose text is exactly ERR counts as missing.
        if (std::strcmp(text, kMissingText) == 0) return kCodeInvalidParameter;
        parameters[i] = decimalValue(text);
    }
    if (!wholePart(parameters[9], parameter9) || !wholePart(parameters[10], parameter10)) return kCodeInvalidParameter;
    return 0;
}

}  // namespace quorrel
