/*
 * Fills a SpectralAnalysisRecord from one spectrum. Its aligned head is copied into a local Head,
 * worked on there and copied back, so head fields that are neither reset nor computed keep the
 * caller's earlier values. Transmittance and reflectance stop after peak wavelengths, radiometry,
 * moments and the integral, leaving valid at 0. Every other unit type goes on to tristimulus
 * values, chromaticities, luminance or illuminance, L*u*v*, L*a*b*, dominant wavelength, CCT, CRI,
 * purity and FWHM, and sets valid to 1. The unit-specific blocks past the head are then written in
 * place with put. A failing radiometry status is returned without copying the head back.
 */
#include "kvmath/general_analysis.h"

#include "colorimetry/analysis_internal.h"
#include "kvmath/chromaticity.h"
#include "kvmath/integration.h"
#include "kvmath/tristimulus.h"
#include "kvmath/unit_types.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The aligned head of the record: its first 360 bytes have no padding, so they
// are worked on here and copied in and out in one piece.
struct Head {
    int32_t valid;
    int32_t reserved1;
    SpectralMoments moments;
    float radiometry[4];
    float XYZ[3];
    float XYZ10[3];
    IlluminanceValues illuminance;
    LuminanceValues luminance;
    float derived[2];
    float reserved2;
    float chromaticity[3];
    float chromaticity10[3];
    float uv1960[2];
    float uvPrime[2];
    float luv[3];
    float lab[3];
    float dominantWavelength;
    float locusPoint[3];
    float fwhm;
    float peakWavelength;
    float reserved3;
    float centroidWavelength;
    float parabolaWavelength;
    float gaussianWavelength;
    float fitWavelength;
    CriResult cri;
    CctResult cct;
    float purity;
    float integral;
};
// These checks make Head end exactly where reserved4 begins and put cri and integral at the
// record's own offsets, so the single memcpy in and out maps field onto field.
static_assert(sizeof(Head) == offsetof(SpectralAnalysisRecord, reserved4));
static_assert(offsetof(Head, cri) == offsetof(SpectralAnalysisRecord, cri));
static_assert(offsetof(Head, integral) == offsetof(SpectralAnalysisRecord, integral));

// Writes N floats at a byte offset into the record, for the unit blocks beyond the head.
template <size_t N>
void put(SpectralAnalysisRecord* r, size_t offset, const float (&values)[N]) {
    std::memcpy(reinterpret_cast<char*>(r) + offset, values, sizeof values);
}

// This is a trapezoid rule over non-uniform wavelengths. Wavelengths 400 and 410 with values 1 and
// 3 give (1 + 3) * 0.5 * 10 = 20. A wavelength that is not strictly above the one before it, NaN
// included, makes the result 0.
double trapezoid(const float* wl, const float* v, int n) {
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        if (!(wl[i] > wl[i - 1])) return 0.0;
        sum += (static_cast<double>(v[i]) + v[i - 1]) * 0.5 * (static_cast<double>(wl[i]) - wl[i - 1]);
    }
    return sum;
}

}  // namespace

