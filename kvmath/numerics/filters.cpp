#include "kvmath/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "kvmath/array_math.h"
#include "kvmath/dre_settings.h"
#include "numerics/filters_internal.h"

namespace {

// Working copies come from the heap; running out of it is reported as the
// filter's own code instead of letting an exception cross the C boundary.
template <typename F>
int Guarded(int noMemory, F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return noMemory;
    } catch (const std::length_error&) {
        return noMemory;
    }
}

void SortedCopy(const float* from, int count, float* to) {
    std::copy(from, from + count, to);
    QSort(to, 0, count - 1);
}

// The negative-value filter refuses more points than a scan has pixels, so its
// work arrays fit on the stack.
constexpr int kMaxNegativeFilterPoints = 2048;

// Methods 0 and 4: dips below a threshold that shrinks by 0.6 each pass take the
// running means of the pass, over windows of 3, 5 and 7 points.
void SmoothDips(float* v, int n, float level, int widths, int passes) {
    std::array<double, kMaxNegativeFilterPoints> work, mean;
    for (int i = 0; i < n; ++i) work[i] = v[i];
    double threshold;
    if (level > 0)
        threshold = level * 0.01;  // percent
    else if (level == 0)
        threshold = static_cast<double>(0.1f) * 0.01;
    else
        threshold = -static_cast<double>(level);
    if (widths < 1) widths = 2;
    if (widths > 3) widths = 3;
    if (passes < 1) passes = 10;
    for (int size = 0; size < widths; ++size) {
        const int a = 3 + 2 * size, h = a / 2;
        for (int p = 0; p < passes; ++p) {
            threshold *= 0.6;
            kvmath::RunningMean(work.data(), mean.data(), n, a);
            for (int i = h; i < n - h; ++i)
                if (work[i] < threshold)
                    for (int t = i - h; t <= i + h; ++t) work[t] = mean[t];
        }
    }
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(work[i]);
}

// Spreads the negative run s..e (deepest point m) as a triangle over its
// surroundings and takes the same amount back with one or two negative
// triangles further out, so the sum is kept (bar what an end of the array cuts
// off). Returns where the scan resumes.
int DistributeRun(float* v, int n, int s, int m, int e) {
    const double deepest = v[m];
    const int K = std::min(m - s, e - m) + 1;
    auto addTriangle = [&](int centre, double height) {
        for (int i = centre - K; i <= centre + K; ++i) {
            // The central triangle reaches one point past the run on each side;
            // at either end of the array that point does not exist.
            if (i < 0 || i >= n) continue;
            const double weight = 1.0 - std::abs(i - centre) / static_cast<double>(K + 1);
            v[i] += static_cast<float>(weight * height);
        }
    };
    addTriangle(m, -deepest);
    v[m] = 0.0f;
    const bool leftFits = m - 2 * K >= 0, rightFits = m + 2 * K <= n - 1;
    if (leftFits && rightFits) {
        addTriangle(m - K, deepest / 2);
        addTriangle(m + K, deepest / 2);
    } else if (leftFits) {
        addTriangle(m - K, deepest);
    } else if (rightFits) {
        addTriangle(m + K, deepest);
    }
    return std::min(n - 1, m + 2 * K);
}

// Method 1: repeats left-to-right sweeps over the negative runs until a sweep
// finds none to spread. An all-negative array has nowhere to spread to.
void SpreadNegativeRuns(float* v, int n, int iterations) {
    if (iterations < 1) iterations = 100;
    for (int it = 0; it < iterations; ++it) {
        bool distributed = false;
        int i = 0;
        while (i < n) {
            if (!(v[i] < 0)) {
                ++i;
                continue;
            }
            const int s = i;
            int m = i, j = i + 1;
            for (; j < n && v[j] < 0; ++j)
                if (v[j] < v[m]) m = j;
            if (j == n && s == 0) break;
            i = DistributeRun(v, n, s, m, j < n ? j : n - 1) + 1;
            distributed = true;
        }
        if (!distributed) return;
    }
}

// Method 2: halves each negative value and hands a quarter of it to each neighbour.
void HalveNegatives(float* v, int n, int passes) {
    if (passes < 1) passes = 5;
    for (int p = 0; p < passes; ++p)
        for (int i = 1; i < n - 1; ++i)
            if (v[i] < 0) {
                v[i] *= 0.5f;
                const float share = v[i] * 0.5f;
                v[i - 1] += share;
                v[i + 1] += share;
            }
}

void FlipNegatives(float* v, int n, float level) {
    for (int i = 0; i < n; ++i)
        if (v[i] < 0) v[i] = -(v[i] * level);
}

void RunNegativeMethod(int method, float* v, int n, float level, int widths, int passes);

