#pragma once
// Chromaticity coordinates, CIE 1976 colour spaces, colour differences, the
// spectral-locus charts and small coordinate conversions.
#include "kvmath/kvmath_api.h"
#include "kvmath/wavelength_grid.h"

KVMATH_BEGIN_C

typedef struct typ_Lab {
    float L;
    float a;
    float b;
} typ_Lab;

// A point of the CIE 1931 chart: x, y and 0.
typedef struct CIEChartPoint {
    float x;
    float y;
    float z;
} CIEChartPoint;

#define CIE1931_CHART_POINTS 341
#define CIE1964_CHART_POINTS 471
#define CIE1931_FINE_LOCUS_POINTS 3401

KVMATH_API int TristimulusXYZTOCIE1931xyz(const float XYZ[3], float xyz[3]);
KVMATH_API int TristimulusXYZToCIE1960uv(const float XYZ[3], float uv[2]);
KVMATH_API int TristimulusXYZToUCS1976uv(const float XYZ[3], float uv[2]);
KVMATH_API int UCS1976uvToCIE1931xy(const float uv[2], float xyz[3]);
KVMATH_API int CIE1931xyToUCS1976uv(const float xy[2], float uv[2]);
KVMATH_API int CIE1931xyToUCS1960uv(const float xy[2], float uv[2]);

KVMATH_API float TRISTIMULUSXYZ_TO_CIE1931X(float X, float Y, float Z);
KVMATH_API float TRISTIMULUSXYZ_TO_CIE1931Y(float X, float Y, float Z);
KVMATH_API float TRISTIMULUSXYZ_TO_CIE1931Z(float X, float Y, float Z);
KVMATH_API float TRISTIMULUSXYZ_TO_CIE1960U(float X, float Y, float Z);
KVMATH_API float TRISTIMULUSXYZ_TO_UCS1976U(float X, float Y, float Z);
KVMATH_API float TRISTIMULUSXYZ_TO_CIE1960V(float X, float Y, float Z);
KVMATH_API float TRISTIMULUSXYZ_TO_UCS1976V(float X, float Y, float Z);
KVMATH_API float UCS1976UV_TO_CIE1931X(float u, float v);
KVMATH_API float UCS1976UV_TO_CIE1931Y(float u, float v);
KVMATH_API float CIE1931XY_TO_UCS1960U(float x, float y);
KVMATH_API float CIE1931XY_TO_UCS1976U(float x, float y);
KVMATH_API float CIE1931XY_TO_UCS1960V(float x, float y);
KVMATH_API float CIE1931XY_TO_UCS1976V(float x, float y);

// L* comes from the sample's own Y (callers normalise to the white).
KVMATH_API int CalculateCIE1976Luv(const float XYZ[3], const float uv[2], const float whiteXYZ[3],
                                   const float whiteUv[2], float Luv[3]);
KVMATH_API int CalculateCIE1976Lab(const float XYZ[3], const float uv[2], const float whiteXYZ[3],
                                   const float whiteUv[2], float Lab[3]);
KVMATH_API float CalculateDeltaE(const typ_Lab* first, const typ_Lab* second);
// CIEDE2000 with kL = kC = kH = 1.
KVMATH_API int GetDeltaE(float L1, float a1, float b1, float L2, float a2, float b2, float* deltaE);

KVMATH_API int GetCIEUCSChartData(int kind, float* x, float* y, typ_wlinfo* range);
KVMATH_API typ_wlinfo GetCIE1931ChartWL(void);
// Index 0-340 (360-700 nm); any other index gives {0, 0, 0}.
KVMATH_API CIEChartPoint GetCIE1931ChartValue(int index);

// The CIE 1931 spectral locus at 0.1 nm, 360.0-700.0 nm (3401 points).
KVMATH_API int GetCIE1931InterpolatedData(float* x, float* y, typ_wlinfo* range);
KVMATH_API int GetCIE1931InterpolatedData2(float* x, float* y, float* wavelengths, int* count);
// Builds a 0.1-nm locus from the 1-nm chart into three arrays of 3411 floats it
// allocates with malloc (the caller frees them). 1; -2 when an interpolation fails.
KVMATH_API int CIE1931DiagramInterpolated(float** wavelengths, float** x, float** y, typ_wlinfo* range);

KVMATH_API int CartesianToPolar(float x, float y, float z, float* r, float* theta, float* zOut);
KVMATH_API int POLARTOCARTESIAN(float r, float theta, float z, float* x, float* y, float* zOut);
KVMATH_API int CARTESIANTOSPHERICAL(float x, float y, float z, float* r, float* phi, float* theta);
KVMATH_API int SPHERICALTOCARTESIAN(float r, float phi, float theta, float* x, float* y, float* z);
// Both names are one routine that only tests the radius.
KVMATH_API int SPHERICALTOPOLAR(float r, float b, float c, float* outA, float* outB, float* outC);
KVMATH_API int POLARTOSPHERICAL(float r, float b, float c, float* outA, float* outB, float* outC);
KVMATH_API float DEGREETORADIAN(float degrees);
KVMATH_API float RADIANTODEGREE(float radians);
KVMATH_API int FORMATDEGREEMINUTESEC(float degrees, int* deg, int* min, int* sec);

KVMATH_END_C
