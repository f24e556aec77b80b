// Defective and isolated pixels, the wavelength polynomial, the demonstration
// spectrum and the emission lines.
#include "kvmath/detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Builds a BadPixelList from a short list. Every slot starts at -1 and the given pixels are copied
// to the front, so the rest stay -1, which the empty case below treats as unused. The initializer
// list must not hold more entries than the array has slots.
struct BadList {
    BadPixelList pixels;
    BadList(std::initializer_list<int32_t> listed) {
        std::fill(std::begin(pixels), std::end(pixels), -1);
        std::copy(listed.begin(), listed.end(), pixels);
    }
};

// Each case runs through the double, float and uint16_t forms, which must all return 1 and agree.
// A listed run is filled with the mean of the unlisted pixels on either side: {4, 5} lies between
// 40 and 70, so both become 55, and {1, 2, 3} lies between 10 and 50, giving 30. A run touching an
// end takes its one neighbour, as 60 for {6, 7}, and entries outside 0..7 change nothing.
TEST(BadPixelSubstitution, NeighbourMeansInEveryElementType) {
    const std::vector<double> base = {10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        const char* what;
        BadList list;
        std::vector<double> expected;
    } cases[] = {
        {"first pixel takes its right neighbour", BadList{0}, {20, 20, 30, 40, 50, 60, 70, 80}},
        {"a run takes the pixels around it", BadList{4, 5}, {10, 20, 30, 40, 55, 55, 70, 80}},
        {"order of the list does not matter", BadList{5, 4}, {10, 20, 30, 40, 55, 55, 70, 80}},
        {"a run to the end takes one side", BadList{6, 7}, {10, 20, 30, 40, 50, 60, 60, 60}},
        {"out-of-range entries are unused", BadList{-5, 8, 100}, base},
        {"all unused", BadList{}, base},
        {"a longer run", BadList{1, 2, 3}, {10, 30, 30, 30, 50, 60, 70, 80}},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the case text, since all three element types
        // share one loop body.
        SCOPED_TRACE(c.what);
        std::vector<double> d = base;
        EXPECT_EQ(DetectorArrayBadPixelSubd(d.data(), 8, c.list.pixels), 1);
        EXPECT_EQ(d, c.expected);

        std::vector<float> f(base.begin(), base.end());
        EXPECT_EQ(DetectorArrayBadPixelSub(f.data(), 8, c.list.pixels), 1);
        // Compared element by element because the float buffer and the double expectation are
        // different vector types.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], static_cast<float>(c.expected[i]));

        std::vector<uint16_t> w(base.begin(), base.end());
        EXPECT_EQ(DetectorArrayBadPixelSubW(w.data(), 8, c.list.pixels), 1);
        // The uint16_t result is widened to double so the whole vector is compared in one step;
        // every expected value is a whole number, so widening loses nothing.
        EXPECT_EQ(std::vector<double>(w.begin(), w.end()), c.expected);
    }
    // Means are rounded to single precision, or cut to an integer.
    std::vector<float> f = {1.0f, 0.0f, 16777216.0f + 2.0f};
    // Pixel 1 is listed in each array here. For uint16_t the neighbours 10 and 31 average 20.5,
    // which is cut to 20; for double, 1.0 and 0.2 average 0.6.
    std::vector<uint16_t> w = {10, 0, 31};
    std::vector<double> d = {1.0, 0.0, 0.2};
    const BadList one{1};
    DetectorArrayBadPixelSub(f.data(), 3, one.pixels);
    DetectorArrayBadPixelSubW(w.data(), 3, one.pixels);
    DetectorArrayBadPixelSubd(d.data(), 3, one.pixels);
    // The float neighbours 1 and 16777218 have the exact mean 8388609.5, which no float can hold;
    // the nearest floats are 8388609 and 8388610, and 8388610 is expected.
    EXPECT_EQ(f[1], 8388610.0f);
    EXPECT_EQ(w[1], 20);
    EXPECT_EQ(d[1], 0.6);
}

