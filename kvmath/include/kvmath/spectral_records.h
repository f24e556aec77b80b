#pragma once
// In-memory records of the spectral file formats.
#include "kvmath/kvmath_api.h"

#include <stddef.h>
#include <stdint.h>

KVMATH_BEGIN_C

#define KV_MAX_POINTS 4096
#define KV_INFO_LINES 50
#define KV_INFO_CHARS 50

// A version-1.0 spectrum: a uniform grid (the layout of typ_wlinfo) and values only.
typedef struct SpectralFile1 {
    float startWavelength;
    float endWavelength;
    float stepWavelength;
    char unitName[50];
    char header[256];
    float value[KV_MAX_POINTS];
    int32_t infoCount;
    char info[KV_INFO_LINES][KV_INFO_CHARS];
} SpectralFile1;

// One spectrum of any grid: the record of the version-2.0 file. Large (about
// 51 kB): callers keep it in static storage or on the heap.
typedef struct SpectralFile {
    float startWavelength;
    float endWavelength;
    float pointCount;  // held as a real
    char unitName[50];
    char header[256];
    float wavelength[KV_MAX_POINTS];
    float value[KV_MAX_POINTS];
    float value2[KV_MAX_POINTS];  // filled and read by no routine of the library
    int32_t infoCount;
    char info[KV_INFO_LINES][KV_INFO_CHARS];
} SpectralFile;

#define KV_TIMESTAMP_CHARS 64

// The values decoded from the information lines of a version-2.0 file.
typedef struct SpectralFileInfo {
    int32_t unitType;  // SpectralUnitType of the unit name
    int32_t averages;
    float integrationTimeMs;
    char timestamp[KV_TIMESTAMP_CHARS];
    double optometerReference;  // 1.0 when the file has none
    int32_t referenceValid;
    int32_t temperatureValid;
    float temperatureC;
    int32_t pulseWidthValid;
    float pulseWidthMs;
    int32_t powerValid;  // any of current, voltage or power given
    float currentA;
    float voltageV;
    float powerW;
    int32_t thdValid;  // either distortion given
    float thdCurrentPercent;
    float thdVoltagePercent;
    uint32_t reserved;
    float powerFactor;
    int32_t powerFactorValid;
} SpectralFileInfo;

KVMATH_END_C

#ifdef __cplusplus
static_assert(offsetof(SpectralFile, unitName) == 12);
static_assert(offsetof(SpectralFile, header) == 62);
static_assert(offsetof(SpectralFile, wavelength) == 320);
static_assert(offsetof(SpectralFile, value) == 16704);
static_assert(offsetof(SpectralFile, value2) == 33088);
static_assert(offsetof(SpectralFile, infoCount) == 49472);
static_assert(offsetof(SpectralFile, info) == 49476);
static_assert(sizeof(SpectralFile) == 51976);
static_assert(offsetof(SpectralFileInfo, timestamp) == 12);
static_assert(offsetof(SpectralFileInfo, optometerReference) == 80);
static_assert(offsetof(SpectralFileInfo, referenceValid) == 88);
static_assert(offsetof(SpectralFileInfo, powerValid) == 108);
static_assert(offsetof(SpectralFileInfo, thdValid) == 124);
static_assert(offsetof(SpectralFileInfo, reserved) == 136);
static_assert(offsetof(SpectralFileInfo, powerFactorValid) == 144);
static_assert(sizeof(SpectralFileInfo) == 152);
static_assert(offsetof(SpectralFile1, unitName) == 12);
static_assert(offsetof(SpectralFile1, header) == 62);
static_assert(offsetof(SpectralFile1, value) == 320);
static_assert(offsetof(SpectralFile1, infoCount) == 16704);
static_assert(offsetof(SpectralFile1, info) == 16708);
static_assert(sizeof(SpectralFile1) == 19208);
#endif
