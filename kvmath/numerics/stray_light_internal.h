#pragma once
// Internals of the stray-light matrices shared with their generation and tests.
#include <cstddef>

namespace kvmath {

// In-place inverse of an n x n matrix by rows: Crout decomposition without
// pivoting, then the inverses of L and U multiplied. n of 1 or less is left as
// it is. False at a zero or non-finite pivot or a non-finite result (the matrix
// then holds partial work).
bool InvertCroutInPlace(double* a, size_t n);

// The diagonal three-point smoothing of StrayLightSmoothColumns at any side n:
// the border rows and columns become 0.
void SmoothAlongDiagonals(double* m, size_t n);

}  // namespace kvmath
