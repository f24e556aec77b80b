#include "kvmath/interpolation.h"

#include "numerics/interpolation_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Output wavelengths this close to an input wavelength take its value unchanged.
constexpr float kSameWavelength = 1e-4f;

int g_method = KVMATH_INTERP_POLYNOMIAL;

// The last computed call of Interpolate2 on the calling thread, kept for the
// thread's life; one per thread, so that concurrent callers never meet each
// other's half-stored calls. Calibration data is mapped onto the same scan grid
// several times per scan; a repeat then costs a comparison and a copy. The key
// holds the method too, so a switch of method never returns the other method's
// result, and the result is stored after the clamp of negative values with its
// status, so a hit returns exactly what the miss returned.
struct Interp2Cache {
    bool valid = false;
    int method = 0;
    int status = 0;
    std::vector<float> wlIn, valIn, wlOut, result;
};

Interp2Cache& cache() {
    thread_local Interp2Cache c;
    return c;
}

bool sameBits(const std::vector<float>& stored, const float* values, int n) {
    return stored.size() == static_cast<size_t>(n) && std::memcmp(stored.data(), values, sizeof(float) * n) == 0;
}

bool cacheHit(const float* wlIn, const float* valIn, int nIn, const float* wlOut, int nOut) {
    const Interp2Cache& c = cache();
    return c.valid && c.method == g_method && sameBits(c.wlIn, wlIn, nIn) && sameBits(c.valIn, valIn, nIn) &&
           sameBits(c.wlOut, wlOut, nOut);
}

void cacheStore(const float* wlIn, const float* valIn, int nIn, const float* wlOut, const float* result, int nOut,
                int status) {
    Interp2Cache& c = cache();
    c.valid = false;
    try {
        c.wlIn.assign(wlIn, wlIn + nIn);
        c.valIn.assign(valIn, valIn + nIn);
        c.wlOut.assign(wlOut, wlOut + nOut);
        c.result.assign(result, result + nOut);
    } catch (const std::bad_alloc&) {
        return;  // no room to keep it: the next call computes anew
    }
    c.method = g_method;
    c.status = status;
    c.valid = true;
}

// Non-decreasing without NaN: the searches below may then bisect.
bool ascending(const float* wl, int n) {
    for (int i = 0; i + 1 < n; ++i)
        if (!(wl[i] <= wl[i + 1])) return false;
    return true;
}

}  // namespace

namespace kvmath {

int NearestIndex(const float* wl, int n, float w, bool sorted) {
    if (!sorted || std::isnan(w)) {
        int idx = 0;
        float best = std::fabs(w - wl[0]);
        for (int i = 1; i < n; ++i) {
            const float d = std::fabs(w - wl[i]);
            if (d < best) {
                best = d;
                idx = i;
            }
        }
        return idx;
    }
    // In a sorted array the distances fall up to w and rise after it, so the
    // nearest point is one of the two around w; points further left may tie
    // with it through rounding, and the first of equal distances wins.
    const int pos = static_cast<int>(std::lower_bound(wl, wl + n, w) - wl);
    int idx;
    float best;
    if (pos == n) {
        idx = n - 1;
        best = std::fabs(w - wl[idx]);
    } else if (pos == 0) {
        idx = 0;
        best = std::fabs(w - wl[0]);
    } else {
        const float below = std::fabs(w - wl[pos - 1]);
        const float above = std::fabs(w - wl[pos]);
        idx = above < below ? pos : pos - 1;
        best = above < below ? above : below;
    }
    while (idx > 0 && std::fabs(w - wl[idx - 1]) == best) --idx;
    return idx;
}

int PolynomialWindow(const float* wl, const float* val, int n, int centre, float w, float* out) {
    const int lo = std::max(centre - 3, 0);
    const int hi = std::min(centre + 3, n - 1);
    const int count = hi - lo + 1;
    // one-based copies for the Neville routine
    float xa[8], ya[8];
    for (int i = 0; i < count; ++i) {
        xa[i + 1] = wl[lo + i];
        ya[i + 1] = val[lo + i];
    }
    float dy = 0.0f;
    CPolyFit fit;
    return fit.PolynomialInt(xa, ya, count, w, out, &dy);
}

int InterpolationMethodInUse() { return g_method; }

int Resample(int method, const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut,
             int nOut) {
    if (nIn < 4 || nOut < 4 || !wlIn || !valIn || !wlOut || !valOut) return -1;
    int status = 1;
    if (method == KVMATH_INTERP_POLYNOMIAL) {
        const bool sorted = ascending(wlIn, nIn);
        for (int k = 0; k < nOut; ++k) {
            const float w = wlOut[k];
            const int idx = NearestIndex(wlIn, nIn, w, sorted);
            if (std::fabs(w - wlIn[idx]) < kSameWavelength) {
                valOut[k] = valIn[idx];
            } else if (PolynomialWindow(wlIn, valIn, nIn, idx, w, &valOut[k]) != 1) {
                // Two equal wavelengths in the window: the point gets its nearest
                // input value instead of whatever the buffer held, and the call
                // reports the failure whichever point it was.
                valOut[k] = valIn[idx];
                status = 0;
            }
        }
    } else {
        LinearInterpolation(wlIn, valIn, nIn, wlOut, valOut, nOut);
    }
    const bool anyNegativeInput = std::any_of(valIn, valIn + nIn, [](float v) { return v < 0.0f; });
    if (!anyNegativeInput)
        for (int k = 0; k < nOut; ++k)
            if (valOut[k] < 0.0f) valOut[k] = 0.0f;
    return status;
}

}  // namespace kvmath

