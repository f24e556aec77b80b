/*
 * Fills per-spectrum analysis records through C entry points: counts, four radiometric kinds and
 * reflectance/transmittance. Each entry point first runs check (arrays present, at least 5 points,
 * a record), then packs its arguments into Args and hands them to a shared template. radiometric
 * computes the integral, moments, photon value, FWHM and peak positions, then a photometric
 * quantity whose overload is chosen by the record type, and last colour. colour chains its steps:
 * XYZ feeds the chromaticities, uv1960 feeds CCT, that CCT feeds CRI, and the locus point written
 * by the dominant-wavelength step feeds purity, so the order inside colour must be kept. Counts
 * runs only the shape steps.
 */
#include "kvmath/analysis.h"

#include "colorimetry/analysis_internal.h"
#include "kvmath/chromaticity.h"
#include "kvmath/cie_data.h"
#include "kvmath/integration.h"
#include "kvmath/peaks.h"
#include "kvmath/polyfit.h"
#include "kvmath/tristimulus.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace kvmath::analysis {

// Integrates wavelength × value over wavelength by trapezoids and scales the sum by a fixed
// factor; callers then apply their own scale. Example: wl {400, 401}, values {1, 1} give products
// 400 and 401 and a sum of 400.5 × 1 nm. It returns 0 for fewer than 2 points or a failed
// allocation.
float PhotonValue(const float* wl, const float* values, int count) {
    if (count < 2) return 0.0f;
    std::vector<float> products;
    try {
        products.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0.0f;
    }
    for (int i = 0; i < count; ++i) products[static_cast<size_t>(i)] = wl[i] * values[i];
    double sum = 0.0;
    for (int i = 1; i < count; ++i) {
        // A non-increasing or NaN wavelength pair anywhere discards the whole sum and returns 0.
        if (!(wl[i] > wl[i - 1])) return 0.0f;
        sum += (static_cast<double>(products[static_cast<size_t>(i)]) + products[static_cast<size_t>(i) - 1]) / 2.0 *
               (static_cast<double>(wl[i]) - wl[i - 1]);
    }
    return static_cast<float>(5.034036149932511e15 * sum);
}

void Chromaticities(const float XYZ[3], const float XYZ10[3], float* chromaticity, float* chromaticity10,
                    float* uv1960, float* uvPrime) {
    // Each routine writes its field only on success: a failing one leaves it.
    TristimulusXYZTOCIE1931xyz(XYZ, chromaticity);
    TristimulusXYZTOCIE1931xyz(XYZ10, chromaticity10);
    // Derives the 1960 uv from the 1931 chromaticity just written, so if that step failed, uv1960
    // is derived from whatever chromaticity held before.
    CIE1931xyToUCS1960uv(chromaticity, uv1960);
    TristimulusXYZToUCS1976uv(XYZ, uvPrime);
}

void White(int labIlluminant, float white[3], float whiteUv[2]) {
    // labIlluminant 1..5 selects CIE data entry labIlluminant + 5, the same offset
    // ComputeDominantWLoptions uses; 0 or any other value, or a failed lookup, gives the white
    // 100, 100, 100.
    if (labIlluminant < 1 || labIlluminant > 5 || GetCIEDataTristimulus(labIlluminant + 5, white) != 1)
        white[0] = white[1] = white[2] = 100.0f;
    // Zeroed first, so a failed conversion leaves the white's u', v' at 0, 0.
    whiteUv[0] = whiteUv[1] = 0.0f;
    TristimulusXYZToUCS1976uv(white, whiteUv);
}

float Purity(const float chromaticity[3], const float whitePoint[3], const float locusPoint[3]) {
    // Each point's index 1 goes in before its index 0, sample then white then locus, with the two
    // trailing fields zero; a status other than 1 gives purity 0.
    PurityRecord p{chromaticity[1], whitePoint[1], locusPoint[1], chromaticity[0], whitePoint[0], locusPoint[0], 0, 0};
    return ExcitationColorimetricPurity(&p) == 1 ? p.excitationPurity : 0.0f;
}

}  // namespace kvmath::analysis