// With every pixel listed there is no unlisted neighbour to average, so the inputs come back
// untouched with a return of 1. A null data pointer or a null list returns 0 instead.
TEST(BadPixelSubstitution, EveryPixelListedKeepsTheValues) {
    std::vector<double> d = {1, 2, 3};
    const BadList all{0, 1, 2};
    EXPECT_EQ(DetectorArrayBadPixelSubd(d.data(), 3, all.pixels), 1);
    EXPECT_EQ(d, (std::vector<double>{1, 2, 3}));
    std::vector<uint16_t> w = {7, 8, 9};
    EXPECT_EQ(DetectorArrayBadPixelSubW(w.data(), 3, all.pixels), 1);
    EXPECT_EQ(w, (std::vector<uint16_t>{7, 8, 9}));
    EXPECT_EQ(DetectorArrayBadPixelSub(nullptr, 3, all.pixels), 0);
    EXPECT_EQ(DetectorArrayBadPixelSubd(d.data(), 3, nullptr), 0);
}

TEST(BadPixelSubstitution, EarlierFormStaysInsideTheArray) {
    std::vector<double> d = {10, 20, 30, 40, 50};
    const BadList list{0, 2, 4, 7, -1};
    // The entries 7 and -1 lie outside the five pixels and are skipped. Pixel 2 is inner, so it
    // ends at (20 + 40) / 2 = 30, while the end pixels keep the mean 12.
    EXPECT_EQ(DetectorArrayBadPixelSubdOLD(d.data(), 5, list.pixels), 1);
    // Listed pixels cleared (mean 60 / 5 = 12), then inner ones from their direct neighbours.
    EXPECT_EQ(d, (std::vector<double>{12, 20, 30, 40, 12}));
    std::vector<double> one = {5};
    const BadList zero{0};
    // A one-pixel array whose only pixel is listed ends at 0: once it is cleared, the mean of the
    // whole array is 0.
    EXPECT_EQ(DetectorArrayBadPixelSubdOLD(one.data(), 1, zero.pixels), 1);
    EXPECT_EQ(one[0], 0.0);
}

// Any nonzero flag, here 1 or -2, marks a pixel. Pixels 1 and 2 sit between 10 and 41, so (10 +
// 41) / 2 = 25.5 becomes 25. Pixel 4 takes (41 + 70) / 2 = 55.5, cut to 55.
TEST(DefectivePixelReplacement, FlaggedPixelsTakeTheirUnflaggedNeighbours) {
    std::vector<uint16_t> v = {10, 99, 99, 41, 99, 70};
    const std::vector<float> flags = {0, 1, 1, 0, -2, 0};
    EXPECT_EQ(DefectivePixelReplacement(v.data(), 6, flags.data(), 6), 1);
    EXPECT_EQ(v, (std::vector<uint16_t>{10, 25, 25, 41, 55, 70}));

    std::vector<uint16_t> ends = {99, 40, 99};
    const std::vector<float> endFlags = {1, 0, 1};
    // Flagged end pixels take their single unflagged neighbour, 40.
    EXPECT_EQ(DefectivePixelReplacement(ends.data(), 3, endFlags.data(), 3), 1);
    EXPECT_EQ(ends, (std::vector<uint16_t>{40, 40, 40}));

    std::vector<uint16_t> all = {1, 2};
    const std::vector<float> allFlags = {1, 1};
    // With every pixel flagged nothing changes, yet the call still returns 1.
    EXPECT_EQ(DefectivePixelReplacement(all.data(), 2, allFlags.data(), 2), 1);
    EXPECT_EQ(all, (std::vector<uint16_t>{1, 2}));

    // A flag length of 5 against 6 pixels, or either pointer null, is refused with -1.
    EXPECT_EQ(DefectivePixelReplacement(v.data(), 6, flags.data(), 5), -1);
    EXPECT_EQ(DefectivePixelReplacement(nullptr, 6, flags.data(), 6), -1);
    EXPECT_EQ(DefectivePixelReplacement(v.data(), 6, nullptr, 6), -1);
}

