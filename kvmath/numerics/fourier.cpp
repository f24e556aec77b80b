#include "kvmath/fourier.h"

#include "numerics/simd.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(KVMATH_HAVE_AVX_PATHS)
#include <immintrin.h>
#endif

namespace {

bool powerOfTwo(unsigned long long v) { return v != 0 && (v & (v - 1)) == 0; }

// Reorders the nn complex pairs of d (zero-based) into bit-reversed order, with
// the one-based counters of the published loop.
void bitReverse(float* d, size_t nn) {
    const size_t n = nn << 1;
    size_t j = 1;
    for (size_t i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(d[j - 1], d[i - 1]);
            std::swap(d[j], d[i]);
        }
        size_t m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
}

// The twiddle factors of every stage, from the trigonometric recurrence in
// double, stored as floats twice over (wr, wr and wi, wi for each factor) so a
// pair of butterflies takes them with one load. Stage with butterfly distance
// `half` starts at element 2 (half - 1).
struct Twiddles {
    size_t nn = 0;
    int isign = 0;
    std::vector<float> wr, wi;
    std::vector<uint32_t> swaps;  // pairs of complex indices the reordering exchanges
};

void fillTwiddles(Twiddles& t, size_t nn, int isign) {
    t.wr.resize(2 * (nn - 1));
    t.wi.resize(2 * (nn - 1));
    for (size_t half = 1; half < nn; half <<= 1) {
        const size_t mmax = half << 1;
        const double theta = isign * (6.28318530717959 / static_cast<double>(mmax));
        double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        float* outR = t.wr.data() + 2 * (half - 1);
        float* outI = t.wi.data() + 2 * (half - 1);
        for (size_t q = 0; q < half; ++q) {
            outR[2 * q] = outR[2 * q + 1] = static_cast<float>(wr);
            outI[2 * q] = outI[2 * q + 1] = static_cast<float>(wi);
            wtemp = wr;
            wr = wtemp * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
    t.swaps.clear();
    size_t j = 0;
    for (size_t i = 0; i < nn; ++i) {
        if (j > i) {
            t.swaps.push_back(static_cast<uint32_t>(i));
            t.swaps.push_back(static_cast<uint32_t>(j));
        }
        size_t m = nn >> 1;
        while (m >= 1 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    t.nn = nn;
    t.isign = isign;
}

// The bit-reversed order from the table: one exchange of whole pairs per entry,
// each pair moved as one 64-bit word.
void bitReverse(float* d, const std::vector<uint32_t>& swaps) {
    for (size_t k = 0; k < swaps.size(); k += 2) {
        float* a = d + 2 * static_cast<size_t>(swaps[k]);
        float* b = d + 2 * static_cast<size_t>(swaps[k + 1]);
        uint64_t x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        std::memcpy(a, &y, sizeof y);
        std::memcpy(b, &x, sizeof x);
    }
}

// Transforms up to this size keep their twiddles per thread between calls;
// forward and inverse transforms alternate, so each sign has its own table.
constexpr size_t kCachedPoints = size_t{1} << 16;

const Twiddles* twiddlesFor(size_t nn, int isign) {
    thread_local Twiddles cache[2];
    Twiddles& t = cache[isign > 0 ? 1 : 0];
    if (t.nn == nn && t.isign == isign) return &t;
    t.nn = 0;
    fillTwiddles(t, nn, isign);
    return &t;
}

#if defined(KVMATH_HAVE_AVX_PATHS)
// One butterfly on four pairs: t = w h as (wr re - wi im, wr im + wi re), the
// subtraction as addition of the negated product; lo + t and lo - t.
__attribute__((target("avx"), always_inline)) inline void butterflyAvx(__m256& lo, __m256& hi, const float* wr,
                                                                       const float* wi) {
    const __m256 negateEven = _mm256_castsi256_ps(_mm256_set_epi32(0, INT_MIN, 0, INT_MIN, 0, INT_MIN, 0, INT_MIN));
    const __m256 swapped = _mm256_permute_ps(hi, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 t = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(wr), hi),
                                   _mm256_xor_ps(_mm256_mul_ps(_mm256_loadu_ps(wi), swapped), negateEven));
    hi = _mm256_sub_ps(lo, t);
    lo = _mm256_add_ps(lo, t);
}

// Two stages at once, butterfly distance `half` and then 2 half (half 4 or
// more), on each run of 4 half values that the two stages keep to themselves:
// every butterfly takes the same values and twiddle as stage by stage, with one
// load and store of each value instead of two.
__attribute__((target("avx"))) void twoStagesAvx(float* d, size_t n, size_t half, const Twiddles& tw) {
    const float* wr1 = tw.wr.data() + 2 * (half - 1);
    const float* wi1 = tw.wi.data() + 2 * (half - 1);
    const float* wr2 = tw.wr.data() + 2 * (2 * half - 1);
    const float* wi2 = tw.wi.data() + 2 * (2 * half - 1);
    const size_t span = 2 * half;  // floats between a value and its partner in the first stage
    for (size_t block = 0; block < n; block += 4 * span) {
        float* p = d + block;
        for (size_t q = 0; q < span; q += 8) {
            __m256 a = _mm256_loadu_ps(p + q), b = _mm256_loadu_ps(p + span + q);
            __m256 c = _mm256_loadu_ps(p + 2 * span + q), e = _mm256_loadu_ps(p + 3 * span + q);
            butterflyAvx(a, b, wr1 + q, wi1 + q);
            butterflyAvx(c, e, wr1 + q, wi1 + q);
            butterflyAvx(a, c, wr2 + q, wi2 + q);
            butterflyAvx(b, e, wr2 + span + q, wi2 + span + q);
            _mm256_storeu_ps(p + q, a);
            _mm256_storeu_ps(p + span + q, b);
            _mm256_storeu_ps(p + 2 * span + q, c);
            _mm256_storeu_ps(p + 3 * span + q, e);
        }
    }
}

// The first two stages (butterfly distances 1 and 2) at once, on two runs of
// four values per pass: the values are regrouped so that each butterfly's two
// values sit in the same place of two registers, then put back in order.
__attribute__((target("avx"))) void firstTwoStagesAvx(float* d, size_t n, const Twiddles& tw) {
    const float* wr2 = tw.wr.data() + 2;
    const float* wi2 = tw.wi.data() + 2;
    // stage 1: one twiddle for every butterfly; stage 2: its first twiddle for
    // the low halves, its second for the high halves
    float wr1[8], wi1[8], wrs2[8], wis2[8];
    for (int i = 0; i < 8; ++i) {
        wr1[i] = tw.wr[0];
        wi1[i] = tw.wi[0];
        wrs2[i] = wr2[i < 4 ? 0 : 2];
        wis2[i] = wi2[i < 4 ? 0 : 2];
    }
    for (size_t first = 0; first < n; first += 16) {
        const __m256 g0 = _mm256_loadu_ps(d + first), g1 = _mm256_loadu_ps(d + first + 8);
        // (v0 of both runs | v2 of both runs) against (v1 | v3)
        __m256 lo = _mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(1, 0, 1, 0));
        __m256 hi = _mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 2, 3, 2));
        butterflyAvx(lo, hi, wr1, wi1);
        // (v0 | v1) against (v2 | v3)
        __m256 lo2 = _mm256_permute2f128_ps(lo, hi, 0x20), hi2 = _mm256_permute2f128_ps(lo, hi, 0x31);
        butterflyAvx(lo2, hi2, wrs2, wis2);
        const __m256 x = _mm256_permute2f128_ps(lo2, hi2, 0x20), y = _mm256_permute2f128_ps(lo2, hi2, 0x31);
        _mm256_storeu_ps(d + first, _mm256_shuffle_ps(x, y, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_storeu_ps(d + first + 8, _mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

// Four butterflies at a time where the processor has AVX: the same operations
// on each element as the two-at-a-time and scalar paths (no fused multiply-add).
__attribute__((target("avx"))) void butterfliesAvx(float* d, size_t n, size_t half, const float* wr,
                                                     const float* wi, size_t q0, size_t count) {
    const size_t mmax = half << 1;
    const size_t istep = mmax << 1;
    const size_t vectorCount = count & ~size_t{3};
    for (size_t block = 0; block < n; block += istep) {
        float* lo = d + block + 2 * q0;
        float* hi = lo + mmax;
        for (size_t q = 0; q < vectorCount; q += 4) {
            __m256 l = _mm256_loadu_ps(lo + 2 * q), h = _mm256_loadu_ps(hi + 2 * q);
            butterflyAvx(l, h, wr + 2 * q, wi + 2 * q);
            _mm256_storeu_ps(hi + 2 * q, h);
            _mm256_storeu_ps(lo + 2 * q, l);
        }
        for (size_t q = vectorCount; q < count; ++q) {
            const float wrf = wr[2 * q];
            const float wif = wi[2 * q];
            const float re = hi[2 * q];
            const float im = hi[2 * q + 1];
            const float tempr = wrf * re - wif * im;
            const float tempi = wrf * im + wif * re;
            hi[2 * q] = lo[2 * q] - tempr;
            hi[2 * q + 1] = lo[2 * q + 1] - tempi;
            lo[2 * q] += tempr;
            lo[2 * q + 1] += tempi;
        }
    }
}
#endif

// Butterflies q0 .. q0 + count - 1 of every block of one stage; wr and wi hold
// the twiddles from q0 on. The vector path forms each value as the scalar loop
// does, so results do not depend on the path.
void butterflies(float* d, size_t n, size_t half, const float* wr, const float* wi, size_t q0, size_t count) {
#if defined(KVMATH_HAVE_AVX_PATHS)
    if (half >= 4 && kvmath::AvxEnabled()) {
        butterfliesAvx(d, n, half, wr, wi, q0, count);
        return;
    }
#endif
    const size_t mmax = half << 1;
    const size_t istep = mmax << 1;
    size_t first = 0;
#if defined(__SSE2__)
    const __m128 negateEven = _mm_castsi128_ps(_mm_set_epi32(0, INT_MIN, 0, INT_MIN));
    if (half == 1) {
        // One butterfly per block of four values: two blocks at a time.
        const __m128 r = _mm_set1_ps(wr[0]);
        const __m128 i = _mm_set1_ps(wi[0]);
        for (; first + 8 <= n; first += 8) {
            const __m128 a = _mm_loadu_ps(d + first);
            const __m128 b = _mm_loadu_ps(d + first + 4);
            const __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
            const __m128 h = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2));
            const __m128 swapped = _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 3, 0, 1));
            const __m128 t = _mm_add_ps(_mm_mul_ps(r, h), _mm_xor_ps(_mm_mul_ps(i, swapped), negateEven));
            const __m128 newLo = _mm_add_ps(l, t);
            const __m128 newHi = _mm_sub_ps(l, t);
            _mm_storeu_ps(d + first, _mm_shuffle_ps(newLo, newHi, _MM_SHUFFLE(1, 0, 1, 0)));
            _mm_storeu_ps(d + first + 4, _mm_shuffle_ps(newLo, newHi, _MM_SHUFFLE(3, 2, 3, 2)));
        }
    }
#endif
    for (size_t block = first; block < n; block += istep) {
        float* lo = d + block + 2 * q0;
        float* hi = lo + mmax;
        size_t q = 0;
#if defined(__SSE2__)
        // Two butterflies at a time: (re0, im0, re1, im1).
        for (; q + 2 <= count; q += 2) {
            const __m128 h = _mm_loadu_ps(hi + 2 * q);
            const __m128 swapped = _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 3, 0, 1));
            const __m128 r = _mm_loadu_ps(wr + 2 * q);
            const __m128 i = _mm_loadu_ps(wi + 2 * q);
            // (wr re - wi im, wr im + wi re), the subtraction as addition of the negated product.
            const __m128 t = _mm_add_ps(_mm_mul_ps(r, h), _mm_xor_ps(_mm_mul_ps(i, swapped), negateEven));
            const __m128 l = _mm_loadu_ps(lo + 2 * q);
            _mm_storeu_ps(hi + 2 * q, _mm_sub_ps(l, t));
            _mm_storeu_ps(lo + 2 * q, _mm_add_ps(l, t));
        }
#endif
        for (; q < count; ++q) {
            const float wrf = wr[2 * q];
            const float wif = wi[2 * q];
            const float re = hi[2 * q];
            const float im = hi[2 * q + 1];
            const float tempr = wrf * re - wif * im;
            const float tempi = wrf * im + wif * re;
            hi[2 * q] = lo[2 * q] - tempr;
            hi[2 * q + 1] = lo[2 * q + 1] - tempi;
            lo[2 * q] += tempr;
            lo[2 * q + 1] += tempi;
        }
    }
}

