/*
 * Keeps two process-wide switches that choose the AVX and AVX-512 kernel paths. processor()
 * detects the features once, and only where KVMATH_HAVE_AVX_PATHS is defined; otherwise both stay
 * false. Each switch starts at its detected feature, and the setters can only turn on what the
 * processor has. AVX-512 counts as enabled only while AVX is enabled too.
 */
#include "numerics/simd.h"

namespace kvmath {
namespace {

struct Processor {
    bool avx = false, avx512 = false;
};

const Processor& processor() {
    static const Processor p = [] {
        Processor found;
#if defined(KVMATH_HAVE_AVX_PATHS)
        found.avx = __builtin_cpu_supports("avx");
        found.avx512 = __builtin_cpu_supports("avx512f");
#endif
        return found;
    }();
    return p;
}

bool& avxFlag() {
    static bool flag = processor().avx;
    return flag;
}

bool& avx512Flag() {
    static bool flag = processor().avx512;
    return flag;
}

}  // namespace

bool AvxEnabled() { return avxFlag(); }

bool UseAvx(bool use) {
    avxFlag() = use && processor().avx;
    return avxFlag();
}

bool Avx512Enabled() { return avxFlag() && avx512Flag(); }

bool UseAvx512(bool use) {
    avx512Flag() = use && processor().avx512;
    return Avx512Enabled();
}

}  // namespace kvmath
