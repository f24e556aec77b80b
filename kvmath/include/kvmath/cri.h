#pragma once
// CIE colour rendering index by the test-colour method: R1-R14 of the CIE test
// colour samples, R15 and R16 of an extra sample that callers may replace, Ra.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

#include <stdint.h>

KVMATH_BEGIN_C

typedef struct CriResult {
    float R[16];          // special indices R1-R16, not limited (may be negative)
    float Ra;             // mean of R1-R8, never below 0
    int32_t dcFlag1;      // 1 when test and reference are 0.04 or more apart in CIE 1960 (u, v)
    int32_t dcFlag2;      // always equal to dcFlag1
    int32_t highCctFlag;  // 1 when dcFlag1 is 0 and the given temperature is above 25000 K
    int32_t reserved[2];
} CriResult;

// Points of the sample tables: 360-830 nm at 5 nm and at 2 nm.
#define CRI_SAMPLES 16
#define CRI_SAMPLE_POINTS_5NM 95
#define CRI_SAMPLE_POINTS_2NM 236

// A caller's reference spectrum is used from this many points on.
#define CRI_MIN_REFERENCE_POINTS 50

// Colour rendering of a test spectrum sampled at strictly increasing
// wavelengths (nm). The reference is the caller's spectrum when referenceCount
// is 50 or more, else it is built from cct: Planck below 5000 K and above
// 25000 K, daylight from 5000 to 25000 K. A replacement sample (both arrays
// non-null, count above 0) takes the place of sample 15 or 16 and must span
// 360-830 nm. `result` is zeroed at entry and written only on success.
// 1; -1 cct outside 1000-30000 K; -2 count below 10 or a test array null;
// -3 a replacement sample does not span 360-830 nm; s - 100k when a
// resampling returned s (k = 1-3 colour-matching functions, 6 built reference,
// 7 caller's reference, 8 sample for the test side, 9 for the reference side);
// -799 / -899 a colour sum X + Y + Z of 1e-6 or less on the test / reference side.
KVMATH_API int CRI_DefaultCalc2X(const float* referenceWavelengths, const float* referenceValues, int referenceCount,
                                 const float* wavelengths, const float* values, int count, float cct,
                                 const float* sample15Wavelengths, const float* sample15Values, int sample15Count,
                                 const float* sample16Wavelengths, const float* sample16Values, int sample16Count,
                                 CriResult* result);

// CRI_DefaultCalc2X with the built-in samples 15 and 16.
KVMATH_API int CRI_DefaultCalc2(const float* referenceWavelengths, const float* referenceValues, int referenceCount,
                                const float* wavelengths, const float* values, int count, float cct,
                                CriResult* result);

// The same computation for uniformly sampled spectra, with the built-in
// samples. The caller's reference is used when both its pointers are non-null
// and its range is valid with at least 50 points (it is then resampled onto
// 360-830 nm, 2 nm); else it is built from *cct. 1; otherwise the first
// failing step's own status: building the reference (BlackBodyCurve's code,
// -5 also for a null cct) or resampling it (Interpolate), a sample product
// (MultiplySpectralFiles); -799 / -899 a colour sum of 1e-6 or less on the
// test / reference side; -1 for a null result. `result` is zero on failure.
KVMATH_API int CRI_DefaultCalc(const float* referenceValues, const typ_wlinfo* referenceGrid, const float* values,
                               const typ_wlinfo* grid, const float* cct, CriResult* result);

// R1-R16 of a uniformly sampled test spectrum against a uniformly sampled
// reference the caller supplies, with the samples of the 5-nm table; no Ra.
// warnings[3] is cleared, then receives in order: 1 when the reference step is
// 10 nm or more, 2 when the test step is, 3 when test and reference are more
// than 0.0054 apart in CIE 1960 (u, v). 1; -1 a sample product could not be
// formed (or R is null); -2 tristimulus values of the reference or of a sample
// product failed; -3 those of the test spectrum failed, X + 15Y + 3Z of either
// source is 0, or a sample's u, v could not be formed. R values of the samples
// before a failing one are written.
KVMATH_API int CRI_Calc(const float* referenceValues, const typ_wlinfo* referenceGrid, const float* values,
                        const typ_wlinfo* grid, float R[16], int* warnings);

// Copies sample `index` (0-15; anything else counts as 0) of the 5-nm table
// into values[95] and writes grid = {360, 830, 5}. Returns the index used.
KVMATH_API int GetCRITestColorData(int index, float values[95], typ_wlinfo* grid);

KVMATH_END_C
