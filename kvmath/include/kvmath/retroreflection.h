#pragma once
// Retroreflection geometry: conversions between the CIE goniometer, intrinsic,
// application and road-marking angle systems, their limits, and the coefficients.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// Angle systems, as numbered by the limits table.
#define RETRO_SYSTEM_CIE 0
#define RETRO_SYSTEM_INTRINSIC 1
#define RETRO_SYSTEM_APPLICATION 2
#define RETRO_SYSTEM_ROADMARK 3

// Each conversion takes four angles in degrees and writes four. 1 on success; 0
// when the geometry has no real solution (an output would not be a number).
KVMATH_API int RETRO_CIE_TO_INTRINSIC(float a, float b1, float b2, float e, float* o1, float* o2, float* o3, float* o4);
KVMATH_API int RETRO_INTRINSIC_TO_CIE(float a, float b, float i3, float i4, float* o1, float* o2, float* o3, float* o4);
KVMATH_API int RETRO_CIE_TO_APPLICATION(float a, float b1, float b2, float e, float* o1, float* o2, float* o3,
                                        float* o4);
KVMATH_API int RETRO_APPLICATION_TO_CIE(float a, float b, float e, float a4, float* o1, float* o2, float* o3,
                                        float* o4);
KVMATH_API int RETRO_INTRINSIC_TO_APPLICATION(float a, float b, float i3, float i4, float* o1, float* o2, float* o3,
                                              float* o4);
KVMATH_API int RETRO_APPLICATION_TO_INTRINSIC(float a, float b, float e, float a4, float* o1, float* o2, float* o3,
                                              float* o4);
KVMATH_API int RETRO_CIE_TO_ROADMARK(float a, float b1, float b2, float e, float* o1, float* o2, float* o3, float* o4);
KVMATH_API int RETRO_ROADMARK_TO_APPLICATION(float r1, float r2, float r3, float r4, float* o1, float* o2, float* o3,
                                             float* o4);
KVMATH_API int RETRO_ROADMARK_TO_CIE(float r1, float r2, float r3, float r4, float* o1, float* o2, float* o3,
                                     float* o4);

// Minima and maxima of the four coordinates of a system (0-3), standard set for
// alternate = 0. 1; 0 for another system, writing nothing.
KVMATH_API int RETRO_GEOMETRICAL_ANGLE_LIMITS(int system, float minimum[4], float maximum[4], int alternate);
// The auxiliary angle rho, radians in and out.
KVMATH_API float RETRO_RHO_CALCULATION(float theta, float epsilon, float beta);

// Coefficients from illuminance readings; -1.0 when the denominator is 0.
KVMATH_API float RETRO_COEF_LUMINUOUS_INTENSITY(float reading, float background, float illuminance, float distance);
KVMATH_API float RETRO_COEF_RETROREFLECTION(float reading, float background, float illuminance, float distance,
                                            float area);
KVMATH_API float RETRO_COEF_RETROREFLECTED_LUMINANCE(float reading, float background, float illuminance,
                                                     float distance, float area, float angle);
KVMATH_API float RETRO_COEF_LINE_RETROREFLECTANCE(float reading, float background, float illuminance,
                                                  float distance, float length);
KVMATH_API float RETRO_REFLECTANCE_FACTOR(float reading, float background, float illuminance, float distance,
                                          float area, float angle1, float angle2);

KVMATH_END_C
