// One column of the SDF matrix from one measured line-spread function, and a
// synthetic LSF for tests of the stray-light tool.
#include <cmath>
#include <new>
#include <vector>

#include "kvmath/filters.h"
#include "kvmath/fourier.h"
#include "kvmath/stray_light.h"
#include "platform/win/crt_rand.h"

namespace {

constexpr int kSyntheticPixels = 1024;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

extern "C" {

int StrayLightGenerateSyntheticLSF(double* lsf, int n, int centrePixel, double sigma1, double sigma2) {
    if (!lsf) return 1;
    // The array holds 1024 values whatever n says.
    for (int i = 0; i < n && i < kSyntheticPixels; ++i) lsf[i] = 0.0;
    const double norm1 = std::sqrt(2.0 * kPi * sigma1 * sigma1);
    const double norm2 = std::sqrt(2.0 * kPi * sigma2 * sigma2);
    for (int i = 0; i < kSyntheticPixels; ++i) {
        const double d = static_cast<double>(i - centrePixel);
        const double h = d * d;
        const int r = win::rand();
        lsf[i] = std::exp(-h / (2.0 * sigma1 * sigma1)) / norm1 + 2.0 * std::exp(-h / (2.0 * sigma2 * sigma2)) / norm2 +
                 r / 32767000.0;
    }
    return 1;
}

int LSFsmoothConvolution(double* lsf, unsigned int n, int on, unsigned int width, double threshold) {
    if (!on) return 1;
    if (!lsf || width < 2 || width > n / 2) return -1;
    const size_t w = width;
    const size_t len = n;
    std::vector<double> padded, kernel, result;
    std::vector<bool> keep;
    try {
        padded.assign(len + 2 * w, 0.0);
        kernel.assign(w, 1.0 / static_cast<double>(w));
        result.assign(len + 3 * w - 1, 0.0);
        keep.assign(len, false);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    for (size_t i = 0; i < len; ++i) keep[i] = lsf[i] > threshold;
    // The copy starts one pixel late, so the mean window of pixel i is
    // i + 3 - w .. i + 2 (centred only for w = 5).
    for (size_t k = 0; k + 1 < len; ++k) padded[w + k] = lsf[k + 1];
    if (convolution_1dD(padded.data(), static_cast<int>(padded.size()), kernel.data(), static_cast<int>(w),
                        result.data(), static_cast<int>(result.size())) != 1)
        return -3;
    for (size_t i = 0; i < len; ++i)
        if (!keep[i]) lsf[i] = result[w + i + 1];
    return 1;
}

int StrayLightGenerateSDF(double* lsf, int n, int peakPixel, int inBandHalfWidth, int maxLeft, int maxRight,
                          double noiseFloor, int removeSinglePoints, int medianOn, int medianWidth, int boxcarOn,
                          int boxcarWidth, int tailOn, int tailWidth, double tailThreshold, double* column) {
    if (!lsf || !column || n <= 0) return -2;
    // A failed tail smoothing leaves the LSF as it was; the column is still made.
    LSFsmoothConvolution(lsf, static_cast<unsigned>(n), tailOn, tailWidth < 0 ? 0u : static_cast<unsigned>(tailWidth),
                         tailThreshold);
    std::vector<float> a(lsf, lsf + n);
    for (int j = 0; j < n; ++j) column[j] = 0.0;

    const long long p = peakPixel;
    for (int j = 0; j < n; ++j)
        if (j < p - maxLeft || j > p + maxRight) a[j] = 0.0f;
    if (boxcarOn) BoxcarAveraging(a.data(), n, boxcarWidth);
    if (removeSinglePoints)
        for (int k = 1; k < n - 1; ++k)
            if (a[k - 1] == 0.0f && a[k + 1] == 0.0f) a[k] = 0.0f;
    if (medianOn > 0) MedianMeanFilter1d(a.data(), n, medianWidth, 0);
    if (noiseFloor > 0.0)
        for (float& v : a)
            if (v <= noiseFloor) v = 0.0f;

    // The in-band window p - b .. p + b - 1 (2b pixels), clipped to the array.
    const long long lo = std::max(0LL, p - inBandHalfWidth);
    const long long hi = std::min(static_cast<long long>(n), p + inBandHalfWidth);
    double sum = 0.0;
    for (long long j = lo; j < hi; ++j) sum += a[j];
    if (sum < 1e-10) return -2;
    for (int j = 0; j < n; ++j) column[j] = a[j] / sum;
    for (long long j = lo; j < hi; ++j) column[j] = 0.0;
    return 1;
}

}  // extern "C"
