/*
 * Element-wise routines and statistics over float and double arrays, mostly working in place. Most
 * return 1 on success and 0 (or -1) for a null array or too few points, and leave the data
 * untouched then. The moment routines make two passes: the first gathers the sum and extremes,
 * then Deviations sums powers of the deviations about the mean, and finishMoments turns those sums
 * into variance, skewness and kurtosis. QSort sorts in place: MomentsPlus2 gives it a copy, while
 * Histogram_ and DistributionFunction reorder the caller's array. Percentile expects input that is
 * already sorted.
 */
#include "kvmath/array_math.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Applies op in place as a[i] = op(a[i], b[i]); returns 0 without writing when n < 1 or either
// array is null.
template <typename Op>
int elementwise(float* a, const float* b, int n, Op op) {
    if (n < 1 || !a || !b) return 0;
    for (int i = 0; i < n; ++i) a[i] = op(a[i], b[i]);
    return 1;
}

// Second pass of the moments: sums of |d|, d, d^2, d^3 and d^4 about the mean.
struct Deviations {
    float absSum = 0, sum = 0, sum2 = 0, sum3 = 0, sum4 = 0;
    // Reuses p for d squared, cubed and to the fourth power, so each deviation costs three
    // multiplications.
    void add(float d) {
        absSum += std::fabs(d);
        sum += d;
        float p = d * d;
        sum2 += p;
        p *= d;
        sum3 += p;
        p *= d;
        sum4 += p;
    }
};

// Variance is (sum2 - sum^2/n)/(n-1); sum is zero only in exact arithmetic, so the term absorbs
// rounding in the mean. Example 1, 2, 3: deviations -1, 0, 1 give average deviation 2/3, variance
// 1, skewness 0 and kurtosis 2/3 - 3 = -2.333. With zero variance the raw sums are stored rather
// than divided by zero.
void finishMoments(const Deviations& s, float mean, int n, SpectralMoments* out) {
    const float fn = static_cast<float>(n);
    out->mean = mean;
    out->averageDeviation = s.absSum / fn;
    out->variance = (s.sum2 - s.sum * s.sum / fn) / static_cast<float>(n - 1);
    out->standardDeviation = std::sqrt(out->variance);
    if (out->variance != 0.0f) {
        out->skewness = s.sum3 / (out->variance * fn * out->standardDeviation);
        out->kurtosis = s.sum4 / (out->variance * fn * out->variance) - 3.0f;
    } else {
        out->skewness = s.sum3;
        out->kurtosis = s.sum4;
    }
}

void singleValueMoments(float value, SpectralMoments* out) { *out = SpectralMoments{value, 0, 0, 0, 0, 0}; }

// Min and max are written before the n == 1 branch, so a single value still reports them; that
// branch avoids dividing by n - 1 = 0.
int floatMoments(const float* values, int n, SpectralMoments* out, float* min, float* max) {
    if (n < 1 || !values || !out) return 0;
    float sum = 0.0f, lo = values[0], hi = values[0];
    for (int i = 0; i < n; ++i) {
        sum += values[i];
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
    }
    if (min) *min = lo;
    if (max) *max = hi;
    if (n == 1) {
        singleValueMoments(values[0], out);
        return 1;
    }
    const float mean = sum / static_cast<float>(n);
    Deviations s;
    for (int i = 0; i < n; ++i) s.add(values[i] - mean);
    finishMoments(s, mean, n, out);
    return 1;
}

}  // namespace

extern "C" {

int MULTARRAYC(float* values, int n, float k) {
    if (n < 1 || !values) return 0;
    for (int i = 0; i < n; ++i) values[i] = k * values[i];
    return 1;
}

int MultiplyArrayConst(double* values, int n, double k) {
    if (n < 1 || !values) return 0;
    for (int i = 0; i < n; ++i) values[i] = k * values[i];
    return 1;
}

// Returns 0 for |k| below 1e-20, where DivideArrayConst returns -1 for the same divisor.
int DIVARRAYC(float* values, int n, float k) {
    if (n < 1 || !values || std::fabs(k) < 1e-20f) return 0;
    for (int i = 0; i < n; ++i) values[i] = values[i] / k;
    return 1;
}

int DivideArrayConst(float* values, int n, float k) {
    if (n < 1 || !values) return 0;
    if (std::fabs(k) < 1e-20f) return -1;
    for (int i = 0; i < n; ++i) values[i] = values[i] / k;
    return 1;
}

// A value with magnitude at or below 1e-15 becomes KVMATH_INVERT_HUGE rather than being divided
// into 1.
int InvertArray(float* values, int n) {
    if (n < 1 || !values) return 0;
    for (int i = 0; i < n; ++i)
        values[i] = std::fabs(values[i]) > 1e-15f ? 1.0f / values[i] : KVMATH_INVERT_HUGE;
    return 1;
}

int ADDARRAYS(float* a, const float* b, int n) {
    return elementwise(a, b, n, [](float x, float y) { return x + y; });
}

int SUBARRAYS(float* a, const float* b, int n) {
    return elementwise(a, b, n, [](float x, float y) { return x - y; });
}

int MULTARRAYS(float* a, const float* b, int n) {
    return elementwise(a, b, n, [](float x, float y) { return x * y; });
}

// A nonzero skip returns 1 and leaves a unchanged.
int DIVARRAYS(float* a, const float* b, int n, int skip) {
    if (n < 1 || !a || !b) return 0;
    if (skip != 0) return 1;
    return elementwise(a, b, n, [](float x, float y) { return x / y; });
}

// out[j] is the sum of the first count entries of rows[j]. Every row pointer is checked before
// anything is written, so a null row leaves out untouched.
int _ADDARRAYS(float* const* rows, float* out, int len, int count) {
    if (len < 1 || count < 1 || !rows || !out) return 0;
    for (int j = 0; j < len; ++j)
        if (!rows[j]) return 0;
    for (int j = 0; j < len; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < count; ++k) sum += rows[j][k];
        out[j] = sum;
    }
    return 1;
}

