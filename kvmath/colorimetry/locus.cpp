#include "colorimetry/locus.h"

#include "colorimetry/cie_tables.h"
#include "kvmath/chromaticity.h"
#include "kvmath/polyfit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kvmath::locus {
namespace {

const float* chartX() { return cie::kCie1931Chart[0]; }
const float* chartY() { return cie::kCie1931Chart[1]; }
constexpr int kChart = CIE1931_CHART_POINTS;  // 360-700 nm

// x of point j (0..9) of nanometre k: the chart x plus tenths of the 1-nm change
// of x before it (after it for the first nanometre).
float fineX(int k, int j) {
    if (k == 0) return chartX()[0] - static_cast<float>(j) * 8.000434e-6f;
    const float step = (chartX()[k] - chartX()[k - 1]) / 10.0f;
    return chartX()[k] + static_cast<float>(j) * step;
}

// Neville through the five chart points first..first+4 (one-based arrays).
bool neville(const float* abscissa, const float* ordinate, int first, float at, float* out) {
    float xa[6], ya[6];
    for (int i = 0; i < 5; ++i) xa[i + 1] = abscissa[first + i], ya[i + 1] = ordinate[first + i];
    float dy = 0.0f;
    CPolyFit fit;
    return fit.PolynomialInt(xa, ya, 5, at, out, &dy) == 1;
}

FineLocus build() {
    FineLocus f{};
    // y follows the locus as a smooth function of wavelength: a quartic through
    // five chart points around the nanometre, in wavelength rather than in x,
    // because x turns back near 505 nm and is nearly constant at the red end.
    float nm[kChart];
    for (int i = 0; i < kChart; ++i) nm[i] = static_cast<float>(i);
    for (int k = 0; k < kChart - 1; ++k) {
        const int first = std::clamp(k - 1, 0, kChart - 5);
        for (int j = 0; j < 10; ++j) {
            const int i = 10 * k + j;
            f.x[i] = fineX(k, j);
            if (j == 0 || !neville(nm, chartY(), first, static_cast<float>(k) + 0.1f * static_cast<float>(j), &f.y[i]))
                f.y[i] = chartY()[k];
        }
        f.x[10 * k] = chartX()[k];
    }
    f.x[kFinePoints - 1] = chartX()[kChart - 1];
    f.y[kFinePoints - 1] = chartY()[kChart - 1];
    f.minX = *std::min_element(f.x, f.x + kFinePoints);
    f.maxX = *std::max_element(f.x, f.x + kFinePoints);
    f.minY = *std::min_element(f.y, f.y + kFinePoints);
    f.maxY = *std::max_element(f.y, f.y + kFinePoints);
    return f;
}

}  // namespace

const FineLocus& fine() {
    static const FineLocus table = build();
    return table;
}

}  // namespace kvmath::locus

extern "C" {

int GetCIE1931InterpolatedData(float* x, float* y, typ_wlinfo* range) {
    const auto& f = kvmath::locus::fine();
    if (x) std::memcpy(x, f.x, sizeof f.x);
    if (y) std::memcpy(y, f.y, sizeof f.y);
    if (range) *range = typ_wlinfo{360.0f, 700.0f, 0.1f};
    return 1;
}

int GetCIE1931InterpolatedData2(float* x, float* y, float* wavelengths, int* count) {
    if (count) *count = kvmath::locus::kFinePoints;
    GetCIE1931InterpolatedData(x, y, nullptr);
    if (wavelengths)
        for (int i = 0; i < kvmath::locus::kFinePoints; ++i) wavelengths[i] = 360.0f + 0.1f * static_cast<float>(i);
    return 1;
}

int CIE1931DiagramInterpolated(float** wavelengths, float** x, float** y, typ_wlinfo* range) {
    using namespace kvmath::locus;
    constexpr int kAllocated = 3411;
    if (!wavelengths || !x || !y) return -2;
    float* w = static_cast<float*>(std::calloc(kAllocated, sizeof(float)));
    float* xs = static_cast<float*>(std::calloc(kAllocated, sizeof(float)));
    float* ys = static_cast<float*>(std::calloc(kAllocated, sizeof(float)));
    auto fail = [&] {
        std::free(w), std::free(xs), std::free(ys);
        *wavelengths = *x = *y = nullptr;
        return -2;
    };
    if (!w || !xs || !ys) return fail();
    // y as a polynomial in x through the five chart points around each nanometre.
    for (int k = 0; k < kChart - 1; ++k) {
        const bool window = k + 3 < kChart && !(k >= 1 && chartX()[k + 2] == chartX()[k + 3]);
        for (int j = 0; j < 10; ++j) {
            const int i = 10 * k + j;
            xs[i] = fineX(k, j);
            w[i] = 360.0f + static_cast<float>(k) + static_cast<float>(j) / 10.0f;
            if (window) {
                if (!neville(chartX(), chartY(), k == 0 ? 0 : k - 1, xs[i], &ys[i])) return fail();
            } else {
                // The last nanometres: 699 and 700 nm share x and the window would
                // run past the chart, so y continues the change of the nanometre before.
                ys[i] = chartY()[k] + static_cast<float>(j) * (chartY()[k] - chartY()[k - 1]) / 10.0f;
            }
        }
    }
    w[kFinePoints - 1] = 700.0f;
    xs[kFinePoints - 1] = chartX()[kChart - 1];
    ys[kFinePoints - 1] = chartY()[kChart - 1];
    *wavelengths = w, *x = xs, *y = ys;
    if (range) *range = typ_wlinfo{360.0f, 700.0f, 0.1f};
    return 1;
}

}  // extern "C"