namespace {

using namespace kvmath::analysis;

// The photometric block of each radiometric record.
void photometric(const float* wl, const float* v, int n, IrradianceAnalysis* r) {
    // The overload matching the record type is picked at compile time in radiometric; each writes
    // that record's own photometric field.
    IlluminanceCalc(wl, v, n, &r->illuminance.footcandle);
}
void photometric(const float* wl, const float* v, int n, RadianceAnalysis* r) {
    LuminanceCalc(wl, v, n, r->luminance.value);
}
void photometric(const float* wl, const float* v, int n, RadiantIntensityAnalysis* r) {
    LuminousIntensityCalc(wl, v, n, &r->luminousIntensity);
}
void photometric(const float* wl, const float* v, int n, RadiantFluxAnalysis* r) {
    float flux = 0.0f;
    // Flux is computed from the values divided by 1e6, so it is multiplied back by 1e6; on failure
    // luminousFlux keeps its previous value.
    if (LuminousFluxCalc(wl, v, n, &flux) == 1) r->luminousFlux = flux * 1e6f;
}

// Carries every argument of the exported entry points, so the templates take one parameter.
struct Args {
    const float* wl;
    const float* values;
    int count;
    int dominantOption;
    float* whitePoint;
    int labIlluminant;
    const float *s15wl, *s15v;
    int s15n;
    const float *s16wl, *s16v;
    int s16n;
};

// The colour steps shared by every record but the counts one.
template <typename Record>
void colour(const Args& a, const float* work, Record* r, int tristimulusIlluminant) {
    // Zeroed, and copied only on success; on failure XYZ and XYZ10 keep their earlier contents and
    // every later step works from those.
    float XYZ6[6] = {};
    if (ColorimetricCalc2(a.wl, work, a.count, tristimulusIlluminant, 0, 0, XYZ6) == 1) {
        std::memcpy(r->XYZ, XYZ6, sizeof r->XYZ);
        std::memcpy(r->XYZ10, XYZ6 + 3, sizeof r->XYZ10);
    }
    Chromaticities(r->XYZ, r->XYZ10, r->chromaticity, r->chromaticity10, r->uv1960, r->uvPrime);
    float white[3], whiteUv[2];
    White(a.labIlluminant, white, whiteUv);
    CalculateCIE1976Luv(r->XYZ, r->uvPrime, white, whiteUv, r->luv);
    CalculateCIE1976Luv(r->XYZ10, r->uvPrime, white, whiteUv, r->luv10);  // 2-degree u', v' with Y10
    // Lab, like Luv, is built from the 2-degree u', v' for both observers.
    CalculateCIE1976Lab(r->XYZ, r->uvPrime, white, whiteUv, r->lab);
    CalculateCIE1976Lab(r->XYZ10, r->uvPrime, white, whiteUv, r->lab10);
    // The third chromaticity is ignored; options 1..5 overwrite a.whitePoint, which then feeds
    // purity below.
    ComputeDominantWLoptions(r->chromaticity[0], r->chromaticity[1], r->chromaticity[2], a.dominantOption,
                             a.whitePoint, &r->dominantWavelength, r->locusPoint);
    // Must run before CRI, which takes the CCT just written as its reference temperature.
    CCTCalculate(r->uv1960, &r->cct);
    CRI_DefaultCalc2X(nullptr, nullptr, 0, a.wl, work, a.count, r->cct.cct, a.s15wl, a.s15v, a.s15n, a.s16wl, a.s16v,
                      a.s16n, &r->cri);
    // Needs the locusPoint the dominant-wavelength step wrote.
    r->purity = Purity(r->chromaticity, a.whitePoint, r->locusPoint);
}

template <typename Record>
void shape(const Args& a, const float* work, Record* r) {
    Moments(work, a.count, &r->moments);
    r->fwhm = ComputeFWHMoptions(a.wl, work, a.count);
    PeakWlAllCalculations(a.wl, work, a.count, &r->peaks.peakWavelength, &r->peaks.centroidWavelength,
                          &r->peaks.parabolaWavelength, &r->peaks.gaussianWavelength, &r->peaks.fitWavelength);
}

// Returns -1 for a missing array or fewer than 5 points, -2 for a missing record, and 1 otherwise;
// the arrays are checked first, so 4 points and no record give -1.
int check(const float* wl, const float* values, int count, const void* record) {
    if (!wl || !values || count < 5) return -1;
    return record ? 1 : -2;
}

// Irradiance, radiance and radiant intensity work on the values as they are;
// radiant flux on a copy in watts (scale 1e-6).
template <typename Record>
int radiometric(const Args& a, Record* r, float photonScale, bool flux) {
    const int status = check(a.wl, a.values, a.count, r);
    if (status != 1) return status;
    float whiteLocal[3] = {0, 0, 0};
    Args args = a;
    // With no caller white point, a local zeroed one takes its place, so the dominant-wavelength
    // and purity steps always get a buffer.
    if (!args.whitePoint) args.whitePoint = whiteLocal;
    std::vector<float> copy;
    const float* work = a.values;
    if (flux) {
        try {
            copy.assign(a.values, a.values + a.count);
        } catch (const std::bad_alloc&) {
            return 1;  // nothing can be computed; the record is left as it was
        }
        // Works in watts: a value of 2e6 becomes 2.
        for (float& v : copy) v /= 1e6f;
        work = copy.data();
    }
    // Scales back to the caller's units: values of 1e6 become 1 in work, and the integral is
    // multiplied by 1e6 again.
    r->integral = IntegrationDiscrete(a.wl, work, a.count) * (flux ? 1e6f : 1.0f);
    Moments(work, a.count, &r->moments);
    // Reads the original values rather than work; photonScale is 1e-6 for irradiance, radiance and
    // flux and 1 for radiant intensity.
    r->photonValue = PhotonValue(a.wl, a.values, a.count) * photonScale;
    r->fwhm = ComputeFWHMoptions(a.wl, work, a.count);
    PeakWlAllCalculations(a.wl, work, a.count, &r->peaks.peakWavelength, &r->peaks.centroidWavelength,
                          &r->peaks.parabolaWavelength, &r->peaks.gaussianWavelength, &r->peaks.fitWavelength);
    photometric(a.wl, work, a.count, r);
    // Passes illuminant -1 for every radiometric record, whatever labIlluminant is.
    colour(args, work, r, -1);
    return 1;
}

}  // namespace

