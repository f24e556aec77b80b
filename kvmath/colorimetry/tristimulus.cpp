/*
 * Computes CIE XYZ tristimulus values of spectra for the 1931 and 1964 observers, and normalising
 * factors from illuminants. Wavelength-array spectra go through sampledComponents: it takes the
 * six colour-matching functions already resampled to the spectrum's grid from TablesOnGrid and
 * integrates them all in one IntegrateLanes pass. Spectra on a uniform grid descriptor go through
 * uniformComponent, which multiplies by each table with MultiplySpectralFiles and applies the
 * trapezoid rule. ColorimetricCalc and ColorimetricCalc2 scale these by a factor: the absolute
 * factor, the y-bar integral alone, or the y-bar integral weighted by a tabulated illuminant.
 */
#include "kvmath/tristimulus.h"

#include "colorimetry/cie_tables.h"
#include "colorimetry/grid_tables.h"
#include "kvmath/cie_data.h"
#include "kvmath/integration.h"
#include "kvmath/spectral_arithmetic.h"
#include "numerics/lane_integration.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

using kvmath::cie::TableView;

// Wavelengths of a table: start + i * step.
std::vector<float> tableWavelengths(const TableView& t) {
    std::vector<float> wl(static_cast<size_t>(t.count));
    for (int i = 0; i < t.count; ++i) wl[static_cast<size_t>(i)] = t.range.start + static_cast<float>(i) * t.range.step;
    return wl;
}

// Trapezoid sum over points first..last of a uniform grid, times the step.
float uniformTrapezoid(const float* p, int first, int last, float step) {
    // p = {1, 3, 5}, first 0, last 2, step 5 give 5 * (2 + 4) = 30. If first >= last the result is
    // 0.
    double sum = 0.0;
    for (int i = first; i < last; ++i) sum += (static_cast<double>(p[i]) + p[i + 1]) / 2.0;
    return static_cast<float>(step * sum);
}

// One colour-matching function against a uniformly sampled spectrum.
int uniformComponent(const float* values, const typ_wlinfo* grid, int code, float* out) {
    TableView t{};
    kvmath::cie::tableForCode(code, &t);
    // Room for the product on the common grid: the larger point count plus one.
    const int n = std::max(WLNumPts(grid), t.count) + 1;
    std::vector<float> product;
    try {
        product.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return -3;
    }
    typ_wlinfo common{};
    const int status = MultiplySpectralFiles(values, grid, t.values, &t.range, product.data(), &common);
    // A -4 from MultiplySpectralFiles becomes -3 here; any other failure becomes -4.
    if (status == -4) return -3;
    if (status != 1) return -4;
    const int points = WLNumPts(&common);
    *out = points < 2 ? 0.0f : std::fabs(uniformTrapezoid(product.data(), 0, points - 1, common.step));
    return 1;
}

// Fills codes firstCode to firstCode + 2 and stops at the first failure, leaving the earlier
// components set and the rest 0. Fewer than 5 grid points return -2.
int uniformTriple(const float* values, const typ_wlinfo* grid, int firstCode, float xyz[3]) {
    if (!xyz) return -1;
    xyz[0] = xyz[1] = xyz[2] = 0.0f;
    if (!values || !grid) return -1;
    if (WLNumPts(grid) < 5) return -2;
    for (int k = 0; k < 3; ++k) {
        const int status = uniformComponent(values, grid, firstCode + k, &xyz[k]);
        if (status != 1) return status;
    }
    return 1;
}

// The checks of CalcTristimulusXYZ that do not depend on the code.
int sampledChecks(const float* wl, const float* values, int count) {
    if (!wl || !values) return -1;
    if (count < 5) return -2;
    if (wl[count - 1] <= 370.0f || wl[0] >= 820.0f) return -3;
    // The trapezoid rule would give 0 for a non-increasing grid; say so instead.
    if (!kvmath::StrictlyIncreasing(wl, count)) return -6;
    return 1;
}

// What CalcTristimulusXYZ gives for each code 0-5 on one spectrum: all six
// from one pass over the colour-matching functions resampled for its grid.
struct Components {
    int status[6];
    float value[6];
};

// If the shared checks fail, every code gets that status. Otherwise each code gets its own table
// status from the grid set, with any failure reported as -5. Values are the absolute integrals, or
// 0 where the status is not 1.
void sampledComponents(const float* wl, const float* values, int count, Components* out) {
    int common = sampledChecks(wl, values, count);
    // TablesOnGrid returns null when it cannot produce the tables; that is reported as -4 for
    // every code.
    std::shared_ptr<const kvmath::GridTables> g;
    if (common == 1) {
        g = kvmath::TablesOnGrid(kvmath::GridTableSet::Observers, wl, count);
        if (!g) common = -4;
    }
    float integrals[8] = {};
    if (common == 1) {
        // The products are 0 below 360 nm and above 830 nm.
        int first = 0, last = count - 1;
        while (first < count && wl[first] < 360.0f) ++first;
        while (last >= 0 && wl[last] > 830.0f) --last;
        const float* weights[] = {values};
        // The spectrum is the single weight lane, set against the lanes of g. integrals has room
        // for eight results, and only indices 0-5 are read.
        kvmath::IntegrateLanes({wl, count, first, last, g->lanes.data(), g->stride, nullptr, weights, 1}, integrals);
    }
    for (int k = 0; k < 6; ++k) {
        // g can be null when common is not 1, so it is read only on the branch where common is 1.
        out->status[k] = common != 1 ? common : (g->status[static_cast<size_t>(k)] == 1 ? 1 : -5);
        out->value[k] = out->status[k] == 1 ? std::fabs(integrals[k]) : 0.0f;
    }
}

