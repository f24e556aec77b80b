/*
 * Resamples spectral values from one wavelength grid to another. InterpolateVB fills an evenly
 * spaced typ_wlinfo grid: it copies a slice when the target points fall on source points, and
 * otherwise evaluates, for each target, a Newton polynomial through the nearest source points
 * taken in order of nearness. KvMathSpectralResample instead averages the input over a band around
 * each output wavelength, finding the band edges as fractional input positions.
 * KvMathSpectralResampleRangedInterval builds an even output grid and passes it on. No state is
 * kept between calls.
 */
#include "kvmath/interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kResampleMin = 5;
constexpr int kResampleMax = 2048;

// True only when both grids share a step, the target lies inside the source, both target ends fall
// within 1e-6 of source grid points and the nDst points fit from index i. Only then is *offset
// written. Example: source 400..420 step 2 and target 404..410 step 2 give i = 2.
bool gridsCoincide(const typ_wlinfo& src, const typ_wlinfo& dst, int nSrc, int nDst, int* offset) {
    if (src.step != dst.step || dst.start < src.start || dst.end > src.end) return false;
    const int i = static_cast<int>((dst.start - src.start) / src.step);
    const int j = static_cast<int>((src.end - dst.end) / src.step);
    if (std::fabs(src.start + static_cast<float>(i) * src.step - dst.start) >= 1e-6f) return false;
    if (std::fabs(dst.end + static_cast<float>(j) * src.step - src.end) >= 1e-6f) return false;
    if (i < 0 || i + nDst > nSrc) return false;
    *offset = i;
    return true;
}

// Newton's divided-difference polynomial at m over the points in the given
// order, its terms added while each is smaller than the one before.
double newtonValue(const float* x, double* coef, int count, float m) {
    // Builds the divided differences in place: on entry coef holds the values at x, and on exit
    // coef[k] is the k-th order difference over x[0..k], so the caller's array is overwritten.
    for (int k = 1; k < count; ++k)
        for (int j = count - 1; j >= k; --j) coef[j] = (coef[j] - coef[j - 1]) / (double(x[j]) - double(x[j - k]));
    double value = coef[0];
    double previous = 9.000001e20;
    float product = 1.0f;
    // The Newton product grows by one factor (m - x[k-1]) per term and is kept in float. The sum
    // stops at the first term whose magnitude does not fall below the previous one, including a
    // NaN term; the first term is compared against the large starting bound.
    for (int k = 1; k < count; ++k) {
        product *= (m - x[k - 1]);
        const double term = double(product) * coef[k];
        if (!(std::fabs(term) < previous)) break;
        value += term;
        previous = std::fabs(term);
    }
    return value;
}

// Fractional input position of x from the first input wavelength above it: -1
// when that is the first, nIn when there is none.
double inputPosition(const float* wl, int n, float x, bool sorted) {
    int i = 0;
    if (sorted) {
        i = static_cast<int>(std::upper_bound(wl, wl + n, x) - wl);
    } else {
        while (i < n && !(wl[i] > x)) ++i;
    }
    if (i == 0) return -1.0;
    if (i == n) return n;
    // Example: with wl = {400, 410, 420}, x = 405 finds i = 1 and gives (405 - 400) / 10 + 0 =
    // 0.5. The value x = 400 gives 0.0, and x = 420 finds nothing above it and gives n = 3.
    return (double(x) - wl[i - 1]) / (double(wl[i]) - double(wl[i - 1])) + (i - 1);
}