TEST(DetectorCreateBadPixelMap, ListsFarPixelsAfterAddingTheMinimum) {
    // Minimum 100: values become 1100, 1100, 200, 1100, 5000, 1100, 1100, 1100, 1150; mean 1450.
    std::vector<float> v = {1000, 1000, 100, 1000, 4900, 1000, 1000, 1000, 1050};
    BadPixelList list;
    // Every slot starts at 77, so the checks below show that the call rewrites the whole list and
    // leaves -1 in each slot it does not use.
    std::fill(std::begin(list), std::end(list), 77);
    EXPECT_EQ(DetectorCreateBadPixelMap(v.data(), 9, list), 1);
    EXPECT_EQ(v[0], 1100.0f);
    EXPECT_EQ(v[4], 5000.0f);
    // Only pixel 2 (200, 1250 below the mean) and pixel 4 (5000, 3550 above it) are listed. The
    // others sit 300 or 350 from the mean and stay off the list.
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 4);
    EXPECT_TRUE(std::all_of(list + 2, list + KV_BAD_PIXELS, [](int32_t p) { return p == -1; }));

    // All within 100 of the mean: nothing listed, the minimum still added.
    std::vector<float> flat = {500, 520, 480, 510};
    EXPECT_EQ(DetectorCreateBadPixelMap(flat.data(), 4, list), 1);
    // The minimum 480 is added to each value, as 500 + 480 = 980. The new mean, 982.5, is at most
    // 22.5 from any value.
    EXPECT_EQ(flat, (std::vector<float>{980, 1000, 960, 990}));
    EXPECT_TRUE(std::all_of(std::begin(list), std::end(list), [](int32_t p) { return p == -1; }));

    // At most 20 pixels are listed: the low half of 2000 and 101000 about a mean of 51500.
    std::vector<float> spiky(60, 1000.0f);
    for (size_t i = 0; i < spiky.size(); i += 2) spiky[i] = 100000.0f;
    EXPECT_EQ(DetectorCreateBadPixelMap(spiky.data(), 60, list), 1);
    // Every pixel is 49500 from the mean, yet only the odd-indexed 2000 pixels are listed, in
    // index order, and listing stops at the twentieth, pixel 39.
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[19], 39);

    // A single value is measured against the no-mean constant, so it is listed.
    float single = 500.0f;
    EXPECT_EQ(DetectorCreateBadPixelMap(&single, 1, list), 1);
    EXPECT_EQ(single, 1000.0f);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], -1);
}

// The cases zero a pixel when the values beside it are 0 or as small as 0.0005, and zero an end
// pixel when its one neighbour is. In {7, 2, 0, 4, 0, 9} the 4 between two zeros and the final 9
// go, while the first 7 beside 2 stays. The 0.0005 is kept because 7 and 3 are beside it.
TEST(DetectorRemoveSingleBad, ZeroesPixelsBetweenSmallNeighbours) {
    struct Case {
        std::vector<float> in, out;
    } cases[] = {
        {{0, 5, 0, 5, 0}, {0, 0, 0, 0, 0}},
        {{7, 0.0005f, 3, 0, 8}, {0, 0.0005f, 0, 0, 0}},
        {{7, 0.0005f, 3, 4, 8}, {0, 0.0005f, 3, 4, 8}},
        {{7, 2, 0, 4, 0, 9}, {7, 2, 0, 0, 0, 0}},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(DetectorRemoveSingleBad(c.in.data(), static_cast<int>(c.in.size())), 1);
        EXPECT_EQ(c.in, c.out);
    }
    std::vector<float> four = {0, 5, 0, 5};
    // Four values are too few: the call returns -1 and leaves them as they were, while five values
    // are accepted above.
    EXPECT_EQ(DetectorRemoveSingleBad(four.data(), 4), -1);
    EXPECT_EQ(four, (std::vector<float>{0, 5, 0, 5}));
    EXPECT_EQ(DetectorRemoveSingleBad(nullptr, 8), -1);
}

// The coefficients give 300 + 0.5 p + 0.0001 p², so pixel 100 maps to 300 + 50 + 1 = 351. A
// negative pixel gives 0, and with order 0 only the constant term is used.
TEST(WavelengthPolynomial, PixelToWavelengthAndBack) {
    const double c[3] = {300.0, 0.5, 0.0001};
    EXPECT_DOUBLE_EQ(WavelengthForPixelFromPolyCal(c, 2, 100.0), 300.0 + 50.0 + 1.0);
    EXPECT_EQ(WavelengthForPixelFromPolyCal(c, 2, -1.0), 0.0);
    for (double p : {0.0, 7.5, 1000.0}) EXPECT_EQ(WavelengthForPixelFromPolyCal(c, 0, p), 300.0);

    float wl[4];
    // The array form evaluates whole pixels 0 to 3; pixel 3 gives 300 + 1.5 + 0.0009.
    EXPECT_EQ(WavelengthArrayFromPolyCal(c, 2, 4, wl), 1);
    EXPECT_EQ(wl[0], 300.0f);
    EXPECT_EQ(wl[3], static_cast<float>(300.0 + 1.5 + 0.0009));

    struct Case {
        double wavelength;
        int pixel;
    } cases[] = {{100.0, 0}, {300.0, 0}, {300.3, 1}, {351.0, 100}, {350.99, 100}, {351.01, 101}, {9999.0, 1023}};
    // The inverse cases fit the first pixel whose wavelength reaches the target, clamped to
    // 0..1023. 350.99 gives 100 because pixel 99 is 350.4801 and pixel 100 is 351. 351.01 gives
    // 101 although it is nearer pixel 100, and 300.3 gives 1 since pixel 1 is 300.5001.
    for (const Case& k : cases) EXPECT_EQ(PixelFromWavelengthPolyCal(c, 2, k.wavelength, 1024), k.pixel) << k.wavelength;
}

