#pragma once
// NVIS radiance and chromaticity, Beer's law and neutral-density filters.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

#define NVIS_POINTS 97  // 450-930 nm every 5 nm

typedef struct NvisClassSpec {
    int reserved1;
    int reserved2;
    int responseType;   // 0 class A, 1 class B, 2 class C
    float referenceFl;  // reference luminance, footlamberts
} NvisClassSpec;

typedef struct NvisResult {
    float nvisRadiance;
    float scaledRatio;
    float luminanceFl;
    float u;  // CIE 1976 u'
    float v;  // CIE 1976 v'
} NvisResult;

// 1; -1 for a type outside 0-2 (nothing written).
KVMATH_API int NVIS_GetData(int type, float wavelengths[97], float response[97]);
// NVIS values of a spectral radiance (uW/cm2/sr/nm, strictly increasing wavelengths).
// 1; -1 an argument null or fewer than 5 points; -3 unknown response type; -4 the
// spectrum cannot be resampled onto the NVIS grid, or does not reach 450 and 930 nm
// within 2.5 nm (the result untouched). Fields whose denominator is 0 are 0.
KVMATH_API int NVIS_Compute(const float* wavelengths, const float* values, int count, const NvisClassSpec* spec,
                            NvisResult* result, float scale);
// 5-nm band averages of a spectrum on the NVIS grid, weighted by the curve unless
// flag bit 0 is set, negative values cleaned first unless bit 1 is set.
// 1; -1 points != 97, count outside 97-2048, a null array or an unknown type.
KVMATH_API int KvMathNVISFromSpectralData(unsigned flags, int type, int points, float wavelengths[97],
                                          float result[97], int count, const float* sampleWavelengths,
                                          const float* sampleValues);
KVMATH_API float BeersLaw_KValue(float transmission, float pathLength);
KVMATH_API float BeersLaw_TransmissionValue(float k, float pathLength);
KVMATH_API float NDFilterToTransmission(float density);

KVMATH_END_C
