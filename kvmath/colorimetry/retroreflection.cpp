/*
 * Converts four-angle retroreflection geometries, given in degrees, among the CIE, intrinsic,
 * application and road-marking angle sets, and computes retroreflection coefficients from
 * photometer readings. Each conversion turns its inputs into single-precision radians with rad(),
 * applies spherical trigonometry, and returns computed angles in degrees through deg(). Angles
 * that pass straight through are copied unchanged. All four results go out through store(), which
 * returns 0 when any output pointer is null or any result is NaN. RETRO_ROADMARK_TO_CIE chains
 * through the application set. The coefficient functions return -1 when their denominator is zero.
 */
#include "kvmath/retroreflection.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPiF = 3.14159265358979f;
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kPi = 3.14159265358979323846;

// Zero maps to 0, so terms of the form (1 - sgn(x)) * pi/2 add 0 for positive x, pi for negative x
// and pi/2 for zero.
double sgn(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

// Whole turns are removed with the angle's sign, then it becomes radians (single precision).
float rad(float degrees) {
    while (std::fabs(degrees) >= 360.0f) degrees -= std::copysign(360.0f, degrees);
    // -370 degrees becomes -10, then -0.1745 rad.
    return degrees * kPiF / 180.0f;
}

// A computed output: radians reduced below one turn, then degrees.
float deg(double radians) {
    // 7 rad becomes 7 - 6.2831855 = 0.7168 rad, about 41.07 degrees, so outputs lie strictly
    // between -360 and 360.
    float r = static_cast<float>(radians);
    while (std::fabs(r) >= 6.2831855f) r -= std::copysign(6.2831855f, r);
    return r * 180.0f / kPiF;
}

// Rounding can push the argument of an inverse sine or cosine just past +-1.
double acosClamped(double v) { return std::isnan(v) ? v : std::acos(std::clamp(v, -1.0, 1.0)); }
double asinClamped(double v) { return std::isnan(v) ? v : std::asin(std::clamp(v, -1.0, 1.0)); }

// All four outputs are written even when one is NaN; the return value alone reports it.
int store(float v1, float v2, float v3, float v4, float* o1, float* o2, float* o3, float* o4) {
    if (!o1 || !o2 || !o3 || !o4) return 0;
    *o1 = v1, *o2 = v2, *o3 = v3, *o4 = v4;
    return std::isnan(v1) || std::isnan(v2) || std::isnan(v3) || std::isnan(v4) ? 0 : 1;
}

// Both atan terms lie in (-pi/2, pi/2). When theta and theta - epsilon give cosines of different
// sign, the sgn difference adds or removes pi to restore the half-turn atan drops. With beta = 0,
// theta = 0.5 and epsilon = 0.2, it gives 0.5 - 0.3 = 0.2.
float rho(float theta, float epsilon, float beta) {
    const float first = static_cast<float>(std::atan(std::tan(theta) / std::cos(beta)));
    const float second = static_cast<float>(std::atan(std::tan(theta - epsilon) / std::cos(beta)));
    return static_cast<float>(static_cast<double>(first) - second +
                              (sgn(std::cos(theta - epsilon)) - sgn(std::cos(theta))) * kHalfPi);
}

// The intrinsic angle i4 (also the application angle a4 for beta1 != 0).
double fourthAngle(float B1, float B2, float E) {
    // atan alone spans only (-pi/2, pi/2); the (1 - sgn(B1)) term adds pi when B1 is negative.
    // Callers use it only with B1 nonzero.
    return std::atan(std::sin(B2) / std::tan(B1)) + E + (1 - sgn(B1)) * kHalfPi;
}

// cos(beta) = cos(B1) cos(B2); B1 = B2 = 60 degrees gives acos(0.25), about 75.52 degrees.
double entrance(float B1, float B2) { return acosClamped(std::cos(B1) * std::cos(B2)); }

// Lower and upper bounds, in degrees, for each of four angles.
struct Limits {
    double minimum[4], maximum[4];
};

// Per system: the standard set, then the alternate set.
constexpr Limits kLimits[4][2] = {
    {{{0, -100, -90, -179.999}, {15, 100, 90, 180}}, {{0, 0, -90, -50.001}, {15, 359.999, 90, 90.001}}},
    {{{0, 0, -179.9999, -179.9999}, {179.999, 180, 180, 180}}, {{0, 0, -179.9999, -179.9999}, {179.999, 180, 180, 180}}},
    {{{0, 0, -179.9999, -179.9999}, {179.999, 180, 180, 180}}, {{0, 0, -179.9999, -179.9999}, {179.999, 180, 180, 180}}},
    {{{0.001, -179.999, -179.999, -179.999}, {90, 180, 179.999, 180}},
     {{0.001, -179.999, -179.999, -179.999}, {90, 180, 179.999, 180}}},
};

}  // namespace

