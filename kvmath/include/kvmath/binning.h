#pragma once
// Colour binning: point-in-polygon and a process-wide store of quadrilateral bins.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// One bin: its four corners as (x, y) pairs, in order.
typedef struct BinQuad {
    float xy[8];
} BinQuad;

// Even-odd test with a ray towards +x: bottom and left edges are inside, top and
// right edges outside. xy holds n (x, y) pairs; 1 inside, 0 outside or n <= 0.
KVMATH_API int PointInPolygon(const float* xy, int n, float x, float y);
// Replaces the store with a copy of `count` bins (BinQuad each) and zeroes the
// counters: 1; -1 for count 0 (or no bins), leaving the store empty.
KVMATH_API int Binning_Init(unsigned count, const void* bins);
KVMATH_API int Binning_Close(void);
// Index of the first bin containing the point; -1 when none does or the store is empty.
KVMATH_API int Binning_GetBin(float x, float y);
// Counts the point in its bin: 1; -1 when no bin contains it or the store is empty.
KVMATH_API int Binning_Add(float x, float y);

// Placeholders of the library boundary: they do nothing and return 1.
KVMATH_API int Binning_Dump(void);
KVMATH_API int MarshalTestSimple(void);
KVMATH_API int MarshalTestCharStr(const char* text);
KVMATH_API int MConst(float* const values, int n, double k);

KVMATH_END_C

#ifdef __cplusplus
// A parser shell without data; its one member does nothing and returns 1.
class KVMATH_API CTextFileParse {
public:
    CTextFileParse& operator=(const CTextFileParse&) { return *this; }

private:
    int ParseLine(void);
};
#endif
