#pragma once
// Fourier transforms, convolution, modulation transfer and a decimal common divisor.
// Complex arrays are interleaved (real, imaginary) pairs of 32-bit reals.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// In-place radix-2 complex transform of nn values held at data[1] .. data[2 nn]
// (data[0] unused); isign 1 for exp(+2 pi i j k / nn), -1 for the opposite sign,
// no normalisation. 0 success; 3 isign neither 1 nor -1; 1 nn below 5;
// 2 nn not a power of two; 4 data null (checked in that order).
KVMATH_API int FFTDiscrete(float* data, unsigned int nn, int isign);

// Forward transform (negative exponent) of n real values zero-padded to `total`
// complex values, written to out (2 total reals). 1; -1 input or out null;
// -2 n below 1 or not a power of two; -3 total not a positive multiple of n.
KVMATH_API int FFTDiscrete2(const float* input, int n, float* out, int total);

// Swaps the halves: values[n/2 ..] then values[.. n/2). 1; -1 n below 5; -2 values null.
KVMATH_API int FFTDiscreteShift(float* values, int n);

// Full linear convolution, out holding n + m - 1 values.
// 1; -1 outLen is not n + m - 1; -2 an array null or n or m below 1.
KVMATH_API int convolution_1d(const float* signal, int n, const float* kernel, int m, float* out, int outLen);
KVMATH_API int convolution_1dD(const double* signal, int n, const double* kernel, int m, double* out, int outLen);

// Valid-region correlation (kernel not flipped), results at the top left of dst,
// the rest 0. 1; -1 kernel larger than the image (dst receives a copy of src);
// -2 an array null or a dimension below 1.
KVMATH_API int convolution_2dD(const double* src, int rows, int columns, const double* kernel, int krows, int kcols,
                               double* dst);

// Puts the odd-length response respns[1 .. m] into wrap-around order within
// respns[1 .. n]; data and ans are not used. 1 when isign is 1; -1 otherwise;
// -2 respns null, n below 1 or m outside 1 .. n (nothing is changed).
KVMATH_API int convolution(const float* data, int n, float* respns, int m, int isign, float* ans);

// Squared transform magnitudes of the derivative of an edge profile: mtf[0 .. n-2].
// 1; -1 edge or mtf null; -2 n below 5; -3 dx below 1e-10; -4 n not a power of two;
// -5 no memory.
KVMATH_API int MTF_1d(const float* edge, int n, float dx, float* mtf);

// Greatest common divisor of a and b at a resolution of 10^power; 0 for |power|
// above 10 or values too large for the resolution.
KVMATH_API float lcf(float a, float b, int power);

KVMATH_END_C
