/*
 * Tests the wavelength-grid helpers: point counts for a start, end and step, a step recovered from
 * a count, the RoundoffCheck snap, WavelengthRangePrep building a common grid from two sampled
 * wavelength arrays, and WavelengthCreateArray filling a buffer. Further tests cover the length
 * conversions, the Feathra unit names with their static buffers, and the Marshal test routines
 * that write fixed values into caller structures.
 */
#include "kvmath/wavelength_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct GridCase {
    float start, end, step;
    int count;
};

// WLNumPts and WLNumberPts must agree: 400 / 5 + 1 = 81 and 400 / 0.1 + 1 = 4001, while a negative
// start, start past end, zero or 5e-8 step, or a step longer than the span all give 0; 500 to 500
// counts one point but 0 to 0 counts none.
TEST(WavelengthGrid, PointCountsFollowTheRoundingRule) {
    const GridCase cases[] = {
        {380, 780, 5, 81},      {360, 830, 1, 471},   {300, 830, 1, 531},  {500, 500, 1, 1},
        {0, 0, 1, 0},           {-1, 780, 5, 0},      {781, 780, 5, 0},    {380, 780, 0, 0},
        {380, 780, 5e-8f, 0},   {380, 780, 781, 0},   {0, 10, 10, 2},      {380, 780, 0.1f, 4001},
        // a span a hair short of a whole number of steps still counts its last point
        {0.1f, 0.7f, 0.1f, 7},
    };
    for (const auto& c : cases) {
        typ_wlinfo wl{c.start, c.end, c.step};
        EXPECT_EQ(WLNumPts(&wl), c.count) << c.start << " " << c.end << " " << c.step;
        EXPECT_EQ(WLNumberPts(c.start, c.end, c.step), c.count) << c.start << " " << c.end << " " << c.step;
    }
    EXPECT_EQ(WLNumPts(nullptr), 0);
}

// 3e38 / 1e-6 is about 3e44, beyond any int, and NaN at either end must also give 0.
TEST(WavelengthGrid, CountsThatCannotBeAnIntAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(WLNumberPts(0, 3e38f, 1e-6f), 0);
    EXPECT_EQ(WLNumberPts(nan, 100, 1), 0);
    EXPECT_EQ(WLNumberPts(0, nan, 1), 0);
}

// 400 / (81 - 1) = 5; a zero span, a count of 1 or a reversed range gives 0.
TEST(WavelengthGrid, StepSize) {
    EXPECT_FLOAT_EQ(WLStepSize(380, 780, 81), 5.0f);
    EXPECT_EQ(WLStepSize(500, 500, 10), 0.0f);
    EXPECT_EQ(WLStepSize(380, 780, 1), 0.0f);
    EXPECT_EQ(WLStepSize(780, 380, 81), 0.0f);
}

// A candidate 2 from 500 (0.4%) or 2.4 from 500 (0.48%) replaces the value and returns 1, while 3
// (0.6%) is refused; a zero value or 1e-9 is refused even with an equal candidate, and negative
// values are compared by size.
TEST(WavelengthGrid, RoundoffSnapAcceptsLessThanHalfAPercent) {
    struct {
        float value, candidate;
        int result;
        float after;
    } cases[] = {{500, 502, 1, 502}, {500, 503, 0, 500}, {500, 497.6f, 1, 497.6f}, {0, 1, 0, 0},
                 {1e-9f, 1e-9f, 0, 1e-9f}, {-500, -502, 1, -502}};
    for (auto& c : cases) {
        float v = c.value, cand = c.candidate;
        EXPECT_EQ(RoundoffCheck(&v, &cand), c.result) << c.value << " " << c.candidate;
        EXPECT_EQ(v, c.after);
    }
}

// The end tolerance scales with the step, unlike FlatSpectrum's fixed 1e-3.
std::vector<float> ramp(float from, float to, float step) {
    std::vector<float> v;
    for (int i = 0;; ++i) {
        const float w = from + static_cast<float>(i) * step;
        if (w > to + step * 1e-3f) break;
        v.push_back(w);
    }
    return v;
}

