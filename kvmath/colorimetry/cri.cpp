#include "kvmath/cri.h"

#include "colorimetry/cie_tables.h"
#include "colorimetry/cri_internal.h"
#include "kvmath/cct.h"
#include "kvmath/integration.h"
#include "kvmath/chromaticity.h"
#include "kvmath/interpolation.h"
#include "kvmath/spectral_arithmetic.h"
#include "kvmath/tristimulus.h"
#include "colorimetry/grid_tables.h"
#include "numerics/interpolation_internal.h"
#include "numerics/lane_integration.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kPoints2nm = CRI_SAMPLE_POINTS_2NM;

// Wavelengths of the built-in tables as the resampling routines take them.
template <int N>
std::array<float, N> grid(float start, float step) {
    std::array<float, N> g{};
    for (int i = 0; i < N; ++i) g[i] = start + step * static_cast<float>(i);
    return g;
}

const std::array<float, kPoints2nm>& grid2nm() {
    static const auto g = grid<kPoints2nm>(360.0f, 2.0f);
    return g;
}

const float* sample5nm(int index) {
    return index < 14 ? kvmath::cie::kTestColourSamples[index] : kvmath::cie::kCriSample15;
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

// Room for the product of a sample and a uniform spectrum: the overlap holds
// no more points than the finer of the two grids, plus rounding.
size_t productRoom(const typ_wlinfo* grid) {
    const int n = WLNumPts(grid);
    return static_cast<size_t>(n > CRI_SAMPLE_POINTS_5NM ? n : CRI_SAMPLE_POINTS_5NM) + 2;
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
    const Seen testSource{testXYZ[0][1], testCh[0]}, refSource{refXYZ[0][1], refCh[0]};
    for (int i = 0; i < 16; ++i)
        R[i] = specialIndex(testSource, refSource, {testXYZ[1 + i][1], testCh[1 + i]},
                            {refXYZ[1 + i][1], refCh[1 + i]}, false);
    finish(R, testCh[0], refCh[0], cct, result);
    return 1;
}

// A caller's uniform reference counts as given from 50 valid points on.
bool referenceGiven(const float* values, const typ_wlinfo* g) {
    if (!values || !g) return false;
    if (!(g->start >= 0.0f && g->start <= g->end && g->step >= 1e-7f && g->step <= g->end)) return false;
    const double n = static_cast<double>(g->end - g->start) / g->step + 1.001;
    return n >= CRI_MIN_REFERENCE_POINTS;
}

// Product of two uniform spectra integrated over its own grid by the
// trapezoid rule. The product stays in `out` (on `outRange`) for later use.
int productIntegral(const float* a, const typ_wlinfo* ra, const float* b, const typ_wlinfo* rb,
                    std::vector<float>* out, typ_wlinfo* outRange, float* integral) {
    *integral = 0.0f;
    const int na = WLNumPts(ra), nb = WLNumPts(rb);
    try {
        out->assign(static_cast<size_t>(na > nb ? na : nb) + 2, 0.0f);
    } catch (const std::bad_alloc&) {
        return -4;
    }
    const int status = MultiplySpectralFiles(a, ra, b, rb, out->data(), outRange);
    if (status != 1) return status;
    Integrate(out->data(), WLNumPts(outRange), outRange->step, integral);
    return 1;
}

bool spansSampleRange(const float* wl, int n) { return wl[0] <= 360.0f && wl[n - 1] >= 830.0f; }

// The resampling of one sample table onto the test wavelengths.
struct SampleSource {
    const float* wl;
    const float* values;
    int count;
};

}  // namespace

