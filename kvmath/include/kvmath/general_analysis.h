#pragma once
// The general spectral analysis record of any unit type.
#include "kvmath/analysis.h"
#include "kvmath/kvmath_api.h"

#include <stdint.h>

KVMATH_BEGIN_C

// Packed: the two 25-byte text fields leave the later floats unaligned, so read
// them by copying (memcpy), never through a float pointer.
#pragma pack(push, 1)
typedef struct SpectralAnalysisRecord {
    int32_t valid;  // 1 after a complete analysis (all unit types but 5 and 6)
    int32_t reserved1;
    SpectralMoments moments;
    float radiometry[4];
    float XYZ[3];
    float XYZ10[3];
    IlluminanceValues illuminance;
    LuminanceValues luminance;
    float derived[2];  // lux x 0.01 and x 0.099856
    float reserved2;
    float chromaticity[3];
    float chromaticity10[3];
    float uv1960[2];
    float uvPrime[2];
    float luv[3];
    float lab[3];
    float dominantWavelength;
    float locusPoint[3];
    float fwhm;
    float peakWavelength;
    float reserved3;
    float centroidWavelength;
    float parabolaWavelength;
    float gaussianWavelength;
    float fitWavelength;
    CriResult cri;
    CctResult cct;
    float purity;
    float integral;
    char reserved4[25];
    char unitText[25];
    float countsIntegral;
    char reserved5[50];
    float irradianceBlock[5];  // radiometry[1], lux, footcandle, phot, milliphot
    char reserved6[50];
    float fluxBlock[2];  // integral, lumens
    char reserved7[50];
    float intensityBlock[2];  // integral, candela
    char reserved8[74];
} SpectralAnalysisRecord;
#pragma pack(pop)

// 1; -1 fewer than 3 points (the record is not written); RadiometryCalc2's failing
// status (the record is not written).
KVMATH_API int SpectralAnalysis(const float* wavelengths, const float* values, int count, int unitType,
                                int dominantOption, float whiteX, float whiteY, float whiteZ,
                                const float* sample15Wavelengths, const float* sample15Values, int sample15Count,
                                const float* sample16Wavelengths, const float* sample16Values, int sample16Count,
                                SpectralAnalysisRecord* record);

KVMATH_END_C

#ifdef __cplusplus
#include <stddef.h>
static_assert(sizeof(SpectralAnalysisRecord) == 674);
static_assert(offsetof(SpectralAnalysisRecord, integral) == 356);
static_assert(offsetof(SpectralAnalysisRecord, unitText) == 385);
static_assert(offsetof(SpectralAnalysisRecord, countsIntegral) == 410);
static_assert(offsetof(SpectralAnalysisRecord, irradianceBlock) == 464);
static_assert(offsetof(SpectralAnalysisRecord, fluxBlock) == 534);
static_assert(offsetof(SpectralAnalysisRecord, intensityBlock) == 592);
#endif