// Mean of v over lo..hi, measured in input-position units. It is 0 when lo lies before the first
// wavelength, when hi is at or beyond the last, or when the band is empty. A band up to one step
// wide gives the value interpolated at its midpoint. A wider band weights the two end samples by
// their covered fractions, adds the inner samples whole and divides by the width. Example: d =
// 1.25 and e = 3.5 give (0.75·v[1] + v[2] + 0.5·v[3]) / 2.25.
double bandAverage(const float* wl, const float* v, int n, float lo, float hi, bool sorted) {
    const double d = inputPosition(wl, n, lo, sorted);
    const double e = inputPosition(wl, n, hi, sorted);
    if (d < 0.0 || e >= n || e - d <= 0.0) return 0.0;
    if (e - d <= 1.0) {
        const double p = (d + e) / 2.0;
        const int k = static_cast<int>(p);
        const double f = p - k;
        return k + 1 < n ? v[k] + f * (double(v[k + 1]) - v[k]) : v[k];
    }
    const int a = static_cast<int>(d);
    const int b = static_cast<int>(e);
    double sum = v[a] * (1.0 - (d - a)) + v[b] * (e - b);
    for (int j = a + 1; j < b; ++j) sum += v[j];
    return sum / (e - d);
}

// Non-decreasing and free of NaN: !(a <= b) is true when either side is NaN. Equal neighbours
// pass.
bool ascendingNoNaN(const float* wl, int n) {
    for (int i = 0; i + 1 < n; ++i)
        if (!(wl[i] <= wl[i + 1])) return false;
    return true;
}

}  // namespace

