#pragma once
// Colour rendition after IES TM-30-15: fidelity Rf and gamut Rg from 99 colour
// evaluation samples compared in CAM02-UCS under the test source and under a
// reference illuminant of the same correlated colour temperature.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// wavelengths (nm, increasing) and values (any spectral unit) must cover
// 380-780 nm; cct in K selects the reference (Planck up to 4500 K, daylight
// from 5500 K, a blend between). reserved1-3 are not used.
// 1 with *rf and *rg written; -1 cct not above 0; -2 an array null or count
// below 3; -3 the spectrum does not cover 380-780 nm; -4 the reference cannot
// be built; -5 Y10 of the test source or of the reference is 0 (or not a
// number); -6 a CAT02 component of a white is 0; -7 a sample's hue is
// undefined (a = 0); -8 a sample's chroma denominator is 0; -9 a sample's
// 1 + 0.007 J is 0; -10 the reference gamut area is 0 (*rf is written, *rg not).
// The outputs are untouched on every other failure.
KVMATH_API int ColorRenditionAnalysis(const float* wavelengths, const float* values, int count, float cct,
                                      int reserved1, int reserved2, int reserved3, double* rf, double* rg);

KVMATH_END_C
