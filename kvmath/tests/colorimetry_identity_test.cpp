// The colorimetry before its tables were kept per wavelength grid and its
// integrals taken many at a time, run side by side with the library on a table
// of spectra: every return code and every output bit must agree.
#include "colorimetry/cie_tables.h"
#include "colorimetry/colour_rendition_internal.h"
#include "colorimetry/cri_internal.h"
#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"
#include "kvmath/cie_data.h"
#include "kvmath/colour_rendition.h"
#include "kvmath/cri.h"
#include "kvmath/integration.h"
#include "kvmath/interpolation.h"
#include "kvmath/spectral_arithmetic.h"
#include "kvmath/tristimulus.h"
#include "numerics/interpolation_internal.h"
#include "numerics/simd.h"
#include "tests/cie_fluorescent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The routines as they were, verbatim but for the resampling's stored last
// call (it returns what the computation returns) and the namespace.
namespace previous {

// Declared up front so each routine can call any other wherever it is defined; sampledTriple, for
// one, calls CalcTristimulusXYZ before its definition.
int LinearInterpolation(const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut, int nOut);
int Interpolate2(const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut, int nOut);
int CalcTristimulusXYZ(const float* wavelengths, const float* values, int count, int code, float* result);
int CalcTristimulusXYZ1931_2(const float* wavelengths, const float* values, int count, float xyz[3]);
int CalcTristimulusXYZ1964_2(const float* wavelengths, const float* values, int count, float xyz[3]);
int GetCIEDataTristimulus(int code, float xyz[3]);
int ColorimetricCalc2(const float* wavelengths, const float* values, int count, int illuminant, int, int,
                      float result[6]);
int CRI_DefaultCalc2X(const float* referenceWavelengths, const float* referenceValues, int referenceCount,
                      const float* wavelengths, const float* values, int count, float cct,
                      const float* sample15Wavelengths, const float* sample15Values, int sample15Count,
                      const float* sample16Wavelengths, const float* sample16Values, int sample16Count,
                      CriResult* result);
int ColorRenditionAnalysis(const float* wavelengths, const float* values, int count, float cct, int, int, int,
                           double* rf, double* rg);

// --- Resampling ---

// Output wavelengths this close to an input wavelength take its value unchanged.
constexpr float kSameWavelength = 1e-4f;

// Non-decreasing without NaN: the searches below may then bisect.
bool ascending(const float* wl, int n) {
    // A NaN on either side of a pair makes the comparison false, so any NaN wavelength marks the
    // array unsorted. Zero or one wavelength counts as ascending.
    for (int i = 0; i + 1 < n; ++i)
        if (!(wl[i] <= wl[i + 1])) return false;
    return true;
}

int LinearInterpolation(const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut,
                        int nOut) {
    // An empty output (nOut <= 0) may come with null output pointers; the call then returns 1 and
    // writes nothing.
    if (nIn < 1 || !wlIn || !valIn || (nOut > 0 && (!wlOut || !valOut))) return -1;
    const bool sorted = ascending(wlIn, nIn);
    // The ends are the first and last array entries, not the minimum and maximum. For a descending
    // input such as {400, 390}, every w below 400 takes valIn[0] and every other w is above 390
    // and takes the last value, so nothing between them is interpolated.
    const float first = wlIn[0];
    const float last = wlIn[nIn - 1];
    for (int k = 0; k < nOut; ++k) {
        const float w = wlOut[k];
        // No extrapolation: wavelengths outside the input span hold the end value on that side.
        if (w < first) {
            valOut[k] = valIn[0];
            continue;
        }
        if (w > last) {
            valOut[k] = valIn[nIn - 1];
            continue;
        }
        // the first pair with wlIn[j] <= w <= wlIn[j + 1]
        int j = -1;
        if (sorted && nIn > 1) {
            // lower_bound over entries 1..nIn-1 gives the first pos with wlIn[pos] >= w, so the
            // pair is (pos-1, pos). With {380, 381.5, 385, 385, 390} and w = 385, pos is 2, the
            // pair is (381.5, 385), and the snap below returns valIn[2]. A NaN w compares false
            // everywhere, gives pos 1, fails the check and keeps j = -1.
            const int pos = static_cast<int>(std::lower_bound(wlIn + 1, wlIn + nIn, w) - wlIn);
            if (pos < nIn && wlIn[pos - 1] <= w) j = pos - 1;
        } else {
            // Unsorted input is scanned in array order, so the first bracketing pair in storage
            // order wins, even when a later pair also brackets w.
            for (int i = 0; i + 1 < nIn; ++i)
                if (wlIn[i] <= w && w <= wlIn[i + 1]) {
                    j = i;
                    break;
                }
        }
        // Reached for a NaN w or when no pair brackets w; the output then takes the last input
        // value.
        if (j < 0) {
            valOut[k] = valIn[nIn - 1];
        } else if (std::fabs(w - wlIn[j]) < kSameWavelength) {
            valOut[k] = valIn[j];
        } else if (std::fabs(w - wlIn[j + 1]) < kSameWavelength) {
            valOut[k] = valIn[j + 1];
        } else {
            // Plain two-point interpolation in float, left value plus slope times the distance
            // from the left wavelength.
            const float slope = (valIn[j + 1] - valIn[j]) / (wlIn[j + 1] - wlIn[j]);
            valOut[k] = valIn[j] + slope * (w - wlIn[j]);
        }
    }
    // Every call that passes the argument checks returns 1.
    return 1;
}

int Interpolate2(const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut, int nOut) {
    // Both sides need at least four points, so a four-point spectrum is the smallest this accepts;
    // fewer points or any null pointer gives -1.
    if (nIn < 4 || nOut < 4 || !wlIn || !valIn || !wlOut || !valOut) return -1;
    int status = 1;
    // The method is global state read on each call; the tests switch it with InterpolationMethod,
    // so results depend on which method was set last.
    if (kvmath::InterpolationMethodInUse() == KVMATH_INTERP_POLYNOMIAL) {
        const bool sorted = ascending(wlIn, nIn);
        for (int k = 0; k < nOut; ++k) {
            const float w = wlOut[k];
            // The window is centred on the index kvmath::NearestIndex gives for w, which may
            // bisect only when the input is sorted.
            const int idx = kvmath::NearestIndex(wlIn, nIn, w, sorted);
            if (std::fabs(w - wlIn[idx]) < kSameWavelength) {
                valOut[k] = valIn[idx];
            } else if (kvmath::PolynomialWindow(wlIn, valIn, nIn, idx, w, &valOut[k]) != 1) {
                // Two equal wavelengths in the window: the point gets its nearest
                // input value instead of whatever the buffer held, and the call
                // reports the failure whichever point it was.
                valOut[k] = valIn[idx];
                status = 0;
            }
        }
    } else {
        // The linear path cannot fail once the checks above have passed, so status stays 1 here.
        LinearInterpolation(wlIn, valIn, nIn, wlOut, valOut, nOut);
    }
    // Outputs below zero are clamped to zero only when no input value is negative: polynomial
    // overshoot cannot make a non-negative spectrum negative, while spectra that are negative
    // somewhere keep their negative outputs. The clamp runs after the linear path as well.
    const bool anyNegativeInput = std::any_of(valIn, valIn + nIn, [](float v) { return v < 0.0f; });
    if (!anyNegativeInput)
        for (int k = 0; k < nOut; ++k)
            if (valOut[k] < 0.0f) valOut[k] = 0.0f;
    return status;
}

// --- Tristimulus values ---

using kvmath::cie::TableView;

// Wavelengths of a table: start + i * step.
std::vector<float> tableWavelengths(const TableView& t) {
    // Each wavelength is computed from its index rather than by adding step repeatedly, so
    // rounding does not build up along a long table.
    std::vector<float> wl(static_cast<size_t>(t.count));
    for (int i = 0; i < t.count; ++i) wl[static_cast<size_t>(i)] = t.range.start + static_cast<float>(i) * t.range.step;
    return wl;
}

// Zero or one wavelength passes; a NaN fails, as does any repeated wavelength.
bool strictlyIncreasing(const float* wl, int n) {
    for (int i = 1; i < n; ++i)
        if (!(wl[i] > wl[i - 1])) return false;
    return true;
}

// Clears all three outputs, then fills X, Y and Z from the codes firstCode, firstCode + 1 and
// firstCode + 2. It stops at the first status other than 1 and returns it, so components after the
// failing one stay 0.
int sampledTriple(const float* wl, const float* values, int count, int firstCode, float xyz[3]) {
    if (!xyz) return -1;
    xyz[0] = xyz[1] = xyz[2] = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const int status = CalcTristimulusXYZ(wl, values, count, firstCode + k, &xyz[k]);
        if (status != 1) return status;
    }
    return 1;
}