// The result spans the overlap on the coarser grid, or on B's grid for equal steps; an overlap of
// two points (799 to 800) gives -3, a two-point input -1, a non-increasing input -2 on either
// side, and ranges that do not touch give KVMATH_RANGE_DISJOINT in either order.
TEST(WavelengthGrid, RangePrepTakesTheCoarserGridOfTheOverlap) {
    struct Case {
        std::vector<float> a, b;
        int result;
        int count;
        float first, last;
    } cases[] = {
        {ramp(300, 800, 1), ramp(380, 780, 5), 1, 81, 380, 780},
        {ramp(380, 780, 5), ramp(300, 800, 1), 1, 81, 380, 780},
        {ramp(300, 800, 1), ramp(795, 805, 1), 1, 6, 795, 800},  // equal steps: B's grid
        {ramp(300, 800, 1), ramp(799, 810, 1), -3, 0, 0, 0},
        {ramp(300, 800, 1), {1, 2}, -1, 0, 0, 0},
        {ramp(300, 800, 1), {5, 6, 5}, -2, 0, 0, 0},
        {{7, 8, 7}, ramp(300, 800, 1), -2, 0, 0, 0},
        {ramp(300, 400, 1), ramp(500, 600, 1), KVMATH_RANGE_DISJOINT, 0, 0, 0},
        {ramp(500, 600, 5), ramp(300, 400, 1), KVMATH_RANGE_DISJOINT, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // One slot beyond the larger input is filled with -1, so writing past n is caught.
        std::vector<float> out(std::max(c.a.size(), c.b.size()) + 1, -1.0f);
        int n = -7;
        const int r = WavelengthRangePrep(c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                                          static_cast<int>(c.b.size()), out.data(), &n);
        ASSERT_EQ(r, c.result);
        if (r == 1) {
            ASSERT_EQ(n, c.count);
            EXPECT_FLOAT_EQ(out[0], c.first);
            EXPECT_FLOAT_EQ(out[n - 1], c.last);
            EXPECT_EQ(out[n], -1.0f);  // nothing written past the grid
        }
    }
}

// Accepted grids run from 3 to 4096 points, so 0 to 4096 at 1 nm (4097 points), two points and one
// point are refused; the 4097-float buffer leaves room even for the refused case.
TEST(WavelengthGrid, CreateArrayBoundsAndValues) {
    float out[4097];
    int n = 0;
    struct {
        typ_wlinfo wl;
        int result, count;
    } cases[] = {
        {{380, 780, 5}, 1, 81},   {{0, 4095, 1}, 1, 4096},  {{0, 4096, 1}, -1, 0}, {{500, 502, 1}, 1, 3},
        {{500, 501, 1}, -1, 0},   {{500, 500, 1}, -1, 0},   {{-1, 780, 5}, -1, 0}, {{380, 780, 0}, -1, 0},
        {{380, 780, 5e-8f}, -1, 0}, {{780, 380, 5}, -1, 0},
    };
    for (const auto& c : cases) {
        n = -1;
        EXPECT_EQ(WavelengthCreateArray(&c.wl, out, &n), c.result) << c.wl.start << " " << c.wl.end;
        if (c.result == 1) {
            EXPECT_EQ(n, c.count);
            // The last value must equal (n - 1) * step + start exactly, computed in float.
            EXPECT_EQ(out[n - 1], static_cast<float>(n - 1) * c.wl.step + c.wl.start);
        }
    }
    typ_wlinfo wl{380, 780, 5};
    // A null grid returns -1 and a null output -2.
    EXPECT_EQ(WavelengthCreateArray(nullptr, out, &n), -1);
    EXPECT_EQ(WavelengthCreateArray(&wl, nullptr, &n), -2);
}

// Exact equality holds only for the double quotient rounded once to float: 2.54f is widened and
// divided by the double 2.54, so the result need not be 1.
TEST(LengthUnits, ConversionsRoundTheDoubleProduct) {
    EXPECT_EQ(InchToCM(1.0f), 2.54f);
    EXPECT_EQ(CMToInch(2.54f), static_cast<float>(2.54f / 2.54));
    EXPECT_EQ(FeetToMeters(10.0f), 3.048f);
    EXPECT_EQ(MeterToFeet(3.048f), static_cast<float>(3.048f / 0.3048));
}

// Codes -1, 17 and 1000 fall back to "Unitless" and "N/A"; FeathraUnitAbbr_ keeps the escaped byte
// where FeathraUnitAbbr has the word "micro".
TEST(FeathraUnits, NamesAreWindows1252Bytes) {
    EXPECT_STREQ(FeathraUnitFullName(7), "Absolute Responsivity\xB2");
    EXPECT_STREQ(FeathraUnitAbbr_(4), "\xB5W/(cm\xB2*nm*sr)");
    EXPECT_STREQ(FeathraUnitAbbr(4), "microWatts/(cm\xB2*nm*sr)");
    EXPECT_STREQ(FeathraUnitAbbr_(3), "\xB5Watts");
    EXPECT_STREQ(FeathraUnitAbbr(3), "microWatts");
    EXPECT_STREQ(FeathraUnitFullName(16), "% Coefficient of Variance");
    for (int bad : {-1, 17, 1000}) {
        EXPECT_STREQ(FeathraUnitFullName(bad), "Unitless");
        EXPECT_STREQ(FeathraUnitAbbr(bad), "N/A");
        EXPECT_STREQ(FeathraUnitAbbr_(bad), "N/A");
    }
}

// Two calls return the same pointer holding the later text, so a caller must copy a result before
// calling again; FeathraUnitAbbr and FeathraUnitAbbr_ use separate buffers.
TEST(FeathraUnits, EachRoutineKeepsOneBufferThatTheNextCallOverwrites) {
    const char* first = FeathraUnitFullName(1);
    const char* second = FeathraUnitFullName(2);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Raw Photo Current");
    EXPECT_NE(static_cast<const void*>(FeathraUnitAbbr(1)), static_cast<const void*>(FeathraUnitAbbr_(1)));
}

TEST(MarshalTests, FillFixedValues) {
    typ_wlinfo wl{};
    EXPECT_EQ(MarshalTestWL(&wl), 1);
    EXPECT_EQ(wl.start, 380.0f);
    EXPECT_EQ(wl.end, 830.0f);
    EXPECT_EQ(wl.step, 5.0f);

    float values[4] = {9, 9, 9, 9};
    // Three values are written with index values and the fourth is left at 9; a count of -2 still
    // returns 1.
    EXPECT_EQ(MarshalTestArray(values, 3), 1);
    EXPECT_EQ(values[2], 2.0f);
    EXPECT_EQ(values[3], 9.0f);
    EXPECT_EQ(MarshalTestArray(values, -2), 1);

    // The buffer is laid out as a 4-byte count followed by three floats, and the count 3 is
    // written first so the routine knows how many floats to fill.
    alignas(4) unsigned char raw[4 + 3 * 4] = {};
    const int32_t three = 3;
    std::memcpy(raw, &three, 4);
    EXPECT_EQ(MarshalTestStruct(reinterpret_cast<KvCountedBlock*>(raw)), 1);
    float third = 0;
    std::memcpy(&third, raw + 4 + 2 * 4, 4);
    EXPECT_EQ(third, 2.5f);

    // The record holds at least 4096 values and several text lines, so it is allocated on the heap
    // rather than the stack.
    auto record = std::make_unique<SpectralFile1>();
    EXPECT_EQ(MarshalTestFileStruct(record.get()), 1);
    EXPECT_EQ(record->startWavelength, 401.05f);
    EXPECT_EQ(record->endWavelength, 813.05f);
    EXPECT_EQ(record->stepWavelength, 1.0f);
    EXPECT_STREQ(record->unitName, "units will go in here");
    EXPECT_STREQ(record->header, "** header will go in here **");
    EXPECT_EQ(record->value[4095], 4095.25f);
    EXPECT_EQ(record->infoCount, 5);
    EXPECT_STREQ(record->info[0], "Line1");
    EXPECT_STREQ(record->info[4], "Line5");
}

}  // namespace
