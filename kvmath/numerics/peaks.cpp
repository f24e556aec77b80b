/*
 * Locates peaks and measures line widths in sampled spectra. The C exports take float values,
 * either on a regular grid described by typ_wlinfo (start, step, end) or with a wavelength array,
 * while the CPeakWavelength methods take double vectors. The peak searches begin at the highest
 * sample and then refine it: by a parabola through three neighbours from CPolyFit::PolynomialCof,
 * by Centroid2, by linear interpolation of level crossings, or by a quadratic fit to the logarithm
 * that models a Gaussian. Failures are reported as negative codes or zero, with a separate set for
 * each function.
 */
#include "kvmath/peaks.h"

#include "kvmath/array_math.h"
#include "kvmath/integration.h"
#include "kvmath/interpolation.h"
#include "kvmath/polyfit.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Crossing slopes whose magnitude is at or below this count as flat, so no interpolation divides
// by nearly nothing.
constexpr float kFlat = 1e-19f;

// The strict comparison keeps the first of equal maxima; n must be at least 1.
int firstMaximum(const float* values, int n) {
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] > values[k]) k = i;
    return k;
}

// Coefficients of the parabola through three points.
bool parabola(const float* x, const float* y, float c[3]) {
    // Returns c lowest power first, so the vertex of the three points lies at -c[1] / (2 c[2]).
    CPolyFit fit;
    return fit.PolynomialCof(x, y, 2, c) == 1;
}

}  // namespace