// A table code's values with their wavelength array.
struct Sampled {
    std::vector<float> wl, values;
};

// The result of tableForCode is not checked; the view starts zeroed before the call.
Sampled sampledTable(int code) {
    TableView t{};
    kvmath::cie::tableForCode(code, &t);
    return Sampled{tableWavelengths(t), std::vector<float>(t.values, t.values + t.count)};
}

// Product of two sampled spectra on their common grid (scratch sized from the inputs).
int product(const Sampled& a, const Sampled& b, Sampled* out) {
    // Scratch is sized to the longer input plus one; after the multiplication both vectors are cut
    // to the count it reports.
    const size_t n = std::max(a.wl.size(), b.wl.size()) + 1;
    try {
        out->wl.assign(n, 0.0f);
        out->values.assign(n, 0.0f);
    } catch (const std::bad_alloc&) {
        // -4 for an allocation failure, the same code CalcTristimulusXYZ uses.
        return -4;
    }
    int count = 0;
    const int status = MultiplySpectralFiles2(a.wl.data(), a.values.data(), static_cast<int>(a.wl.size()), b.wl.data(),
                                              b.values.data(), static_cast<int>(b.wl.size()), out->wl.data(),
                                              out->values.data(), &count);
    if (status != 1) return status;
    out->wl.resize(static_cast<size_t>(count));
    out->values.resize(static_cast<size_t>(count));
    return 1;
}

// 1 / integral of (y-bar code) times the illuminant, on their common grid.
bool relativeFactor(int observerCode, const Sampled& illuminant, double* k) {
    Sampled p;
    if (product(sampledTable(observerCode), illuminant, &p) != 1) return false;
    const float integral = IntegrationDiscrete(p.wl.data(), p.values.data(), static_cast<int>(p.wl.size()));
    if (integral == 0.0f) return false;
    *k = 1.0 / integral;
    return true;
}

// The order of the checks fixes which code a bad input gets, and the identity tests compare those
// codes. A null result gives -1 with nothing written; otherwise *result is set to 0 before any
// other check, so every failure leaves 0.
int CalcTristimulusXYZ(const float* wavelengths, const float* values, int count, int code, float* result) {
    if (!result) return -1;
    *result = 0.0f;
    // Only codes 0 to 5 are accepted; -1 and 6 both give -1.
    if (!wavelengths || !values || code < 0 || code > 5) return -1;
    if (count < 5) return -2;
    // The spectrum must reach past 370 nm and start below 820 nm. The "below the tables" spectrum,
    // 300 to 370 nm, ends exactly at 370 and gets -3.
    if (wavelengths[count - 1] <= 370.0f || wavelengths[0] >= 820.0f) return -3;
    // The trapezoid rule would give 0 for a non-increasing grid; say so instead.
    if (!strictlyIncreasing(wavelengths, count)) return -6;

    TableView t{};
    kvmath::cie::tableForCode(code, &t);
    std::vector<float> resampled, tableWl;
    try {
        // One float per input point, holding the table resampled onto the caller's wavelengths.
        resampled.resize(static_cast<size_t>(count));
        tableWl = tableWavelengths(t);
    } catch (const std::bad_alloc&) {
        return -4;
    }
    // Every non-1 status of the resampling becomes -5, the polynomial window failure (0) included.
    if (Interpolate2(tableWl.data(), t.values, t.count, wavelengths, resampled.data(), count) != 1) return -5;
    for (int i = 0; i < count; ++i) {
        const float w = wavelengths[i];
        // The resampling holds the table's end values beyond its span, so points outside 360 to
        // 830 nm are zeroed here and add nothing. For the LED spectrum, which starts at 300 nm,
        // this removes everything below 360 nm.
        resampled[static_cast<size_t>(i)] = (w < 360.0f || w > 830.0f) ? 0.0f : resampled[static_cast<size_t>(i)] * values[i];
    }
    *result = std::fabs(IntegrationDiscrete(wavelengths, resampled.data(), count));
    return 1;
}

// The three CIE 1931 codes starting at CIE_1931_X.
int CalcTristimulusXYZ1931_2(const float* wavelengths, const float* values, int count, float xyz[3]) {
    return sampledTriple(wavelengths, values, count, CIE_1931_X, xyz);
}

// The same as the 1931 call, with the three codes starting at CIE_1964_X.
int CalcTristimulusXYZ1964_2(const float* wavelengths, const float* values, int count, float xyz[3]) {
    return sampledTriple(wavelengths, values, count, CIE_1964_X, xyz);
}

// Integrates a built-in table as if it were a spectrum, on its own wavelengths, against the CIE
// 1931 functions. A code tableForCode rejects returns -1 without touching xyz.
int GetCIEDataTristimulus(int code, float xyz[3]) {
    TableView t{};
    if (!kvmath::cie::tableForCode(code, &t)) return -1;
    const std::vector<float> wl = tableWavelengths(t);
    return sampledTriple(wl.data(), t.values, t.count, CIE_1931_X, xyz);
}

// The two unnamed ints are not read. result[0..2] holds the 1931 values and result[3..5] the 1964
// values.
int ColorimetricCalc2(const float* wavelengths, const float* values, int count, int illuminant, int, int,
                      float result[6]) {
    if (!result) return -1;
    for (int i = 0; i < 6; ++i) result[i] = 0.0f;
    // Illuminants outside -1..5 give -1 with result already zeroed.
    if (illuminant < -1 || illuminant > 5) return -1;
    float xyz[3], xyz10[3];
    // -1 is the absolute mode: both observers' values are scaled by KV_ABSOLUTE_FACTOR. Failures
    // are shifted down by 100, so a spectrum too short for CalcTristimulusXYZ (-2) comes back as
    // -102.
    if (illuminant == -1) {
        int status = CalcTristimulusXYZ1931_2(wavelengths, values, count, xyz);
        if (status != 1) return status - 100;
        status = CalcTristimulusXYZ1964_2(wavelengths, values, count, xyz10);
        if (status != 1) return status - 100;
        for (int i = 0; i < 3; ++i) {
            result[i] = xyz[i] * KV_ABSOLUTE_FACTOR;
            result[3 + i] = xyz10[i] * KV_ABSOLUTE_FACTOR;
        }
        return 1;
    }
    // The relative modes check the spectrum themselves and give -5, not a shifted code.
    if (!wavelengths || !values || count < 1) return -5;
    // 0 is the equal-energy illuminant, as 5.
    const Sampled s = sampledTable(illuminant == 0 ? CIE_ILLUMINANT_E : illuminant + 5);
    const Sampled sample{std::vector<float>(wavelengths, wavelengths + count), std::vector<float>(values, values + count)};
    // k and k10 scale the lit sample by the inverse of y-bar times the illuminant, one for each
    // observer. The order of steps fixes the codes: -2 for the 1931 factor, -5 for the product or
    // a 1931 component, -6 for anything on the 1964 side.
    double k = 0, k10 = 0;
    if (!relativeFactor(CIE_1931_Y, s, &k)) return -2;
    Sampled lit;
    if (product(sample, s, &lit) != 1) return -5;
    const int n = static_cast<int>(lit.wl.size());
    for (int c = 0; c < 3; ++c)
        if (CalcTristimulusXYZ(lit.wl.data(), lit.values.data(), n, c, &xyz[c]) != 1) return -5;
    if (!relativeFactor(CIE_1964_Y, s, &k10)) return -6;
    if (CalcTristimulusXYZ1964_2(lit.wl.data(), lit.values.data(), n, xyz10) != 1) return -6;
    for (int i = 0; i < 3; ++i) {
        result[i] = static_cast<float>(xyz[i] * k);
        result[3 + i] = static_cast<float>(xyz10[i] * k10);
    }
    return 1;
}

