// Array-spectrometer corrections and the pixel-to-wavelength polynomial.
#include "kvmath/detector.h"

#include "kvmath/array_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A linear scan over all KV_BAD_PIXELS entries of the list. Entries of -1, as
// DetectorCreateBadPixelMap writes for unused places, never match a pixel index.
bool isListed(const int32_t* list, int pixel) {
    return std::find(list, list + KV_BAD_PIXELS, pixel) != list + KV_BAD_PIXELS;
}

// Mean of the nearest unlisted pixels on each side of p, false when there is
// none (every pixel listed). Listed pixels are never used, so the order of the
// list does not matter.
template <typename T>
bool unlistedNeighbourMean(const T* values, int n, const int32_t* list, int p, double* mean) {
    // Both scans start at p itself, which is listed, so in effect they start at p - 1 and p + 1.
    // With pixels 5 and 6 listed, p = 5 takes the mean of values[4] and values[7]. At an array end
    // only one side contributes, so count is 1.
    double sum = 0.0;
    int count = 0;
    for (int i = p; i >= 0; --i) {
        if (!isListed(list, i)) {
            sum += values[i];
            ++count;
            break;
        }
    }
    for (int i = p; i < n; ++i) {
        if (!isListed(list, i)) {
            sum += values[i];
            ++count;
            break;
        }
    }
    if (count == 0) return false;
    *mean = sum / count;
    return true;
}

template <typename T>
int substituteBadPixels(T* values, int n, const int32_t* list) {
    // A null array or list gives 0; otherwise the result is 1, even for n <= 0. Entries outside 0
    // .. n-1, including -1, are skipped.
    if (!values || !list) return 0;
    for (int k = 0; k < KV_BAD_PIXELS; ++k) {
        const int p = list[k];
        if (p < 0 || p >= n) continue;
        double mean;
        // With every pixel listed there is nothing to take a value from: it stays.
        if (unlistedNeighbourMean(values, n, list, p, &mean)) values[p] = static_cast<T>(mean);
    }
    return 1;
}

// The test is absolute, not relative to the spectrum's level.
constexpr float kSmall = 0.001f;
bool isSmall(float v) { return std::fabs(v) < kSmall; }

// Mercury first, then argon; wavelengths of the published Hg I and Ar I lines to 0.1 nm.
constexpr int kMercuryLines = 10;
constexpr int kArgonLines = 19;
static_assert(kMercuryLines + kArgonLines == KV_SIM_LINES);

// kGridPoints = (1700 - 250) / 0.1 + 1 = 14501, with one point per tenth of a nanometre, both ends
// included.
constexpr double kGridStart = 250.0, kGridEnd = 1700.0, kGridStep = 0.1;
constexpr int kGridPoints = 14501;

// Lines match grid points by their wavelength in tenths of a nanometre, cut.
int tenthCode(float wavelength) { return static_cast<int>(10.0 * static_cast<double>(wavelength)); }

// The grid is built once, on the first call, as a function-local static. A point holds the
// intensity of a line with the same tenth code and 0 elsewhere.
const std::vector<float>& simulatedGrid() {
    static const std::vector<float> grid = [] {
        std::vector<float> g(kGridPoints, 0.0f);
        for (int i = 0; i < kGridPoints; ++i) {
            const int code = tenthCode(static_cast<float>(kGridStart + kGridStep * i));
            // Argon first, so that a mercury line at the same code wins.
            for (int k = kMercuryLines; k < KV_SIM_LINES; ++k)
                if (tenthCode(SimLines[k][0]) == code) g[i] = SimLines[k][1];
            for (int k = 0; k < kMercuryLines; ++k)
                if (tenthCode(SimLines[k][0]) == code) g[i] = SimLines[k][1];
        }
        return g;
    }();
    return grid;
}

constexpr int32_t kPexaSample[KV_PEXA_SAMPLE_PIXELS] = {
#include "numerics/pexa_sample.inc"
};

}  // namespace