namespace kvmath {

int CriDaylightCurve(float cct, float* values, int count) {
    if (!values || count <= 0) return 1;
    if (count > kPoints2nm) count = kPoints2nm;
    const double T = cct;
    // The coefficients of x_D are kept in the rounded form the instrument has
    // always used; certificates compare against them.
    const double xD = T <= 7000.0 ? -4.6e9 / (T * T * T) + 3.0e6 / (T * T) + 99.0 / T + 0.24
                                  : -2.0e9 / (T * T * T) + 1.9e6 / (T * T) + 247.0 / T + 0.23704;
    const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
    const double M = 0.0241 + 0.2562 * xD - 0.7341 * yD;
    const double M1 = (-1.3515 - 1.7703 * xD + 5.9114 * yD) / M;
    const double M2 = (0.0300 - 31.4424 * xD + 30.0717 * yD) / M;
    const auto& S = cie::kDaylightComponents2nm;
    for (int i = 0; i < count; ++i) values[i] = static_cast<float>(S[0][i] + M1 * S[1][i] + M2 * S[2][i]);
    return 1;
}

int CriReferenceIlluminant(float cct, float values[236]) {
    if (!(cct >= 5000.0f && cct <= 25000.0f)) {
        // BlackBodyCurve works out its point count from the float range; keep room
        // for a few more than the grid should it round up.
        float planck[kPoints2nm + 4];
        const int status = BlackBodyCurve(cct, 0.36f, 0.83f, 0.002f, planck);
        if (status != 1) return status;
        std::memcpy(values, planck, sizeof(float) * kPoints2nm);
        return 1;
    }
    return CriDaylightCurve(cct, values, kPoints2nm);
}

}  // namespace kvmath