// --- Colour rendering ---

constexpr int kPoints2nm = CRI_SAMPLE_POINTS_2NM;
// 471 = 830 - 360 + 1 points at 1 nm.
constexpr int kCmfPoints = 471;  // the 1-nm observer tables, 360-830 nm

// Wavelengths of the built-in tables as the resampling routines take them.
template <int N>
std::array<float, N> grid(float start, float step) {
    std::array<float, N> g{};
    for (int i = 0; i < N; ++i) g[i] = start + step * static_cast<float>(i);
    return g;
}

// A function-local static is built once; the language makes that first initialisation safe under
// concurrent callers.
const std::array<float, kPoints2nm>& grid2nm() {
    static const auto g = grid<kPoints2nm>(360.0f, 2.0f);
    return g;
}

const std::array<float, kCmfPoints>& gridCmf() {
    static const auto g = grid<kCmfPoints>(360.0f, 1.0f);
    return g;
}

// Chromaticity of one entry: CIE 1960 u, v with the c, d of the von Kries shift.
struct Chroma {
    float u = 0, v = 0, c = 0, d = 0;
};

// c and d of the von Kries shift from u, v; 0 for a v too small to divide by.
void shiftFactors(Chroma* ch) {
    const double u = ch->u, v = ch->v;
    if (std::fabs(v) < 1e-10) {
        ch->c = ch->d = 0.0f;
        return;
    }
    ch->c = static_cast<float>((4.0 - u - 10.0 * v) / v);
    ch->d = static_cast<float>((1.708 * v + 0.404 - 1.481 * u) / v);
}

// X + Y + Z of this magnitude or less has no chromaticity.
constexpr double kMinColourSum = 1e-6;

// Writes u = 4x / (-2x + 12y + 3) and v = 6y / (-2x + 12y + 3). For X = Y = Z = 1, x = y = 1/3,
// the denominator is 6.333, and u = 0.2105, v = 0.3158. A sum that is NaN or within 1e-6 of zero
// fails the negated test and returns false, leaving *out unchanged.
bool chromaticity(float X, float Y, float Z, Chroma* out) {
    const double s = static_cast<double>(X) + Y + Z;
    if (!(std::fabs(s) > kMinColourSum)) return false;
    const double x = X / s, y = Y / s;
    const double den = -2.0 * x + 12.0 * y + 3.0;
    out->u = static_cast<float>(4.0 * x / den);
    out->v = static_cast<float>(6.0 * y / den);
    shiftFactors(out);
    return true;
}

// One side's source and the sample seen under it: Y and chromaticity.
struct Seen {
    float Y;
    Chroma ch;
};

// W* = 25 Y^(1/3) - 17 with Y on a 0-100 scale; Y = 100 gives about 99.04.
float wStar(double y) { return static_cast<float>(25.0 * std::pow(y, 0.333333333333) - 17.0); }

// Special colour rendering index of one sample (CIE 13.3): von Kries shift of
// the test side onto the reference, U*V*W* about the reference white, and
// 100 - 4.6 dE. `guardShift` gives u' = v' = 0 when c or d of the test source
// is (near) zero instead of dividing by it.
float specialIndex(const Seen& testSource, const Seen& refSource, const Seen& testSample, const Seen& refSample,
                   bool guardShift) {
    float uShift = 0.0f, vShift = 0.0f;
    if (!guardShift || (std::fabs(testSource.ch.c) >= 1e-10f && std::fabs(testSource.ch.d) >= 1e-10f)) {
        const double p = static_cast<double>(refSource.ch.c) / testSource.ch.c * testSample.ch.c;
        const double q = static_cast<double>(refSource.ch.d) / testSource.ch.d * testSample.ch.d;
        const double D = 16.518 + 1.481 * p - q;
        uShift = static_cast<float>((10.872 + 0.404 * p - 4.0 * q) / D);
        vShift = static_cast<float>(5.52 / D);
    }
    const float wk = wStar(static_cast<float>(testSample.Y * 100.0 / testSource.Y));
    const float wr = wStar(static_cast<float>(refSample.Y * 100.0 / refSource.Y));
    const double ur = refSource.ch.u, vr = refSource.ch.v;
    const float Ur = static_cast<float>(13.0 * wr * (refSample.ch.u - ur));
    const float Vr = static_cast<float>(13.0 * wr * (refSample.ch.v - vr));
    const float Uk = static_cast<float>(13.0 * wk * (uShift - ur));
    const float Vk = static_cast<float>(13.0 * wk * (vShift - vr));
    const double dW = static_cast<double>(wk) - wr, dU = static_cast<double>(Uk) - Ur,
                 dV = static_cast<double>(Vk) - Vr;
    const float dE = static_cast<float>(std::sqrt(dW * dW + dU * dU + dV * dV));
    return static_cast<float>(100.0 - 4.6 * dE);
}

// Ra and the flags from R1-R16 and the two sources' chromaticities.
void finish(const float R[16], const Chroma& test, const Chroma& ref, float cct, CriResult* out) {
    CriResult r{};
    double sum = 0.0;
    for (int i = 0; i < 16; ++i) r.R[i] = R[i];
    for (int i = 0; i < 8; ++i) sum += R[i];
    const float ra = static_cast<float>(sum / 8.0);
    r.Ra = ra > 0.0f ? ra : 0.0f;
    const double du = static_cast<double>(test.u) - ref.u, dv = static_cast<double>(test.v) - ref.v;
    // A uv distance of 0.04 or more between test and reference sources sets both chromaticity
    // flags. That branch takes precedence, so highCctFlag is set only when the distance is below
    // 0.04 and cct is above 25000 K, as for the 27000 K runs in the tests.
    if (std::sqrt(du * du + dv * dv) >= 0.04) {
        r.dcFlag1 = r.dcFlag2 = 1;
    } else if (cct > 25000.0f) {
        r.highCctFlag = 1;
    }
    *out = r;
}

// CIE 1960 u, v of a source as X + 15Y + 3Z; false when that sum is 0.
bool sourceChroma(const float xyz[3], Chroma* ch) {
    const double den = static_cast<double>(xyz[0]) + 15.0 * xyz[1] + 3.0 * xyz[2];
    if (den == 0.0) return false;
    ch->u = static_cast<float>(4.0 * xyz[0] / den);
    ch->v = static_cast<float>(6.0 * xyz[1] / den);
    shiftFactors(ch);
    return true;
}

// Entries of one side: [0] the source, [1 + i] sample i under it.
using SideXYZ = float[17][3];

// Chromaticities, the sixteen special indices, Ra and the flags. 1; -799 /
// -899 when a colour sum on the test / reference side is (near) zero.
int fromTristimulus(const SideXYZ testXYZ, const SideXYZ refXYZ, float cct, CriResult* result) {
    Chroma testCh[17], refCh[17];
    for (int e = 0; e < 17; ++e) {
        if (!chromaticity(testXYZ[e][0], testXYZ[e][1], testXYZ[e][2], &testCh[e])) return 1 - 800;
        if (!chromaticity(refXYZ[e][0], refXYZ[e][1], refXYZ[e][2], &refCh[e])) return 1 - 900;
    }
    float R[16];
    // The sources' Y values serve as the W* scales for every sample on their side.
    const Seen testSource{testXYZ[0][1], testCh[0]}, refSource{refXYZ[0][1], refCh[0]};
    for (int i = 0; i < 16; ++i)
        R[i] = specialIndex(testSource, refSource, {testXYZ[1 + i][1], testCh[1 + i]},
                            {refXYZ[1 + i][1], refCh[1 + i]}, false);
    finish(R, testCh[0], refCh[0], cct, result);
    return 1;
}

