/*
 * Checks conversions of retroreflection geometry between the CIE, intrinsic, application and
 * road-marking angle systems, using a table of worked cases and several singular inputs. Every
 * conversion shares the Conversion signature: four angles passed by value, four output pointers,
 * and 1 on success. Also covered are the angle-limit tables, the rho helper and the coefficient
 * formulas, whose zero denominators return −1. ExpectKvMathExports from exports.h checks that each
 * routine is exported under its name.
 */
#include "kvmath/retroreflection.h"

#include "exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Conversion = int (*)(float, float, float, float, float*, float*, float*, float*);

// A single worked case: name labels any failure, and in and out hold the four input and four
// expected output coordinates.
struct Worked {
    const char* name;
    Conversion convert;
    float in[4];
    float out[4];
};

// Worked geometries in degrees, outputs rounded to four decimals.
const Worked kWorked[] = {
    {"cie>intrinsic", RETRO_CIE_TO_INTRINSIC, {0.33f, 10, 20, 30}, {0.33f, 22.2687f, 64.4945f, 92.7268f}},
    {"intrinsic>cie", RETRO_INTRINSIC_TO_CIE, {0.33f, 22.2687f, 64.4945f, 92.7268f}, {0.33f, 10, 20, 30}},
    {"cie>application", RETRO_CIE_TO_APPLICATION, {0.33f, 10, 20, 30}, {0.33f, 22.2687f, 30, 92.7268f}},
    {"application>cie", RETRO_APPLICATION_TO_CIE, {0.33f, 22.2687f, 30, 92.7268f}, {0.33f, 10, 20, 30}},
    {"intrinsic>application", RETRO_INTRINSIC_TO_APPLICATION, {0.33f, 22.2687f, 64.4945f, 92.7268f},
     {0.33f, 22.2687f, 29.9999f, 92.7268f}},
    {"cie>intrinsic 2", RETRO_CIE_TO_INTRINSIC, {0.5f, -25, 40, -60}, {0.5f, 46.0308f, 116.7324f, 65.9589f}},
    {"cie>application 2", RETRO_CIE_TO_APPLICATION, {0.5f, -25, 40, -60}, {0.5f, 46.0308f, -60, 65.9589f}},
    {"cie>roadmark", RETRO_CIE_TO_ROADMARK, {0.33f, 10, 20, 30}, {67.8715f, 251.464f, 67.7313f, 164.1908f}},
    {"roadmark>application", RETRO_ROADMARK_TO_APPLICATION, {67.8715f, 251.464f, 67.7313f, 164.1908f},
     {25.494f, 22.2687f, 38.7373f, 92.7268f}},
    {"roadmark>cie", RETRO_ROADMARK_TO_CIE, {67.8715f, 251.464f, 67.7313f, 164.1908f},
     {25.494f, 12.8734f, 18.3271f, 38.7373f}},
    {"cie>intrinsic normal", RETRO_CIE_TO_INTRINSIC, {0.5f, 0, 0, 30}, {0.5f, 0, -30, 0}},
    {"cie>intrinsic normal 120", RETRO_CIE_TO_INTRINSIC, {0.5f, 0, 0, 120}, {0.5f, 0, 240, 0}},
    {"cie>intrinsic b2+", RETRO_CIE_TO_INTRINSIC, {0.5f, 0, 20, 30}, {0.5f, 20, 90, 120}},
    {"cie>intrinsic b2-", RETRO_CIE_TO_INTRINSIC, {0.5f, 0, -20, 30}, {0.5f, 20, -90, -60}},
    {"cie>application b2+", RETRO_CIE_TO_APPLICATION, {0.5f, 0, 20, 30}, {0.5f, 20, 30, 210}},
    {"cie>application b2-", RETRO_CIE_TO_APPLICATION, {0.5f, 0, -20, 30}, {0.5f, 20, 30, 210}},
    {"cie>application normal", RETRO_CIE_TO_APPLICATION, {0.5f, 0, 0, 30}, {0.5f, 0, 30, 30}},
    {"reduction intrinsic>cie", RETRO_INTRINSIC_TO_CIE, {0.5f, 370, -380, 725}, {0.5f, 9.408f, -3.4049f, 24.7197f}},
    {"reduction cie>application", RETRO_CIE_TO_APPLICATION, {0.5f, 10, 20, 400}, {0.5f, 22.2687f, 400, 102.7268f}},
};

