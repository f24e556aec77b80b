#pragma once
// The CIE tables by table code: the vocabulary of every colour routine.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

// Table codes. Callers offering an illuminant choice 1-5 (A, B, C, D65, E) add 5.
enum {
    CIE_1931_X = 0,
    CIE_1931_Y = 1,  // also the photopic luminous efficiency V(lambda)
    CIE_1931_Z = 2,
    CIE_1964_X = 3,
    CIE_1964_Y = 4,
    CIE_1964_Z = 5,
    CIE_ILLUMINANT_A = 6,
    CIE_ILLUMINANT_B = 7,
    CIE_ILLUMINANT_C = 8,
    CIE_ILLUMINANT_D65 = 9,
    CIE_ILLUMINANT_E = 10
};

// Largest value count of any table (the 300-830 nm illuminants).
#define CIE_TABLE_MAX_POINTS 531

// Copies table `code` into values (room for CIE_TABLE_MAX_POINTS holds any table)
// and writes its range. 1, or -1 for an unknown code with both outputs untouched.
KVMATH_API int GetCIEData(int code, float* values, typ_wlinfo* range);

KVMATH_END_C
