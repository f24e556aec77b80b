#pragma once
// Element-wise arithmetic, reductions, statistics, sorting and housekeeping.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

typedef struct SpectralMoments {
    float mean;
    float averageDeviation;
    float standardDeviation;
    float variance;  // divisor n - 1
    float skewness;
    float kurtosis;  // excess
} SpectralMoments;

typedef struct ArrayStats {
    float minimum;
    float maximum;
    float mean;
} ArrayStats;

// MEANARRAY's answer when it has fewer than two values; other routines use it too.
#define KVMATH_NO_MEAN 1.39393e-16f
// InvertArray's answer for a value too close to 0.
#define KVMATH_INVERT_HUGE 9.999999e15f

// Housekeeping.
KVMATH_API const char* GetKvMathDLLversion(void);
KVMATH_API int GetDllBuildInfo(char* version, char* date, char* time);
KVMATH_API void MathDelayMilliSeconds(int milliseconds);
KVMATH_API double GetCurrentSystemTime(void);
KVMATH_API double MATHDLLCHECK(void);

// Arithmetic, in place in the first array.
KVMATH_API int MULTARRAYC(float* values, int n, float k);
KVMATH_API int MultiplyArrayConst(double* values, int n, double k);
KVMATH_API int DIVARRAYC(float* values, int n, float k);
KVMATH_API int DivideArrayConst(float* values, int n, float k);
KVMATH_API int InvertArray(float* values, int n);
KVMATH_API int ADDARRAYS(float* a, const float* b, int n);
KVMATH_API int SUBARRAYS(float* a, const float* b, int n);
KVMATH_API int MULTARRAYS(float* a, const float* b, int n);
// With a non-zero skip nothing changes and the result is 1.
KVMATH_API int DIVARRAYS(float* a, const float* b, int n, int skip);
KVMATH_API int _ADDARRAYS(float* const* rows, float* out, int len, int count);
KVMATH_API int ExponentialArray(float* values, int n);
KVMATH_API int LogarithmArray(float* values, int n);
KVMATH_API int NormalizeArray(float* values, int n);

// Reductions.
KVMATH_API int MaxArray(const float* values, int n, float* max);
KVMATH_API int MinArray(const float* values, int n, float* min);
KVMATH_API float SumArray(const float* values, int n);
KVMATH_API float MEANARRAY(const float* values, int n);
KVMATH_API int factorial(int n);

// Statistics.
KVMATH_API int Moments(const float* values, int n, SpectralMoments* out);
KVMATH_API int MomentsPlus(const float* values, int n, SpectralMoments* out, float* min, float* max);
KVMATH_API int MomentsPlus2(const float* values, int n, SpectralMoments* out, float* min, float* max, float* range,
                            float* median);
KVMATH_API int dMoments(const double* values, int n, SpectralMoments* out);
KVMATH_API int ArrayStatsBasic(const float* values, int n, ArrayStats* out);
KVMATH_API int dArrayStatsBasic(const double* values, int n, ArrayStats* out);
KVMATH_API void QSort(float* values, int lo, int hi);
// -1 fewer than 10 values; -2 bin width below 1e-19; -3 fewer than 1 bin or a null output.
// Exactly `bins` counts and centres are written.
KVMATH_API int Histogram_(float* values, int n, int* counts, int bins, float* centres);
KVMATH_API int DistributionFunction(float* values, int n);
KVMATH_API float Percentile(const float* sorted, int n, float* percent);
KVMATH_API int CumulativeSum(const float* values, int n, float* out);
KVMATH_API float StdDevToPercent(float x);

KVMATH_END_C