// Larger transforms make their twiddles a chunk at a time, continuing the one
// recurrence of the stage, and run each chunk over every block.
constexpr size_t kTwiddleChunk = 256;

void stagesUncached(float* d, size_t nn, int isign) {
    const size_t n = nn << 1;
    float wrChunk[2 * kTwiddleChunk];
    float wiChunk[2 * kTwiddleChunk];
    for (size_t half = 1; half < nn; half <<= 1) {
        const double theta = isign * (6.28318530717959 / static_cast<double>(half << 1));
        double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (size_t q0 = 0; q0 < half; q0 += kTwiddleChunk) {
            const size_t count = std::min(kTwiddleChunk, half - q0);
            for (size_t q = 0; q < count; ++q) {
                wrChunk[2 * q] = wrChunk[2 * q + 1] = static_cast<float>(wr);
                wiChunk[2 * q] = wiChunk[2 * q + 1] = static_cast<float>(wi);
                wtemp = wr;
                wr = wtemp * wpr - wi * wpi + wr;
                wi = wi * wpr + wtemp * wpi + wi;
            }
            butterflies(d, n, half, wrChunk, wiChunk, q0, count);
        }
    }
}

void transform(float* data, size_t nn, int isign) {
    float* d = data + 1;  // d[0] is position 1
    const Twiddles* t = nullptr;
    if (nn <= kCachedPoints) {
        try {
            t = twiddlesFor(nn, isign);
        } catch (const std::bad_alloc&) {
            t = nullptr;
        }
    }
    if (!t) {
        bitReverse(d, nn);
        stagesUncached(d, nn, isign);
        return;
    }
    bitReverse(d, t->swaps);
    const size_t n = nn << 1;
    for (size_t half = 1; half < nn; half <<= 1) {
#if defined(KVMATH_HAVE_AVX_PATHS)
        if (half == 1 && kvmath::AvxEnabled()) {
            firstTwoStagesAvx(d, n, *t);
            half <<= 1;
            continue;
        }
        if (half >= 4 && 2 * half < nn && kvmath::AvxEnabled()) {
            twoStagesAvx(d, n, half, *t);
            half <<= 1;
            continue;
        }
#endif
        butterflies(d, n, half, t->wr.data() + 2 * (half - 1), t->wi.data() + 2 * (half - 1), 0, half);
    }
}