// Only the two ends are checked: the table must begin at or below 360 nm and end at or above 830
// nm.
bool spansSampleRange(const float* wl, int n) { return wl[0] <= 360.0f && wl[n - 1] >= 830.0f; }

// The resampling of one sample table onto the test wavelengths.
struct SampleSource {
    const float* wl;
    const float* values;
    int count;
};

// On any call with a non-null result, that result is reset first, so every failure below leaves a
// zeroed CriResult.
int CRI_DefaultCalc2X(const float* referenceWavelengths, const float* referenceValues, int referenceCount,
                      const float* wavelengths, const float* values, int count, float cct,
                      const float* sample15Wavelengths, const float* sample15Values, int sample15Count,
                      const float* sample16Wavelengths, const float* sample16Values, int sample16Count,
                      CriResult* result) {
    if (result) *result = CriResult{};
    // Written negated so that a NaN cct also fails; 500 K and 27000 K lie on either side of this
    // range, and 500 K gets -1.
    if (!(cct >= 1000.0f && cct <= 30000.0f)) return -1;
    // A null result passes the cct check but then gets -2 here.
    if (count < 10 || !wavelengths || !values || !result) return -2;

    SampleSource samples[16];
    // The sixteen built-in samples on the 2-nm grid; entries 14 and 15 may be replaced below.
    for (int i = 0; i < 16; ++i) samples[i] = {grid2nm().data(), kvmath::cie::kCriSamples2nm[i], kPoints2nm};
    const SampleSource replacements[2] = {{sample15Wavelengths, sample15Values, sample15Count},
                                          {sample16Wavelengths, sample16Values, sample16Count}};
    for (int k = 0; k < 2; ++k) {
        const SampleSource& r = replacements[k];
        // A replacement with any null pointer or a count of 0 or less is ignored without error.
        // One that is given but does not span 360 to 830 nm gives -3, sample 15 checked before
        // sample 16.
        if (!r.wl || !r.values || r.count <= 0) continue;
        if (!spansSampleRange(r.wl, r.count)) return -3;
        samples[14 + k] = r;
    }

    // The work storage follows the spectrum's own size.
    const size_t n = static_cast<size_t>(count);
    std::vector<float> work;
    try {
        // Twelve slices of count floats, laid out below: three colour-matching functions, the
        // reference, three test products, three reference products, one resampled sample and one
        // scratch product.
        work.resize(n * 12);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    float* cmf[3] = {&work[0], &work[n], &work[2 * n]};
    float* reference = &work[3 * n];
    float* testProduct[3] = {&work[4 * n], &work[5 * n], &work[6 * n]};
    float* refProduct[3] = {&work[7 * n], &work[8 * n], &work[9 * n]};
    float* sample = &work[10 * n];
    float* product = &work[11 * n];

    for (int c = 0; c < 3; ++c) {
        // Failures are shifted by 100 per component, so a polynomial window failure (0) on y-bar
        // comes back as -200.
        const int s = Interpolate2(gridCmf().data(), kvmath::cie::kCmf1931[c], kCmfPoints, wavelengths, cmf[c], count);
        if (s != 1) return s - 100 * (c + 1);
    }
    // The caller's reference is used only when it has at least CRI_MIN_REFERENCE_POINTS points;
    // otherwise one is built from cct. The two paths report resampling failures shifted by 700 and
    // by 600.
    if (referenceCount >= CRI_MIN_REFERENCE_POINTS) {
        const int s = Interpolate2(referenceWavelengths, referenceValues, referenceCount, wavelengths, reference, count);
        if (s != 1) return s - 700;
    } else {
        float built[kPoints2nm];
        kvmath::CriReferenceIlluminant(cct, built);  // cannot fail inside 1000-30000 K
        const int s = Interpolate2(grid2nm().data(), built, kPoints2nm, wavelengths, reference, count);
        if (s != 1) return s - 600;
    }
    // Colour-matching function times source is formed once per component and reused by all sixteen
    // samples.
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < n; ++i) {
            testProduct[c][i] = cmf[c][i] * values[i];
            refProduct[c][i] = cmf[c][i] * reference[i];
        }

    SideXYZ testXYZ, refXYZ;
    for (int c = 0; c < 3; ++c) {
        // Entry 0 of each side is the source itself, integrated on the caller's wavelengths.
        testXYZ[0][c] = IntegrationDiscrete(wavelengths, testProduct[c], count);
        refXYZ[0][c] = IntegrationDiscrete(wavelengths, refProduct[c], count);
    }
    // Each sample is resampled once and serves both sides: the resampling is
    // deterministic, so a failure always shows on the test side first.
    for (int i = 0; i < 16; ++i) {
        const SampleSource& src = samples[i];
        const int s = Interpolate2(src.wl, src.values, src.count, wavelengths, sample, count);
        // A failing sample returns its status minus 800 (0 becomes -800); fromTristimulus uses
        // -799 and -899, so the two kinds of failure stay apart.
        if (s != 1) return s - 800;
        for (int c = 0; c < 3; ++c) {
            for (size_t j = 0; j < n; ++j) product[j] = sample[j] * testProduct[c][j];
            testXYZ[1 + i][c] = IntegrationDiscrete(wavelengths, product, count);
            for (size_t j = 0; j < n; ++j) product[j] = sample[j] * refProduct[c][j];
            refXYZ[1 + i][c] = IntegrationDiscrete(wavelengths, product, count);
        }
    }

    // With count below 4 already refused, the only source of -799 or -899 left is a colour sum too
    // small for a chromaticity.
    return fromTristimulus(testXYZ, refXYZ, cct, result);
}

// --- Colour rendition ---

constexpr int kRef = kvmath::kTm30ReferencePoints;  // 380-780 nm, 5 nm
// 780 - 380 + 1 points.
constexpr int kFine = 401;                          // 380-780 nm, 1 nm
constexpr int kSamples = 99;
constexpr int kBins = 16;
constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 57.29577951308232;  // 180 / pi

const std::array<float, kRef>& grid5nm() {
    static const auto g = grid<kRef>(380.0f, 5.0f);
    return g;
}

const std::array<float, kFine>& grid1nm() {
    static const auto g = grid<kFine>(380.0f, 1.0f);
    return g;
}

// y-bar at the 5-nm points, taken from the 1-nm table.
const std::array<float, kRef>& ybar5nm() {
    static const std::array<float, kRef> y = [] {
        std::array<float, kRef> out{};
        const auto table = grid<471>(360.0f, 1.0f);
        LinearInterpolation(table.data(), kvmath::cie::kCmf1931[1], 471, grid5nm().data(), out.data(), kRef);
        return out;
    }();
    return y;
}

// Scales v so that its trapezoid sum against y-bar (5-nm steps) is 100.
int normalise(double v[kRef]) {
    const auto& y = ybar5nm();
    double Yn = 0.0;
    float previous = static_cast<float>(v[0]) * y[0];
    for (int i = 1; i < kRef; ++i) {
        const float current = static_cast<float>(v[i]) * y[i];
        Yn += 0.5 * (static_cast<double>(previous) + current) * 5.0;
        previous = current;
    }
    if (!std::isfinite(Yn) || Yn == 0.0) return -1;
    const float k = static_cast<float>(100.0 / Yn);
    for (int i = 0; i < kRef; ++i) v[i] *= k;
    return kRef;
}

// One sample (or white) seen on one side, through the colour appearance model.
struct Appearance {
    // These start as the sample's CIE 1964 values relative to its side's white; adapt and
    // appearance fill the remaining fields in order.
    double X, Y, Z;     // CIE 1964, the side's white at Y = 100
    double Ra, Ga, Ba;  // compressed cone responses
    double a, b, h;     // opponent coordinates, hue in degrees
    double J, M;
    double Jp, ap, bp;  // CAM02-UCS
};

