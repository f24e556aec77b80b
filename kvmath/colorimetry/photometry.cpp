/*
 * Converts between luminance units and between illuminance units with fixed factor tables, and
 * derives photometric and radiometric quantities from spectra. The photometric calls share
 * photometric(): it multiplies the spectrum by the 1931 y-bar table, 471 points at 1 nm from 360
 * nm, on their common grid and integrates. Each caller then scales 683 times that integral to its
 * own units. The radiometric calls add the plain spectral integral and a photon count from the
 * wavelength-weighted integral. RadiometryCalc2 takes wavelength arrays; RadiometryCalc takes a
 * uniform grid descriptor and does its trapezoid sums inline.
 */
#include "kvmath/photometry.h"

#include "colorimetry/cie_tables.h"
#include "kvmath/cie_data.h"
#include "kvmath/integration.h"
#include "kvmath/interpolation.h"
#include "kvmath/spectral_arithmetic.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPhotonsPerNmJoule = 5.034036149932511e15;  // 1 / (h c) per nanometre of wavelength

// The index order is the row and column order of kLuminance: 0 is nit and 5 is footlambert.
const char* const kLuminanceNames[KV_LUMINANCE_UNITS] = {"Nit",      "Stlib",       "Apostlib",     "Lambert",
                                                         "MilliLambert", "FootLambert", "Candela/ft^2", "Candela/Inch^2"};
// The index order is that of kIlluminance: 0 footcandle, 1 lux, 2 phot, 3 milliphot.
const char* const kIlluminanceNames[KV_ILLUMINANCE_UNITS] = {"FootCandle", "Lux", "Phot", "MilliPhot"};
constexpr const char kUndefined[] = "Undefined Name";

// factor[to][from]: a value in `from` times the factor is the value in `to`.
const double kLuminance[8][8] = {
    {1, 10000, 1 / kPi, 10000 / kPi, 10 / kPi, 3.426, 10.76, 1550},
    {0.0001, 1, 0.0001 / kPi, 1 / kPi, 0.001 / kPi, 0.0003426, 0.001076, 0.155},
    {kPi, 10000 * kPi, 1, 10000, 10, 10.76, 33.82, 4869},
    {0.0001 * kPi, kPi, 0.0001, 1, 0.001, 0.001076, 0.003382, 0.4869},
    {0.1 * kPi, 1000 * kPi, 0.1, 1000, 1, 1.076, 3.382, 486.9},
    {0.2919, 2919, 0.0929, 929, 0.929, 1, kPi, 452.4},
    {0.0929, 929, 0.02957, 295.7, 0.2957, 1 / kPi, 1, 144},
    {0.0006452, 6.452, 0.0002054, 2.054, 0.002054, 0.00221, 0.006944, 1},
};
// Same layout as kLuminance: 10 footcandles in lux is 10 * kIlluminance[1][0] = 107.6.
const double kIlluminance[4][4] = {
    {1, 0.0929, 929, 0.929},
    {10.76, 1, 10000, 10},
    {0.001076, 0.0001, 1, 0.001},
    {1.076, 0.1, 1000, 1},
};

// An index out of range gets "Undefined Name". snprintf cuts the text to bound - 1 characters plus
// a terminator. Only a null buffer returns -1.
int boundedName(const char* const* names, int count, int index, char* out, size_t bound) {
    if (!out) return -1;
    const char* name = (index >= 0 && index < count) ? names[index] : kUndefined;
    std::snprintf(out, bound, "%s", name);
    return 0;
}

// Zeroes out first, so a unit outside the table leaves all zeros and returns 0. Otherwise out[k]
// reads column `from`; 1 nit gives out[5] = 0.2919.
template <size_t N>
int convertAll(const double (&table)[N][N], float value, int from, float* out) {
    if (!out) return 0;
    for (size_t k = 0; k < N; ++k) out[k] = 0.0f;
    if (from < 0 || from >= static_cast<int>(N)) return 0;
    for (size_t k = 0; k < N; ++k) out[k] = static_cast<float>(value * table[k][static_cast<size_t>(from)]);
    return 1;
}

