#pragma once
// The process-wide pseudo-random generator of the original compiler's C
// library: a linear congruential sequence (x = x * 214013 + 2531011 modulo 2^32)
// whose results are bits 16..30 of the state, 0 .. kRandMax. Seeded by the
// program; a process that never seeds starts from 1. Named apart from libc's
// rand() so both can be linked.
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// RAND_MAX of that library (libc's macro of the same name may differ).
constexpr int kRandMax = 32767;

STATION_WIN_API int rand();
STATION_WIN_API void srand(uint32_t seed);

}  // namespace win