extern "C" {

int SpectralAnalysis_Counts(const float* wavelengths, const float* values, int count, CountsAnalysis* result) {
    const int status = check(wavelengths, values, count, result);
    if (status != 1) return status;
    result->integral = IntegrationDiscrete(wavelengths, values, count);
    // Only wl, values and count are read by shape; the other fields stay zero or null.
    Args a{wavelengths, values, count, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0};
    shape(a, values, result);
    return 1;
}

// Builds Args from the parameter names KV_ANALYSIS_ARGS declares, so the two must use the same
// names.
#define KV_PASS_ARGS                                                                                              \
    Args {                                                                                                       \
        wavelengths, values, count, dominantOption, whitePoint, labIlluminant, sample15Wavelengths, sample15Values, \
            sample15Count, sample16Wavelengths, sample16Values, sample16Count                                     \
    }

int SpectralAnalysis_Irradiance(KV_ANALYSIS_ARGS, IrradianceAnalysis* result) {
    return radiometric(KV_PASS_ARGS, result, 1e-6f, false);
}

int SpectralAnalysis_Radiance(KV_ANALYSIS_ARGS, RadianceAnalysis* result) {
    return radiometric(KV_PASS_ARGS, result, 1e-6f, false);
}

int SpectralAnalysis_RadiantIntensity(KV_ANALYSIS_ARGS, RadiantIntensityAnalysis* result) {
    return radiometric(KV_PASS_ARGS, result, 1.0f, false);
}

int SpectralAnalysis_RadiantFlux(KV_ANALYSIS_ARGS, RadiantFluxAnalysis* result) {
    return radiometric(KV_PASS_ARGS, result, 1e-6f, true);
}

// Works on a copy in fractions (50 % becomes 0.5) for the mean, shape and colour steps, then
// scales the mean and XYZ back to percent.
int SpectralAnalysis_ReflectTransmit(KV_ANALYSIS_ARGS, ReflectTransmitAnalysis* result) {
    const int status = check(wavelengths, values, count, result);
    if (status != 1) return status;
    Args a = KV_PASS_ARGS;
    float whiteLocal[3] = {0, 0, 0};
    if (!a.whitePoint) a.whitePoint = whiteLocal;
    std::vector<float> copy;
    try {
        copy.assign(values, values + count);
    } catch (const std::bad_alloc&) {
        // A failed allocation returns 1 with the record left as it was.
        return 1;
    }
    for (float& v : copy) v /= 100.0f;  // percent to fraction
    result->meanPercent = SpectralAnalysis_AverageReflectance(wavelengths, copy.data(), count) * 100.0f;
    shape(a, copy.data(), result);
    // Reads the original percent values, not the copy.
    result->photonValue = PhotonValue(wavelengths, values, count) * 1e6f;
    // Uses labIlluminant as the tristimulus illuminant, where the radiometric records pass -1.
    colour(a, copy.data(), result, labIlluminant);
    for (int k = 0; k < 3; ++k) {
        // Only XYZ and XYZ10 return to percent; the chromaticities, Luv and Lab were computed from
        // the fractional values.
        result->XYZ[k] *= 100.0f;
        result->XYZ10[k] *= 100.0f;
    }
    return 1;
}

// Takes the plain mean of the values at 380..780 nm inclusive, unweighted by spacing. Example:
// wavelengths 370, 380, 780, 790 with values 9, 1, 3, 9 give (1 + 3) / 2 = 2. No point in range
// gives 0.
float SpectralAnalysis_AverageReflectance(const float* wavelengths, const float* values, int count) {
    if (!wavelengths || !values || count <= 0) return 0.0f;
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (wavelengths[i] >= 380.0f && wavelengths[i] <= 780.0f) sum += values[i], ++n;
    return n ? static_cast<float>(sum / n) : 0.0f;
}

float ComputeFWHMoptions(const float* wavelengths, const float* values, int count) {
    if (!wavelengths || !values) return 0.0f;
    float level = 0, left = 0, right = 0;
    // LineWidthCalc returns fractional left and right indices at half maximum.
    if (LineWidthCalc(values, count, 50.0f, &level, &left, &right) != 1) return 0.0f;
    // A spectrum holding NaN gives NaN edges: they count as no width.
    if (!(left >= 0.0f)) left = 0.0f;
    // An edge past the last index is zeroed, which sends the span check below to 0.
    if (!(right >= 0.0f) || right >= static_cast<float>(count)) right = 0.0f;
    const int lo = static_cast<int>(std::floor(left)), hi = static_cast<int>(std::ceil(right));
    // The enclosing whole-index span must lie inside the spectrum.
    if (hi <= lo || hi >= count || lo < 0) return 0.0f;
    // Converts the index width with the mean spacing over the enclosing whole-index span. Example:
    // left 10.3 and right 14.6 give lo 10 and hi 15; on a 1 nm grid that is 4.3 × 5/5 = 4.3 nm.
    return (right - left) * (wavelengths[hi] - wavelengths[lo]) / static_cast<float>(hi - lo);
}

// Always returns 1. Options 1..5 replace whitePoint with the chromaticity of CIE entry option + 5,
// keeping it when the lookup fails or the XYZ sum is near zero; option 6 uses the caller's white
// point as it is; any other option, or a null pointer, returns before any output is written.
int ComputeDominantWLoptions(float x, float y, float z, int option, float whitePoint[3], float* dominantWavelength,
                             float locusPoint[3]) {
    (void)z;
    if (!whitePoint || !dominantWavelength || !locusPoint) return 1;
    if (option >= 1 && option <= 5) {
        float table[CIE_TABLE_MAX_POINTS], XYZ[3];
        typ_wlinfo range{};
        if (GetCIEData(option + 5, table, &range) == 1 && CalcTristimulusXYZ1931(table, &range, XYZ) == 1) {
            const double s = static_cast<double>(XYZ[0]) + XYZ[1] + XYZ[2];
            if (std::fabs(s) > 1e-15)
                for (int k = 0; k < 3; ++k) whitePoint[k] = static_cast<float>(XYZ[k] / s);
        }
    } else if (option != 6) {
        return 1;
    }
    // Only x and y are passed on to DominantWavelength2.
    float sample[2] = {x, y};
    float white[2] = {whitePoint[0], whitePoint[1]};
    DominantWavelength2(sample, white, locusPoint, dominantWavelength);
    return 1;
}

int PeakWlAllCalculations(const float* wl, const float* values, int count, float* peakWavelength,
                          float* centroidWavelength, float* parabolaWavelength, float* gaussianWavelength,
                          float* fitWavelength) {
    // Every result starts at 0 and stays 0 unless both arrays are present and there are at least 5
    // points.
    float peak = 0, centroid = 0, parabola = 0, gaussian = 0, fit = 0;
    if (wl && values && count >= 5) {
        int k = 0;
        // k receives the peak's index, around which the centroid and parabola are built; for an
        // interior peak the centroid uses points k − 1..k + 1.
        peak = GetPeakWavelength2(wl, values, count, &k);
        if (k < 2)
            centroid = Centroid2(wl + 2, values + 2, 1);
        else if (k > count - 3)
            centroid = Centroid2(wl + count - 3, values + count - 3, 2);
        else
            centroid = Centroid2(wl + k - 1, values + k - 1, 3);
        // The parabola needs both neighbours of the peak inside the spectrum.
        if (k > 2 && k + 1 < count) {
            float cof[3] = {};
            CPolyFit fitter;
            // With cof[i] as the coefficient of xⁱ, the vertex is −cof[1]/(2·cof[2]); y = −(x −
            // 500)² gives cof[1] = 1000, cof[2] = −1 and a vertex of 500. A zero quadratic term is
            // skipped.
            if (fitter.PolynomialCof(wl + k - 1, values + k - 1, 2, cof) == 1 && cof[2] != 0.0f)
                parabola = -cof[1] / (2.0f * cof[2]);
        }
        // A vertex outside the wavelength range, or NaN, is replaced by the centroid.
        if (!(parabola >= wl[0] && parabola <= wl[count - 1])) parabola = centroid;
        try {
            // Copies to double for CPeakWavelength; a failed allocation leaves gaussian and fit at
            // 0.
            const std::vector<double> dwl(wl, wl + count), dv(values, values + count);
            double maxValue, amplitude, centre, sigma, width, residual, vertex;
            CPeakWavelength p;
            if (p.Gaussian(dwl, dv, maxValue, amplitude, centre, sigma, width, residual, vertex) == 1) {
                gaussian = static_cast<float>(centre);
                fit = static_cast<float>(vertex);
            }
        } catch (const std::bad_alloc&) {
        }
    }
    // Each output is written only when its pointer is non-null.
    if (peakWavelength) *peakWavelength = peak;
    if (centroidWavelength) *centroidWavelength = centroid;
    if (parabolaWavelength) *parabolaWavelength = parabola;
    if (gaussianWavelength) *gaussianWavelength = gaussian;
    if (fitWavelength) *fitWavelength = fit;
    return 1;
}

}  // extern "C"