extern "C" {

float GetPeakWavelength(const float* values, const typ_wlinfo* range) {
    const int n = WLNumPts(range);
    if (!values || n < 1) return 0.0f;
    return range->start + static_cast<float>(firstMaximum(values, n)) * range->step;
}

float GetPeakWavelength2(const float* wl, const float* values, int n, int* peakIndex) {
    if (!wl || !values || n < 1) return 0.0f;
    const int k = firstMaximum(values, n);
    if (peakIndex) *peakIndex = k;
    return wl[k];
}

// Equal maxima are counted over the whole array, and the result moves half of (count - 1) steps
// past the first one: three equal maxima from k 4 give start + 5 steps. A single maximum away from
// the ends gives the parabola vertex; for example, values 1, 3, 2 at x 1, 2, 3 give c[2] -1.5,
// c[1] 6.5 and a vertex at 2.167.
float GetInterpolatedPeakWavelength(const float* values, const typ_wlinfo* range) {
    const int n = WLNumPts(range);
    if (!values || n < 1) return 0.0f;
    const int k = firstMaximum(values, n);
    int equal = 0;
    for (int i = 0; i < n; ++i)
        if (values[i] == values[k]) ++equal;
    const float start = range->start, step = range->step;
    if (equal > 1) return start + static_cast<float>(k) * step + static_cast<float>(equal - 1) * step * 0.5f;
    // A maximum at either end has no neighbour on that side, so the grid's end value is returned
    // unrefined.
    if (k == 0) return start;
    if (k == n - 1) return range->end;
    const float x[3] = {start + static_cast<float>(k - 1) * step, start + static_cast<float>(k) * step,
                        start + static_cast<float>(k + 1) * step};
    float c[3];
    if (!parabola(x, values + k - 1, c)) return 0.0f;
    // A nearly straight fit gives 0 and an upward-opening one gives -2 instead of a vertex.
    if (std::fabs(c[2]) < 1e-10f) return 0.0f;
    if (c[2] > 0.0f) return -2.0f;
    return -c[1] / (2.0f * c[2]);
}

int WLArrayPosition(const typ_wlinfo* range, float wavelength) {
    if (WLNumPts(range) < 1) return -1;
    if (!(wavelength >= range->start && wavelength <= range->end)) return -1;
    // Truncation maps a wavelength between grid points to the lower one: with start 400 and step
    // 2, 405 maps to index 2.
    return static_cast<int>((wavelength - range->start) / range->step);
}

// left and right are fractional sample indices where the profile crosses percent of the maximum.
// Codes: -1 for null pointers or n below 10, -2 for a peak in the first three samples, -3 for one
// in the last two, -4 and -5 for a flat crossing, and -6 for a percent outside 10..90 or a
// crossing that is missing or lies outside the array. level is set only after the percent is
// accepted.
int LineWidthCalc(const float* values, int n, float percent, float* level, float* left, float* right) {
    if (!values || !level || !left || !right) return -1;
    *left = *right = 0.0f;
    if (n < 10) return -1;
    float m = 0.0f;
    const int k = MaxArray(values, n, &m);
    if (k < 3) return -2;
    if (k > n - 3) return -3;
    if (!(percent >= 10.0f && percent <= 90.0f)) return -6;
    const float lv = percent / 100.0f * m;
    *level = lv;
    // The walk stops at the first sample below the level; samples exactly at the level count as
    // above it.
    int j = k - 1;
    while (j >= 0 && !(values[j] < lv)) --j;
    if (j < 0) return -6;
    if (std::fabs(values[j + 1] - values[j]) <= kFlat) return -4;
    // Example: values[j] 0.4, values[j+1] 0.8 and level 0.5 give j + 0.25.
    const float l = static_cast<float>(j) + (lv - values[j]) / (values[j + 1] - values[j]);
    int i = k + 1;
    while (i < n && !(values[i] < lv)) ++i;
    if (i >= n) return -6;
    if (std::fabs(values[i - 1] - values[i]) <= kFlat) return -5;
    // Mirror of the left side: values[i-1] 0.7, values[i] 0.3 and level 0.5 give i - 0.5.
    const float r = static_cast<float>(i) - (lv - values[i]) / (values[i - 1] - values[i]);
    if (l < 0.0f || r >= static_cast<float>(n - 1)) return -6;
    *left = l;
    *right = r;
    return 1;
}

int FWHM(const float* values, int n, float* level, float* left, float* right) {
    return LineWidthCalc(values, n, 50.0f, level, left, right);
}

// Unlike FWHM, the level is fixed at half the maximum with no percent check, and a missing left
// crossing also returns -4.
int OLDFWHM(const float* values, int n, float* level, float* left, float* right) {
    if (!values || !level || !left || !right) return -1;
    *left = *right = 0.0f;
    if (n < 10) return -1;
    float m = 0.0f;
    const int k = MaxArray(values, n, &m);
    if (k < 3) return -2;
    if (k > n - 3) return -3;
    const float lv = 0.5f * m;
    *level = lv;
    int j = k - 1;
    while (j >= 0 && !(values[j] < lv)) --j;
    if (j < 0 || std::fabs(values[j + 1] - values[j]) <= kFlat) return -4;
    *left = static_cast<float>(j) + (lv - values[j]) / (values[j + 1] - values[j]);
    int i = k + 1;
    while (i < n && !(values[i] < lv)) ++i;
    // the right crossing extrapolates towards the next sample, which must exist;
    // a falling flank has a negative slope there, so the flat test is on its size
    if (i >= n - 1 || !(std::fabs(values[i + 1] - values[i]) > kFlat)) return -5;
    *right = static_cast<float>(i) + (lv - values[i]) / (values[i + 1] - values[i]);
    return 1;
}

int EdgeOrSlit(const float* values, int n, int* transitions) {
    if (n < 5 || !values || !transitions) return 0;
    std::vector<float> d;
    try {
        // Differentiate works on the copy, so the caller's values stay as passed.
        d.assign(values, values + n);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    Differentiate(d.data(), n);
    float lo = d[0], hi = d[0];
    // The extremes leave out the last derivative sample, as does the run count below.
    for (int i = 1; i < n - 1; ++i) {
        if (d[i] < lo) lo = d[i];
        if (d[i] > hi) hi = d[i];
    }
    // Slopes reaching 85% of the largest magnitude count as steep, and transitions is the number
    // of separate runs of steep samples: steep samples at 3, 4 and 9 give 2.
    const float threshold = 0.85f * std::fmax(std::fabs(lo), std::fabs(hi));
    int runs = 0;
    bool inRun = false;
    for (int i = 0; i < n - 1; ++i) {
        const bool steep = std::fabs(d[i]) >= threshold;
        if (steep && !inRun) ++runs;
        inRun = steep;
    }
    *transitions = runs;
    return 1;
}

}  // extern "C"

// Needs at least five points in each vector (else -1) and equal sizes (else -2); returns the index
// of the first maximum.
int CPeakWavelength::Maximum(const std::vector<double>& wl, const std::vector<double>& values, double& wlPeak,
                             double& valuePeak) {
    if (wl.size() < 5 || values.size() < 5) return -1;
    if (wl.size() != values.size()) return -2;
    size_t k = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] > values[k]) k = i;
    wlPeak = wl[k];
    valuePeak = values[k];
    return static_cast<int>(k);
}

