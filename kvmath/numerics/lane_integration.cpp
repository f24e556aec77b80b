/*
 * Computes, for each weight and each interleaved lane, a trapezoid integral over a wavelength
 * array, choosing an instruction set at run time. Sse2 (or Scalar without SSE2), Avx and Avx512
 * each supply the same static operations, and the shared kernel's integrate template is
 * instantiated with each one in its own namespace. Within those operations, pair sums are formed
 * in float, widened into double accumulators, and finally scaled by a factor and rounded back to
 * float. IntegrateLanes zeroes the output for an empty range, computes one shared half width, and
 * then dispatches to AVX-512, AVX or the baseline, in that order of preference.
 */
#include "numerics/lane_integration.h"

#include "numerics/simd.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(KVMATH_HAVE_AVX_PATHS)
#include <immintrin.h>
#endif

namespace kvmath {
namespace {

#if defined(__SSE2__)
// Four lanes: the pair sums in one register, their double sums in two.
struct Sse2 {
    // An F holds four floats and a D two doubles, so low and high together carry all four lanes'
    // sums.
    static constexpr int kWidth = 4;
    typedef __m128 F;
    typedef __m128d D;
    static void zero(F& v) { v = _mm_setzero_ps(); }
    static void zero(D& v) { v = _mm_setzero_pd(); }
    static void load(const float* p, F& v) { v = _mm_loadu_ps(p); }
    static void scale(F& v, float s) { v = _mm_mul_ps(v, _mm_set1_ps(s)); }
    static void times(float w, const F& x, F& out) { out = _mm_mul_ps(_mm_set1_ps(w), x); }
    // The pair is added in float, then widened and scaled by h in double: low takes lanes 0-1, and
    // movehl moves lanes 2-3 down for high. With current 1.0, previous 3.0 and h 0.5, the sum
    // grows by 2.0.
    static void accumulate(const F& current, const F& previous, double h, D& low, D& high) {
        const F pair = _mm_add_ps(current, previous);
        const D half = _mm_set1_pd(h);
        low = _mm_add_pd(low, _mm_mul_pd(_mm_cvtps_pd(pair), half));
        high = _mm_add_pd(high, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(pair, pair)), half));
    }
    // Adds the pair sums unscaled, so any scaling is left to the factor given to store.
    static void accumulate(const F& current, const F& previous, D& low, D& high) {
        const F pair = _mm_add_ps(current, previous);
        low = _mm_add_pd(low, _mm_cvtps_pd(pair));
        high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(pair, pair)));
    }
    // Each double sum is multiplied by factor and rounded to float, and movelh joins low's two
    // floats with high's two into one unaligned four-float store.
    static void store(const D& low, const D& high, double factor, float* p) {
        const D f = _mm_set1_pd(factor);
        _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(low, f)), _mm_cvtpd_ps(_mm_mul_pd(high, f))));
    }
};
using Baseline = Sse2;
#else
// One lane at a time where there is no SSE2.
struct Scalar {
    static constexpr int kWidth = 1;
    typedef float F;
    typedef double D;
    static void zero(F& v) { v = 0.0f; }
    static void zero(D& v) { v = 0.0; }
    static void load(const float* p, F& v) { v = *p; }
    static void scale(F& v, float s) { v = v * s; }
    static void times(float w, const F& x, F& out) { out = w * x; }
    // One lane needs only low; high is ignored.
    static void accumulate(const F& current, const F& previous, double h, D& low, D&) {
        const float pair = current + previous;
        low += static_cast<double>(pair) * h;
    }
    static void accumulate(const F& current, const F& previous, D& low, D&) {
        const float pair = current + previous;
        low += static_cast<double>(pair);
    }
    // Writes one float, the scaled sum rounded from double.
    static void store(const D& low, const D&, double factor, float* p) { *p = static_cast<float>(low * factor); }
};
using Baseline = Scalar;
#endif

namespace baseline {
#include "numerics/lane_integration_kernel.inc"
}  // namespace baseline

#if defined(KVMATH_HAVE_AVX_PATHS)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
// Eight lanes.
struct Avx {
    static constexpr int kWidth = 8;
    typedef __m256 F;
    typedef __m256d D;
    static void zero(F& v) { v = _mm256_setzero_ps(); }
    static void zero(D& v) { v = _mm256_setzero_pd(); }
    static void load(const float* p, F& v) { v = _mm256_loadu_ps(p); }
    static void scale(F& v, float s) { v = _mm256_mul_ps(v, _mm256_set1_ps(s)); }
    static void times(float w, const F& x, F& out) { out = _mm256_mul_ps(_mm256_set1_ps(w), x); }
    // castps256_ps128 takes lanes 0-3 and extractf128 takes lanes 4-7, each widened to four
    // doubles.
    static void accumulate(const F& current, const F& previous, double h, D& low, D& high) {
        const F pair = _mm256_add_ps(current, previous);
        const D half = _mm256_set1_pd(h);
        low = _mm256_add_pd(low, _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(pair)), half));
        high = _mm256_add_pd(high, _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(pair, 1)), half));
    }
    static void accumulate(const F& current, const F& previous, D& low, D& high) {
        const F pair = _mm256_add_ps(current, previous);
        low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(pair)));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(pair, 1)));
    }
    static void store(const D& low, const D& high, double factor, float* p) {
        const D f = _mm256_set1_pd(factor);
        // l and h each hold four floats; insertf128 places h in the upper half, keeping lane order
        // 0-7.
        const __m128 l = _mm256_cvtpd_ps(_mm256_mul_pd(low, f)), h = _mm256_cvtpd_ps(_mm256_mul_pd(high, f));
        _mm256_storeu_ps(p, _mm256_insertf128_ps(_mm256_castps128_ps256(l), h, 1));
    }
};

