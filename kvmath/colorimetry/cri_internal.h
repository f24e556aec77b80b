#pragma once
// Pieces of the colour rendering index shared inside the library.

namespace kvmath {

// CIE daylight of correlated colour temperature `cct` (K), unnormalised, at
// 360 + 2i nm for i < count (at most 236 values are written). Returns 1.
int CriDaylightCurve(float cct, float* values, int count);

// Reference illuminant of the colour rendering index on the 2-nm grid
// 360-830 nm (236 values): Planck below 5000 K and above 25000 K, else
// daylight. 1, or the failing status of BlackBodyCurve.
int CriReferenceIlluminant(float cct, float values[236]);

}  // namespace kvmath