extern "C" {

// Each row holds a wavelength in nanometres and the height that line gets on the simulated grid.
const float SimLines[KV_SIM_LINES][2] = {
    {253.7f, 1000}, {284.8f, 400}, {296.7f, 250}, {312.6f, 90},  {365.0f, 600},  {404.7f, 400}, {435.8f, 1000},
    {546.1f, 500},  {577.0f, 50},  {579.1f, 60},  {696.5f, 300}, {706.7f, 300},  {727.3f, 60},  {738.4f, 300},
    {750.4f, 600},  {763.5f, 700}, {772.4f, 400}, {794.8f, 600}, {800.6f, 600},  {801.5f, 700}, {810.4f, 600},
    {811.5f, 1000}, {826.5f, 300}, {840.8f, 400}, {842.5f, 600}, {852.1f, 400},  {912.3f, 1000}, {922.5f, 400},
    {965.8f, 700},
};

int DetectorArrayBadPixelSubd(double* values, int n, const BadPixelList list) {
    return substituteBadPixels(values, n, list);
}

int DetectorArrayBadPixelSub(float* values, int n, const BadPixelList list) {
    return substituteBadPixels(values, n, list);
}

int DetectorArrayBadPixelSubW(uint16_t* values, int n, const BadPixelList list) {
    return substituteBadPixels(values, n, list);
}

// Unlike DetectorArrayBadPixelSubd, this version zeroes the listed pixels first and averages only
// the direct neighbours, which may be listed, zeroed or already replaced, so list order matters.
// At either end the mean of the whole array is used, zeros included. For {1,2,3,4,5} with pixel 0
// listed, the mean is 14/5 = 2.8, which replaces values[0].
int DetectorArrayBadPixelSubdOLD(double* values, int n, const BadPixelList list) {
    if (!values || !list) return 0;
    if (n < 1) return 1;
    for (int k = 0; k < KV_BAD_PIXELS; ++k)
        if (list[k] >= 0 && list[k] < n) values[list[k]] = 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += values[i];
    const double mean = sum / n;
    for (int k = 0; k < KV_BAD_PIXELS; ++k) {
        const int p = list[k];
        if (p < 0 || p >= n) continue;
        values[p] = (p > 0 && p < n - 1) ? (values[p - 1] + values[p + 1]) / 2.0 : mean;
    }
    return 1;
}

// A nonzero flag marks a defective pixel. Since replaced pixels keep their flags, only unflagged
// values are ever averaged. The integer mean truncates: neighbours 10 and 13 give 11. When every
// pixel is flagged, the values stay unchanged.
int DefectivePixelReplacement(uint16_t* values, int n, const float* flags, int flagCount) {
    if (!values || !flags || n != flagCount) return -1;
    for (int i = 0; i < n; ++i) {
        if (flags[i] == 0.0f) continue;
        int sum = 0, count = 0;
        for (int j = i; j >= 0; --j) {
            if (flags[j] == 0.0f) {
                sum += values[j];
                ++count;
                break;
            }
        }
        for (int j = i; j < n; ++j) {
            if (flags[j] == 0.0f) {
                sum += values[j];
                ++count;
                break;
            }
        }
        if (count > 0) values[i] = static_cast<uint16_t>(sum / count);
    }
    return 1;
}

// The list is filled with -1 before anything else, so a null array returns 0 with an empty list.
// The caller's array is changed by adding the value MinArray reports to every pixel. With a mean
// of 1000, a value of 400 is listed (below 500 and 600 away), while 1900 is not. Only the first
// KV_BAD_PIXELS hits are kept.
int DetectorCreateBadPixelMap(float* values, int n, BadPixelList list) {
    if (!list) return 0;
    std::fill(list, list + KV_BAD_PIXELS, -1);
    if (!values || n < 1) return values ? 1 : 0;
    float minimum = 0.0f;
    MinArray(values, n, &minimum);
    for (int i = 0; i < n; ++i) values[i] += minimum;
    const float mean = MEANARRAY(values, n);  // KVMATH_NO_MEAN for a single value
    int listed = 0;
    for (int i = 0; i < n && listed < KV_BAD_PIXELS; ++i) {
        const float v = values[i];
        if ((v < mean * 0.5f || v > mean * 2.0f) && std::fabs(v - mean) > 100.0f) list[listed++] = i;
    }
    return 1;
}

// The cascade can clear a whole run. {0,5,0,7,0} becomes all zeros: pixel 1 sits between zeros,
// and pixel 3 then sits between zeros too.
int DetectorRemoveSingleBad(float* values, int n) {
    if (!values || n < 5) return -1;
    if (isSmall(values[1])) values[0] = 0.0f;
    if (isSmall(values[n - 2])) values[n - 1] = 0.0f;
    // In place: a pixel zeroed here counts as small for the next one.
    for (int i = 1; i < n - 1; ++i)
        if (isSmall(values[i - 1]) && isSmall(values[i + 1])) values[i] = 0.0f;
    return 1;
}

// The caller's buffer must hold KV_PEXA_SAMPLE_PIXELS values.
int GetPexaWLSpectralSample(int32_t* counts) {
    if (!counts) return 0;
    std::memcpy(counts, kPexaSample, sizeof kPexaSample);
    return 1;
}

// The polynomial needs order + 1 coefficients, lowest power first. With {300, 0.5}, order 1 and
// pixel 10, the result is 305. A negative pixel or null coefficients give 0.
double WavelengthForPixelFromPolyCal(const double* coefficients, int order, double pixel) {
    if (!coefficients || pixel < 0.0) return 0.0;
    double sum = 0.0;
    for (int k = 0; k <= order; ++k) sum += coefficients[k] * std::pow(pixel, k);
    return sum;
}

int WavelengthArrayFromPolyCal(const double* coefficients, int order, int n, float* wavelengths) {
    if (!coefficients || !wavelengths) return 0;
    for (int p = 0; p < n; ++p)
        wavelengths[p] = static_cast<float>(WavelengthForPixelFromPolyCal(coefficients, order, p));
    return 1;
}

// With {300, 0.5} and 305.2 nm, pixel 10 gives 305.0 and pixel 11 gives 305.5, so the answer is
// 11. A wavelength beyond the last pixel gives n - 1. Null coefficients give 0, which is also a
// valid pixel.
int PixelFromWavelengthPolyCal(const double* coefficients, int order, double wavelength, int n) {
    if (!coefficients) return 0;
    // The polynomial rises with the pixel: the first pixel that reaches the wavelength.
    for (int p = 0; p < n; ++p)
        if (WavelengthForPixelFromPolyCal(coefficients, order, p) >= wavelength) return p;
    return n - 1;
}

// Set 0 gives the 19 argon lines and set 1 the 10 mercury lines, so the buffers need that many
// places. Any other set leaves every output, count included, untouched.
void GetTransitionLineList(int set, float* wavelengths, float* intensities, int* count) {
    int first, lines;
    if (set == 0) {
        first = kMercuryLines;
        lines = kArgonLines;
    } else if (set == 1) {
        first = 0;
        lines = kMercuryLines;
    } else {
        return;
    }
    for (int k = 0; k < lines; ++k) {
        if (wavelengths) wavelengths[k] = SimLines[first + k][0];
        if (intensities) intensities[k] = SimLines[first + k][1];
    }
    if (count) *count = lines;
}

// The !(...) test also turns away NaN. The wavelength is cut to its tenth, mapped to a grid index
// and clamped, so rounding at either end cannot leave the grid.
float GenerateSimulatedTransitionLines(float wavelength) {
    if (!(wavelength >= kGridStart && wavelength <= kGridEnd)) return 0.0f;
    const float cut = static_cast<float>(std::trunc(10.0 * static_cast<double>(wavelength)) / 10.0);
    const int index = static_cast<int>((static_cast<double>(cut) - kGridStart) / kGridStep);
    return simulatedGrid()[static_cast<size_t>(std::clamp(index, 0, kGridPoints - 1))];
}

}  // extern "C"