namespace avx {
#include "numerics/lane_integration_kernel.inc"
}  // namespace avx

// Compiled under the avx target, so this instantiation may use AVX; it is reached only when
// AvxEnabled holds.
void integrateAvx(const LaneIntegrals& job, double half, float* out) { avx::integrate<Avx>(job, half, out); }
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
// Eight lanes, their pair sums widened into one register of eight double sums.
// The zero-masked forms of the conversions with every lane taken: the plain
// forms start from an undefined register, which the compiler reports as unset.
struct Avx512 {
    static constexpr int kWidth = 8;
    typedef __m256 F;
    typedef __m512d D;
    // Every mask bit is set, so each zero-masked conversion keeps all eight lanes, as the plain
    // form would.
    static constexpr __mmask8 kAll = 0xFF;
    static void zero(F& v) { v = _mm256_setzero_ps(); }
    static void zero(D& v) { v = _mm512_setzero_pd(); }
    static void load(const float* p, F& v) { v = _mm256_loadu_ps(p); }
    static void scale(F& v, float s) { v = _mm256_mul_ps(v, _mm256_set1_ps(s)); }
    static void times(float w, const F& x, F& out) { out = _mm256_mul_ps(_mm256_set1_ps(w), x); }
    // A single __m512d holds all eight sums, so high stays unused.
    static void accumulate(const F& current, const F& previous, double h, D& low, D&) {
        const D pair = _mm512_maskz_cvtps_pd(kAll, _mm256_add_ps(current, previous));
        low = _mm512_add_pd(low, _mm512_mul_pd(pair, _mm512_set1_pd(h)));
    }
    static void accumulate(const F& current, const F& previous, D& low, D&) {
        low = _mm512_add_pd(low, _mm512_maskz_cvtps_pd(kAll, _mm256_add_ps(current, previous)));
    }
    static void store(const D& low, const D&, double factor, float* p) {
        _mm256_storeu_ps(p, _mm512_maskz_cvtpd_ps(kAll, _mm512_mul_pd(low, _mm512_set1_pd(factor))));
    }
};

namespace avx512 {
#include "numerics/lane_integration_kernel.inc"
}  // namespace avx512

void integrateAvx512(const LaneIntegrals& job, double half, float* out) {
    avx512::integrate<Avx512>(job, half, out);
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// The half width shared by every term that is summed, when it is a power of
// two; else 0.
double uniformHalfWidth(const LaneIntegrals& job) {
    // Term j spans wl[j - 1]..wl[j], so j starts at 1 or more and stops at the last array index.
    // With first 0, last 5 and count 10, j runs from 1 to 6.
    const int begin = std::max(job.first, 1);
    const int end = std::min(job.last + 1, job.count - 1);
    // An empty term range, for example first 5, last 5 and count 5 (begin 5, end 4), gives 0.
    if (begin > end) return 0.0;
    const float width = job.wl[begin] - job.wl[begin - 1];
    for (int j = begin + 1; j <= end; ++j)
        if (job.wl[j] - job.wl[j - 1] != width) return 0.0;
    const double half = 0.5 * static_cast<double>(width);
    int exponent = 0;
    // frexp returns a mantissa of exactly 0.5 only for powers of two, which makes multiplying by
    // half exact barring overflow or underflow. A width of 2 gives half 1.0, which is returned; a
    // width of 3 gives a mantissa of 0.75, so 0. A zero or non-finite half gives 0.
    return std::isfinite(half) && std::frexp(half, &exponent) == 0.5 ? half : 0.0;
}

}  // namespace

bool StrictlyIncreasing(const float* wl, int n) {
    for (int i = 1; i < n; ++i)
        if (!(wl[i] > wl[i - 1])) return false;
    return true;
}

void IntegrateLanes(const LaneIntegrals& job, float* out) {
    if (job.first > job.last) {
        // Zeroes weightCount times stride floats; the long cast keeps that product from
        // overflowing int.
        std::fill(out, out + static_cast<long>(job.weightCount) * job.stride, 0.0f);
        return;
    }
    // Is 0 when the widths differ or are not a power of two; it is passed to every path alike.
    const double half = uniformHalfWidth(job);
#if defined(KVMATH_HAVE_AVX_PATHS)
    // AVX-512 takes precedence, then AVX; the baseline path serves any other case.
    if (Avx512Enabled()) {
        integrateAvx512(job, half, out);
        return;
    }
    if (AvxEnabled()) {
        integrateAvx(job, half, out);
        return;
    }
#endif
    baseline::integrate<Baseline>(job, half, out);
}

}  // namespace kvmath
