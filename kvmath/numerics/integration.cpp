/*
 * Integrates sampled spectra and finds their centroids for C callers. The functions that take
 * wavelength pairs use the trapezoid rule over an uneven grid. The others assume an even step,
 * given by the caller or by a typ_wlinfo range, and share trapezoid and integrable. Sums run in
 * double, except in trapezoid. Null values or too few points give a fixed 0, -1 or -2.
 */
#include "kvmath/integration.h"

extern "C" {

// Example: wl {400, 410} and values {1, 3} give (1 + 3) * 0.5 * 10 = 20.
float IntegrationDiscrete(const float* wl, const float* values, int n) {
    if (!wl || !values || n < 2) return 0.0f;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        const float width = wl[i] - wl[i - 1];
        // A pair that does not rise, or a NaN wavelength, fails this test and makes the whole
        // result 0, even after earlier pairs were summed.
        if (!(wl[i] > wl[i - 1])) return 0.0f;
        const float pair = values[i] + values[i - 1];
        sum += static_cast<double>(pair) * 0.5 * width;
    }
    return static_cast<float>(sum);
}

double IntegrationDiscreteD(const double* wl, const double* values, int n) {
    if (!wl || !values || n < 2) return 0.0;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        if (!(wl[i] > wl[i - 1])) return 0.0;
        sum += (values[i] + values[i - 1]) * 0.5 * (wl[i] - wl[i - 1]);
    }
    return sum;
}

}  // extern "C"

#include <cmath>
#include <new>
#include <vector>

namespace {

float trapezoid(const float* values, int n, float step) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += values[i];
    // Every point is counted once and then half of each end is taken off, which is the trapezoid
    // rule for an even step: values {1, 1, 1} with step 5 give (3 - 0.5 - 0.5) * 5 = 10.
    return (sum - values[0] / 2.0f - values[n - 1] / 2.0f) * step;
}

// Points of a grid that can be integrated, or 0.
int integrable(const float* values, const typ_wlinfo* range) {
    if (!values) return 0;
    const int n = WLNumPts(range);
    return n >= 2 ? n : 0;
}

constexpr double kNoWeight = 1e-19;

}  // namespace

extern "C" {

int Integrate(const float* values, int n, float step, float* result) {
    if (n < 2 || !values || !result) return 0;
    *result = trapezoid(values, n, step);
    return 1;
}

int IntegrateKv(const float* values, int n, float step, float* result) { return Integrate(values, n, step, result); }

float IntegrateKv_(const float* values, int n, float step, int absolute) {
    if (n < 2 || !values) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        float pair = values[i] + values[i + 1];
        // The absolute value is taken of each pair's sum, not of each value: values {2, -3} add
        // |-1| * 0.5 = 0.5.
        if (absolute) pair = std::fabs(pair);
        sum += pair * 0.5;
    }
    return static_cast<float>(step * sum);
}

float Integrate_CIE(const float* values, const typ_wlinfo* range) {
    const int n = integrable(values, range);
    if (!n) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += values[i];
    // Each point counts in full, ends included, so {1, 1, 1} with step 5 gives 15 where
    // IntegrateFeathra gives 10.
    return static_cast<float>(range->step * sum);
}

float IntegrateAbsolute_CIE(const float* values, const typ_wlinfo* range) {
    const int n = integrable(values, range);
    if (!n) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::fabs(values[i]);
    return static_cast<float>(range->step * sum);
}

float IntegrateFeathra(const float* values, const typ_wlinfo* range) {
    const int n = integrable(values, range);
    return n ? trapezoid(values, n, range->step) : 0.0f;
}

float Centroid(const float* values, int n) {
    if (!values || n < 1) return -1.0f;
    double moment = 0.0, sum = 0.0;
    for (int i = 0; i < n; ++i) {
        moment += double(i) * values[i];
        sum += values[i];
    }
    // Example values {0, 1, 3}: moment 7, sum 4, centroid 1.75, an index and not a wavelength.
    return std::fabs(sum) <= kNoWeight ? -1.0f : static_cast<float>(moment / sum);
}

double dCentroid(const double* values, int n) {
    if (!values || n < 1) return -1.0;
    double moment = 0.0, sum = 0.0;
    for (int i = 0; i < n; ++i) {
        moment += i * values[i];
        sum += values[i];
    }
    return std::fabs(sum) <= kNoWeight ? -1.0 : moment / sum;
}

float Centroid2(const float* wl, const float* values, int n) {
    if (!wl || !values || n < 1) return -1.0f;
    double moment = 0.0, sum = 0.0;
    for (int i = 0; i < n; ++i) {
        moment += double(wl[i]) * values[i];
        sum += values[i];
    }
    return std::fabs(sum) <= kNoWeight ? -1.0f : static_cast<float>(moment / sum);
}

float CentroidFeathra(const float* values, int n, int* index) {
    if (n < 2 || !values) return -2.0f;
    std::vector<float> area;
    try {
        area.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return -1.0f;
    }
    area[0] = 0.0f;
    // area[i] is the running trapezoid area up to point i in unit steps: values {0, 2, 2, 0} give
    // {0, 1, 3, 4}.
    for (int i = 1; i < n; ++i) area[i] = area[i - 1] + (values[i] + values[i - 1]) * 0.5f;
    const float half = area[n - 1] * 0.5f;
    // The search looks for the first point from 1 on whose area exceeds half the total. It stops
    // at n - 1 when none does, as with a zero or negative total.
    int i = 1;
    while (i < n - 1 && !(area[i] > half)) ++i;
    // For {0, 2, 2, 0}: half is 2, i stops at 2 and rise is 2, so the result is (2 - 1) / 2 + 1 =
    // 1.5.
    const float rise = area[i] - area[i - 1];
    // a flat running area (no signal there) has no fraction to interpolate
    const float result = rise != 0.0f ? (half - area[i - 1]) / rise + static_cast<float>(i - 1)
                                      : static_cast<float>(i - 1);
    // The index is the end of the crossing pair whose area lies nearer half. A tie, as in the
    // example (1 against 1), goes to i.
    if (index) *index = (area[i] - half > half - area[i - 1]) ? i - 1 : i;
    return result;
}

}  // extern "C"