extern "C" {

int InterpolationMethod(int method) {
    g_method = method == 0 ? KVMATH_INTERP_POLYNOMIAL : KVMATH_INTERP_LINEAR;
    return g_method;
}

int LinearInterpolation(const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut,
                        int nOut) {
    if (nIn < 1 || !wlIn || !valIn || (nOut > 0 && (!wlOut || !valOut))) return -1;
    const bool sorted = ascending(wlIn, nIn);
    const float first = wlIn[0];
    const float last = wlIn[nIn - 1];
    // Where the output wavelengths ascend, each usually falls in the pair of
    // the one before or in the next: those are tried before a bisection.
    int hint = 1;
    auto isPosition = [&](int pos, float w) {
        return pos < nIn && !(wlIn[pos] < w) && (pos == 1 || wlIn[pos - 1] < w);
    };
    for (int k = 0; k < nOut; ++k) {
        const float w = wlOut[k];
        if (w < first) {
            valOut[k] = valIn[0];
            continue;
        }
        if (w > last) {
            valOut[k] = valIn[nIn - 1];
            continue;
        }
        // the first pair with wlIn[j] <= w <= wlIn[j + 1]
        int j = -1;
        if (sorted && nIn > 1) {
            // the first position from 1 on whose wavelength is not below w
            int pos = hint;
            if (!isPosition(pos, w)) pos = hint + 1;
            if (!isPosition(pos, w)) pos = static_cast<int>(std::lower_bound(wlIn + 1, wlIn + nIn, w) - wlIn);
            hint = pos;
            if (pos < nIn && wlIn[pos - 1] <= w) j = pos - 1;
        } else {
            for (int i = 0; i + 1 < nIn; ++i)
                if (wlIn[i] <= w && w <= wlIn[i + 1]) {
                    j = i;
                    break;
                }
        }
        if (j < 0) {
            valOut[k] = valIn[nIn - 1];
        } else if (std::fabs(w - wlIn[j]) < kSameWavelength) {
            valOut[k] = valIn[j];
        } else if (std::fabs(w - wlIn[j + 1]) < kSameWavelength) {
            valOut[k] = valIn[j + 1];
        } else {
            const float slope = (valIn[j + 1] - valIn[j]) / (wlIn[j + 1] - wlIn[j]);
            valOut[k] = valIn[j] + slope * (w - wlIn[j]);
        }
    }
    return 1;
}

int Interpolate2(const float* wlIn, const float* valIn, int nIn, const float* wlOut, float* valOut, int nOut) {
    if (nIn < 4 || nOut < 4 || !wlIn || !valIn || !wlOut || !valOut) return -1;
    if (cacheHit(wlIn, valIn, nIn, wlOut, nOut)) {
        std::memcpy(valOut, cache().result.data(), sizeof(float) * nOut);
        return cache().status;
    }
    const int status = kvmath::Resample(g_method, wlIn, valIn, nIn, wlOut, valOut, nOut);
    cacheStore(wlIn, valIn, nIn, wlOut, valOut, nOut, status);
    return status;
}

}  // extern "C"
