#pragma once
// Moving spectra between wavelength grids.
#include "kvmath/kvmath_api.h"
#include "kvmath/polyfit.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

// The method of Interpolate2: 0 polynomial (the default), 1 linear.
#define KVMATH_INTERP_POLYNOMIAL 0
#define KVMATH_INTERP_LINEAR 1

// Resamples (wlIn, valIn) onto wlOut. 1; 0 when some polynomial interpolation met
// two equal wavelengths (that point then takes the value of the nearest input
// point); -1 when nIn < 4, nOut < 4 or a pointer is null. A repeated call on a
// thread with the same method and inputs returns the stored result and status of
// the first.
// Unless some input value is negative, negative results are set to 0.
KVMATH_API int Interpolate2(const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut,
                            int nOut);
// Straight lines between neighbouring input points, the end values held outside
// the input range. 1; -1 when nIn < 1 or a pointer is null.
KVMATH_API int LinearInterpolation(const float* wlIn, const float* valIn, int nIn, const float* wlOut,
                                   float* valOut, int nOut);
// Sets the method of Interpolate2 and returns it: 0 for 0, else 1.
KVMATH_API int InterpolationMethod(int method);
// Plain form of CPolyFit::PolynomialInt (one-based arrays).
KVMATH_API int PolInt(const float* xa, const float* ya, int n, float x, float* y, float* dy);

KVMATH_END_C

KVMATH_BEGIN_C

// Resamples src on srcRange onto dstRange: the source's own values where the
// grids coincide, else a Neville polynomial through up to seven source points
// around each target (clamped to the source at its ends).
// 1; -1 when either grid is invalid or has fewer than 4 points.
KVMATH_API int Interpolate(const float* src, const typ_wlinfo* srcRange, float* dst, const typ_wlinfo* dstRange);
// The older Newton-difference form of Interpolate over up to six source points.
// dstRange's end is rewritten to start + (N - 1) * step. 1; -1 when dstRange is
// invalid or has 5 points or fewer, or the source has fewer than 5; -2 no memory.
KVMATH_API int InterpolateVB(const float* src, const typ_wlinfo* srcRange, float* dst, typ_wlinfo* dstRange);
// Band average of the input over each output point's half-way bands. mode 0
// only. 1; -1 another mode, nIn or nOut outside 5..2048, or a null pointer.
KVMATH_API int KvMathSpectralResample(int mode, const float* wlIn, const float* valIn, int nIn,
                                      const float* wlOut, float* valOut, int nOut);
// The same onto start, start + step, ... end (the count written to nOut).
// -1 also when start <= 0, start >= end or step <= 0; -2 capacity below the count.
KVMATH_API int KvMathSpectralResampleRangedInterval(int mode, const float* wlIn, const float* valIn, int nIn,
                                                    float* wlOut, float* valOut, int capacity, int* nOut,
                                                    float start, float end, float step);
// Places src inside a zero-filled grid of the same step that covers the wanted
// range (dstRange in: wanted; out: the padded range). 1; -1 source step below
// 1e-12; -2 the wanted range does not enclose the source.
KVMATH_API int ZeroPadSpectralData(const float* src, const typ_wlinfo* srcRange, float* dst, typ_wlinfo* dstRange);
// Forward differences in place, the last repeated; no division by the step.
// 1; -1 when n < 5.
KVMATH_API int Differentiate(float* values, int n);

KVMATH_END_C