extern "C" {

// a passes through; beta comes from entrance(), followed by i3 and i4. With B1 = 0, the forms that
// divide by tan(B1) or sin(B1) are replaced: i4 becomes E ± pi/2 by the sign of B2, and stays 0
// when B2 is also 0.
int RETRO_CIE_TO_INTRINSIC(float a, float b1, float b2, float e, float* o1, float* o2, float* o3, float* o4) {
    const float B1 = rad(b1), B2 = rad(b2), E = rad(e);
    const float beta = static_cast<float>(entrance(B1, B2));
    float i4 = 0.0f;
    if (B1 != 0.0f)
        i4 = static_cast<float>(fourthAngle(B1, B2, E));
    else if (B2 != 0.0f)
        i4 = static_cast<float>(E + sgn(B2) * kHalfPi);
    // With B1 = 0, i3 is ±pi/2 by the sign of B2. When B2 is also 0, it falls back to -rho(0, E,
    // 0); for E = 30 degrees rho gives 0 - (-0.5236) = 0.5236, so i3 = -30 degrees.
    double i3;
    if (B1 != 0.0f)
        i3 = std::atan(std::tan(B2) / std::sin(B1)) + (1 - sgn(B1)) * kHalfPi;
    else if (B2 > 0.0f)
        i3 = kHalfPi;
    else if (B2 < 0.0f)
        i3 = -kHalfPi;
    else
        i3 = -rho(i4, E, beta);
    return store(a, deg(beta), deg(i3), deg(i4), o1, o2, o3, o4);
}

// b1 = atan(tan(b) cos(i3)) and b2 = asin(sin(b) sin(i3)). The sgn term in e adds the half-turn
// atan loses when cos(i3) is negative. With i3 = 0 the results are b1 = b, b2 = 0 and e = i4.
int RETRO_INTRINSIC_TO_CIE(float a, float b, float i3, float i4, float* o1, float* o2, float* o3, float* o4) {
    const float B = rad(b), I3 = rad(i3), I4 = rad(i4);
    const double b1 = std::atan(std::tan(B) * std::cos(I3));
    const double b2 = asinClamped(std::sin(B) * std::sin(I3));
    const double e = I4 - std::atan(std::cos(B) * std::tan(I3)) - (1 - sgn(std::cos(I3))) * kHalfPi;
    return store(a, deg(b1), deg(b2), deg(e), o1, o2, o3, o4);
}

// The second output is the entrance angle. e is returned as given, without range reduction. With
// B1 = 0, a4 is E + pi for any nonzero B2 whatever its sign, and E when B2 is also 0.
int RETRO_CIE_TO_APPLICATION(float a, float b1, float b2, float e, float* o1, float* o2, float* o3, float* o4) {
    const float B1 = rad(b1), B2 = rad(b2), E = rad(e);
    double a4;
    if (B1 != 0.0f)
        a4 = fourthAngle(B1, B2, E);
    else if (B2 != 0.0f)
        a4 = E + kPi;
    else
        a4 = E;
    return store(a, deg(entrance(B1, B2)), e, deg(a4), o1, o2, o3, o4);
}

// phi = a4 - e. If a4 = e, phi is 0, so b1 = b and b2 = 0. If a4 - e is 90 degrees, b1 = 0 and b2
// = b for |b| below 90.
int RETRO_APPLICATION_TO_CIE(float a, float b, float e, float a4, float* o1, float* o2, float* o3, float* o4) {
    const float B = rad(b);
    const float phi = rad(a4) - rad(e);
    const double b1 = asinClamped(std::cos(phi) * std::sin(B));
    const double b2 = std::atan(std::sin(phi) * std::tan(B));
    return store(a, deg(b1), deg(b2), e, o1, o2, o3, o4);
}

// a, b and i4 pass through; e uses the same formula as in RETRO_INTRINSIC_TO_CIE.
int RETRO_INTRINSIC_TO_APPLICATION(float a, float b, float i3, float i4, float* o1, float* o2, float* o3, float* o4) {
    const float B = rad(b), I3 = rad(i3), I4 = rad(i4);
    const double e = I4 - std::atan(std::tan(I3) * std::cos(B)) - (1 - sgn(std::cos(I3))) * kHalfPi;
    return store(a, b, deg(e), i4, o1, o2, o3, o4);
}

// A half-turn is added when cos(phi) is negative; phi = 180 degrees gives about atan(0) + pi, i.e.
// 180 degrees.
int RETRO_APPLICATION_TO_INTRINSIC(float a, float b, float e, float a4, float* o1, float* o2, float* o3, float* o4) {
    const float B = rad(b);
    const float phi = rad(a4) - rad(e);
    const double i3 = std::atan(std::tan(phi) / std::cos(B)) + (1 - sgn(std::cos(phi))) * kHalfPi;
    return store(a, b, deg(i3), a4, o1, o2, o3, o4);
}

// Here a is also an angle and is taken to radians, with delta = B1 - A. r1 = asin(cos B2 cos
// delta) and r3 = asin(cos B1 cos B2). r2 is an arccos shifted by pi and signed by B2. r4 = r2 + K
// - pi, where K is chosen exactly as i4 is in RETRO_CIE_TO_INTRINSIC.
int RETRO_CIE_TO_ROADMARK(float a, float b1, float b2, float e, float* o1, float* o2, float* o3, float* o4) {
    const float A = rad(a), B1 = rad(b1), B2 = rad(b2), E = rad(e);
    const float delta = B1 - A;
    const double r1 = asinClamped(std::cos(B2) * std::cos(delta));
    const double c1 = std::cos(B1), c2 = std::cos(B2), cd = std::cos(delta);
    const double radE = 1 - c1 * c1 * c2 * c2, radG = 1 - cd * cd * c2 * c2;
    // Radicands at or below zero give 0 instead of a NaN from sqrt.
    const float En = radE > 0 ? static_cast<float>(std::sqrt(radE)) : 0.0f;
    const float G = radG > 0 ? static_cast<float>(std::sqrt(radG)) : 0.0f;
    const float sb2 = static_cast<float>(std::sin(B2));
    const float x = static_cast<float>(static_cast<double>(sb2) * sb2 * c1 * cd);
    const float ge = G * En;
    // When G * En is effectively zero, the division term is dropped. With B2 = 0, sgn(B2) is 0 and
    // r2 is pi (180 degrees) whatever the arccos returns.
    const double r2 = std::fabs(ge) < 1e-19f ? sgn(B2) * acosClamped(x) + kPi
                                             : sgn(B2) * acosClamped(std::sin(B1) * std::sin(delta) / ge + x) + kPi;
    const double r3 = asinClamped(c1 * c2);
    double K;
    if (B1 != 0.0f)
        K = fourthAngle(B1, B2, E);
    else
        K = B2 == 0.0f ? 0.0 : sgn(B2) * kHalfPi + E;
    const double r4 = r2 + K - kPi;
    return store(deg(r1), deg(r2), deg(r3), deg(r4), o1, o2, o3, o4);
}

// beta = 90 - r3 and a4 = r4 - r2 + 180 are formed directly in degrees and skip deg(), so they are
// not range-reduced. alpha and e go through the radian formulas.
int RETRO_ROADMARK_TO_APPLICATION(float r1, float r2, float r3, float r4, float* o1, float* o2, float* o3, float* o4) {
    const float R1 = rad(r1), R2 = rad(r2), R3 = rad(r3), R4 = rad(r4);
    const double alpha = acosClamped(std::sin(R1) * std::sin(R3) - std::cos(R1) * std::cos(R2) * std::cos(R3));
    const float beta = 90.0f - r3;
    const double e = R4 - std::atan(std::sin(R2) * std::tan(R1) / (std::tan(R1) * std::cos(R2) + std::tan(R3))) +
                     (sgn(std::tan(R3) + std::cos(R1) * std::cos(R2)) + 1) * kHalfPi;
    const float a4 = r4 - r2 + 180.0f;
    return store(deg(alpha), beta, deg(e), a4, o1, o2, o3, o4);
}

// A NaN in the first step returns 0 before the second step runs, and the caller's outputs are not
// written.
int RETRO_ROADMARK_TO_CIE(float r1, float r2, float r3, float r4, float* o1, float* o2, float* o3, float* o4) {
    float a, b, e, a4;
    if (RETRO_ROADMARK_TO_APPLICATION(r1, r2, r3, r4, &a, &b, &e, &a4) == 0) return 0;
    return RETRO_APPLICATION_TO_CIE(a, b, e, a4, o1, o2, o3, o4);
}

// Casting to unsigned also rejects negative systems. Any nonzero alternate picks the second set,
// but only system 0 has different standard and alternate bounds.
int RETRO_GEOMETRICAL_ANGLE_LIMITS(int system, float minimum[4], float maximum[4], int alternate) {
    if (static_cast<unsigned>(system) > 3u || !minimum || !maximum) return 0;
    const Limits& l = kLimits[system][alternate != 0 ? 1 : 0];
    for (int k = 0; k < 4; ++k) {
        minimum[k] = static_cast<float>(l.minimum[k]);
        maximum[k] = static_cast<float>(l.maximum[k]);
    }
    return 1;
}

float RETRO_RHO_CALCULATION(float theta, float epsilon, float beta) { return rho(theta, epsilon, beta); }

// (reading - background) d^2 / E. Reading 5, background 1, distance 10 and illuminance 2 give 4 *
// 100 / 2 = 200.
float RETRO_COEF_LUMINUOUS_INTENSITY(float reading, float background, float illuminance, float distance) {
    if (illuminance == 0.0f) return -1.0f;
    const double d2 = static_cast<double>(distance) * distance;
    const float diff = reading - background;
    return static_cast<float>(d2 * diff / illuminance);
}

// The luminous-intensity formula divided by area; zero illuminance or zero area returns -1.
float RETRO_COEF_RETROREFLECTION(float reading, float background, float illuminance, float distance, float area) {
    if (illuminance == 0.0f || area == 0.0f) return -1.0f;
    const double d2 = static_cast<double>(distance) * distance;
    const float diff = reading - background;
    const float denominator = illuminance * area;
    return static_cast<float>(d2 * diff / denominator);
}

// angle goes straight into cos, so it is in radians here, unlike the degree inputs of the
// conversions.
float RETRO_COEF_RETROREFLECTED_LUMINANCE(float reading, float background, float illuminance, float distance,
                                          float area, float angle) {
    const float denominator = static_cast<float>(std::cos(angle)) * illuminance * area;
    if (denominator == 0.0f) return -1.0f;
    const double d2 = static_cast<double>(distance) * distance;
    const float diff = reading - background;
    return static_cast<float>(d2 * diff / denominator);
}

// The coefficient is taken per unit length instead of per unit area.
float RETRO_COEF_LINE_RETROREFLECTANCE(float reading, float background, float illuminance, float distance,
                                       float length) {
    const float denominator = illuminance * length;
    if (denominator == 0.0f) return -1.0f;
    const double d2 = static_cast<double>(distance) * distance;
    const float diff = reading - background;
    return static_cast<float>(d2 * diff / denominator);
}

// Multiplies by pi and divides by both cosines, with angles in radians. With both angles 0 and
// area 1 it is pi d^2 (reading - background) / illuminance.
float RETRO_REFLECTANCE_FACTOR(float reading, float background, float illuminance, float distance, float area,
                               float angle1, float angle2) {
    const float denominator =
        illuminance * area * static_cast<float>(std::cos(angle1)) * static_cast<float>(std::cos(angle2));
    if (denominator == 0.0f) return -1.0f;
    const double d2 = static_cast<double>(distance) * distance;
    const float diff = reading - background;
    return static_cast<float>(kPi * d2 * diff / denominator);
}

}  // extern "C"
