/*
 * Serves the NVIS response curves of three classes on a 97-point grid from 450 to 930 nm in 5-nm
 * steps, and weights spectra with them. NVIS_Compute puts a spectrum on that grid, copying it when
 * it already lies on the grid and resampling it otherwise. It then multiplies by the chosen curve
 * and integrates, and adds u', v' and a luminance from the absolute XYZ that ColorimetricCalc2
 * returns. KvMathNVISFromSpectralData instead averages the spectrum over a 5-nm band around each
 * grid point. Beer's-law conversions between transmission and attenuation and a
 * density-to-transmission conversion complete the file.
 */
#include "kvmath/nvis.h"

#include "colorimetry/nvis_curves.h"
#include "kvmath/filters.h"
#include "kvmath/integration.h"
#include "kvmath/interpolation.h"
#include "kvmath/tristimulus.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Point i of the grid is 450 + 5 i nm, so i = 96 gives 930 nm.
float nvisWavelength(int i) { return 450.0f + 5.0f * static_cast<float>(i); }

// Resampling extrapolates beyond a spectrum's ends: it must reach both ends of
// the NVIS grid to within half the grid's step.
bool coversNvisGrid(const float* wl, int count) {
    // For the 97-point grid this asks wl[0] <= 452.5 and wl[count - 1] >= 927.5. A spectrum from
    // 380 to 780 nm fails, and NVIS_Compute returns -4.
    constexpr float kHalfStep = 2.5f;
    return wl[0] <= nvisWavelength(0) + kHalfStep && wl[count - 1] >= nvisWavelength(NVIS_POINTS - 1) - kHalfStep;
}

// Index of a point of wl exactly at 450 nm from which 97 points follow exactly on
// the NVIS grid; -1 when the spectrum does not hold the whole grid.
int nvisGridStart(const float* wl, int count) {
    // Only the first point equal to 450 is tried as the start.
    int start = -1;
    for (int i = 0; i < count; ++i)
        if (wl[i] == 450.0f) {
            start = i;
            break;
        }
    if (start < 0 || count - start < NVIS_POINTS) return -1;
    // The comparison is exact. A 5-nm spectrum from 400 nm gives start 10. A 1-nm spectrum from
    // 380 nm matches 450 at index 70 but fails at i = 1 (451 is not 455), so it returns -1 and
    // gets resampled.
    for (int i = 0; i < NVIS_POINTS; ++i)
        if (wl[start + i] != nvisWavelength(i)) return -1;
    return start;
}

// Fractional index of wavelength a in w (n points).
double fractionalIndex(const float* w, int n, double a) {
    // Assumes increasing w. With w = {400, 405, 410} and a = 402.5, the first point above a is i =
    // 1, giving 0 + 2.5 / 5 = 0.5. A value below w[0] gives 0. A value at or past the last point
    // gives n - 1e-4, whose integer part n - 1 is still a valid index.
    for (int i = 0; i < n; ++i)
        if (w[i] > a) return i == 0 ? 0.0 : (i - 1) + (a - w[i - 1]) / (w[i] - w[i - 1]);
    return n - 1e-4;
}

// Averages v over the fractional index range [fa, fb], weighting the partial samples at each end
// by the part covered. For example, fa = 0.5 and fb = 2.25 give (0.5 v[0] + v[1] + 0.25 v[2]) /
// 1.75. It is an average per sample, not per nanometre.
double bandAverage(const float* w, const float* v, int n, double a, double b) {
    const double fa = fractionalIndex(w, n, a), fb = fractionalIndex(w, n, b);
    // A band wholly before or wholly past the spectrum clamps both ends to the same index and
    // yields 0.
    if (fb - fa <= 0) return 0.0;
    const int ia = static_cast<int>(fa), ib = static_cast<int>(fb);
    double sum = 0.0;
    if (fa > 0) sum += (1.0 - (fa - ia)) * v[ia];
    for (int i = ia + 1; i < ib; ++i) sum += v[i];
    sum += (fb - ib) * v[ib];
    return sum / (fb - fa);
}

}  // namespace