TEST(RetroConversions, WorkedGeometries) {
    for (const auto& w : kWorked) {
        // Outputs start as NaN, so any output the conversion fails to write fails EXPECT_NEAR.
        float o[4] = {NAN, NAN, NAN, NAN};
        ASSERT_EQ(w.convert(w.in[0], w.in[1], w.in[2], w.in[3], &o[0], &o[1], &o[2], &o[3]), 1) << w.name;
        // 1.01e-4 allows for rounding the expected values to four decimals plus a little float
        // slack.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(o[k], w.out[k], 1.01e-4f) << w.name << " coordinate " << k + 1;
    }
}

TEST(RetroConversions, ReductionIsByWholeTurnsWithTheSign) {
    float a[4], b[4];
    // 370 = 10 + 360, −380 = −20 − 360 and 725 = 5 + 2 × 360; reducing by whole turns while
    // keeping the sign gives bit-identical outputs.
    RETRO_INTRINSIC_TO_CIE(0.5f, 370, -380, 725, &a[0], &a[1], &a[2], &a[3]);
    RETRO_INTRINSIC_TO_CIE(0.5f, 10, -20, 5, &b[0], &b[1], &b[2], &b[3]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k], b[k]);
}

TEST(RetroConversions, RoadMarkingRoundTripIsNotTheIdentity) {
    // The two road-marking conversions do not undo each other: CIE (0.33, 10, 20, 30)
    // goes out to road marking and comes back as a different geometry.
    float r[4], c[4];
    ASSERT_EQ(RETRO_CIE_TO_ROADMARK(0.33f, 10, 20, 30, &r[0], &r[1], &r[2], &r[3]), 1);
    ASSERT_EQ(RETRO_ROADMARK_TO_CIE(r[0], r[1], r[2], r[3], &c[0], &c[1], &c[2], &c[3]), 1);
    // The wider 2e-4 tolerance allows for rounding that accumulates across two conversions.
    EXPECT_NEAR(c[0], 25.494f, 2e-4f);
    EXPECT_NEAR(c[1], 12.8734f, 2e-4f);
    EXPECT_NEAR(c[2], 18.3271f, 2e-4f);
    EXPECT_NEAR(c[3], 38.7373f, 2e-4f);
}

TEST(RetroConversions, SingularGeometriesGiveNumbersOrAFailure) {
    float o[4];
    // A tangent of 90 degrees is large and finite; its arctangent is the right limit.
    ASSERT_EQ(RETRO_INTRINSIC_TO_CIE(0.5f, 90, 30, 10, &o[0], &o[1], &o[2], &o[3]), 1);
    for (float v : o) EXPECT_TRUE(std::isfinite(v));
    // Only the magnitude is checked, since the limit may come out as +90 or −90.
    EXPECT_NEAR(std::fabs(o[1]), 90.0f, 1e-3f);
    // NaN input cannot be converted: refused instead of reported as success.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The failure code for NaN is 0, and the outputs are not inspected.
    EXPECT_EQ(RETRO_CIE_TO_INTRINSIC(0.5f, nan, 20, 30, &o[0], &o[1], &o[2], &o[3]), 0);
    // Grazing entrance: the arccosine argument is clamped, so the output is a number.
    ASSERT_EQ(RETRO_CIE_TO_ROADMARK(0.0f, 0.0f, 1e-4f, 0.0f, &o[0], &o[1], &o[2], &o[3]), 1);
    for (float v : o) EXPECT_FALSE(std::isnan(v));
}

TEST(RetroLimits, StandardAndAlternateSets) {
    // Both arrays are pre-filled with 7 so that a refused call can be seen to leave them
    // untouched.
    float lo[4] = {7, 7, 7, 7}, hi[4] = {7, 7, 7, 7};
    // Set indexes 4 and −1 are refused with 0, and lo[0] still holds 7 afterwards.
    EXPECT_EQ(RETRO_GEOMETRICAL_ANGLE_LIMITS(4, lo, hi, 0), 0);
    EXPECT_EQ(RETRO_GEOMETRICAL_ANGLE_LIMITS(-1, lo, hi, 0), 0);
    EXPECT_EQ(lo[0], 7.0f);
    // The last argument picks between the standard and alternate limits; 1 returns the alternate
    // table for set 0.
    ASSERT_EQ(RETRO_GEOMETRICAL_ANGLE_LIMITS(0, lo, hi, 1), 1);
    const float altLo[4] = {0, 0, -90, -50.001f}, altHi[4] = {15, 359.999f, 90, 90.001f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lo[k], altLo[k]);
        EXPECT_EQ(hi[k], altHi[k]);
    }
    ASSERT_EQ(RETRO_GEOMETRICAL_ANGLE_LIMITS(0, lo, hi, 0), 1);
    EXPECT_EQ(lo[3], -179.999f);
    EXPECT_EQ(hi[1], 100.0f);
    // Set 3 is accepted with a last argument of 5 and returns its standard limits.
    ASSERT_EQ(RETRO_GEOMETRICAL_ANGLE_LIMITS(3, lo, hi, 5), 1);
    EXPECT_EQ(lo[0], 0.001f);
    EXPECT_EQ(hi[2], 179.999f);
    ASSERT_EQ(RETRO_GEOMETRICAL_ANGLE_LIMITS(1, lo, hi, 0), 1);
    EXPECT_EQ(lo[2], -179.9999f);
    EXPECT_EQ(hi[0], 179.999f);
}

