#include "numerics/simd.h"

namespace kvmath {
namespace {

bool processorHasAvx() {
#if defined(KVMATH_HAVE_AVX_PATHS)
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

bool& avxFlag() {
    static bool flag = processorHasAvx();
    return flag;
}

}  // namespace

bool AvxEnabled() { return avxFlag(); }

bool UseAvx(bool use) {
    avxFlag() = use && processorHasAvx();
    return avxFlag();
}

}  // namespace kvmath