TEST(PexaSample, BuiltInSpectrum) {
    // One extra slot filled with -7 shows the call writes exactly KV_PEXA_SAMPLE_PIXELS values and
    // no more.
    std::vector<int32_t> s(KV_PEXA_SAMPLE_PIXELS + 1, -7);
    EXPECT_EQ(GetPexaWLSpectralSample(s.data()), 1);
    EXPECT_EQ(s[KV_PEXA_SAMPLE_PIXELS], -7);
    s.pop_back();
    EXPECT_EQ(s[0], 2157);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), 57);
    const auto top = std::max_element(s.begin(), s.end());
    EXPECT_EQ(*top, 53016);
    EXPECT_EQ(top - s.begin(), 944);

    // Local maxima above a fifth of the largest value, 53016, are collected and must match the
    // listed positions and heights exactly.
    std::vector<std::pair<int, int32_t>> peaks;
    for (int p = 1; p + 1 < KV_PEXA_SAMPLE_PIXELS; ++p)
        if (s[p] > 53016 / 5.0 && s[p] >= s[p - 1] && s[p] >= s[p + 1]) peaks.emplace_back(p, s[p]);
    const std::vector<std::pair<int, int32_t>> expected = {{62, 12170},  {139, 32941}, {410, 31780}, {779, 22545},
                                                           {913, 21785}, {944, 53016}, {966, 19985}};
    EXPECT_EQ(peaks, expected);
    EXPECT_EQ(GetPexaWLSpectralSample(nullptr), 0);
}

TEST(EmissionLines, ListsAndSimulatedSpectrum) {
    float wl[32], in[32];
    int count = -1;
    // Table 0 holds 19 lines and table 1 holds 10, so both fit the 32-slot buffers.
    GetTransitionLineList(0, wl, in, &count);
    EXPECT_EQ(count, 19);
    EXPECT_FLOAT_EQ(wl[0], 696.5f);
    EXPECT_FLOAT_EQ(in[18], 700.0f);
    EXPECT_FLOAT_EQ(wl[18], 965.8f);
    GetTransitionLineList(1, wl, in, &count);
    EXPECT_EQ(count, 10);
    EXPECT_FLOAT_EQ(wl[0], 253.7f);
    EXPECT_FLOAT_EQ(in[9], 60.0f);
    count = -1;
    GetTransitionLineList(2, wl, in, &count);
    // An unknown table number leaves the count untouched.
    EXPECT_EQ(count, -1);
    EXPECT_FLOAT_EQ(SimLines[7][0], 546.1f);
    EXPECT_FLOAT_EQ(SimLines[28][1], 700.0f);

    // The simulated spectrum returns a line's intensity only at that line's wavelength, here 500
    // at 546.1. It returns 0 at 600, between lines, at 249.9, 1700 and 1800, and for NaN.
    EXPECT_EQ(GenerateSimulatedTransitionLines(546.1f), 500.0f);
    EXPECT_EQ(GenerateSimulatedTransitionLines(1800.0f), 0.0f);
    EXPECT_EQ(GenerateSimulatedTransitionLines(249.9f), 0.0f);
    EXPECT_EQ(GenerateSimulatedTransitionLines(1700.0f), 0.0f);
    EXPECT_EQ(GenerateSimulatedTransitionLines(600.0f), 0.0f);
    EXPECT_EQ(GenerateSimulatedTransitionLines(std::nanf("")), 0.0f);
    // Every line of the table is found at its own wavelength.
    for (const auto& line : SimLines) EXPECT_EQ(GenerateSimulatedTransitionLines(line[0]), line[1]) << line[0];
}

}  // namespace