TEST(RetroRho, SmallEpsilonGivesEpsilon) {
    const float e = 0.5f;
    EXPECT_NEAR(RETRO_RHO_CALCULATION(0, e, 0), e, 1e-6f);
    // With the other two arguments 0, an epsilon of 0.5 rad comes back unchanged, while 120° comes
    // back as −240°, one whole turn lower.
    EXPECT_NEAR(RETRO_RHO_CALCULATION(0, 120 * 3.14159265f / 180, 0), -240 * 3.14159265f / 180, 1e-5f);
}

TEST(RetroCoefficients, FormulasAndZeroDenominators) {
    // The result is compared exactly, so the order of float operations inside the formula matters.
    EXPECT_EQ(RETRO_COEF_RETROREFLECTION(2, 1, 10, 15, 0.01f), 2250.0002f);
    EXPECT_EQ(RETRO_COEF_RETROREFLECTION(2, 1, 10, 15, 0), -1.0f);
    // A zero in the fifth or the third argument gives the −1 sentinel rather than a division.
    EXPECT_EQ(RETRO_COEF_RETROREFLECTION(2, 1, 0, 15, 1), -1.0f);
    EXPECT_FLOAT_EQ(RETRO_COEF_LUMINUOUS_INTENSITY(3, 1, 4, 10), 50.0f);
    EXPECT_EQ(RETRO_COEF_LUMINUOUS_INTENSITY(3, 1, 0, 10), -1.0f);
    EXPECT_FLOAT_EQ(RETRO_COEF_RETROREFLECTED_LUMINANCE(3, 1, 4, 10, 2, 0), 25.0f);
    // For each coefficient, a zero third argument returns −1; for line retroreflectance a zero
    // last argument does too.
    EXPECT_EQ(RETRO_COEF_RETROREFLECTED_LUMINANCE(3, 1, 0, 10, 2, 0), -1.0f);
    EXPECT_FLOAT_EQ(RETRO_COEF_LINE_RETROREFLECTANCE(3, 1, 4, 10, 5), 10.0f);
    EXPECT_EQ(RETRO_COEF_LINE_RETROREFLECTANCE(3, 1, 4, 10, 0), -1.0f);
    // The expected value is π × 25, computed in double and then narrowed to float.
    EXPECT_FLOAT_EQ(RETRO_REFLECTANCE_FACTOR(3, 1, 4, 10, 2, 0, 0), static_cast<float>(3.14159265358979 * 25));
    EXPECT_EQ(RETRO_REFLECTANCE_FACTOR(3, 1, 4, 10, 0, 0, 0), -1.0f);
    // cos(pi/2) in single precision is not exactly 0: a very large value, not -1
    EXPECT_GT(std::fabs(RETRO_REFLECTANCE_FACTOR(3, 1, 4, 10, 2, 1.5707964f, 0)), 1e6f);
}

TEST(Retro, Exported) {
    // Each name must be found among the library's exported symbols.
    ExpectKvMathExports({"RETRO_CIE_TO_INTRINSIC", "RETRO_INTRINSIC_TO_CIE", "RETRO_CIE_TO_APPLICATION",
                         "RETRO_APPLICATION_TO_CIE", "RETRO_INTRINSIC_TO_APPLICATION", "RETRO_APPLICATION_TO_INTRINSIC",
                         "RETRO_CIE_TO_ROADMARK", "RETRO_ROADMARK_TO_APPLICATION", "RETRO_ROADMARK_TO_CIE",
                         "RETRO_GEOMETRICAL_ANGLE_LIMITS", "RETRO_RHO_CALCULATION", "RETRO_COEF_LUMINUOUS_INTENSITY",
                         "RETRO_COEF_RETROREFLECTION", "RETRO_COEF_RETROREFLECTED_LUMINANCE",
                         "RETRO_COEF_LINE_RETROREFLECTANCE", "RETRO_REFLECTANCE_FACTOR"});
}

}  // namespace