// The CAT02 adaptation matrix, applied to both the white and the samples.
constexpr double kCat02[3][3] = {{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
// The inverse as published, rounded to five decimals; results are compared
// with other instruments that use this rounding.
constexpr double kCat02Inverse[3][3] = {
    {1.09612, -0.27887, 0.18275}, {0.45437, 0.47353, 0.07210}, {-0.00963, -0.00570, 1.01533}};
constexpr double kHpe[3][3] = {{0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}};

// A 3x3 matrix times a vector. out is written row by row while in is still being read, so the two
// must not be the same array.
void apply(const double m[3][3], const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
}

// Used in the compression and, through its fourth root, in the colourfulness M.
constexpr double kFL = 0.7937;

// Post-adaptation compression. Negative responses keep their sign, as in
// CIECAM02, instead of taking a real power of a negative number.
double compress(double x) {
    const double p = std::pow(kFL * std::fabs(x) / 100.0, 0.42);
    const float den = static_cast<float>(p + 27.13);
    const double s = x < 0.0 ? -1.0 : 1.0;
    return den == 0.0f ? 0.0 : static_cast<float>(s * 400.0 * p / den + 0.1);
}

// Both sides: illuminant on the 1-nm grid, its white and the 99 samples under it.
struct Side {
    // Resized by the caller to the 401 points of the 1-nm grid before tristimulus runs.
    std::vector<float> illuminant;
    double white[3];
    Appearance samples[kSamples];
};

// Tristimulus values of the white and of the samples under the side's light.
int tristimulus(Side* side) {
    const float* wl = grid1nm().data();
    float r[6];
    if (ColorimetricCalc2(wl, side->illuminant.data(), kFine, -1, 0, 0, r) != 1) return -5;
    const double y10 = r[4];
    if (!std::isfinite(y10) || y10 == 0.0) return -5;
    std::vector<float> product(kFine);
    for (int s = 0; s < kSamples; ++s) {
        const float* refl = kvmath::cie::kTm30Samples[s];
        for (int i = 0; i < kFine; ++i) product[i] = refl[i] * side->illuminant[i];
        ColorimetricCalc2(wl, product.data(), kFine, -1, 0, 0, r);
        Appearance& a = side->samples[s];
        a.X = r[3] * (100.0 / y10);
        a.Y = r[4] * (100.0 / y10);
        a.Z = r[5] * (100.0 / y10);
    }
    float w[3];
    // The white point comes from its own CIE 1964 integral, scaled so that its Y is exactly 100. A
    // zero or non-finite Y, here or at the start, gives -5.
    CalcTristimulusXYZ1964_2(wl, side->illuminant.data(), kFine, w);
    if (!std::isfinite(w[1]) || w[1] == 0.0f) return -5;
    const double k = 100.0 / w[1];
    for (int c = 0; c < 3; ++c) side->white[c] = w[c] * k;
    return 1;
}

// CAT02 onto the side's own white (D = 1), then the cone responses.
int adapt(Side* side) {
    double rgbW[3];
    apply(kCat02, side->white, rgbW);
    if (rgbW[0] == 0.0 || rgbW[1] == 0.0 || rgbW[2] == 0.0) return -6;
    double m[3][3];  // M_HPE times the inverse of M_CAT02
    // The two matrices are folded into one before the loop, so each sample takes two matrix
    // products.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = kHpe[r][0] * kCat02Inverse[0][c] + kHpe[r][1] * kCat02Inverse[1][c] +
                      kHpe[r][2] * kCat02Inverse[2][c];
    for (auto& a : side->samples) {
        const double xyz[3] = {a.X, a.Y, a.Z};
        double rgb[3], cone[3];
        apply(kCat02, xyz, rgb);
        for (int c = 0; c < 3; ++c) rgb[c] *= 100.0 / rgbW[c];
        apply(m, rgb, cone);
        a.Ra = compress(cone[0]);
        a.Ga = compress(cone[1]);
        a.Ba = compress(cone[2]);
    }
    return 1;
}

// The appearance steps, each over the test samples and then the reference
// samples, so the first failing check is that of the earliest step.
int appearance(Side* sides[2]) {
    for (int s = 0; s < 2; ++s)
        for (auto& x : sides[s]->samples) {
            x.a = x.Ra - 12.0 * x.Ga / 11.0 + x.Ba / 11.0;
            x.b = (x.Ra + x.Ga - 2.0 * x.Ba) / 9.0;
            if (x.a == 0.0) return -7;
            // atan covers only -90 to 90 degrees; the quadrant corrections put h in [0, 360). For
            // a = -1 and b = -1, atan gives 45, plus 180 makes 225.
            x.h = std::atan(x.b / x.a) * kDegrees;
            if (x.a < 0.0)
                x.h += 180.0;
            else if (x.b < 0.0)
                x.h += 360.0;
        }
    for (int s = 0; s < 2; ++s)
        for (auto& x : sides[s]->samples) {
            // A and J are scaled by fixed constants; no value from the side's white enters here.
            const double A = (2.0 * x.Ra + x.Ga + x.Ba / 20.0 - 0.305) * 1.0003;
            x.J = 100.0 * std::pow(A / 39.5011, 1.329768);
        }
    // Both factors are the same for every sample, so they are computed once outside the loops.
    const double chromaFactor = std::pow(1.64 - std::pow(0.29, 0.2), 0.73);
    const double flRoot = std::pow(kFL, 0.25);
    for (int s = 0; s < 2; ++s)
        for (auto& x : sides[s]->samples) {
            const double et = (std::cos(x.h * kPi / 180.0 + 2.0) + 3.8) / 4.0;
            const double den = x.Ra + x.Ga + 21.0 * x.Ba / 20.0;
            if (den == 0.0) return -8;
            // 50000/13 times Nc Ncb
            const double t = et * std::sqrt(x.a * x.a + x.b * x.b) * 3847.3076923076924 / den;
            // C follows from t, the square root of J / 100 and the constant chromaFactor; M is C
            // times the fourth root of kFL.
            const double C = std::pow(t, 0.9) * std::sqrt(x.J / 100.0) * chromaFactor;
            x.M = C * flRoot;
        }
    for (int s = 0; s < 2; ++s)
        for (auto& x : sides[s]->samples) {
            // The CAM02-UCS coordinates: J' = 1.7 J / (1 + 0.007 J), M' = ln(1 + 0.0228 M) /
            // 0.0228, with a' and b' from M' and the hue.
            const double den = 1.0 + 0.007 * x.J;
            if (den == 0.0) return -9;
            x.Jp = 1.7 * x.J / den;
            const double Mp = std::log(1.0 + 0.0228 * x.M) / 0.0228;
            x.ap = Mp * std::cos(x.h * kPi / 180.0);
            x.bp = Mp * std::sin(x.h * kPi / 180.0);
        }
    return 1;
}

// Bin of a hue: 1 takes 0-22.5 degrees inclusive, k takes (22.5 (k - 1), 22.5 k].
int hueBin(double h) {
    for (int k = 1; k < kBins; ++k)
        if (h <= 22.5 * k) return k - 1;
    return kBins - 1;
}

// The shoelace formula over the sixteen bin means, with bin 0 closing the polygon against bin 15.
// Points visited counterclockwise give a negative area: (1,0), (0,1), (-1,0), (0,-1) give -2. Rg
// is a ratio, so the sign cancels when both sides go round the same way.
double gamutArea(const double a[kBins], const double b[kBins]) {
    double sum = 0.0;
    for (int i = 0; i < kBins; ++i) {
        const int prev = (i + kBins - 1) % kBins;
        sum += (a[i] + a[prev]) * (b[prev] - b[i]);
    }
    return 0.5 * sum;
}

// Planck's law with wavelengths in metres, divided by its value at 560 nm, then scaled by
// normalise; it returns normalise's result.
int Tm30PlanckianReference(float T, double out[81]) {
    constexpr double c2 = 0.014388;  // m K
    auto planck = [T](double lambda) { return std::pow(lambda, -5.0) / (std::exp(c2 / (lambda * T)) - 1.0); };
    const double at560 = planck(560e-9);
    for (int i = 0; i < kRef; ++i) out[i] = planck((380.0 + 5.0 * i) * 1e-9) / at560;
    return normalise(out);
}

// The CIE daylight chromaticity, with a different cubic above 7000 K (as for the 7000.5 K runs in
// the tests), then M1 and M2 weight the three daylight components. Those tables start at 300 nm in
// 5-nm steps, so 380 nm is entry 16.
int Tm30DaylightReference(float T, double out[81]) {
    const double t = T;
    const double xD = t <= 7000.0 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                                  : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
    const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
    const double M = 0.0241 + 0.2562 * xD - 0.7341 * yD;
    const double M1 = (-1.3515 - 1.7703 * xD + 5.9114 * yD) / M;
    const double M2 = (0.0300 - 31.4424 * xD + 30.0717 * yD) / M;
    const auto& S = kvmath::cie::kDaylightComponents;
    constexpr int from380 = (380 - 300) / 5;
    for (int i = 0; i < kRef; ++i)
        out[i] = S[0][from380 + i] + M1 * S[1][from380 + i] + M2 * S[2][from380 + i];
    return normalise(out);
}

// Each part is normalised before mixing, but the mix itself is not normalised again. At 5000 K, w
// = 0.5 and each part contributes half.
int Tm30BlendedReference(float T, double out[81]) {
    double P[kRef], S[kRef];
    if (Tm30PlanckianReference(T, P) < 0 || Tm30DaylightReference(T, S) < 0) return -1;
    const float w = (5500.0f - T) / 1000.0f;
    for (int i = 0; i < kRef; ++i) out[i] = w * P[i] + (1.0f - w) * S[i];
    return kRef;
}

// 4500 K itself takes the Planckian and 5500 K the daylight reference; only temperatures strictly
// between them are blended.
int Tm30Reference(float T, double out[81]) {
    if (T <= 4500.0f) return Tm30PlanckianReference(T, out);
    if (T >= 5500.0f) return Tm30DaylightReference(T, out);
    return Tm30BlendedReference(T, out);
}

// The three unnamed ints are not read. Outputs are written only on the paths that reach them: rf
// once the appearance stages succeed, rg only on success.
int ColorRenditionAnalysis(const float* wavelengths, const float* values, int count, float cct, int, int,
                                      int, double* rf, double* rg) {
    // Zero and NaN fail here with -1, so a spectrum whose temperature comes out as 0 stops at this
    // check.
    if (!(cct > 0.0f)) return -1;
    if (!wavelengths || !values || count < 3) return -2;
    // The spectrum must cover 380 to 780 nm; "from 381 nm" gets -3. Negated tests also send NaN
    // end wavelengths to -3.
    if (!(wavelengths[0] <= 380.0f) || !(wavelengths[count - 1] >= 780.0f)) return -3;
    double reference[kRef];
    if (Tm30Reference(cct, reference) < 0) return -4;

    // Each Side holds 99 appearances of 14 doubles, about 11 KB, so both are kept on the heap.
    auto test = std::make_unique<Side>();
    auto ref = std::make_unique<Side>();
    test->illuminant.resize(kFine);
    ref->illuminant.resize(kFine);
    // The test spectrum goes linearly onto the 1-nm grid, holding its end values beyond its span;
    // the reference is rounded to float and resampled from 5 nm to 1 nm the same way.
    LinearInterpolation(wavelengths, values, count, grid1nm().data(), test->illuminant.data(), kFine);
    float reference5nm[kRef];
    for (int i = 0; i < kRef; ++i) reference5nm[i] = static_cast<float>(reference[i]);
    LinearInterpolation(grid5nm().data(), reference5nm, kRef, grid1nm().data(), ref->illuminant.data(), kFine);

    Side* sides[2] = {test.get(), ref.get()};
    // Each phase runs on both sides before the next phase starts, so a -5 from either side is
    // reported before any -6.
    for (Side* s : sides)
        if (const int status = tristimulus(s); status != 1) return status;
    for (Side* s : sides)
        if (const int status = adapt(s); status != 1) return status;
    if (const int status = appearance(sides); status != 1) return status;

    double sum = 0.0;
    double binA[2][kBins] = {}, binB[2][kBins] = {};
    int binCount[kBins] = {};
    for (int i = 0; i < kSamples; ++i) {
        const Appearance& t = test->samples[i];
        const Appearance& r = ref->samples[i];
        const double da = t.ap - r.ap, db = t.bp - r.bp, dJ = t.Jp - r.Jp;
        sum += std::sqrt(da * da + db * db + dJ * dJ);
        // Bins follow the reference sample's hue; both sides' a' and b' go into that same bin.
        const int bin = hueBin(r.h);
        ++binCount[bin];
        binA[0][bin] += t.ap;
        binB[0][bin] += t.bp;
        binA[1][bin] += r.ap;
        binB[1][bin] += r.bp;
    }
    // The mean colour difference over the 99 samples.
    const double meanDE = sum * 0.010101010101010102;
    // Rf = 10 ln(exp((100 - 7.54 dE) / 10) + 1); a mean dE of 0 gives 100.00045, and large dE
    // values approach 0 without going below it.
    const double fidelity = 10.0 * std::log(std::exp((100.0 - 7.54 * meanDE) / 10.0) + 1.0);
    // rf is set before the gamut check, so a -10 return still leaves it written.
    if (rf) *rf = fidelity;

    // Bins no sample fell into keep (0, 0) and enter the gamut polygon at the origin.
    for (int k = 0; k < kBins; ++k)
        if (binCount[k] > 0)
            for (int s = 0; s < 2; ++s) {
                binA[s][k] /= binCount[k];
                binB[s][k] /= binCount[k];
            }
    const double areaRef = gamutArea(binA[1], binB[1]);
    // A zero reference area returns -10 with rg untouched.
    if (areaRef == 0.0) return -10;
    if (rg) *rg = 100.0 * gamutArea(binA[0], binB[0]) / areaRef;
    return 1;
}
}  // namespace previous

namespace {

struct Spectrum {
    std::string name;
    std::vector<float> wl, v;
    int n() const { return static_cast<int>(wl.size()); }
};

std::vector<float> uniformGrid(float start, float step, int count) {
    std::vector<float> wl(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) wl[static_cast<size_t>(i)] = start + static_cast<float>(i) * step;
    return wl;
}

// Holds the end values beyond the source span: the "scan" grid runs from 379.3 to about 836.7 nm,
// so both of its ends repeat the 380 and 780 nm values.
Spectrum resampled(const std::string& name, const std::vector<float>& wl, const float* v, float start, float step,
                   int count) {
    Spectrum s{name, uniformGrid(start, step, count), {}};
    s.v.resize(s.wl.size());
    LinearInterpolation(wl.data(), v, static_cast<int>(wl.size()), s.wl.data(), s.v.data(), s.n());
    return s;
}

// The CIE fluorescent spectra, the built-in illuminants, a blackbody ladder, on
// their own grids, on 1-nm and 2-nm grids and on two instrument grids, and a
// few spectra the routines refuse.
std::vector<Spectrum> table() {
    std::vector<Spectrum> t;
    const std::vector<float> wl5 = uniformGrid(380.0f, 5.0f, cie_fluorescent::kPoints);
    const std::pair<const char*, const float*> fluorescent[] = {
        {"FL2", cie_fluorescent::kFL2}, {"FL7", cie_fluorescent::kFL7}, {"FL11", cie_fluorescent::kFL11}};
    for (const auto& [name, values] : fluorescent) {
        t.push_back({std::string(name) + " 5 nm", wl5, std::vector<float>(values, values + cie_fluorescent::kPoints)});
        t.push_back(resampled(std::string(name) + " 1 nm", wl5, values, 380.0f, 1.0f, 401));
        t.push_back(resampled(std::string(name) + " 2 nm", wl5, values, 380.0f, 2.0f, 201));
        t.push_back(resampled(std::string(name) + " scan", wl5, values, 379.3f, 0.4471f, 1024));
    }
    for (int code : {6, 7, 8, 9}) {
        float values[CIE_TABLE_MAX_POINTS];
        typ_wlinfo range{};
        EXPECT_EQ(GetCIEData(code, values, &range), 1);
        const int count = WLNumPts(&range);
        const std::vector<float> own = uniformGrid(range.start, range.step, count);
        const std::string name = "CIE table " + std::to_string(code);
        t.push_back({name, own, std::vector<float>(values, values + count)});
        // The 2-nm count is computed in float and truncated to int; a 1-nm table of 471 points
        // gives 470 / 2 + 1 = 236.
        t.push_back(resampled(name + " 2 nm", own, values, range.start, 2.0f, (count - 1) * range.step / 2 + 1));
    }
    for (float T : {1500.0f, 2000.0f, 2856.0f, 3500.0f, 4500.0f, 5000.0f, 5500.0f, 6504.0f, 8000.0f, 12000.0f,
                    25000.0f}) {
        for (float step : {1.0f, 2.0f}) {
            // 1200 floats leave room for the curve the call writes; only the first count values,
            // 471 at 1 nm or 236 at 2 nm, are kept, on a 360-nm grid with the same step.
            std::vector<float> planck(1200);
            EXPECT_EQ(BlackBodyCurve(T, 0.36f, 0.83f, step / 1000.0f, planck.data()), 1);
            const int count = static_cast<int>(470 / step) + 1;
            t.push_back({"Planck " + std::to_string(static_cast<int>(T)) + " K " + std::to_string(int(step)) + " nm",
                         uniformGrid(360.0f, step, count), std::vector<float>(planck.begin(), planck.begin() + count)});
        }
    }
    // An LED on a 4096-pixel array beyond both ends of the tables.
    Spectrum led{"LED 4096 pixels", uniformGrid(300.0f, 700.0f / 4095.0f, 4096), {}};
    for (float w : led.wl)
        led.v.push_back(std::exp(-std::pow((w - 450.0f) / 12.0f, 2.0f)) +
                        0.8f * std::exp(-std::pow((w - 600.0f) / 60.0f, 2.0f)));
    t.push_back(led);

    // A wavelength equal to its neighbour fails strictlyIncreasing, so the tristimulus routines
    // return -6 for it.
    Spectrum repeated = t.front();
    repeated.name = "FL2 with a repeated wavelength";
    repeated.wl[40] = repeated.wl[39];
    t.push_back(repeated);
    Spectrum decreasing = t.front();
    decreasing.name = "FL2 backwards";
    std::reverse(decreasing.wl.begin(), decreasing.wl.end());
    t.push_back(decreasing);
    // Four points pass Interpolate2's minimum but fall below the five CalcTristimulusXYZ needs
    // (-2) and the ten CRI_DefaultCalc2X needs (-2).
    t.push_back({"four points", {500, 510, 520, 530}, {1, 2, 3, 4}});
    t.push_back({"below the tables", uniformGrid(300.0f, 10.0f, 8), std::vector<float>(8, 1.0f)});
    t.push_back({"from 381 nm", uniformGrid(381.0f, 1.0f, 400), std::vector<float>(400, 1.0f)});
    return t;
}

// Built once on first use; the concurrency test reads it from many threads.
const std::vector<Spectrum>& spectra() {
    static const std::vector<Spectrum> t = table();
    return t;
}

// Compares object bytes: the same NaN bit pattern counts as equal, while +0 and -0 differ.
template <typename T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Both interpolation methods and every vector path of the library (AVX-512,
// AVX, SSE2, as far as the processor has them).
template <typename Body>
void forEveryMode(Body body) {
    // Two methods times three paths gives six runs. Path 0 asks for AVX-512 and AVX, path 1 for
    // AVX only, path 2 for neither; the label shows what the calls return. Afterwards method 0 and
    // both vector paths are switched back on.
    for (int method : {0, 1})
        for (int path = 0; path < 3; ++path) {
            InterpolationMethod(method);
            const bool avx = kvmath::UseAvx(path < 2), avx512 = kvmath::UseAvx512(path == 0);
            body("method " + std::to_string(method) + (avx512 ? " avx-512" : avx ? " avx" : " sse2"));
        }
    InterpolationMethod(0);
    kvmath::UseAvx(true);
    kvmath::UseAvx512(true);
}

// The correlated colour temperature of a spectrum, 0 when it has none.
float temperature(const Spectrum& s) {
    float xyz[6], uv[2];
    CctResult c{};
    if (previous::ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), -1, 0, 0, xyz) != 1) return 0.0f;
    if (TristimulusXYZToCIE1960uv(xyz, uv) != 1 || CCTCalculate(uv, &c) != 1) return 0.0f;
    return c.cct;
}

// Resampling many wavelengths at once: ascending (each searched from the pair
// of the one before), descending and shuffled, on an uneven grid with a
// repeated wavelength, with wavelengths on, between and outside its points.
TEST(ColorimetryIdentity, LinearInterpolationInEveryOrder) {
    const std::vector<float> wl = {380, 381.5f, 385, 385, 390, 400, 402.25f, 430, 431, 460, 500};
    std::vector<float> v;
    for (size_t i = 0; i < wl.size(); ++i) v.push_back(std::sin(static_cast<float>(i)) + 2.0f);
    std::vector<float> ascending = wl;
    for (float w = 370.0f; w <= 510.0f; w += 0.75f) ascending.push_back(w);
    std::sort(ascending.begin(), ascending.end());
    std::vector<float> descending(ascending.rbegin(), ascending.rend());
    std::vector<float> shuffled = ascending;
    // Each index is swapped with (i * 7919) modulo the size, a fixed mixing that repeats on every
    // run.
    for (size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
    // Both routines must treat the NaN the same; the routine in previous gives it the last input
    // value.
    shuffled.push_back(std::nanf(""));
    const int n = static_cast<int>(wl.size());
    for (const std::vector<float>* order : {&ascending, &descending, &shuffled}) {
        const int m = static_cast<int>(order->size());
        std::vector<float> was(order->size()), is(order->size());
        ASSERT_EQ(LinearInterpolation(wl.data(), v.data(), n, order->data(), is.data(), m),
                  previous::LinearInterpolation(wl.data(), v.data(), n, order->data(), was.data(), m));
        for (size_t k = 0; k < was.size(); ++k) EXPECT_TRUE(sameBits(was[k], is[k])) << (*order)[k];
    }
}

TEST(ColorimetryIdentity, TristimulusValuesOfEverySpectrum) {
    forEveryMode([](const std::string& mode) {
        for (const Spectrum& s : spectra()) {
            const std::string where = s.name + ", " + mode;
            // -1 and 6 lie outside the accepted codes and check the argument error path.
            for (int code = -1; code <= 6; ++code) {
                // The two outputs start with different marks, so a value one routine writes and
                // the other does not shows up as a bit mismatch.
                float was = -1.0f, is = -2.0f;
                EXPECT_EQ(CalcTristimulusXYZ(s.wl.data(), s.v.data(), s.n(), code, &is),
                          previous::CalcTristimulusXYZ(s.wl.data(), s.v.data(), s.n(), code, &was))
                    << where << " code " << code;
                EXPECT_TRUE(sameBits(was, is)) << where << " code " << code << ": " << was << " " << is;
            }
            float was[3] = {-1, -1, -1}, is[3] = {-2, -2, -2};
            EXPECT_EQ(CalcTristimulusXYZ1931_2(s.wl.data(), s.v.data(), s.n(), is),
                      previous::CalcTristimulusXYZ1931_2(s.wl.data(), s.v.data(), s.n(), was))
                << where;
            EXPECT_TRUE(sameBits(was, is)) << where << " CIE 1931";
            EXPECT_EQ(CalcTristimulusXYZ1964_2(s.wl.data(), s.v.data(), s.n(), is),
                      previous::CalcTristimulusXYZ1964_2(s.wl.data(), s.v.data(), s.n(), was))
                << where;
            EXPECT_TRUE(sameBits(was, is)) << where << " CIE 1964";
            // -2 and 6 check the illuminant range on both sides.
            for (int illuminant = -2; illuminant <= 6; ++illuminant) {
                float was6[6] = {-1, -1, -1, -1, -1, -1}, is6[6] = {-2, -2, -2, -2, -2, -2};
                EXPECT_EQ(ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), illuminant, 0, 0, is6),
                          previous::ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), illuminant, 0, 0, was6))
                    << where << " illuminant " << illuminant;
                EXPECT_TRUE(sameBits(was6, is6)) << where << " illuminant " << illuminant;
            }
        }
        for (int code = -1; code <= 11; ++code) {
            float was[3] = {-1, -1, -1}, is[3] = {-2, -2, -2};
            // For these two codes both sides start from the same mark, so outputs the calls leave
            // untouched still compare equal.
            if (code == -1 || code == 11) was[0] = was[1] = was[2] = is[0] = is[1] = is[2] = -3;
            EXPECT_EQ(GetCIEDataTristimulus(code, is), previous::GetCIEDataTristimulus(code, was)) << code;
            EXPECT_TRUE(sameBits(was, is)) << "table " << code << ", " << mode;
        }
    });
}