// No count check: with n below 1 nothing changes and 1 is still returned.
int ExponentialArray(float* values, int n) {
    if (!values) return 0;
    for (int i = 0; i < n; ++i) values[i] = std::exp(values[i]);
    return 1;
}

int LogarithmArray(float* values, int n) {
    if (!values) return 0;
    const float floorLog = std::log(1e-9f);
    // Values within 1e-9 of zero get log(1e-9), about -20.7, so the result stays finite.
    for (int i = 0; i < n; ++i) values[i] = std::fabs(values[i]) < 1e-9f ? floorLog : std::log(values[i]);
    return 1;
}

// Divides by the largest magnitude, so {2, -4} becomes {0.5, -1}. Returns -1 when that magnitude
// is below 1e-13, which includes n < 1.
int NormalizeArray(float* values, int n) {
    if (!values) return -1;
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        if (std::fabs(values[i]) > m) m = std::fabs(values[i]);
    if (m < 1e-13f) return -1;
    for (int i = 0; i < n; ++i) values[i] = values[i] / m;
    return 1;
}

// Returns the index of the maximum. The >= test makes the last of equal maxima win, so {3, 5, 5}
// gives 2.
int MaxArray(const float* values, int n, float* max) {
    if (n < 1 || !values) return -1;
    int at = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] >= values[at]) at = i;
    if (max) *max = values[at];
    return at;
}

// Returns the index of the minimum; the <= test makes the last of equal minima win.
int MinArray(const float* values, int n, float* min) {
    if (n < 1 || !values) return -1;
    int at = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] <= values[at]) at = i;
    if (min) *min = values[at];
    return at;
}

float SumArray(const float* values, int n) {
    if (n < 1 || !values) return 0.0f;
    // Accumulates in double to limit rounding over long float arrays.
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += values[i];
    return static_cast<float>(sum);
}

float MEANARRAY(const float* values, int n) {
    // Fewer than two values give KVMATH_NO_MEAN rather than a mean.
    if (n < 2 || !values) return KVMATH_NO_MEAN;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += values[i];
    return sum / static_cast<float>(n);
}

int factorial(int n) {
    // A negative n gives -1; 0 and 1 give 1.
    if (n < 0) return -1;
    uint32_t product = 1;
    // Above 33! the 32-bit product has wrapped to 0 for good.
    for (int k = 2; k <= n && product != 0; ++k) product *= static_cast<uint32_t>(k);
    return static_cast<int>(product);
}

int Moments(const float* values, int n, SpectralMoments* out) { return floatMoments(values, n, out, nullptr, nullptr); }

int MomentsPlus(const float* values, int n, SpectralMoments* out, float* min, float* max) {
    return floatMoments(values, n, out, min, max);
}

// The median comes from a sorted copy, so values keeps its order. For an even count it is the mean
// of the two middle values: sorted {1, 2, 3, 9} gives 2.5.
int MomentsPlus2(const float* values, int n, SpectralMoments* out, float* min, float* max, float* range,
                 float* median) {
    float lo = 0.0f, hi = 0.0f;
    if (!floatMoments(values, n, out, &lo, &hi)) return 0;
    if (min) *min = lo;
    if (max) *max = hi;
    if (range) *range = hi - lo;
    if (median) {
        std::vector<float> sorted(values, values + n);
        QSort(sorted.data(), 0, n - 1);
        *median = (n % 2 == 1) ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5f;
    }
    return 1;
}

int dMoments(const double* values, int n, SpectralMoments* out) {
    if (n < 1 || !values || !out) return 0;
    float sum = 0.0f;
    // The double values are added into a float sum, and the deviations below are also taken in
    // float.
    for (int i = 0; i < n; ++i) sum = static_cast<float>(static_cast<double>(sum) + values[i]);
    if (n == 1) {
        singleValueMoments(static_cast<float>(values[0]), out);
        return 1;
    }
    const float mean = sum / static_cast<float>(n);
    Deviations s;
    for (int i = 0; i < n; ++i) s.add(static_cast<float>(values[i]) - mean);
    finishMoments(s, mean, n, out);
    return 1;
}