unsigned reverseBits(unsigned v, int bits) {
    unsigned r = 0;
    for (int b = 0; b < bits; ++b) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}

template <typename T>
int fullConvolution(const T* signal, int n, const T* kernel, int m, T* out, int outLen) {
    if (static_cast<long long>(outLen) != static_cast<long long>(n) + m - 1) return -1;
    if (!signal || !kernel || !out || n < 1 || m < 1) return -2;
    for (int j = 0; j < outLen; ++j) {
        const int lo = j - m + 1 > 0 ? j - m + 1 : 0;
        const int hi = j < n - 1 ? j : n - 1;
        T sum = 0;
        for (int i = lo; i <= hi; ++i) sum += signal[i] * kernel[j - i];
        out[j] = sum;
    }
    return 1;
}

// floor(v) as an int; false when it does not fit (or v is not a number).
bool floorToInt(float v, int* out) {
    const double f = std::floor(static_cast<double>(v));
    if (!(f >= static_cast<double>(INT_MIN) && f <= static_cast<double>(INT_MAX))) return false;
    *out = static_cast<int>(f);
    return true;
}

}  // namespace

extern "C" {

int FFTDiscrete(float* data, unsigned int nn, int isign) {
    if (isign != 1 && isign != -1) return 3;
    if (nn < 5) return 1;
    if (!powerOfTwo(nn)) return 2;
    if (!data) return 4;
    transform(data, nn, isign);
    return 0;
}

int FFTDiscrete2(const float* input, int n, float* out, int total) {
    if (!input || !out) return -1;
    if (n < 1 || !powerOfTwo(static_cast<unsigned>(n))) return -2;
    if (total < n || total % n != 0) return -3;
    const int m = total / n;
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    for (int i = 0; i < n; ++i) {
        float* slot = out + 2 * static_cast<size_t>(m) * reverseBits(static_cast<unsigned>(i), bits);
        for (int s = 0; s < m; ++s) {
            slot[2 * s] = input[i];
            slot[2 * s + 1] = 0.0f;
        }
    }
    const size_t slots = static_cast<size_t>(total);
    for (size_t span = static_cast<size_t>(m); span < slots; span <<= 1) {
        for (size_t i = 0; i < span; ++i) {
            const double angle = static_cast<double>(i) * std::numbers::pi / static_cast<double>(span);
            const float c = static_cast<float>(std::cos(angle));
            const float s = static_cast<float>(std::sin(angle));
            for (size_t block = 0; block < slots; block += 2 * span) {
                float* lo = out + 2 * (block + i);
                float* hi = out + 2 * (block + i + span);
                // t = hi * (cos - j sin)
                const float tr = hi[0] * c + hi[1] * s;
                const float ti = hi[1] * c - hi[0] * s;
                hi[0] = lo[0] - tr;
                hi[1] = lo[1] - ti;
                lo[0] += tr;
                lo[1] += ti;
            }
        }
    }
    return 1;
}

int FFTDiscreteShift(float* values, int n) {
    if (n < 5) return -1;
    if (!values) return -2;
    std::rotate(values, values + n / 2, values + n);
    return 1;
}

int convolution_1d(const float* signal, int n, const float* kernel, int m, float* out, int outLen) {
    return fullConvolution(signal, n, kernel, m, out, outLen);
}

int convolution_1dD(const double* signal, int n, const double* kernel, int m, double* out, int outLen) {
    return fullConvolution(signal, n, kernel, m, out, outLen);
}

int convolution_2dD(const double* src, int rows, int columns, const double* kernel, int krows, int kcols,
                    double* dst) {
    if (!src || !kernel || !dst || rows < 1 || columns < 1 || krows < 1 || kcols < 1) return -2;
    const size_t cols = static_cast<size_t>(columns);
    const size_t cells = static_cast<size_t>(rows) * cols;
    if (krows > rows || kcols > columns) {
        std::copy(src, src + cells, dst);
        return -1;
    }
    std::fill(dst, dst + cells, 0.0);
    const size_t kc = static_cast<size_t>(kcols);
    for (int r = 0; r + krows <= rows; ++r) {
        for (int c = 0; c + kcols <= columns; ++c) {
            double sum = 0.0;
            for (int a = 0; a < krows; ++a) {
                const double* s = src + static_cast<size_t>(r + a) * cols + static_cast<size_t>(c);
                const double* k = kernel + static_cast<size_t>(a) * kc;
                for (size_t b = 0; b < kc; ++b) sum += s[b] * k[b];
            }
            dst[static_cast<size_t>(r) * cols + static_cast<size_t>(c)] = sum;
        }
    }
    return 1;
}

int convolution(const float* /*data*/, int n, float* respns, int m, int isign, float* /*ans*/) {
    // The response is moved within respns[1 .. n]; a longer one would be read past its end.
    if (!respns || n < 1 || m < 1 || m > n) return -2;
    const int side = (m - 1) / 2;
    for (int i = 1; i <= side; ++i) respns[n + 1 - i] = respns[m + 1 - i];
    for (int i = (m + 3) / 2; i <= n - side; ++i) respns[i] = 0.0f;
    // ans holds positions 1 .. n only: its second value is left as it is rather
    // than taken from the position after its end.
    return isign == 1 ? 1 : -1;
}

int MTF_1d(const float* edge, int n, float dx, float* mtf) {
    if (!edge || !mtf) return -1;
    if (n < 5) return -2;
    if (static_cast<double>(dx) < 1e-10) return -3;
    if (!powerOfTwo(static_cast<unsigned>(n))) return -4;
    std::vector<float> data;
    try {
        data.assign(2 * static_cast<size_t>(n) + 1, 0.0f);
    } catch (const std::bad_alloc&) {
        return -5;
    }
    for (int i = 0; i + 1 < n; ++i) data[1 + 2 * static_cast<size_t>(i)] = edge[i + 1] - edge[i];
    if (FFTDiscrete(data.data(), static_cast<unsigned>(n), 1) != 0) return -4;
    constexpr float kLimit = 1e10f;
    for (int k = 0; k + 1 < n; ++k) {
        float re = data[1 + 2 * static_cast<size_t>(k)];
        float im = data[2 + 2 * static_cast<size_t>(k)];
        re = std::clamp(re, -kLimit, kLimit);
        im = std::clamp(im, -kLimit, kLimit);
        mtf[k] = re * re + im * im;
    }
    return 1;
}

float lcf(float a, float b, int power) {
    if (std::fabs(static_cast<double>(a)) < 1e-15) return b;
    if (std::fabs(static_cast<double>(b)) < 1e-15) return a;
    if (power > 10 || power < -10) return 0.0f;
    const float scale = std::pow(10.0f, static_cast<float>(-power));
    int x = 0, y = 0;
    if (!floorToInt(scale * a, &x) || !floorToInt(scale * b, &y)) return 0.0f;
    while (y != 0) {
        // INT_MIN % -1 traps; its remainder is 0 all the same.
        const int r = (y == -1) ? 0 : x % y;
        x = y;
        y = r;
    }
    return std::pow(10.0f, static_cast<float>(power)) * static_cast<float>(x);
}

}  // extern "C"