TEST(ColorimetryIdentity, ColourRenderingOfEverySpectrum) {
    // A caller's reference (D65 at 1 nm) and caller's samples 15 and 16 (the
    // first two test-colour samples at 5 nm) besides the built-in ones.
    float d65[CIE_TABLE_MAX_POINTS];
    typ_wlinfo d65Range{};
    ASSERT_EQ(GetCIEData(9, d65, &d65Range), 1);
    const std::vector<float> d65Wl = uniformGrid(d65Range.start, d65Range.step, WLNumPts(&d65Range));
    const std::vector<float> sampleWl = uniformGrid(360.0f, 5.0f, CRI_SAMPLE_POINTS_5NM);
    const float* sample15 = kvmath::cie::kTestColourSamples[0];
    const float* sample16 = kvmath::cie::kTestColourSamples[1];
    forEveryMode([&](const std::string& mode) {
        for (const Spectrum& s : spectra()) {
            const float own = temperature(s);
            // The spectrum's own temperature (0 when it has none), two ordinary values, one above
            // the high-CCT flag's threshold and one below the accepted range.
            for (float cct : {own, 2700.0f, 6500.0f, 27000.0f, 500.0f}) {
                const std::string where = s.name + " at " + std::to_string(cct) + " K, " + mode;
                // Variant 0 uses the built-in reference and samples, 1 the caller's reference, 2
                // the caller's samples 15 and 16.
                for (int variant = 0; variant < 3; ++variant) {
                    const bool reference = variant == 1, replaced = variant == 2;
                    const float* refWl = reference ? d65Wl.data() : nullptr;
                    const float* refV = reference ? d65 : nullptr;
                    const int refN = reference ? static_cast<int>(d65Wl.size()) : 0;
                    const float* s15 = replaced ? sample15 : nullptr;
                    const float* s16 = replaced ? sample16 : nullptr;
                    const int sN = replaced ? CRI_SAMPLE_POINTS_5NM : 0;
                    CriResult was{}, is{};
                    // Different fill bytes, so any field one routine leaves unwritten differs from
                    // the other.
                    std::memset(&was, 0x5a, sizeof was);
                    std::memset(&is, 0xa5, sizeof is);
                    EXPECT_EQ(CRI_DefaultCalc2X(refWl, refV, refN, s.wl.data(), s.v.data(), s.n(), cct,
                                                replaced ? sampleWl.data() : nullptr, s15, sN,
                                                replaced ? sampleWl.data() : nullptr, s16, sN, &is),
                              previous::CRI_DefaultCalc2X(refWl, refV, refN, s.wl.data(), s.v.data(), s.n(), cct,
                                                          replaced ? sampleWl.data() : nullptr, s15, sN,
                                                          replaced ? sampleWl.data() : nullptr, s16, sN, &was))
                        << where << " variant " << variant;
                    EXPECT_TRUE(sameBits(was, is)) << where << " variant " << variant;
                }
            }
        }
    });
}

