#pragma once
// One-dimensional smoothing and noise filters, in place on the caller's array.
// Each returns 1 on success; a refusal leaves the array untouched.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// Centred median (useMean 0) or mean of w values. -1 n < 5; -2 n < 3w;
// -3 no memory; -4 w below 1.
KVMATH_API int MedianMeanFilter1d(float* values, int n, int w, int useMean);
// Median of a trailing window of w values (centred only for w = 3).
// -1 n < 3; -2 w below 3; -3 no memory.
KVMATH_API int MedianFilter1d(float* values, int n, int w);
// Sets the first (firstHalf 1) or last n/2 values to the median of all n.
// -1 n < 3; -2 no memory.
KVMATH_API int MedianFilterReplacement1d(float* values, int n, int firstHalf);
// Mean over 2 (w / 2) + 1 values; the end points stay. -1 n < 2 or n < 3w;
// -2 w outside 2..10; -3 no memory.
KVMATH_API int BoxcarAveraging(float* values, int n, int w);
// Moves window extremes to the second smallest / second largest value.
// -1 n < 2w; -2 w below 2; -3 no memory.
KVMATH_API int BroadbandNoiseFilter1d(float* values, int n, int w);
// Zeroes every value at or below the given percentile. -1 n < 5; -2 no memory.
KVMATH_API int BandlimitedNoiseFilter1d(float* values, int n, int percent);
// Fills single-point dips with the mean of their neighbours. -1 n < 5.
KVMATH_API int OscillationFilter(float* values, int n);
// Methods 0/4 smooth dips, 1 spreads negative runs, 2 halves negatives into
// their neighbours, 3 flips them scaled by level, -1 runs the methods the
// dynamic-range-extension settings name. -1 n outside 5..2048 or unknown method.
KVMATH_API int KvMathFilterDistributeNegativeValues(int method, float* values, int n, float level, int widths,
                                                    int passes);
// Signal-to-noise adaptive smoothing over 15 cascaded running means.
// -1 n outside 10..2048 or level outside (0, 1]; -2 no memory.
KVMATH_API int SNFilter(int flags, double* values, int n, double level, double reference);
// Multiplies the values with wlLow <= wavelength <= wlHigh by factor. -1 mode not 0.
KVMATH_API int KvMathFilterScaleWlRegion(int mode, float* values, const float* wavelengths, int n, float wlLow,
                                         float wlHigh, float factor);
// Seven-point Savitzky-Golay smoothing. 0 no memory; -1 fewer than 7 values.
KVMATH_API int KvSmoothArray(float* values, int n);
// Savitzky-Golay coefficients into c[1..np] (one-based, wrap-around order).
// -1 bad arguments or a singular system; -2 no memory.
KVMATH_API int FilterSavgol(float* c, int np, int nl, int nr, int ld, int m);

KVMATH_END_C