extern "C" int SpectralAnalysis(const float* wavelengths, const float* values, int count, int unitType,
                                int dominantOption, float whiteX, float whiteY, float whiteZ,
                                const float* s15wl, const float* s15v, int s15n, const float* s16wl,
                                const float* s16v, int s16n, SpectralAnalysisRecord* record) {
    using namespace kvmath::analysis;
    if (!record || !wavelengths || !values || count < 3) return -1;
    Head h;
    std::memcpy(&h, record, sizeof h);
    // These fields are cleared so that the relative path, which computes none of them, writes them
    // back as zero.
    h.valid = 0;
    h.dominantWavelength = 0.0f;
    std::memset(h.locusPoint, 0, sizeof h.locusPoint);
    h.fwhm = 0.0f;
    std::memset(&h.cri, 0, sizeof h.cri);

    // The values are copied so the unit scaling below never touches the caller's array; allocation
    // failure returns -1.
    std::vector<float> work;
    try {
        work.assign(values, values + count);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The peak wavelengths are taken from the caller's unscaled values.
    PeakWlAllCalculations(wavelengths, values, count, &h.peakWavelength, &h.centroidWavelength,
                          &h.parabolaWavelength, &h.gaussianWavelength, &h.fitWavelength);
    if (unitType == UNIT_RADIANT_FLUX)
        for (float& v : work) v /= 1e6f;
    const bool relative = unitType == UNIT_TRANSMITTANCE || unitType == UNIT_REFLECTANCE;
    if (relative) {
        const int status = RadiometryCalc2(wavelengths, work.data(), count, h.radiometry);
        if (status != 1) return status;
    }
    Moments(work.data(), count, &h.moments);
    // The integral also uses the unscaled values, so a radiant-flux integral is not divided by
    // 1e6.
    h.integral = static_cast<float>(trapezoid(wavelengths, values, count));
    if (relative) {
        std::memcpy(record, &h, sizeof h);
        return 1;
    }

    float XYZ6[6];
    // Unit types 1 to 4 pass illuminant -1 and all others pass 0.
    const int illuminant = (unitType >= 1 && unitType <= 4) ? -1 : 0;
    // If ColorimetricCalc2 fails, XYZ and XYZ10 keep their earlier record values and every later
    // step runs on those.
    if (ColorimetricCalc2(wavelengths, work.data(), count, illuminant, 0, 0, XYZ6) == 1) {
        std::memcpy(h.XYZ, XYZ6, sizeof h.XYZ);
        std::memcpy(h.XYZ10, XYZ6 + 3, sizeof h.XYZ10);
    }
    float radiometry[4];
    const int status = RadiometryCalc2(wavelengths, work.data(), count, radiometry);
    if (status != 1) return status;
    std::memcpy(h.radiometry, radiometry, sizeof radiometry);
    Chromaticities(h.XYZ, h.XYZ10, h.chromaticity, h.chromaticity10, h.uv1960, h.uvPrime);
    const float Y = h.XYZ[1];
    // Radiance converts Y into the luminance units. Any other type fills the four illuminance
    // fields in declaration order: Y = 500 gives 46.45, 500, 0.05 and 50.
    if (unitType == UNIT_RADIANCE)
        LuminanceUnitsConvertAll(Y, 0, h.luminance.value);
    else
        h.illuminance = IlluminanceValues{Y * 0.0929f, Y, Y * 1e-4f, Y * 0.1f};

    // The white is the equal-energy one, with X = Y = Z = 100 and u'v' = (4/19, 9/19), about
    // (0.2105, 0.4737).
    const float white[3] = {100.0f, 100.0f, 100.0f};
    const float whiteUv[2] = {4.0f / 19.0f, 9.0f / 19.0f};
    CalculateCIE1976Luv(h.XYZ, h.uvPrime, white, whiteUv, h.luv);
    CalculateCIE1976Lab(h.XYZ, h.uvPrime, white, whiteUv, h.lab);

    // Options 1-5 replace the white point for this call only.
    float whitePoint[3] = {whiteX, whiteY, whiteZ};
    // Purity, computed further down, reads this same array after the call.
    ComputeDominantWLoptions(h.chromaticity[0], h.chromaticity[1], h.chromaticity[2], dominantOption, whitePoint,
                             &h.dominantWavelength, h.locusPoint);
    // CCT comes from the 1960 uv coordinates, and the CRI call below takes that CCT as its
    // reference.
    CCTCalculate(h.uv1960, &h.cct);
    CRI_DefaultCalc2X(nullptr, nullptr, 0, wavelengths, work.data(), count, h.cct.cct, s15wl, s15v, s15n, s16wl, s16v,
                      s16n, &h.cri);
    h.purity = Purity(h.chromaticity, whitePoint, h.locusPoint);
    h.fwhm = ComputeFWHMoptions(wavelengths, work.data(), count);

    // The scaling is applied after the illuminance is set, and both derived values use the scaled
    // lux: lux 200 gives 2 and 19.9712.
    if (unitType == UNIT_RADIANT_INTENSITY) h.illuminance.lux *= 100.0f;
    if (unitType == UNIT_RADIANT_FLUX) h.illuminance.lux /= 10000.0f;
    h.derived[0] = h.illuminance.lux * 0.01f;
    h.derived[1] = h.illuminance.lux * 0.099856f;
    h.valid = 1;
    std::memcpy(record, &h, sizeof h);

    // The unit name is copied as 25 bytes, so it is cut to 24 characters and always terminated.
    if (unitType >= UNIT_COUNTS && unitType <= UNIT_RADIANT_FLUX) {
        char text[25] = {};
        std::snprintf(text, sizeof text, "%s", GetUnitNameYaxis(unitType));
        std::memcpy(record->unitText, text, sizeof text);
    }
    // Each unit type writes only its own block past the head, and other blocks keep their earlier
    // contents. The irradiance block holds radiometry[1], then lux, footcandle, phot and
    // milliphot.
    switch (unitType) {
    case UNIT_COUNTS: put(record, offsetof(SpectralAnalysisRecord, countsIntegral), {h.integral}); break;
    case UNIT_IRRADIANCE: {
        const float block[5] = {h.radiometry[1], h.illuminance.lux, h.illuminance.footcandle, h.illuminance.phot,
                                h.illuminance.milliphot};
        put(record, offsetof(SpectralAnalysisRecord, irradianceBlock), block);
        break;
    }
    case UNIT_RADIANT_INTENSITY: {
        const float block[2] = {h.integral, h.radiometry[2]};
        put(record, offsetof(SpectralAnalysisRecord, intensityBlock), block);
        break;
    }
    case UNIT_RADIANT_FLUX: {
        const float block[2] = {h.integral, h.radiometry[2]};
        put(record, offsetof(SpectralAnalysisRecord, fluxBlock), block);
        break;
    }
    default: break;
    }
    return 1;
}