TEST(ColorimetryIdentity, ColourRenditionOfEverySpectrum) {
    forEveryMode([](const std::string& mode) {
        for (const Spectrum& s : spectra()) {
            const float own = temperature(s);
            // 4500 and 5000 K test the Planckian boundary and the blend, 7000.5 K the upper
            // daylight branch, and 0 the refusal of a non-positive temperature.
            for (float cct : {own, 4500.0f, 5000.0f, 7000.5f, 0.0f}) {
                const std::string where = s.name + " at " + std::to_string(cct) + " K, " + mode;
                double wasRf = -1, wasRg = -1, isRf = -2, isRg = -2;
                EXPECT_EQ(ColorRenditionAnalysis(s.wl.data(), s.v.data(), s.n(), cct, 0, 0, 0, &isRf, &isRg),
                          previous::ColorRenditionAnalysis(s.wl.data(), s.v.data(), s.n(), cct, 0, 0, 0, &wasRf,
                                                           &wasRg))
                    << where;
                // Outputs left untouched by both keep their different marks.
                if (!(wasRf == -1 && isRf == -2)) {
                    EXPECT_TRUE(sameBits(wasRf, isRf)) << where << ": " << wasRf << " " << isRf;
                }
                if (!(wasRg == -1 && isRg == -2)) {
                    EXPECT_TRUE(sameBits(wasRg, isRg)) << where << ": " << wasRg << " " << isRg;
                }
            }
        }
    });
}