// Codes first .. first + 2 into xyz, up to the first that fails.
int tripleFrom(const Components& c, int first, float xyz[3]) {
    // Returns the first failing code's status, leaving that entry and later xyz entries as they
    // were.
    for (int k = 0; k < 3; ++k) {
        if (c.status[first + k] != 1) return c.status[first + k];
        xyz[k] = c.value[first + k];
    }
    return 1;
}

int sampledTriple(const float* wl, const float* values, int count, int firstCode, float xyz[3]) {
    if (!xyz) return -1;
    xyz[0] = xyz[1] = xyz[2] = 0.0f;
    Components c;
    sampledComponents(wl, values, count, &c);
    return tripleFrom(c, firstCode, xyz);
}

// A table code's values with their wavelength array.
struct Sampled {
    std::vector<float> wl, values;
};

Sampled sampledTable(int code) {
    TableView t{};
    kvmath::cie::tableForCode(code, &t);
    return Sampled{tableWavelengths(t), std::vector<float>(t.values, t.values + t.count)};
}

// Product of two sampled spectra on their common grid (scratch sized from the inputs).
int product(const Sampled& a, const Sampled& b, Sampled* out) {
    // The common grid cannot exceed the larger input plus one point. out is cut to the written
    // count only on success.
    const size_t n = std::max(a.wl.size(), b.wl.size()) + 1;
    try {
        out->wl.assign(n, 0.0f);
        out->values.assign(n, 0.0f);
    } catch (const std::bad_alloc&) {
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

}  // namespace

extern "C" {

// Computes all six components and returns the one for code, with that code's status. result is set
// to 0 before the range check, so an invalid code still leaves 0.
int CalcTristimulusXYZ(const float* wavelengths, const float* values, int count, int code, float* result) {
    if (!result) return -1;
    *result = 0.0f;
    if (code < 0 || code > 5) return -1;
    Components c;
    sampledComponents(wavelengths, values, count, &c);
    *result = c.value[code];
    return c.status[code];
}

int CalcTristimulusXYZ1931_2(const float* wavelengths, const float* values, int count, float xyz[3]) {
    return sampledTriple(wavelengths, values, count, CIE_1931_X, xyz);
}

int CalcTristimulusXYZ1964_2(const float* wavelengths, const float* values, int count, float xyz[3]) {
    return sampledTriple(wavelengths, values, count, CIE_1964_X, xyz);
}

int CalcTristimulusXYZ1931(const float* values, const typ_wlinfo* grid, float xyz[3]) {
    return uniformTriple(values, grid, CIE_1931_X, xyz);
}

int CalcTristimulusXYZ1964(const float* values, const typ_wlinfo* grid, float xyz[3]) {
    return uniformTriple(values, grid, CIE_1964_X, xyz);
}

// A table, such as an illuminant, is treated as a spectrum and its 1931 XYZ is returned; -1 if the
// code has no table.
int GetCIEDataTristimulus(int code, float xyz[3]) {
    TableView t{};
    if (!kvmath::cie::tableForCode(code, &t)) return -1;
    const std::vector<float> wl = tableWavelengths(t);
    return sampledTriple(wl.data(), t.values, t.count, CIE_1931_X, xyz);
}

// A nonzero observer selects the 1931 y-bar table; zero selects the 1964 one. k = 100 / the
// trapezoid integral of illuminant times y-bar over the common points from the last at or below
// 360 nm to the last at or below 830 nm.
int CalcTristimulusK(const float* illuminant, const typ_wlinfo* grid, int observer, float* k) {
    if (!k) return -1;
    *k = 0.0f;
    if (!illuminant || !grid) return -1;
    TableView y{};
    kvmath::cie::tableForCode(observer != 0 ? CIE_1931_Y : CIE_1964_Y, &y);
    std::vector<float> p(static_cast<size_t>(std::max(WLNumPts(grid), y.count) + 1));
    typ_wlinfo common{};
    if (MultiplySpectralFiles(illuminant, grid, y.values, &y.range, p.data(), &common) != 1) return -1;
    const int n = WLNumPts(&common);
    auto lastAtOrBelow = [&](float nm) {
        // With start 380 and step 5, 830 nm gives int(90 + 1.001) - 1 = 90, the point at 830, and
        // 360 nm gives -3, which is clamped to 0. The 0.001 slack keeps a point lying exactly at
        // nm from being lost to rounding.
        const int i = static_cast<int>((nm - common.start) / common.step + 1.001) - 1;
        return std::min(std::max(i, 0), n - 1);
    };
    const int first = lastAtOrBelow(360.0f), last = lastAtOrBelow(830.0f);
    const float integral = uniformTrapezoid(p.data(), first, last, common.step);
    // With fewer than two points or a zero integral, -1 is returned and k stays 0.
    if (n < 2 || integral == 0.0f) return -1;
    *k = 100.0f / integral;
    return 1;
}

// Illuminant -1 keeps the absolute factor. 0 divides by the bare y-bar integral, so a flat
// spectrum of 1 covering the whole table gives Y = 100. 1 to 5 use table illuminant + 5 through
// CalcTristimulusK for both observers. The two unnamed parameters are not used.
int ColorimetricCalc(const float* values, const typ_wlinfo* grid, int illuminant, int, const typ_wlinfo*,
                     float result[6]) {
    if (!result) return -1;
    for (int i = 0; i < 6; ++i) result[i] = 0.0f;
    if (illuminant < -1 || illuminant > 5) return -1;
    float k = KV_ABSOLUTE_FACTOR, k10 = KV_ABSOLUTE_FACTOR;
    if (illuminant == 0) {
        TableView y{}, y10{};
        kvmath::cie::tableForCode(CIE_1931_Y, &y);
        kvmath::cie::tableForCode(CIE_1964_Y, &y10);
        k = 100.0f / uniformTrapezoid(y.values, 0, y.count - 1, y.range.step);
        k10 = 100.0f / uniformTrapezoid(y10.values, 0, y10.count - 1, y10.range.step);
    } else if (illuminant > 0) {
        TableView s{};
        if (!kvmath::cie::tableForCode(illuminant + 5, &s)) return -2;
        // Observer 1 selects the 1931 y-bar and 0 the 1964 one.
        if (CalcTristimulusK(s.values, &s.range, 1, &k) != 1) return -2;
        if (CalcTristimulusK(s.values, &s.range, 0, &k10) != 1) return -2;
    }
    float xyz[3];
    // -5 marks a 1931 failure and -6 a 1964 one. On -6, result[0..2] already hold the scaled 1931
    // values.
    if (CalcTristimulusXYZ1931(values, grid, xyz) != 1) return -5;
    for (int i = 0; i < 3; ++i) result[i] = k * xyz[i];
    if (CalcTristimulusXYZ1964(values, grid, xyz) != 1) return -6;
    for (int i = 0; i < 3; ++i) result[3 + i] = k10 * xyz[i];
    return 1;
}

// Illuminant -1 gives absolute values from the raw spectrum. Any other illuminant multiplies the
// sample by that illuminant's table on their common grid, computes XYZ of the product, and scales
// each observer by 1 / integral of its y-bar times the illuminant. The last two int parameters are
// not used.
int ColorimetricCalc2(const float* wavelengths, const float* values, int count, int illuminant, int, int,
                      float result[6]) {
    if (!result) return -1;
    for (int i = 0; i < 6; ++i) result[i] = 0.0f;
    if (illuminant < -1 || illuminant > 5) return -1;
    float xyz[3], xyz10[3];
    if (illuminant == -1) {
        Components c;
        sampledComponents(wavelengths, values, count, &c);
        int status = tripleFrom(c, CIE_1931_X, xyz);
        // Component failures are shifted by -100 on this path, so -5 becomes -105.
        if (status != 1) return status - 100;
        status = tripleFrom(c, CIE_1964_X, xyz10);
        if (status != 1) return status - 100;
        for (int i = 0; i < 3; ++i) {
            result[i] = xyz[i] * KV_ABSOLUTE_FACTOR;
            result[3 + i] = xyz10[i] * KV_ABSOLUTE_FACTOR;
        }
        return 1;
    }
    if (!wavelengths || !values || count < 1) return -5;
    // 0 is the equal-energy illuminant, as 5.
    const Sampled s = sampledTable(illuminant == 0 ? CIE_ILLUMINANT_E : illuminant + 5);
    const Sampled sample{std::vector<float>(wavelengths, wavelengths + count), std::vector<float>(values, values + count)};
    double k = 0, k10 = 0;
    if (!relativeFactor(CIE_1931_Y, s, &k)) return -2;
    Sampled lit;
    // The illuminated product is computed once, and its six components serve both observers.
    if (product(sample, s, &lit) != 1) return -5;
    Components c;
    sampledComponents(lit.wl.data(), lit.values.data(), static_cast<int>(lit.wl.size()), &c);
    if (tripleFrom(c, CIE_1931_X, xyz) != 1) return -5;
    if (!relativeFactor(CIE_1964_Y, s, &k10)) return -6;
    if (tripleFrom(c, CIE_1964_X, xyz10) != 1) return -6;
    for (int i = 0; i < 3; ++i) {
        result[i] = static_cast<float>(xyz[i] * k);
        result[3 + i] = static_cast<float>(xyz10[i] * k10);
    }
    return 1;
}

}  // extern "C"