extern "C" {

// Either output array may be null to skip it; types outside 0-2 return -1 and write nothing.
int NVIS_GetData(int type, float wavelengths[97], float response[97]) {
    if (type < 0 || type > 2) return -1;
    for (int i = 0; i < NVIS_POINTS; ++i) {
        if (wavelengths) wavelengths[i] = nvisWavelength(i);
        if (response) response[i] = kvmath::nvis::kCurves[type][i];
    }
    return 1;
}

// Returns -1 for null pointers or fewer than 5 points, -3 for a response type outside 0-2, and -4
// when the spectrum does not reach the grid or resampling fails. result is written only on
// success.
int NVIS_Compute(const float* wavelengths, const float* values, int count, const NvisClassSpec* spec,
                 NvisResult* result, float scale) {
    if (!wavelengths || !values || !spec || !result || count < 5) return -1;
    float grid[NVIS_POINTS], curve[NVIS_POINTS], onGrid[NVIS_POINTS];
    if (NVIS_GetData(spec->responseType, grid, curve) != 1) return -3;
    if (!coversNvisGrid(wavelengths, count)) return -4;
    // A spectrum that holds the whole NVIS grid is used as it is; any other is resampled.
    const int start = nvisGridStart(wavelengths, count);
    if (start >= 0)
        std::memcpy(onGrid, values + start, sizeof onGrid);
    else if (Interpolate2(wavelengths, values, count, grid, onGrid, NVIS_POINTS) != 1)
        return -4;
    // Each grid value is weighted by the class response.
    for (int i = 0; i < NVIS_POINTS; ++i) onGrid[i] *= curve[i];

    NvisResult r{};
    r.nvisRadiance = IntegrationDiscrete(grid, onGrid, NVIS_POINTS) / 1e6f;
    float xyz[6] = {};
    // Illuminant -1 asks for absolute XYZ from the caller's original samples, not the gridded
    // ones; xyz[0..2] hold the 1931 values. The status is not checked; a failure leaves zeros,
    // which the d test below catches.
    ColorimetricCalc2(wavelengths, values, count, -1, 0, 0, xyz);
    // X + 15Y + 3Z is the denominator of u' = 4X / d and v' = 9Y / d; when it is 0, u and v stay
    // 0.
    const double d = static_cast<double>(xyz[0]) + 15.0 * xyz[1] + 3.0 * xyz[2];
    if (d != 0.0) {
        r.u = static_cast<float>(4.0 * xyz[0] / d);
        r.v = static_cast<float>(9.0 * xyz[1] / d);
    }
    // 0.2919 is the nit-to-footlambert factor, as in photometry.cpp's luminance table.
    r.luminanceFl = static_cast<float>(xyz[1] * 0.2919);
    // With luminance at or below 1e-10, scaledRatio stays 0.
    if (std::fabs(r.luminanceFl) > 1e-10f) r.scaledRatio = spec->referenceFl / r.luminanceFl * r.nvisRadiance * scale;
    *result = r;
    return 1;
}

// Needs points == 97 and 97 to 2048 samples. Flag value 2 skips the negative-value filter. Flag
// value 1 returns the plain band averages; otherwise each is multiplied by the class curve, which
// NVIS_GetData leaves in result.
int KvMathNVISFromSpectralData(unsigned flags, int type, int points, float wavelengths[97], float result[97],
                               int count, const float* sampleWavelengths, const float* sampleValues) {
    if (points != NVIS_POINTS || count < 97 || count > 2048) return -1;
    if (!wavelengths || !result || !sampleWavelengths || !sampleValues) return -1;
    // The filter runs on a copy, so the caller's samples are left as they were.
    std::vector<float> v(sampleValues, sampleValues + count);
    if (!(flags & 2u)) KvMathFilterDistributeNegativeValues(-1, v.data(), count, 0.0f, 0, 0);
    if (NVIS_GetData(type, wavelengths, result) != 1) return -1;
    for (int i = 0; i < NVIS_POINTS; ++i) {
        const double c = wavelengths[i];
        // The band c ± 2.5 nm matches the 5-nm grid step.
        const double average = bandAverage(sampleWavelengths, v.data(), count, c - 2.5, c + 2.5);
        result[i] = static_cast<float>((flags & 1u) ? average : average * result[i]);
    }
    return 1;
}

// k = -ln(T) / L; T = 0.5 and L = 2 give 0.3466. A transmission within 1e-7 of zero returns 10000
// instead of an unbounded k, and a path length near zero is raised to 1e-10.
float BeersLaw_KValue(float transmission, float pathLength) {
    if (std::fabs(transmission) < 1e-7f) return 10000.0f;
    if (std::fabs(pathLength) < 1e-10f) pathLength = 1e-10f;
    return static_cast<float>(-std::log(static_cast<double>(transmission)) / pathLength);
}

// T = exp(-kL); k = 0.3466 and L = 2 give 0.5. Any path length below 1e-7, or k below 1e-10
// including negative k, gives 1.
float BeersLaw_TransmissionValue(float k, float pathLength) {
    if (pathLength < 1e-7f || k < 1e-10f) return 1.0f;
    // A vanishing attenuation transmits everything: exp(-kL) is then 1, never -1.
    return static_cast<float>(std::exp(-static_cast<double>(k) * pathLength));
}

// Density D gives 10^-D: D = 2 gives 0.01, and D = 0.3 gives about 0.501.
float NDFilterToTransmission(float density) { return static_cast<float>(std::pow(10.0, -static_cast<double>(density))); }

}  // extern "C"