// The tables kept per grid are shared: callers on many threads, on more grids
// than are kept at once, must each get what a lone caller gets.
TEST(ColorimetryIdentity, ConcurrentCallersGetTheSameBits) {
    // One spectrum's statuses and outputs from the three routines; equality is bytewise, as in the
    // other tests.
    struct Result {
        float xyz[6];
        CriResult cri;
        double rf, rg;
        int status[3];
        bool operator==(const Result& o) const {
            return sameBits(xyz, o.xyz) && sameBits(cri, o.cri) && sameBits(rf, o.rf) && sameBits(rg, o.rg) &&
                   sameBits(status, o.status);
        }
    };
    auto compute = [](const Spectrum& s, float cct) {
        Result r{};
        r.status[0] = ColorimetricCalc2(s.wl.data(), s.v.data(), s.n(), -1, 0, 0, r.xyz);
        // Library routines only here: the expected values and every thread's results come from the
        // same calls.
        r.status[1] = CRI_DefaultCalc2(nullptr, nullptr, 0, s.wl.data(), s.v.data(), s.n(), cct, &r.cri);
        r.status[2] = ColorRenditionAnalysis(s.wl.data(), s.v.data(), s.n(), cct, 0, 0, 0, &r.rf, &r.rg);
        return r;
    };
    const std::vector<Spectrum>& all = spectra();
    std::vector<float> cct;
    std::vector<Result> expected;
    // Expected results are computed on one thread before any worker starts.
    for (const Spectrum& s : all) {
        cct.push_back(temperature(s));
        expected.push_back(compute(s, cct.back()));
    }
    constexpr int kThreads = 8;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t k = 0; k < all.size(); ++k) {
                    const size_t i = (k + static_cast<size_t>(t) * 7) % all.size();
                    const Result r = compute(all[i], cct[i]);
                    if (!(r == expected[i])) ++mismatches[static_cast<size_t>(t)];
                }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

}  // namespace
