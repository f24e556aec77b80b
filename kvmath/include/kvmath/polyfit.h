#pragma once
// Polynomial helpers on single-precision arrays. The class holds no data; its
// members are exported one by one.
#include "kvmath/kvmath_api.h"

#ifdef __cplusplus

class KVMATH_API CPolyFit {
public:
    // Neville interpolation through (xa[1..n], ya[1..n]) at x: position 0 of
    // both arrays is not used. y receives the value, dy the last correction
    // (an error estimate). 1; 0 when n <= 0 or two xa lie closer than 1e-18.
    int PolynomialInt(const float* xa, const float* ya, int n, float x, float* y, float* dy);
};

#endif