int CPeakWavelength::Centroid(const std::vector<double>& wl, const std::vector<double>& values, double& centroid) {
    double wlPeak, valuePeak;
    const int k = Maximum(wl, values, wlPeak, valuePeak);
    if (k < 0) return k;
    const int n = static_cast<int>(values.size());
    // Centroid2 takes float arrays, so the vectors are narrowed to float first.
    std::vector<float> w(wl.begin(), wl.end()), v(values.begin(), values.end());
    // A peak at index 0 or 1 reports the wavelength of sample 2, or -1 when that sample is nearly
    // zero. A peak near the end uses the two points from n-3, and any other peak uses the three
    // points around it. Each case returns 1.
    if (k < 2) {
        centroid = std::fabs(v[2]) <= kFlat ? -1.0 : w[2];
    } else if (k <= n - 3) {
        centroid = Centroid2(&w[k - 1], &v[k - 1], 3);
    } else {
        centroid = Centroid2(&w[n - 3], &v[n - 3], 2);
    }
    return 1;
}

int CPeakWavelength::PolyFit(const std::vector<double>& wl, const std::vector<double>& values, double& peak) {
    double wlPeak, valuePeak;
    const int k = Maximum(wl, values, wlPeak, valuePeak);
    if (k < 0) return k;
    peak = 0.0;
    // a maximum at the last point has no right neighbour: no vertex, as near the start
    if (k >= 3 && k + 1 < static_cast<int>(values.size())) {
        const float x[3] = {float(wl[k - 1]), float(wl[k]), float(wl[k + 1])};
        const float y[3] = {float(values[k - 1]), float(values[k]), float(values[k + 1])};
        float c[3];
        if (parabola(x, y, c)) peak = -c[1] / (2.0f * c[2]);
    }
    return 1;
}

int CPeakWavelength::Gaussian(const std::vector<double>& wl, const std::vector<double>& values, double& maxValue,
                              double& amplitude, double& centre, double& sigma, double& fwhm, double& meanResidual,
                              double& parabolaPeak) {
    double wlPeak, valuePeak;
    const int k = Maximum(wl, values, wlPeak, valuePeak);
    if (k < 0) return k;
    const int n = static_cast<int>(values.size());
    maxValue = values[k];
    if (k < 2) return -10;
    if (k + 2 >= n) return -11;
    const double half = maxValue * 0.5;
    int j = k - 1;
    while (j >= 0 && !(values[j] < half)) --j;
    // A crossing at sample 0 is rejected as well.
    if (j <= 0) return -12;
    int i = k + 1;
    while (i < n && !(values[i] < half)) ++i;
    if (i >= n) return -13;
    // The logarithm needs every fitted sample to be positive.
    for (int p = j; p <= i; ++p)
        if (!(values[p] > 0.0)) return -14;
    std::vector<double> x(wl.begin() + j, wl.begin() + i + 1), lnY, y(values.begin() + j, values.begin() + i + 1);
    for (double v : y) lnY.push_back(std::log(v));
    CPolyFit fit;
    double c[3];
    // a logarithm that opens upwards is no Gaussian: its width would not be a number
    if (fit.PolyFit2ndOrder(x, lnY, c) != 1 || !(c[2] < 0.0)) return -15;
    amplitude = std::exp(c[0] - c[1] * c[1] / (4.0 * c[2]));
    centre = c[1] / (-2.0 * c[2]);
    sigma = 1.0 / (std::sqrt(-c[2]) * std::sqrt(2.0));
    fwhm = 2.35482 / (std::sqrt(-c[2]) * std::sqrt(2.0));
    // meanResidual is the mean absolute gap between the fitted Gaussian and the samples.
    double residual = 0.0;
    for (size_t p = 0; p < x.size(); ++p) {
        const double d = x[p] - centre;
        residual += std::fabs(amplitude * std::exp(-d * d / (2.0 * sigma * sigma)) - y[p]);
    }
    meanResidual = residual / static_cast<double>(x.size());
    if (fit.PolyFit2ndOrder(x, y, c) != 1) return -16;
    // A second parabola fitted to the raw values gives its own vertex, or 0 when it is nearly
    // straight.
    parabolaPeak = std::fabs(c[2]) > 1e-9 ? c[1] / (-2.0 * c[2]) : 0.0;
    return 1;
}
