#pragma once
// Polynomial helpers, straight lines and polynomial regression on
// single-precision arrays. The class holds no data; its members are exported
// one by one.
#include "kvmath/kvmath_api.h"

#ifdef __cplusplus
#include <vector>

class KVMATH_API CPolyFit {
public:
    // Neville interpolation through (xa[1..n], ya[1..n]) at x: position 0 of
    // both arrays is not used. y receives the value, dy the last correction
    // (an error estimate). 1; 0 when n <= 0 or two xa lie closer than 1e-18.
    int PolynomialInt(const float* xa, const float* ya, int n, float x, float* y, float* dy);
    // Coefficients cof[0..n] of the polynomial through the n + 1 points; x and y
    // are left as they were. 1; 0 when n < 0, or two x coincide.
    int PolynomialCof(const float* x, const float* y, int n, float* cof);
    // Horner's rule over c[0..nc].
    int PolyVal(const float* c, int nc, float x, float* y);
    // Value and first nd derivatives of c[0..nc] at x in pd[0..nd]. 1; 0 when nc < 2 or nd < 2.
    int ddpoly(const float* c, int nc, float x, float* pd, int nd);
    // Sum of c[k] x^k for k below n, each term rounded to single precision.
    // 1; 0 when c is null or n is outside 1..20.
    int PolynomialValues(const float* c, int n, float x, float* y);
    // Least-squares parabola, coef[0] + coef[1] x + coef[2] x^2. 1; -1 fewer than
    // 3 points; -2 lengths differ; -3 or -4 a degenerate system.
    int PolyFit2ndOrder(const std::vector<double>& x, const std::vector<double>& y, double coef[3]);
};
#endif

KVMATH_BEGIN_C

// Plain forms of the members above.
KVMATH_API int PolCof(const float* x, const float* y, int n, float* cof);
KVMATH_API int PolynomialValue(const float* c, int n, float x, float* y);

// Least-squares line. 1; -1 fewer than 2 points; -2 all x equal.
KVMATH_API int fitLinear(const float* x, const float* y, int n, float* intercept, float* slope);
KVMATH_API float LineEquation(float slope, float intercept, float x);
// Line through two points. 1; 0 when abs(x2 - x1) < 1e-8.
KVMATH_API int LineEquationCalc(float x1, float x2, float y1, float y2, float* slope, float* intercept);
// Least-squares polynomial of degree order (n - 1 when n <= order, at most 25).
// 1; -1 no points, a negative order or a null pointer; -2 a singular system
// (too few distinct x for the degree).
KVMATH_API int RegressionPolyFit(const float* x, const float* y, int n, int order, float* coef, int* degree);
KVMATH_API float RegressionGetY(const float* coef, int degree, float x, float* y);
// x of a wavelength on a calibration polynomial of up to second degree; 0 when there is none.
KVMATH_API float RegressionGetXWLCal(const float* coef, int n, float wavelength, float* x);

KVMATH_END_C
