#pragma once
// Whether the kernels with a second, AVX path take it. Both paths give the same
// results; the choice only exists so tests can compare them.

#if defined(__x86_64__) || defined(__i386__)
#define KVMATH_HAVE_AVX_PATHS 1
#endif

namespace kvmath {

// True when the processor has AVX and the AVX paths are not switched off.
bool AvxEnabled();
// Switches the AVX paths on (where the processor has AVX) or off; returns AvxEnabled().
bool UseAvx(bool use);

}  // namespace kvmath
