#include "kvmath/colour_rendition.h"

#include "colorimetry/cie_tables.h"
#include "colorimetry/colour_rendition_internal.h"
#include "colorimetry/grid_tables.h"
#include "kvmath/cie_data.h"
#include "kvmath/interpolation.h"
#include "kvmath/tristimulus.h"
#include "numerics/lane_integration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kRef = kvmath::kTm30ReferencePoints;  // 380-780 nm, 5 nm
constexpr int kFine = 401;                          // 380-780 nm, 1 nm
constexpr int kSamples = 99;
constexpr int kBins = 16;
constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 57.29577951308232;  // 180 / pi

template <int N>
std::array<float, N> grid(float start, float step) {
    std::array<float, N> g{};
    for (int i = 0; i < N; ++i) g[i] = start + step * static_cast<float>(i);
    return g;
}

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
    double X, Y, Z;     // CIE 1964, the side's white at Y = 100
    double Ra, Ga, Ba;  // compressed cone responses
    double a, b, h;     // opponent coordinates, hue in degrees
    double J, M;
    double Jp, ap, bp;  // CAM02-UCS
};

constexpr double kCat02[3][3] = {{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
// The inverse as published, rounded to five decimals; results are compared
// with other instruments that use this rounding.
constexpr double kCat02Inverse[3][3] = {
    {1.09612, -0.27887, 0.18275}, {0.45437, 0.47353, 0.07210}, {-0.00963, -0.00570, 1.01533}};
constexpr double kHpe[3][3] = {{0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}};

void apply(const double m[3][3], const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
}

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
    std::vector<float> illuminant;
    double white[3];
    Appearance samples[kSamples];
};

// The 99 reflectances interleaved for IntegrateLanes, and after them a lane of
// ones: times the illuminant it is the illuminant itself (1 x is x).
constexpr int kWhiteLane = kSamples;
constexpr int kLaneStride = (kSamples + 1 + 7) / 8 * 8;

const std::vector<float>& reflectanceLanes() {
    static const std::vector<float> lanes = [] {
        std::vector<float> l(static_cast<size_t>(kFine) * kLaneStride, 0.0f);
        for (int j = 0; j < kFine; ++j) {
            float* row = l.data() + static_cast<size_t>(j) * kLaneStride;
            for (int s = 0; s < kSamples; ++s) row[s] = kvmath::cie::kTm30Samples[s][j];
            row[kWhiteLane] = 1.0f;
        }
        return l;
    }();
    return lanes;
}

// Tristimulus values of the white and of the samples under the side's light:
// X10, Y10, Z10 as ColorimetricCalc2 (absolute) and CalcTristimulusXYZ1964_2
// give them for the illuminant and for each sample times the illuminant, all
// from one pass. `observers` holds the colour-matching functions on the grid.
int tristimulus(Side* side, const kvmath::GridTables& observers) {
    const float* weights[] = {observers.row(CIE_1964_X), observers.row(CIE_1964_Y), observers.row(CIE_1964_Z)};
    float integral[3 * kLaneStride];
    kvmath::IntegrateLanes({grid1nm().data(), kFine, 0, kFine - 1, reflectanceLanes().data(), kLaneStride,
                            side->illuminant.data(), weights, 3},
                           integral);
    auto component = [&](int c, int lane) { return std::fabs(integral[c * kLaneStride + lane]); };
    const double y10 = component(1, kWhiteLane) * KV_ABSOLUTE_FACTOR;
    if (!std::isfinite(y10) || y10 == 0.0) return -5;
    for (int s = 0; s < kSamples; ++s) {
        Appearance& a = side->samples[s];
        a.X = (component(0, s) * KV_ABSOLUTE_FACTOR) * (100.0 / y10);
        a.Y = (component(1, s) * KV_ABSOLUTE_FACTOR) * (100.0 / y10);
        a.Z = (component(2, s) * KV_ABSOLUTE_FACTOR) * (100.0 / y10);
    }
    const float w[3] = {component(0, kWhiteLane), component(1, kWhiteLane), component(2, kWhiteLane)};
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
            x.h = std::atan(x.b / x.a) * kDegrees;
            if (x.a < 0.0)
                x.h += 180.0;
            else if (x.b < 0.0)
                x.h += 360.0;
        }
    for (int s = 0; s < 2; ++s)
        for (auto& x : sides[s]->samples) {
            const double A = (2.0 * x.Ra + x.Ga + x.Ba / 20.0 - 0.305) * 1.0003;
            x.J = 100.0 * std::pow(A / 39.5011, 1.329768);
        }
    const double chromaFactor = std::pow(1.64 - std::pow(0.29, 0.2), 0.73);
    const double flRoot = std::pow(kFL, 0.25);
    for (int s = 0; s < 2; ++s)
        for (auto& x : sides[s]->samples) {
            const double et = (std::cos(x.h * kPi / 180.0 + 2.0) + 3.8) / 4.0;
            const double den = x.Ra + x.Ga + 21.0 * x.Ba / 20.0;
            if (den == 0.0) return -8;
            // 50000/13 times Nc Ncb
            const double t = et * std::sqrt(x.a * x.a + x.b * x.b) * 3847.3076923076924 / den;
            const double C = std::pow(t, 0.9) * std::sqrt(x.J / 100.0) * chromaFactor;
            x.M = C * flRoot;
        }
    for (int s = 0; s < 2; ++s)
        for (auto& x : sides[s]->samples) {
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

double gamutArea(const double a[kBins], const double b[kBins]) {
    double sum = 0.0;
    for (int i = 0; i < kBins; ++i) {
        const int prev = (i + kBins - 1) % kBins;
        sum += (a[i] + a[prev]) * (b[prev] - b[i]);
    }
    return 0.5 * sum;
}

}  // namespace

namespace kvmath {

int Tm30PlanckianReference(float T, double out[81]) {
    constexpr double c2 = 0.014388;  // m K
    // lambda^-5 does not depend on the temperature: taken once per wavelength.
    struct Wavelength {
        double lambda, inverseFifth;
    };
    static const auto wavelengths = [] {
        std::array<Wavelength, kRef + 1> w{};
        for (int i = 0; i < kRef; ++i) w[i].lambda = (380.0 + 5.0 * i) * 1e-9;
        w[kRef].lambda = 560e-9;
        for (Wavelength& x : w) x.inverseFifth = std::pow(x.lambda, -5.0);
        return w;
    }();
    auto planck = [T](const Wavelength& w) { return w.inverseFifth / (std::exp(c2 / (w.lambda * T)) - 1.0); };
    const double at560 = planck(wavelengths[kRef]);
    for (int i = 0; i < kRef; ++i) out[i] = planck(wavelengths[i]) / at560;
    return normalise(out);
}

int Tm30DaylightReference(float T, double out[81]) {
    const double t = T;
    const double xD = t <= 7000.0 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                                  : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
    const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
    const double M = 0.0241 + 0.2562 * xD - 0.7341 * yD;
    const double M1 = (-1.3515 - 1.7703 * xD + 5.9114 * yD) / M;
    const double M2 = (0.0300 - 31.4424 * xD + 30.0717 * yD) / M;
    const auto& S = cie::kDaylightComponents;
    constexpr int from380 = (380 - 300) / 5;
    for (int i = 0; i < kRef; ++i)
        out[i] = S[0][from380 + i] + M1 * S[1][from380 + i] + M2 * S[2][from380 + i];
    return normalise(out);
}

int Tm30BlendedReference(float T, double out[81]) {
    double P[kRef], S[kRef];
    if (Tm30PlanckianReference(T, P) < 0 || Tm30DaylightReference(T, S) < 0) return -1;
    const float w = (5500.0f - T) / 1000.0f;
    for (int i = 0; i < kRef; ++i) out[i] = w * P[i] + (1.0f - w) * S[i];
    return kRef;
}

int Tm30Reference(float T, double out[81]) {
    if (T <= 4500.0f) return Tm30PlanckianReference(T, out);
    if (T >= 5500.0f) return Tm30DaylightReference(T, out);
    return Tm30BlendedReference(T, out);
}

}  // namespace kvmath

extern "C" int ColorRenditionAnalysis(const float* wavelengths, const float* values, int count, float cct, int, int,
                                      int, double* rf, double* rg) {
    if (!(cct > 0.0f)) return -1;
    if (!wavelengths || !values || count < 3) return -2;
    if (!(wavelengths[0] <= 380.0f) || !(wavelengths[count - 1] >= 780.0f)) return -3;
    double reference[kRef];
    if (kvmath::Tm30Reference(cct, reference) < 0) return -4;

    auto test = std::make_unique<Side>();
    auto ref = std::make_unique<Side>();
    test->illuminant.resize(kFine);
    ref->illuminant.resize(kFine);
    LinearInterpolation(wavelengths, values, count, grid1nm().data(), test->illuminant.data(), kFine);
    float reference5nm[kRef];
    for (int i = 0; i < kRef; ++i) reference5nm[i] = static_cast<float>(reference[i]);
    LinearInterpolation(grid5nm().data(), reference5nm, kRef, grid1nm().data(), ref->illuminant.data(), kFine);

    // ColorimetricCalc2 of the illuminant fails on the grid's resampling alone,
    // and with it every later step.
    const auto observers = kvmath::TablesOnGrid(kvmath::GridTableSet::Observers, grid1nm().data(), kFine);
    if (!observers || std::any_of(observers->status.begin(), observers->status.end(), [](int s) { return s != 1; }))
        return -5;
    Side* sides[2] = {test.get(), ref.get()};
    for (Side* s : sides)
        if (const int status = tristimulus(s, *observers); status != 1) return status;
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
        const int bin = hueBin(r.h);
        ++binCount[bin];
        binA[0][bin] += t.ap;
        binB[0][bin] += t.bp;
        binA[1][bin] += r.ap;
        binB[1][bin] += r.bp;
    }
    const double meanDE = sum * 0.010101010101010102;
    const double fidelity = 10.0 * std::log(std::exp((100.0 - 7.54 * meanDE) / 10.0) + 1.0);
    if (rf) *rf = fidelity;

    for (int k = 0; k < kBins; ++k)
        if (binCount[k] > 0)
            for (int s = 0; s < 2; ++s) {
                binA[s][k] /= binCount[k];
                binB[s][k] /= binCount[k];
            }
    const double areaRef = gamutArea(binA[1], binB[1]);
    if (areaRef == 0.0) return -10;
    if (rg) *rg = 100.0 * gamutArea(binA[0], binB[0]) / areaRef;
    return 1;
}
