#pragma once
// Whether the kernels with a second, AVX path (and a third, AVX-512 path) take
// it. All paths give the same results; the choice only exists so tests can
// compare them.

#if defined(__x86_64__) || defined(__i386__)
#define KVMATH_HAVE_AVX_PATHS 1
#endif

namespace kvmath {

// True when the processor has AVX and the AVX paths are not switched off.
bool AvxEnabled();
// Switches the AVX paths on (where the processor has AVX) or off; returns AvxEnabled().
bool UseAvx(bool use);
// True when the AVX paths are on, the processor has AVX-512F and its paths are
// not switched off.
bool Avx512Enabled();
// Switches the AVX-512 paths on (where the processor has AVX-512F) or off,
// leaving the AVX switch as it is; returns Avx512Enabled().
bool UseAvx512(bool use);

}  // namespace kvmath