// Integral of V(lambda) times the spectrum on their common grid; false when no grid is common.
bool photopicIntegral(const float* wl, const float* values, int count, double* integral) {
    using namespace kvmath::cie;
    // Wavelengths of the y-bar table: 360 to 830 nm at 1 nm.
    float vWl[471];
    for (int i = 0; i < 471; ++i) vWl[i] = 360.0f + static_cast<float>(i);
    // The common-grid output of the multiplication is given room for the larger point count plus
    // one.
    const size_t n = static_cast<size_t>(std::max(count, 471)) + 1;
    std::vector<float> pWl, pVal;
    try {
        pWl.resize(n);
        pVal.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int m = 0;
    // m receives the number of common points that IntegrationDiscrete then uses.
    if (MultiplySpectralFiles2(vWl, kCmf1931[1], 471, wl, values, count, pWl.data(), pVal.data(), &m) != 1) return false;
    *integral = IntegrationDiscrete(pWl.data(), pVal.data(), m);
    return true;
}

// Returns -1 for null input or fewer than 5 points, and -3 when the photopic product cannot be
// formed.
int photometric(const float* wl, const float* values, int count, double* e) {
    if (!wl || !values || count < 5) return -1;
    return photopicIntegral(wl, values, count, e) ? 1 : -3;
}

}  // namespace