int SettingAsInt(double x) {
    if (!(x > -2147483648.0)) return x < 0 ? INT32_MIN : 0;  // NaN counts as 0
    if (x >= 2147483647.0) return INT32_MAX;
    return static_cast<int>(x);
}

// Method -1: every method m whose "slcf<m>0" level is set in the dynamic-range-
// extension settings runs with the widths and passes "slcf<m>1" and "slcf<m>2".
void NegativeMethodsFromSettings(float* v, int n) {
    for (int m = 0; m <= 4; ++m) {
        char query[20];
        std::snprintf(query, sizeof query, "slcf%d0=-1", m);
        const double level = DREcontrol(1, query);
        if (level == -1.0) continue;
        std::snprintf(query, sizeof query, "slcf%d1=0", m);
        const int widths = SettingAsInt(DREcontrol(1, query));
        std::snprintf(query, sizeof query, "slcf%d2=0", m);
        const int passes = SettingAsInt(DREcontrol(1, query));
        RunNegativeMethod(m, v, n, static_cast<float>(level), widths, passes);
    }
}

void RunNegativeMethod(int method, float* v, int n, float level, int widths, int passes) {
    switch (method) {
        case 0:
        case 4: SmoothDips(v, n, level, widths, passes); break;
        case 1: SpreadNegativeRuns(v, n, passes); break;
        case 2: HalveNegatives(v, n, passes); break;
        case 3: FlipNegatives(v, n, level); break;
        case -1: NegativeMethodsFromSettings(v, n); break;
    }
}

// Savitzky-Golay end weights, in 42nds, of the cubic fit over the first seven points.
constexpr float kSmoothHead[3][7] = {
    {39, 8, -4, -4, 1, 4, -2},
    {8, 19, 16, 6, -4, -7, 4},
    {-4, 16, 19, 12, 2, -4, 1},
};

// Weighted sum over seven points in rising order; `mirrored` reverses the weights.
float SmoothEnd(const float* seven, const float* weights, bool mirrored) {
    float sum = 0.0f;
    for (int t = 0; t < 7; ++t) sum += weights[mirrored ? 6 - t : t] * seven[t];
    return sum / 42.0f;
}

}  // namespace

namespace kvmath {

void RunningMean(const double* in, double* out, int n, int a) {
    std::copy(in, in + n, out);
    const int h = a / 2;
    for (int i = h; i < n - h; ++i) {
        double sum = 0.0;
        for (int t = 0; t < a; ++t) sum += in[i - h + t];
        out[i] = sum / a;
    }
}

double SNFilterNoise(int flags, double level, double reference) {
    if (flags & 1) return level;
    return std::pow(10.0, -9.0 * (1.0 - level)) * reference / 65535.0;
}

}  // namespace kvmath

