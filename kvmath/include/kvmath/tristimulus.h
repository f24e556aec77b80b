#pragma once
// CIE tristimulus values of sampled and uniformly sampled spectra.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

// X, Y, Z (CIE 1931) followed by X10, Y10, Z10 (CIE 1964).
typedef struct TristimulusSet {
    float X, Y, Z;
    float X10, Y10, Z10;
} TristimulusSet;

// Absolute factor: 683.002 lm/W times 0.01 between uW/cm2 and W/m2.
#define KV_ABSOLUTE_FACTOR 6.83002f

// CalcTristimulusXYZ and its two triples: 1; -1 a null array (or a code outside
// 0-5); -2 fewer than 5 points; -3 the spectrum does not reach into 370-820 nm;
// -4 no memory; -5 resampling the table failed; -6 wavelengths not strictly increasing.
KVMATH_API int CalcTristimulusXYZ(const float* wavelengths, const float* values, int count, int code, float* result);
KVMATH_API int CalcTristimulusXYZ1931_2(const float* wavelengths, const float* values, int count, float xyz[3]);
KVMATH_API int CalcTristimulusXYZ1964_2(const float* wavelengths, const float* values, int count, float xyz[3]);
// Uniform grid: 1; -1 values null; -2 fewer than 5 points; -3 no memory; -4 no product.
KVMATH_API int CalcTristimulusXYZ1931(const float* values, const typ_wlinfo* grid, float xyz[3]);
KVMATH_API int CalcTristimulusXYZ1964(const float* values, const typ_wlinfo* grid, float xyz[3]);
KVMATH_API int GetCIEDataTristimulus(int code, float xyz[3]);
// k = 100 / integral of S times y-bar (observer != 0) or y-bar10 (observer 0).
// 1; -1 when no product could be formed or its integral is 0 (k is then 0).
KVMATH_API int CalcTristimulusK(const float* illuminant, const typ_wlinfo* grid, int observer, float* k);
// illuminant: -1 absolute, 0 equal-energy normalisation, 1-5 A, B, C, D65, E.
KVMATH_API int ColorimetricCalc(const float* values, const typ_wlinfo* grid, int illuminant, int reserved1,
                                const typ_wlinfo* reserved2, float result[6]);
// illuminant: -1 absolute; 0 equal energy; 1-5 the spectrum is a reflectance or
// transmittance factor under A, B, C, D65, E. -1 for any other illuminant.
KVMATH_API int ColorimetricCalc2(const float* wavelengths, const float* values, int count, int illuminant,
                                 int reserved1, int reserved2, float result[6]);

KVMATH_END_C
