#pragma once
// Pieces of the resampling shared inside the library.

namespace kvmath {

// Index of the input wavelength nearest to w, the first of equal distances.
// `sorted` (non-decreasing, no NaN) lets it bisect.
int NearestIndex(const float* wl, int n, float w, bool sorted);

// Neville interpolation at w through the input points centre - 3 .. centre + 3
// that exist. The result of CPolyFit::PolynomialInt; out is unwritten on 0.
int PolynomialWindow(const float* wl, const float* val, int n, int centre, float w, float* out);

// The method Interpolate2 uses now (KVMATH_INTERP_POLYNOMIAL or _LINEAR).
int InterpolationMethodInUse();

// Interpolate2 by `method`, without the stored last call: the same values and
// status, for callers that keep results of their own or must not disturb it.
int Resample(int method, const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut, int nOut);

}  // namespace kvmath