extern "C" {

// The caller's buffer must hold 16 bytes.
int LuminanceUnitName(int index, char* name) {
    return boundedName(kLuminanceNames, KV_LUMINANCE_UNITS, index, name, 16);
}

// The caller's buffer must hold 15 bytes.
int IlluminanceUnitName(int index, char* name) {
    return boundedName(kIlluminanceNames, KV_ILLUMINANCE_UNITS, index, name, 15);
}

// 100 nits to footlamberts (from 0, to 5) gives 29.19. Any index outside 0-7 gives 0, the same as
// a zero value.
float LuminanceUnitConversion(float value, int from, int to) {
    if (from < 0 || from > 7 || to < 0 || to > 7) return 0.0f;
    return static_cast<float>(value * kLuminance[to][from]);
}

// 1 lux (from 1) to footcandles (to 0) gives 0.0929.
float IlluminanceUnitConversion(float value, int from, int to) {
    if (from < 0 || from > 3 || to < 0 || to > 3) return 0.0f;
    return static_cast<float>(value * kIlluminance[to][from]);
}

int LuminanceUnitsConvertAll(float value, int from, float out[8]) { return convertAll(kLuminance, value, from, out); }

int IlluminanceUnitsConvertAll(float value, int from, float out[4]) {
    return convertAll(kIlluminance, value, from, out);
}

// out[0] and out[1] get the plain integral, out[3] the photon count from the integral of
// wavelength times value, and out[2] 683 times the integral of value times y-bar. y-bar is taken
// at the spectrum's own wavelengths, not on a common grid. If that resampling fails, -2 is
// returned with out[0], out[1] and out[3] already filled.
int RadiometryCalc2(const float* wavelengths, const float* values, int count, float out[4]) {
    if (!out) return -1;
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    if (!wavelengths || !values || count < 1) return -2;
    std::vector<float> scratch, v;
    try {
        scratch.resize(static_cast<size_t>(count));
        v.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    out[0] = out[1] = IntegrationDiscrete(wavelengths, values, count);
    for (int i = 0; i < count; ++i) scratch[static_cast<size_t>(i)] = wavelengths[i] * values[i];
    out[3] = static_cast<float>(kPhotonsPerNmJoule * IntegrationDiscrete(wavelengths, scratch.data(), count));
    float vWl[471];
    for (int i = 0; i < 471; ++i) vWl[i] = 360.0f + static_cast<float>(i);
    if (Interpolate2(vWl, kvmath::cie::kCmf1931[1], 471, wavelengths, v.data(), count) != 1) return -2;
    for (int i = 0; i < count; ++i) scratch[static_cast<size_t>(i)] = v[static_cast<size_t>(i)] * values[i];
    out[2] = static_cast<float>(683.0 * IntegrationDiscrete(wavelengths, scratch.data(), count));
    return 1;
}

// Same four outputs for values on the uniform grid: trapezoids with step h for the plain and
// wavelength-weighted sums, and MultiplySpectralFiles with the 1931 y-bar table for the photopic
// one.
int RadiometryCalc(const float* values, const typ_wlinfo* grid, float out[4]) {
    if (!out) return -1;
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    // Null values or grid return 0 rather than a negative code.
    if (!values || !grid) return 0;
    const int n = WLNumPts(grid);
    const float h = grid->step;
    double sum = 0.0, weighted = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        sum += (static_cast<double>(values[i]) + values[i + 1]) / 2.0;
        // The two wavelengths of trapezoid i, computed from the start so errors do not accumulate
        // along the grid.
        const float w0 = grid->start + static_cast<float>(i) * h, w1 = grid->start + static_cast<float>(i + 1) * h;
        weighted += (static_cast<double>(w0) * values[i] + static_cast<double>(w1) * values[i + 1]) / 2.0;
    }
    out[0] = out[1] = static_cast<float>(h * sum);
    out[3] = static_cast<float>(kPhotonsPerNmJoule * h * weighted);
    kvmath::cie::TableView v{};
    kvmath::cie::tableForCode(CIE_1931_Y, &v);
    std::vector<float> product;
    try {
        product.resize(static_cast<size_t>(std::max(n, v.count)) + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    typ_wlinfo common{};
    // A failed product returns 0 with out[0], out[1] and out[3] already set and out[2] still 0.
    if (MultiplySpectralFiles(values, grid, v.values, &v.range, product.data(), &common) != 1) return 0;
    const int m = WLNumPts(&common);
    double psum = 0.0;
    for (int i = 0; i + 1 < m; ++i) psum += (static_cast<double>(product[static_cast<size_t>(i)]) + product[static_cast<size_t>(i) + 1]) / 2.0;
    // The trapezoid sum over the common grid is scaled by its step and by 683.
    out[2] = static_cast<float>(683.0 * psum * common.step);
    return 1;
}

int IlluminanceCalc(const float* wavelengths, const float* values, int count, float out[4]) {
    if (!wavelengths || !values || count < 5) return -1;
    if (!out) return -2;
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    double e = 0;
    const int status = photometric(wavelengths, values, count, &e);
    if (status != 1) return status;
    const double lux = 683.0 * e / 100.0;
    out[0] = static_cast<float>(lux * 0.09290304);
    out[1] = static_cast<float>(lux);
    out[2] = static_cast<float>(lux * 0.0001);
    out[3] = static_cast<float>(lux * 0.0001 * 1000.0);
    return 1;
}

int LuminanceCalc(const float* wavelengths, const float* values, int count, float out[8]) {
    if (!wavelengths || !values || count < 5) return -1;
    if (!out) return -2;
    for (int i = 0; i < 8; ++i) out[i] = 0.0f;
    double e = 0;
    const int status = photometric(wavelengths, values, count, &e);
    if (status != 1) return status;
    // The same lux-style figure is read as nits and spread to all eight luminance units through
    // column 0 of kLuminance.
    LuminanceUnitsConvertAll(static_cast<float>(683.0 * e / 100.0), 0, out);
    return 1;
}

int LuminousIntensityCalc(const float* wavelengths, const float* values, int count, float* intensity) {
    if (!wavelengths || !values || count < 5 || !intensity) return -1;
    *intensity = 0.0f;
    double e = 0;
    const int status = photometric(wavelengths, values, count, &e);
    if (status != 1) return status;
    *intensity = static_cast<float>(683.0 * e);
    return 1;
}

int LuminousFluxCalc(const float* wavelengths, const float* values, int count, float* flux) {
    if (!wavelengths || !values || count < 5 || !flux) return -1;
    *flux = 0.0f;
    double e = 0;
    const int status = photometric(wavelengths, values, count, &e);
    if (status != 1) return status;
    *flux = static_cast<float>(683.0 * e / 1e6);
    return 1;
}

}  // extern "C"
