// The simulated unit's spectra: noise, the built-in sample, a CIE table, a
// Gaussian or nothing scaled to the converter's range, the flat test, and the
// demo Gaussian of the two-region scan.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kvmath/cie_data.h"
#include "kvmath/detector.h"
#include "kvmath/interpolation.h"
#include "kvmath/wavelength_grid.h"
#include "platform/ui/ui.h"
#include "platform/win/crt_rand.h"
#include "spexar_pexa.h"
#include "spexar_pexa_panels.h"
#include "spexarinterface.h"

namespace {

// The simulated active length and the size of the built-in sample buffer.
constexpr int kDemoPixels = 1024;
// Shapes 0..9 are the CIE tables of that code, 10 a Gaussian, 11 nothing.
constexpr int kDemoShapes = 11;
constexpr int kGaussianShape = 10;
// The Gaussian shape fills pixels 400..599, centred on 500.
constexpr int kGaussianFirst = 400;
constexpr int kGaussianPoints = 200;
constexpr int kMaxGaussianWidth = 15;
// An automatic demo time is rand × 1200 / kRandMax + 15, so it lies in 15..1215 ms.
constexpr int kMaxDemoTimeMs = 1200;
constexpr int kLeastDemoTimeMs = 15;
constexpr double kFullScale = 0.85;  // of the unit's maximum intensity
constexpr double kSmallestPeak = 1e-10;
constexpr double kLeastPulse = 1e-6;

// Evenly spread over 0..1 inclusive; times the noise box it gives the added counts.
double Uniform() { return win::rand() / static_cast<double>(win::kRandMax); }

// The pixels the record holds of the active length.
int RecordPixels() { return std::clamp(KvDACQGetArrayActiveLength(), 0, KVDACQ_MAX_PIXELS); }

// Pixel numbers run from 1, not 0.
void NumberPixels(int n) {
    for (int i = 0; i < n; ++i) g_SensorSettings.pixelNumbers[i] = i + 1;
}

}  // namespace

int NorvikDemoMeasure(int, int autoIntegrationTime, int, int flatTest, int dark, int, float) {
    int sampleTest = 0, noise = 0;
    ui::GetCtrlVal(SpectroPanel(), NorvikPANEL_WLCALTEST, &sampleTest);
    ui::GetCtrlVal(SpectroPanel(), NorvikPANEL_DEMONOISE, &noise);
    KvDACQUnitSettings& s = g_SensorSettings;
    // A dark scan is noise only, each pixel in 0..noise counts.
    if (dark != 0) {
        const int n = RecordPixels();
        for (int i = 0; i < n; ++i) s.spectrum[i] = Uniform() * noise;
        NumberPixels(n);
        return 1;
    }
    if (sampleTest != 0) {
        int32_t sample[kDemoPixels] = {};
        GetPexaWLSpectralSample(sample);
        const int n = RecordPixels();
        // Pixels past the 1024-sample buffer are zero.
        for (int i = 0; i < n; ++i) s.spectrum[i] = i < kDemoPixels ? sample[i] : 0.0;
        NumberPixels(n);
        return 1;
    }

    std::vector<float> shape(std::max(CIE_TABLE_MAX_POINTS, kDemoPixels), 0.0f);
    typ_wlinfo range{0.0f, kDemoPixels - 1.0f, 1.0f};
    // k lies in 0..11; 11 comes only when rand equals kRandMax and leaves the shape all zero.
    const int k = win::rand() * kDemoShapes / win::kRandMax;
    if (k < kGaussianShape) {
        GetCIEData(k, shape.data(), &range);
    } else if (k == kGaussianShape) {
        // The width w lies in 1..15; its peak is 1/sqrt(2w), for example about 0.354 at w = 4,
        // though it is normalised below.
        const int w = std::max(1, win::rand() * kMaxGaussianWidth / win::kRandMax);
        for (int m = -kGaussianPoints / 2; m < kGaussianPoints / 2; ++m)
            shape[kGaussianFirst + kGaussianPoints / 2 + m] =
                static_cast<float>(std::exp(-double(m) * m / (2.0 * w * w)) / std::sqrt(2.0 * w));
    }
    if (autoIntegrationTime == 1)
        s.integrationTimeMs = win::rand() * kMaxDemoTimeMs / win::kRandMax + kLeastDemoTimeMs;

    // Set before RecordPixels, so n below reads 1024, clamped to KVDACQ_MAX_PIXELS.
    KvDACQSetArrayActiveLength(kDemoPixels);
    const typ_wlinfo resampled{range.start, range.end, WLStepSize(range.start, range.end, kDemoPixels)};
    std::vector<float> values(std::max(WLNumPts(&resampled), kDemoPixels), 0.0f);
    Interpolate(shape.data(), &range, values.data(), &resampled);
    float peak = 0.0f;
    MaxArray(values.data(), WLNumPts(&resampled), &peak);
    // An empty shape (peak under 1e-10) divides by 1, so the spectrum is noise only.
    const double m = peak < kSmallestPeak ? 1.0 : peak;
    const int fullScale = static_cast<int>(kFullScale * s.maxIntensity);
    const int n = RecordPixels();
    for (int i = 0; i < n; ++i) {
        if (flatTest == 1) {
            // The flat test gives 100 counts for region 0, 200 for region 1 and 300 for the joined
            // record.
            s.spectrum[i] = (g_ActiveRegion + 1) * 100.0;
        } else {
            // For example, a point at half the peak with maxIntensity 65535 gives 27852 counts
            // plus noise, floored; negatives become 0.
            const double v = std::floor(values[i] / m * fullScale + Uniform() * noise);
            s.spectrum[i] = v < 0.0 ? 0.0 : v;
        }
        s.pixelNumbers[i] = i + 1;
    }
    return 1;
}

int GaussianPulse(double* values, int n, double amplitude, double width, int centre) {
    for (int i = 0; i < n; ++i) {
        const double z = (i - centre) / width;
        const double v = amplitude * std::exp(-z * z / 2.0);
        values[i] = v < kLeastPulse ? 0.0 : v;
    }
    return n;
}

int NorvikDemoMeasureGaussian(int, int centrePixel, double amplitude, float width) {
    // Writes only the spectrum over the record's pixels; pixel numbers keep their last values.
    GaussianPulse(g_SensorSettings.spectrum, RecordPixels(), amplitude, width, centrePixel);
    return 1;
}

int NorviktogglePixel(const int* wavelength) {
    // The polynomial's degree is the valid-term count minus 1, searched over the active length.
    return PixelFromWavelengthPolyCal(g_WavelengthPoly, g_WavelengthPolyCount - 1, *wavelength,
                                      KvDACQGetArrayActiveLength());
}

void Spexar_SetDemoGaussianFlag(int on, int centrePixel, double amplitude) {
    // Only stored here; the scan code elsewhere reads these three values.
    g_DemoGaussian = on;
    g_DemoGaussianCentre = centrePixel;
    g_DemoGaussianAmplitude = amplitude;
}
