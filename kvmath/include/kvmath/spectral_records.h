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

#define KV_FEATHRA_TEXTS 5
#define KV_FEATHRA_TEXT_CHARS 255
#define KV_FEATHRA_BLOCK 125

// A data file of the earlier Feathra software, byte-packed as that software
// kept it. fileType 1 (also 4 when reading) carries the extended block, 0 the
// type-0 block.
#pragma pack(push, 1)
typedef struct FeathraData {
    char fileName[512];  // not in the file: the path to read or write
    char text[KV_FEATHRA_TEXTS][KV_FEATHRA_TEXT_CHARS];  // title, free line, comment, date, time
    int32_t fileType;
    int32_t unitType;
    float start;
    float end;
    float step;
    float value[KV_MAX_POINTS];
    int32_t ext01, ext02, ext03, ext04;
    int32_t averages;
    float ext05;
    int32_t ext06, ext07, ext08;
    int32_t integrationTimeCompensation;
    int32_t ext09, ext10;
    int32_t ext11;  // not in the file
    int32_t ext12, ext13, ext14;
    float exposureTime;  // s
    float extRealsA[5];
    char extText[KV_FEATHRA_TEXT_CHARS];
    float extRealsB[9];
    float extRealsC[9];
    int32_t extInts[9];
    char type0TextA[267];
    char type0TextB[255];
    int32_t type0IntA;
    int32_t type0IntsA[6];
    int32_t type0IntsB[11];
    int32_t type0IntB, type0IntC, type0IntD, type0IntE, type0IntF, type0IntG, type0IntH, type0IntI;
    float type0RealA, type0RealB, type0RealC;
    int32_t type0Rows, type0Columns;
    float type0RealD;
    float type0Block[KV_FEATHRA_BLOCK];  // rows x columns, row-major
    float type0RealsA[5];
    float type0RealsB[5];
} FeathraData;
#pragma pack(pop)

KVMATH_END_C

#ifdef __cplusplus
static_assert(offsetof(FeathraData, text) == 512);
static_assert(offsetof(FeathraData, fileType) == 1787);
static_assert(offsetof(FeathraData, value) == 1807);
static_assert(offsetof(FeathraData, averages) == 18207);
static_assert(offsetof(FeathraData, exposureTime) == 18255);
static_assert(offsetof(FeathraData, extText) == 18279);
static_assert(offsetof(FeathraData, type0TextA) == 18642);
static_assert(offsetof(FeathraData, type0IntsB) == 19192);
static_assert(offsetof(FeathraData, type0Rows) == 19280);
static_assert(offsetof(FeathraData, type0Block) == 19292);
static_assert(sizeof(FeathraData) == 19832);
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