extern "C" {

int MedianMeanFilter1d(float* values, int n, int w, int useMean) {
    if (!values || n < 5) return -1;
    if (w < 1) return -4;
    if (static_cast<int64_t>(n) < 3 * static_cast<int64_t>(w)) return -2;
    return Guarded(-3, [&] {
        // values[j] stands at padded[w - 1 + j]; w copies of each end value.
        const size_t pad = static_cast<size_t>(w);
        std::vector<float> padded(static_cast<size_t>(n) + 2 * pad - 1);
        std::fill(padded.begin(), padded.begin() + pad, values[0]);
        std::copy(values + 1, values + n, padded.begin() + pad);
        std::fill(padded.begin() + (pad + n - 1), padded.end(), values[n - 1]);
        std::vector<float> window(w);
        for (int k = 0; k < n; ++k) {
            const float* from = padded.data() + w / 2 + k;
            if (useMean == 0) {
                SortedCopy(from, w, window.data());
                values[k] = window[w / 2];
            } else {
                double sum = 0.0;
                for (int t = 0; t < w; ++t) sum += from[t];
                values[k] = std::fabs(sum) > 1e-15 ? static_cast<float>(sum / w) : 0.0f;
            }
        }
        return 1;
    });
}

int MedianFilter1d(float* values, int n, int w) {
    if (!values || n < 3) return -1;
    if (w < 3) return -2;
    return Guarded(-3, [&] {
        // w - 1 copies of each end value around values[1 .. n-2].
        const size_t pad = static_cast<size_t>(w) - 1;
        std::vector<float> padded(static_cast<size_t>(n) - 2 + 2 * pad);
        std::fill(padded.begin(), padded.begin() + pad, values[0]);
        std::copy(values + 1, values + n - 1, padded.begin() + pad);
        std::fill(padded.begin() + (pad + n - 2), padded.end(), values[n - 1]);
        std::vector<float> window(w);
        for (int k = 0; k < n; ++k) {
            SortedCopy(padded.data() + k, w, window.data());
            values[k] = window[w / 2];
        }
        return 1;
    });
}

int MedianFilterReplacement1d(float* values, int n, int firstHalf) {
    if (!values || n < 3) return -1;
    return Guarded(-2, [&] {
        std::vector<float> sorted(n);
        SortedCopy(values, n, sorted.data());
        const int h = n / 2;
        const float median = sorted[h];
        if (firstHalf == 1)
            std::fill(values, values + h, median);
        else
            std::fill(values + n - h, values + n, median);
        return 1;
    });
}

int BoxcarAveraging(float* values, int n, int w) {
    if (!values || n < 2 || static_cast<int64_t>(n) < 3 * static_cast<int64_t>(w)) return -1;
    if (w < 2 || w > 10) return -2;
    return Guarded(-3, [&] {
        const std::vector<double> copy(values, values + n);
        auto mean = [&](int lo, int hi) {
            double sum = 0.0;
            for (int i = lo; i <= hi; ++i) sum += copy[i];
            return static_cast<float>(sum / (hi - lo + 1));
        };
        const int h = w / 2;
        for (int k = h; k < n - h; ++k) values[k] = mean(k - h, k + h);
        // Near the ends a full window does not fit: three points, end points kept.
        for (int k = 1; k < h; ++k) values[k] = mean(k - 1, k + 1);
        for (int k = n - h; k < n - 1; ++k) values[k] = mean(k - 1, k + 1);
        return 1;
    });
}

int BroadbandNoiseFilter1d(float* values, int n, int w) {
    if (!values || static_cast<int64_t>(n) < 2 * static_cast<int64_t>(w)) return -1;
    if (w < 2) return -2;
    return Guarded(-3, [&] {
        const std::vector<float> copy(values, values + n);
        std::vector<float> window(w);
        const int lastStart = n - 2 * w;
        for (int i = 0; i < n; ++i) {
            SortedCopy(copy.data() + std::min(i, lastStart), w, window.data());
            if (values[i] == window[0]) values[i] = window[1];
            if (values[i] == window[w - 1]) values[i] = window[w - 2];
        }
        return 1;
    });
}

int BandlimitedNoiseFilter1d(float* values, int n, int percent) {
    if (!values || n < 5) return -1;
    return Guarded(-2, [&] {
        std::vector<float> sorted(n);
        SortedCopy(values, n, sorted.data());
        // Clamped in double: a large percentage must not overflow the index.
        const double at = percent / 100.0 * n;
        const int index = at < 0 ? 0 : at >= n - 1 ? n - 1 : static_cast<int>(at);
        const float floor = sorted[index];
        for (int i = 0; i < n; ++i)
            if (values[i] <= floor) values[i] = 0.0f;
        return 1;
    });
}

int OscillationFilter(float* values, int n) {
    if (!values || n < 5) return -1;
    for (int i = 1; i < n - 1; ++i)
        if (values[i - 1] > values[i] && values[i] < values[i + 1]) values[i] = (values[i + 1] + values[i - 1]) * 0.5f;
    return 1;
}

int KvMathFilterDistributeNegativeValues(int method, float* values, int n, float level, int widths, int passes) {
    if (!values || n < 5 || n > kMaxNegativeFilterPoints || method < -1 || method > 4) return -1;
    RunNegativeMethod(method, values, n, level, widths, passes);
    return 1;
}

int SNFilter(int flags, double* values, int n, double level, double reference) {
    if (!values || n < 10 || n > 2048 || !(level > 0.0 && level <= 1.0)) return -1;
    return Guarded(-2, [&] {
        constexpr int kLevels = 16;
        std::vector<double> buffers(static_cast<size_t>(kLevels) * n);
        double* level_[kLevels];
        for (int j = 0; j < kLevels; ++j) level_[j] = buffers.data() + static_cast<size_t>(j) * n;
        double maximum = values[0];
        for (int i = 0; i < n; ++i) {
            level_[0][i] = values[i];
            if (values[i] > maximum) maximum = values[i];
        }
        if (reference <= 0) reference = maximum;
        const double noise = kvmath::SNFilterNoise(flags, level, reference);
        for (int j = 1; j < kLevels; ++j) kvmath::RunningMean(level_[j - 1], level_[j], n, 2 * j + 1);
        for (int i = 0; i < n; ++i) {
            // An all-zero scan gives 0/0 here; fmax reads the NaN as the weakest
            // signal, which keeps the level index defined (0 .. 14).
            const double r = level_[kLevels - 1][i] / noise;
            double g = 15.0 - std::log(std::fmax(1.0001, r));
            if (g < 0) g = 0;
            const int j = static_cast<int>(g);
            const double f = g - j;
            values[i] = static_cast<float>((1 - f) * level_[j][i] + f * level_[j + 1][i]);
        }
        return 1;
    });
}

int KvMathFilterScaleWlRegion(int mode, float* values, const float* wavelengths, int n, float wlLow, float wlHigh,
                              float factor) {
    if (mode != 0 || (n > 0 && (!values || !wavelengths))) return -1;
    for (int i = 0; i < n; ++i)
        if (wavelengths[i] >= wlLow && wavelengths[i] <= wlHigh) values[i] *= factor;
    return 1;
}

int KvSmoothArray(float* values, int n) {
    if (!values || n < 7) return -1;
    return Guarded(0, [&] {
        std::vector<float> out(n);
        const float* v = values;
        for (int i = 3; i < n - 3; ++i)
            out[i] = (v[i - 2] + v[i + 2]) / 7.0f - (v[i - 3] + v[i + 3]) * 0.09523811f +
                     (v[i - 1] + v[i + 1]) / 3.5f + v[i] / 3.0f;
        for (int p = 0; p < 3; ++p) {
            out[p] = SmoothEnd(v, kSmoothHead[p], false);
            out[n - 1 - p] = SmoothEnd(v + n - 7, kSmoothHead[p], true);
        }
        std::copy(out.begin(), out.end(), values);
        return 1;
    });
}

int FilterSavgol(float* c, int np, int nl, int nr, int ld, int m) {
    if (!c || static_cast<int64_t>(np) < static_cast<int64_t>(nl) + nr + 1 || nl < 0 || nr < 0 || ld > m ||
        static_cast<int64_t>(nl) + nr < m || ld < 0)
        return -1;
    return Guarded(-2, [&]() -> int {
        const int size = m + 1;
        auto power = [](int k, int e) { return static_cast<float>(std::pow(static_cast<double>(k), e)); };
        // Normal matrix: entry (i, j) is the sum of k^(i+j) over the window.
        std::vector<float> sums(2 * static_cast<size_t>(m) + 1, 0.0f);
        for (int e = 0; e <= 2 * m; ++e)
            for (int k = -nl; k <= nr; ++k) sums[e] += power(k, e);
        std::vector<float> a(static_cast<size_t>(size) * size);
        auto at = [&](int i, int j) -> float& { return a[static_cast<size_t>(i) * size + j]; };
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j) at(i, j) = sums[i + j];

        // Crout's LU decomposition with implicit partial pivoting.
        std::vector<float> rowScale(size), b(size, 0.0f);
        std::vector<int> pivot(size);
        for (int i = 0; i < size; ++i) {
            float big = 0.0f;
            for (int j = 0; j < size; ++j) big = std::max(big, std::fabs(at(i, j)));
            if (!(big > 0.0f)) return -1;  // singular (or overflowed) system
            rowScale[i] = 1.0f / big;
        }
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < j; ++i) {
                float sum = at(i, j);
                for (int k = 0; k < i; ++k) sum -= at(i, k) * at(k, j);
                at(i, j) = sum;
            }
            float big = 0.0f;
            int imax = j;
            for (int i = j; i < size; ++i) {
                float sum = at(i, j);
                for (int k = 0; k < j; ++k) sum -= at(i, k) * at(k, j);
                at(i, j) = sum;
                const float merit = rowScale[i] * std::fabs(sum);
                if (merit >= big) {
                    big = merit;
                    imax = i;
                }
            }
            if (imax != j) {
                for (int k = 0; k < size; ++k) std::swap(at(imax, k), at(j, k));
                rowScale[imax] = rowScale[j];
            }
            pivot[j] = imax;
            if (at(j, j) == 0.0f) at(j, j) = 1e-20f;
            if (j != size - 1) {
                const float inverse = 1.0f / at(j, j);
                for (int i = j + 1; i < size; ++i) at(i, j) *= inverse;
            }
        }

        // Back-substitution for the unit vector of the derivative order.
        b[ld] = 1.0f;
        int first = -1;
        for (int i = 0; i < size; ++i) {
            const int ip = pivot[i];
            float sum = b[ip];
            b[ip] = b[i];
            if (first >= 0)
                for (int j = first; j < i; ++j) sum -= at(i, j) * b[j];
            else if (sum != 0.0f)
                first = i;
            b[i] = sum;
        }
        for (int i = size - 1; i >= 0; --i) {
            float sum = b[i];
            for (int j = i + 1; j < size; ++j) sum -= at(i, j) * b[j];
            b[i] = sum / at(i, i);
        }

        std::fill(c + 1, c + np + 1, 0.0f);
        for (int k = -nl; k <= nr; ++k) {
            float sum = b[0];
            for (int j = 1; j <= m; ++j) sum += b[j] * power(k, j);
            // Offset 0 at 1, right offsets counted back from np, left ones from 2.
            c[(static_cast<int64_t>(np) - k) % np + 1] = sum;
        }
        return 1;
    });
}

}  // extern "C"
