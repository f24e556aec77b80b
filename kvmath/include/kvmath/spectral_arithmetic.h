#pragma once
// Point-by-point arithmetic of two spectra, trimming and joining.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

// Uniform grids: the output range (written first, also on failure) is the overlap
// on the step of the operation. 1; -1 the ranges do not overlap; -2 a step not
// above 1e-15; -3 resampling failed; -4 no memory. `out` holds WLNumPts(outRange) values.
KVMATH_API int MultiplySpectralFiles(const float* a, const typ_wlinfo* rangeA, const float* b, const typ_wlinfo* rangeB,
                                     float* out, typ_wlinfo* outRange);
KVMATH_API int DivideSpectralFiles(const float* a, const typ_wlinfo* rangeA, const float* b, const typ_wlinfo* rangeB,
                                   float* out, typ_wlinfo* outRange);
KVMATH_API int SubtractSpectralFiles(const float* a, const typ_wlinfo* rangeA, const float* b, const typ_wlinfo* rangeB,
                                     float* out, typ_wlinfo* outRange);
KVMATH_API int AddSpectralFiles(const float* a, const typ_wlinfo* rangeA, const float* b, const typ_wlinfo* rangeB,
                                float* out, typ_wlinfo* outRange);

// Sampled spectra on the common grid of WavelengthRangePrep (the coarser one).
// 1; -1 no common grid; -2 resampling A failed; -3 resampling B failed. The
// outputs hold as many points as the coarser input contributes.
KVMATH_API int MultiplySpectralFiles2(const float* wlA, const float* valA, int countA, const float* wlB,
                                      const float* valB, int countB, float* wlOut, float* valOut, int* countOut);
KVMATH_API int DivideSpectralFiles2(const float* wlA, const float* valA, int countA, const float* wlB,
                                    const float* valB, int countB, float* wlOut, float* valOut, int* countOut);
KVMATH_API int SubtractSpectralFiles2(const float* wlA, const float* valA, int countA, const float* wlB,
                                      const float* valB, int countB, float* wlOut, float* valOut, int* countOut);
KVMATH_API int AddSpectralFiles2(const float* wlA, const float* valA, int countA, const float* wlB, const float* valB,
                                 int countB, float* wlOut, float* valOut, int* countOut);

// Cuts a uniform spectrum in place to the grid points of [newStart, newEnd] (snapped, written back).
// 1; -1 the range's start not below its end (or the range has no grid points);
// -2 the new start not below the new end.
KVMATH_API int TrimSpectralFile(float* values, const typ_wlinfo* range, float* newStart, float* newEnd);
// Joins two sampled spectra in wavelength order, averaging points closer than 0.05 nm.
// countOut: capacity in, count out. 1; -1 a wavelength array null; -2 a value array
// null; -3 a count below 5; -4 an output null; -5 capacity below the two counts.
KVMATH_API int AppendSpectralFiles(const float* wl1, const float* val1, int count1, const float* wl2,
                                   const float* val2, int count2, float* wlOut, float* valOut, int* countOut);
// The joined range of two split scans (values are not touched).
// 1; -1/-2 a range invalid or under 5 points; -3 equal starts; -4 different steps;
// -5/-6 one range does not reach beyond the other; -7 no overlap.
KVMATH_API int MergeSplitScans(const float* values1, const typ_wlinfo* range1, const float* values2,
                               const typ_wlinfo* range2, float* outValues, typ_wlinfo* outRange);
// 1 when the range is valid with at least 3 points, else -1; nothing else is done.
KVMATH_API int InterpolateLinearArrayToPolyArray(const void* ignored, const typ_wlinfo* range);

KVMATH_END_C
