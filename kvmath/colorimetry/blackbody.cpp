/*
 * Evaluates Planck's law in several forms. BlackBodyCurve samples spectral exitance over a
 * wavelength grid. WattFlux and WattDerivative give the band-integrated exitance and its
 * temperature derivative from a series. BlackBodyToCIEUCS samples a 360-830 nm curve, integrates
 * it to 1931 XYZ and converts that to xyz, 1960 uv and 1976 u'v'; BlackBodyLocus repeats this for
 * each temperature. The curve and peak functions reject temperatures outside (0, 100000] K.
 */
#include "kvmath/cct.h"

#include "kvmath/chromaticity.h"
#include "kvmath/tristimulus.h"

#include <cmath>

namespace {

constexpr double kC1 = 37418.32;  // W um^4 / cm^2
constexpr double kC2 = 14387.86;  // um K
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxTerms = 1000000;

bool temperatureValid(float t) { return t > 0.0f && t <= 100000.0f; }

// Sum over n >= 1 of [g(n x2) - g(n x1)] / n^4, the band integral of Planck's law.
template <typename G, typename Done>
double bandSeries(double x1, double x2, G g, Done done) {
    double sum = 0.0;
    // The loop runs at most kMaxTerms terms and stops earlier when done reports convergence.
    for (int n = 1; n <= kMaxTerms; ++n) {
        const double n4 = static_cast<double>(n) * n * n * n;
        const double term = (g(n * x2) - g(n * x1)) / n4;
        const double before = sum;
        sum += term;
        if (done(term, before, sum)) break;
    }
    return sum;
}

}  // namespace

extern "C" {

float WeinDisplacementLaw(float temperatureK) {
    if (!temperatureValid(temperatureK)) return -1.0f;
    return static_cast<float>(1.9864775901806078e-25 / (6.856665e-23 * temperatureK));
}

int BlackBodyCurve(float temperatureK, float startUm, float endUm, float stepUm, float* values) {
    if (!(startUm < endUm)) return -1;
    if (!(stepUm > 0.0f)) return -2;
    if (!values) return -3;
    if (!temperatureValid(temperatureK)) return -5;
    // There are n = ceil(span / step) + 1 samples from startUm, so the last can pass endUm: 1 to 2
    // um by 0.3 gives 5 values, the last at 2.2 um. values must hold n floats, at most 9999.
    const float span = std::ceil((endUm - startUm) / stepUm);
    if (!(span <= 9998.0f)) return -4;
    const int n = static_cast<int>(span) + 1;
    for (int i = 0; i < n; ++i) {
        const double lambda = startUm + static_cast<float>(i) * stepUm;
        // expm1 keeps the denominator precise when C2 / (lambda T) is small, at long wavelengths
        // or high temperatures.
        values[i] = static_cast<float>(kC1 / (std::pow(lambda, 5) * std::expm1(kC2 / (lambda * temperatureK))));
    }
    return 1;
}

float WattFlux(float temperatureK, float fromUm, float toUm) {
    if (!(fromUm < toUm) || !(temperatureK > 0.0f) || !(fromUm > 0.0f)) return 0.0f;
    const double t = temperatureK;
    // With x = C2 / (lambda T), fromUm < toUm makes x1 > x2; each term is the tail from x2 minus
    // the tail from x1.
    const double x1 = kC2 / (t * fromUm), x2 = kC2 / (t * toUm);
    auto F = [](double s) { return std::exp(-s) * (((s + 3) * s + 6) * s + 6); };
    const double sum = bandSeries(x1, x2, F, [](double term, double, double s) {
        // Relative stop: the latest term is within 1e-8 of the running sum.
        return std::fabs(term) <= 1e-8 * std::fabs(s);
    });
    // The series is scaled by T^4 to give the band's exitance.
    return static_cast<float>(t * t * t * t * 2.77939069262783e-13 * kPi * sum);
}

float WattDerivative(float temperatureK, float fromUm, float toUm) {
    if (!(fromUm < toUm) || !(temperatureK > 0.0f) || !(fromUm > 0.0f)) return 0.0f;
    const double t = temperatureK;
    const double x1 = kC2 / (t * fromUm), x2 = kC2 / (t * toUm);
    auto G = [](double s) { return std::exp(-s) * ((((s + 4) * s + 12) * s + 24) * s + 24); };
    const double sum = bandSeries(x1, x2, G, [](double, double before, double s) {
        // This is the same relative stop, tested as the change in the sum.
        return std::fabs(s - before) <= 1e-8 * std::fabs(s);
    });
    // The derivative series is scaled by T^3 rather than T^4.
    return static_cast<float>(kC1 / std::pow(kC2, 4) * t * t * t * sum);
}

int BlackBodyToCIEUCS(float temperatureK, float XYZ[3], float xyz[3], float uv[2], float uvPrime[2]) {
    float curve[471], tri[3], chroma[3], uv60[2], uv76[2];
    // 0.36-0.83 um at 0.001 um matches the 360-830 nm grid at 1 nm handed to
    // CalcTristimulusXYZ1931.
    if (BlackBodyCurve(temperatureK, 0.36f, 0.83f, 0.001f, curve) != 1) return -1;
    const typ_wlinfo grid{360.0f, 830.0f, 1.0f};
    if (CalcTristimulusXYZ1931(curve, &grid, tri) != 1) return -2;
    if (TristimulusXYZTOCIE1931xyz(tri, chroma) != 1) return -3;
    if (TristimulusXYZToCIE1960uv(tri, uv60) != 1) return -4;
    if (TristimulusXYZToUCS1976uv(tri, uv76) != 1) return -5;
    // Outputs are written only after every stage has succeeded, and a null output is skipped.
    for (int i = 0; i < 3; ++i) {
        if (XYZ) XYZ[i] = tri[i];
        if (xyz) xyz[i] = chroma[i];
    }
    for (int i = 0; i < 2; ++i) {
        if (uv) uv[i] = uv60[i];
        if (uvPrime) uvPrime[i] = uv76[i];
    }
    return 1;
}

int BlackBodyLocus(int kind, const float* temperaturesK, int count, float* first, float* second) {
    // -99 is checked before the null array. A failing temperature returns its BlackBodyToCIEUCS
    // code, with earlier entries already written.
    if (count <= 0) return -99;
    if (!temperaturesK) return -1;
    for (int i = 0; i < count; ++i) {
        float XYZ[3], xyz[3], uv[2], uvp[2];
        const int status = BlackBodyToCIEUCS(temperaturesK[i], XYZ, xyz, uv, uvp);
        if (status != 1) return status;
        // kind 0 gives x, y; kind 1 gives 1960 u, v; kind 2 gives 1976 u', v'. Any other kind, or
        // a null output array, computes without writing.
        const float* pair = kind == 0 ? xyz : kind == 1 ? uv : kind == 2 ? uvp : nullptr;
        if (pair && first && second) {
            first[i] = pair[0];
            second[i] = pair[1];
        }
    }
    return 1;
}

}  // extern "C"
