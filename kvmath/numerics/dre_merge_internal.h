#pragma once
// Overlap mask of the dynamic-range-extension merge, visible to the tests.
#include <array>
#include <cstdint>

#include "kvmath/dre_merge.h"

namespace kvmath {

enum : uint8_t { kDreBelow = 0, kDreMatch = 1, kDreTooBright = 2 };
using DreMask = std::array<uint8_t, DRE_MERGE_PIXELS>;

// Pixels of s above `low` match levels; pixels within 8 of one above `high` are
// too bright to take. The low threshold halves until `wanted` pixels match, or
// until halving no longer adds any. P is at most DRE_MERGE_PIXELS.
void DreOverlapMask(const double* s, int P, double low, double high, int wanted, DreMask& mask);

}  // namespace kvmath