int ArrayStatsBasic(const float* values, int n, ArrayStats* out) {
    if (n < 1 || !values || !out) return 0;
    float lo = values[0], hi = values[0];
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
        sum += values[i];
    }
    *out = ArrayStats{lo, hi, static_cast<float>(sum / n)};
    return 1;
}

int dArrayStatsBasic(const double* values, int n, ArrayStats* out) {
    if (n < 1 || !values || !out) return 0;
    float lo = static_cast<float>(values[0]), hi = lo;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const float v = static_cast<float>(values[i]);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        sum += values[i];
    }
    *out = ArrayStats{lo, hi, static_cast<float>(sum / n)};
    return 1;
}

// Sorts values[lo..hi] inclusive, ascending, by partitioning around the middle element. It does
// nothing for a null array, lo < 0 or hi <= lo.
void QSort(float* values, int lo, int hi) {
    if (!values || lo < 0) return;
    while (lo < hi) {
        const float pivot = values[lo + (hi - lo) / 2];
        int i = lo, j = hi;
        // Both scans stop at the pivot value, which lies inside the range, so they cannot run past
        // lo or hi.
        while (i <= j) {
            while (values[i] < pivot) ++i;
            while (values[j] > pivot) --j;
            if (i <= j) {
                // i == j still advances both indices, without swapping an element with itself.
                if (i < j) std::swap(values[i], values[j]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part and loop over the larger one, so the
        // stack stays logarithmic whatever the data.
        if (j - lo < hi - i) {
            if (lo < j) QSort(values, lo, j);
            lo = i;
        } else {
            if (i < hi) QSort(values, i, hi);
            hi = j;
        }
    }
}

// Sorts the caller's array in place, then splits [min, max] into bins of equal width. Returns -1
// for n < 10 or null values, -3 for bad bins or outputs, and -2 when the spread is near zero.
int Histogram_(float* values, int n, int* counts, int bins, float* centres) {
    if (n < 10 || !values) return -1;
    if (bins < 1 || !counts || !centres) return -3;
    QSort(values, 0, n - 1);
    const float lo = values[0];
    const float width = (values[n - 1] - lo) / static_cast<float>(bins);
    if (width < 1e-19f) return -2;
    for (int c = 0; c < bins; ++c) counts[c] = 0;
    int c = 0;
    for (int i = 0; i < n; ++i) {
        const float v = values[i];
        while (c < bins - 1 && v > lo + static_cast<float>(c + 1) * width) ++c;
        while (c > 0 && v < lo + static_cast<float>(c) * width) --c;
        ++counts[c];
    }
    // Centres lie mid-bin; with the example above they are 1, 3, 5, 7 and 9.
    for (int k = 0; k < bins; ++k) centres[k] = lo + static_cast<float>(k) * width + width * 0.5f;
    return 1;
}

// Sorts the array, replaces it with the running sum of magnitudes, then scales so the last value
// is 1 when that sum is positive.
int DistributionFunction(float* values, int n) {
    if (n < 10 || !values) return -1;
    QSort(values, 0, n - 1);
    values[0] = std::fabs(values[0]);
    for (int i = 1; i < n; ++i) values[i] = std::fabs(values[i]) + values[i - 1];
    const float last = values[n - 1];
    if (last > 0.0f)
        for (int i = 0; i < n; ++i) values[i] = values[i] / last;
    return 1;
}

float Percentile(const float* sorted, int n, float* percent) {
    if (n < 3 || !sorted || !percent) return 0.0f;
    if (*percent < 0.0f) *percent = 0.0f;
    if (*percent > 100.0f) *percent = 100.0f;
    // The percent is clamped to 0..100 and written back, then truncated into an index. For n = 4
    // and 50 the index is int(1.5) = 1, and the even count averages sorted[1] and sorted[2]; an
    // odd count returns sorted[idx] alone.
    const int idx = static_cast<int>(*percent / 100.0f * static_cast<float>(n - 1));
    if (n % 2 == 1) return sorted[idx];
    const float upper = idx + 1 < n ? sorted[idx + 1] : sorted[n - 1];
    return (sorted[idx] + upper) * 0.5f;
}

int CumulativeSum(const float* values, int n, float* out) {
    // Requires at least two values; out may not overlap values.
    if (n < 2 || !values || !out) return -1;
    out[0] = values[0];
    for (int i = 1; i < n; ++i) out[i] = values[i] + out[i - 1];
    return 1;
}

// Returns the fraction of a normal distribution within x standard deviations of the mean, about
// 0.6827 for x = 1.
float StdDevToPercent(float x) {
    // erf(x / sqrt 2) from the first 12 terms of its power series.
    const double z = static_cast<double>(x) / std::sqrt(2.0);
    double sum = 0.0, power = z, kFactorial = 1.0;
    for (int k = 0; k < 12; ++k) {
        // Keeps k! up to date term by term instead of calling factorial.
        if (k > 0) kFactorial *= k;
        const double term = power / ((2 * k + 1) * kFactorial);
        sum += (k % 2 == 0) ? term : -term;
        power *= z * z;
    }
    return static_cast<float>(2.0 / std::sqrt(M_PI) * sum);
}

}  // extern "C"