extern "C" {

// Returns -1 on a null argument or on fewer than 6 target or 5 source points, -2 when the work
// arrays cannot be allocated, and 1 otherwise. dstRange->end is first rewritten to the exact last
// grid point.
int InterpolateVB(const float* src, const typ_wlinfo* srcRange, float* dst, typ_wlinfo* dstRange) {
    if (!src || !srcRange || !dst || !dstRange) return -1;
    const int nDst = WLNumPts(dstRange);
    const int nSrc = WLNumPts(srcRange);
    if (nDst <= 5 || nSrc < 5) return -1;
    dstRange->end = dstRange->start + static_cast<float>(nDst - 1) * dstRange->step;
    int offset = 0;
    if (gridsCoincide(*srcRange, *dstRange, nSrc, nDst, &offset)) {
        std::memcpy(dst, src + offset, sizeof(float) * nDst);
        return 1;
    }
    // With at least five source points, min(nSrc - 2, 3) is always 3, so six points are used.
    const int points = std::min(nSrc - 2, 3) + 3;
    std::vector<float> x;
    std::vector<double> coef;
    std::vector<int> order;
    try {
        x.resize(points);
        coef.resize(points);
        order.resize(points);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    for (int k = 0; k < nDst; ++k) {
        const float m = dstRange->start + static_cast<float>(k) * dstRange->step;
        // the last source point at or below m; targets outside start from the end point
        const double at = std::clamp((double(m) - srcRange->start) / srcRange->step + 1.001, 1.0, double(nSrc));
        // The 1.001 adds the 1-based shift plus a margin, so a target a rounding error below a
        // source point still counts as that point. Example: start 400, step 2 and m = 403 give 1.5
        // + 1.001 = 2.501, so first = 1 (the point at 402).
        const int first = static_cast<int>(at) - 1;
        int below = first - 1, above = first + 1;
        order[0] = first;
        for (int p = 1; p < points; ++p) {
            const bool haveBelow = below >= 0, haveAbove = above < nSrc;
            bool takeAbove;
            // The remaining points are picked one at a time from whichever neighbour is nearer to
            // m, with ties going above. At an end of the source the other side is taken, so the
            // order spreads outward from first.
            if (haveAbove && haveBelow) {
                const float dAbove = std::fabs(srcRange->start + static_cast<float>(above) * srcRange->step - m);
                const float dBelow = std::fabs(m - (srcRange->start + static_cast<float>(below) * srcRange->step));
                takeAbove = dAbove <= dBelow;
            } else {
                takeAbove = haveAbove;
            }
            order[p] = takeAbove ? above++ : below--;
        }
        for (int p = 0; p < points; ++p) {
            x[p] = srcRange->start + static_cast<float>(order[p]) * srcRange->step;
            coef[p] = src[order[p]];
        }
        dst[k] = static_cast<float>(newtonValue(x.data(), coef.data(), points, m));
    }
    return 1;
}

int KvMathSpectralResample(int mode, const float* wlIn, const float* valIn, int nIn, const float* wlOut,
                           float* valOut, int nOut) {
    if (mode != 0 || nIn < kResampleMin || nIn > kResampleMax || nOut < kResampleMin || nOut > kResampleMax)
        return -1;
    if (!wlIn || !valIn || !wlOut || !valOut) return -1;
    const bool sorted = ascendingNoNaN(wlIn, nIn);  // then the band edges are found by bisection
    for (int i = 0; i < nOut; ++i) {
        const float c = wlOut[i];
        // Each band reaches halfway to the neighbouring output wavelengths, and at either end the
        // one available half-width is used on both sides. Example: wlOut {500, 502, 506} gives the
        // bands 499..501, 501..504 and 504..508.
        float b = i > 0 ? (c - wlOut[i - 1]) / 2.0f : 0.0f;
        float r = i + 1 < nOut ? (wlOut[i + 1] - c) / 2.0f : 0.0f;
        if (b == 0.0f) b = r;
        if (r == 0.0f) r = b;
        valOut[i] = static_cast<float>(bandAverage(wlIn, valIn, nIn, c - b, c + r, sorted));
    }
    return 1;
}

int KvMathSpectralResampleRangedInterval(int mode, const float* wlIn, const float* valIn, int nIn, float* wlOut,
                                         float* valOut, int capacity, int* nOut, float start, float end,
                                         float step) {
    if (!(start > 0.0f) || !(start < end) || !(step > 0.0f) || !nOut || !wlOut) return -1;
    // Adding 1.5 counts both ends and rounds to the nearest count: start 400, end 410 and step 2
    // give 6.5, so there are 6 points from 400 to 410.
    const double count = (double(end) - start) / step + 1.5;
    if (count > capacity) return -2;
    const int n = static_cast<int>(count);
    *nOut = n;
    for (int i = 0; i < n; ++i) wlOut[i] = static_cast<float>(i) * step + start;
    return KvMathSpectralResample(mode, wlIn, valIn, nIn, wlOut, valOut, n);
}

int ZeroPadSpectralData(const float* src, const typ_wlinfo* srcRange, float* dst, typ_wlinfo* dstRange) {
    if (!src || !srcRange || !dst || !dstRange) return -1;
    const float step = srcRange->step;
    if (!(step >= 1e-12f)) return -1;
    // These are the whole source steps needed to reach each wanted end, rounded up so the padded
    // grid covers it. Example: source 400..410 step 2 and wanted 395..412 give 3 and 1, so the
    // result spans 394..412 with the source starting at index 3.
    const float left = std::ceil((srcRange->start - dstRange->start) / step);
    const float right = std::ceil((dstRange->end - srcRange->end) / step);
    // a wanted range inside the source would cut it and shift it out of place
    if (!(left >= 0.0f) || !(right >= 0.0f) || left > 1e7f || right > 1e7f) return -2;
    dstRange->step = step;
    dstRange->start = srcRange->start - left * step;
    dstRange->end = srcRange->end + right * step;
    const int n = WLNumPts(dstRange);
    const int nSrc = WLNumPts(srcRange);
    const int at = static_cast<int>(left);
    std::fill(dst, dst + std::max(n, 0), 0.0f);
    for (int i = 0; i < nSrc && at + i < n; ++i) dst[at + i] = src[i];
    return 1;
}

int Differentiate(float* values, int n) {
    if (n < 5 || !values) return -1;
    // Forward differences are taken in place, and ascending order reads values[i + 1] before it
    // changes. The last entry repeats the one before it so the length stays n.
    for (int i = 0; i + 1 < n; ++i) values[i] = values[i + 1] - values[i];
    values[n - 1] = values[n - 2];
    return 1;
}

}  // extern "C"