extern "C" {

int CRI_DefaultCalc2X(const float* referenceWavelengths, const float* referenceValues, int referenceCount,
                      const float* wavelengths, const float* values, int count, float cct,
                      const float* sample15Wavelengths, const float* sample15Values, int sample15Count,
                      const float* sample16Wavelengths, const float* sample16Values, int sample16Count,
                      CriResult* result) {
    if (result) *result = CriResult{};
    if (!(cct >= 1000.0f && cct <= 30000.0f)) return -1;
    if (count < 10 || !wavelengths || !values || !result) return -2;

    SampleSource samples[16];
    for (int i = 0; i < 16; ++i) samples[i] = {grid2nm().data(), kvmath::cie::kCriSamples2nm[i], kPoints2nm};
    const SampleSource replacements[2] = {{sample15Wavelengths, sample15Values, sample15Count},
                                          {sample16Wavelengths, sample16Values, sample16Count}};
    bool replaced[16] = {};
    for (int k = 0; k < 2; ++k) {
        const SampleSource& r = replacements[k];
        if (!r.wl || !r.values || r.count <= 0) continue;
        if (!spansSampleRange(r.wl, r.count)) return -3;
        samples[14 + k] = r;
        replaced[14 + k] = true;
    }

    // Resampled tables of the built-in samples and observers come from the
    // store of the test wavelengths; the reference and the caller's samples are
    // resampled here, as Interpolate2 does it but without its stored call.
    const int method = kvmath::InterpolationMethodInUse();
    const auto observers = kvmath::TablesOnGrid(kvmath::GridTableSet::Observers, wavelengths, count);
    const auto builtIn = kvmath::TablesOnGrid(kvmath::GridTableSet::CriSamples, wavelengths, count);
    const size_t n = static_cast<size_t>(count);
    std::vector<float> work, sampleLanes;
    try {
        work.resize(n * 7);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    if (!observers || !builtIn) return -2;
    for (int c = 0; c < 3; ++c)
        if (const int s = observers->status[static_cast<size_t>(c)]; s != 1) return s - 100 * (c + 1);
    float* reference = &work[0];
    float* testProduct[3] = {&work[n], &work[2 * n], &work[3 * n]};
    float* refProduct[3] = {&work[4 * n], &work[5 * n], &work[6 * n]};
    if (referenceCount >= CRI_MIN_REFERENCE_POINTS) {
        const int s = kvmath::Resample(method, referenceWavelengths, referenceValues, referenceCount, wavelengths,
                                       reference, count);
        if (s != 1) return s - 700;
    } else {
        float built[kPoints2nm];
        kvmath::CriReferenceIlluminant(cct, built);  // cannot fail inside 1000-30000 K
        const int s = kvmath::Resample(method, grid2nm().data(), built, kPoints2nm, wavelengths, reference, count);
        if (s != 1) return s - 600;
    }
    for (int c = 0; c < 3; ++c) {
        const float* cmf = observers->row(c);
        for (size_t i = 0; i < n; ++i) {
            testProduct[c][i] = cmf[i] * values[i];
            refProduct[c][i] = cmf[i] * reference[i];
        }
    }

    // Each sample is resampled once and serves both sides: the resampling is
    // deterministic, so a failure always shows on the test side first.
    const float* lanes = builtIn->lanes.data();
    for (int i = 0; i < 16; ++i) {
        int s = builtIn->status[static_cast<size_t>(i)];
        if (replaced[i]) {
            std::vector<float> resampled;
            try {
                if (sampleLanes.empty()) sampleLanes = builtIn->lanes;
                resampled.resize(n);
            } catch (const std::bad_alloc&) {
                return -2;
            }
            const SampleSource& src = samples[i];
            s = kvmath::Resample(method, src.wl, src.values, src.count, wavelengths, resampled.data(), count);
            for (size_t j = 0; j < n; ++j) sampleLanes[j * builtIn->stride + i] = resampled[j];
            lanes = sampleLanes.data();
        }
        if (s != 1) return s - 800;
    }

    // IntegrationDiscrete gives 0 for wavelengths that do not increase strictly.
    SideXYZ testXYZ{}, refXYZ{};
    if (kvmath::StrictlyIncreasing(wavelengths, count)) {
        const int sourceStride = observers->stride, stride = builtIn->stride;
        std::vector<float> sources(static_cast<size_t>(2 * sourceStride)), seen(static_cast<size_t>(6 * stride));
        const float* sourceWeights[] = {values, reference};
        kvmath::IntegrateLanes({wavelengths, count, 0, count - 1, observers->lanes.data(), sourceStride, nullptr,
                                sourceWeights, 2},
                               sources.data());
        const float* sampleWeights[] = {testProduct[0], testProduct[1], testProduct[2],
                                        refProduct[0],  refProduct[1],  refProduct[2]};
        kvmath::IntegrateLanes({wavelengths, count, 0, count - 1, lanes, stride, nullptr, sampleWeights, 6},
                               seen.data());
        for (int c = 0; c < 3; ++c) {
            testXYZ[0][c] = sources[static_cast<size_t>(c)];
            refXYZ[0][c] = sources[static_cast<size_t>(sourceStride + c)];
            for (int i = 0; i < 16; ++i) {
                testXYZ[1 + i][c] = seen[static_cast<size_t>(c * stride + i)];
                refXYZ[1 + i][c] = seen[static_cast<size_t>((3 + c) * stride + i)];
            }
        }
    }

    return fromTristimulus(testXYZ, refXYZ, cct, result);
}

int CRI_DefaultCalc2(const float* referenceWavelengths, const float* referenceValues, int referenceCount,
                     const float* wavelengths, const float* values, int count, float cct, CriResult* result) {
    return CRI_DefaultCalc2X(referenceWavelengths, referenceValues, referenceCount, wavelengths, values, count, cct,
                             nullptr, nullptr, 0, nullptr, nullptr, 0, result);
}

int CRI_Calc(const float* referenceValues, const typ_wlinfo* referenceGrid, const float* values,
             const typ_wlinfo* grid, float R[16], int* warnings) {
    // Cleared first, so that codes of an earlier call cannot pass for new ones.
    int warned = 0;
    if (warnings) warnings[0] = warnings[1] = warnings[2] = 0;
    auto warn = [&](int code) {
        if (warnings) warnings[warned++] = code;
    };
    if (!R) return -1;
    if (referenceGrid && referenceGrid->step >= 10.0f) warn(1);
    if (grid && grid->step >= 10.0f) warn(2);

    float refXYZ[3], testXYZ[3];
    if (CalcTristimulusXYZ1931(referenceValues, referenceGrid, refXYZ) != 1) return -2;
    if (CalcTristimulusXYZ1931(values, grid, testXYZ) != 1) return -3;
    Chroma refCh, testCh;
    if (!sourceChroma(refXYZ, &refCh) || !sourceChroma(testXYZ, &testCh)) return -3;
    const double du = static_cast<double>(testCh.u) - refCh.u, dv = static_cast<double>(testCh.v) - refCh.v;
    if (std::sqrt(du * du + dv * dv) > 0.0054) warn(3);

    std::vector<float> refProduct, testProduct;
    try {
        refProduct.resize(productRoom(referenceGrid));
        testProduct.resize(productRoom(grid));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const typ_wlinfo sampleGrid{360.0f, 830.0f, 5.0f};
    const Seen refSource{refXYZ[1], refCh}, testSource{testXYZ[1], testCh};
    for (int i = 0; i < CRI_SAMPLES; ++i) {
        typ_wlinfo refRange{}, testRange{};
        if (MultiplySpectralFiles(sample5nm(i), &sampleGrid, referenceValues, referenceGrid, refProduct.data(),
                                  &refRange) != 1 ||
            MultiplySpectralFiles(sample5nm(i), &sampleGrid, values, grid, testProduct.data(), &testRange) != 1)
            return -1;
        float refSampleXYZ[3], testSampleXYZ[3];
        if (CalcTristimulusXYZ1931(refProduct.data(), &refRange, refSampleXYZ) != 1 ||
            CalcTristimulusXYZ1931(testProduct.data(), &testRange, testSampleXYZ) != 1)
            return -2;
        float refUv[2], testUv[2];
        if (TristimulusXYZToCIE1960uv(refSampleXYZ, refUv) != 1 || TristimulusXYZToCIE1960uv(testSampleXYZ, testUv) != 1)
            return -3;
        Chroma refSample{refUv[0], refUv[1]}, testSample{testUv[0], testUv[1]};
        shiftFactors(&testSample);
        R[i] = specialIndex(testSource, refSource, {testSampleXYZ[1], testSample}, {refSampleXYZ[1], refSample}, true);
    }
    return 1;
}

int CRI_DefaultCalc(const float* referenceValues, const typ_wlinfo* referenceGrid, const float* values,
                    const typ_wlinfo* grid, const float* cct, CriResult* result) {
    if (!result) return -1;
    *result = CriResult{};
    const float T = cct ? *cct : 0.0f;
    const typ_wlinfo grid2{360.0f, 830.0f, 2.0f};
    const typ_wlinfo cmfGrid{360.0f, 830.0f, 1.0f};
    float reference[kPoints2nm];
    if (referenceGiven(referenceValues, referenceGrid)) {
        const int s = Interpolate(referenceValues, referenceGrid, reference, &grid2);
        if (s != 1) return s;
    } else {
        // Without a temperature there is no reference: the blackbody's own code.
        const int s = cct ? kvmath::CriReferenceIlluminant(T, reference) : -5;
        if (s != 1) return s;
    }

    // The colour-matching functions times each source, then each of those
    // products times every sample. A source product that cannot be formed
    // counts as 0; a failing sample product ends the call.
    const float* sources[2] = {values, reference};
    const typ_wlinfo* sourceGrids[2] = {grid, &grid2};
    std::vector<float> sourceProduct[2][3], sampleProduct;
    typ_wlinfo sourceRange[2][3] = {};
    SideXYZ xyz[2];
    for (int side = 0; side < 2; ++side)
        for (int c = 0; c < 3; ++c)
            productIntegral(kvmath::cie::kCmf1931[c], &cmfGrid, sources[side], sourceGrids[side],
                            &sourceProduct[side][c], &sourceRange[side][c], &xyz[side][0][c]);
    for (int side = 0; side < 2; ++side)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i) {
                typ_wlinfo range{};
                const int s = productIntegral(sourceProduct[side][c].data(), &sourceRange[side][c],
                                              kvmath::cie::kCriSamples2nm[i], &grid2, &sampleProduct, &range,
                                              &xyz[side][1 + i][c]);
                if (s != 1) return s;
            }
    return fromTristimulus(xyz[0], xyz[1], T, result);
}

int GetCRITestColorData(int index, float values[95], typ_wlinfo* grid) {
    if (index < 0 || index >= CRI_SAMPLES) index = 0;
    if (values) std::memcpy(values, sample5nm(index), sizeof(float) * CRI_SAMPLE_POINTS_5NM);
    if (grid) *grid = typ_wlinfo{360.0f, 830.0f, 5.0f};
    return index;
}

}  // extern "C"

static_assert(sizeof(CriResult) == 22 * 4, "CriResult is 22 32-bit words");
static_assert(offsetof(CriResult, Ra) == 64 && offsetof(CriResult, dcFlag1) == 68 &&
                  offsetof(CriResult, highCctFlag) == 76 && offsetof(CriResult, reserved) == 80,
              "CriResult field order");
