#pragma once
// Uniform wavelength grids, length conversions, the earlier Feathra software's
// unit names and the interop test exports.
#include "kvmath/kvmath_api.h"
#include "kvmath/spectral_records.h"

#include <stdint.h>

KVMATH_BEGIN_C

// A uniform wavelength range in nm: points lie at start + i * step.
typedef struct typ_wlinfo {
    float start;
    float end;
    float step;
} typ_wlinfo;

// WavelengthRangePrep: the two spectra share no wavelength range.
#define KVMATH_RANGE_DISJOINT (-4)

KVMATH_API int WLNumPts(const typ_wlinfo* range);
KVMATH_API int WLNumberPts(float start, float end, float step);
KVMATH_API float WLStepSize(float start, float end, int count);
KVMATH_API int RoundoffCheck(float* value, float* candidate);
// Common grid of two ascending wavelength arrays, taken from the coarser one.
// 1 success; -1 a count below 3 (or a null pointer); -2 an array not ascending;
// -3 the overlap starts in the last two points of an array; -4 no overlap.
KVMATH_API int WavelengthRangePrep(const float* wlA, int countA, const float* wlB, int countB, float* wlOut,
                                   int* countOut);
KVMATH_API int WavelengthCreateArray(const typ_wlinfo* range, float* wlOut, int* countOut);

KVMATH_API float InchToCM(float inches);
KVMATH_API float CMToInch(float centimetres);
KVMATH_API float FeetToMeters(float feet);
KVMATH_API float MeterToFeet(float metres);

// Each returns a static buffer of its own, overwritten by its next call.
KVMATH_API const char* FeathraUnitFullName(int type);
KVMATH_API const char* FeathraUnitAbbr(int type);
KVMATH_API const char* FeathraUnitAbbr_(int type);

// A counted block: a 32-bit count n followed by n 32-bit reals.
typedef struct KvCountedBlock {
    int32_t count;
    float values[1];  // really `count` values
} KvCountedBlock;

KVMATH_API int MarshalTestWL(typ_wlinfo* range);
KVMATH_API int MarshalTestArray(float* values, int count);
KVMATH_API int MarshalTestStruct(KvCountedBlock* block);
KVMATH_API int MarshalTestFileStruct(SpectralFile1* record);

KVMATH_END_C
