/*
 * Exercises the 1-D filters through table-driven cases. A refused call must return its code and
 * leave the input bit-for-bit unchanged, and a successful call returns 1 and must match values
 * worked out by hand. Guarded buffers catch writes just outside an array. SNFilter runs on doubles
 * while the other filters take floats, and FilterSavgol is checked as a coefficient generator.
 * DREcontrol stores settings that the negative-value filter reads later, so the test that calls it
 * restores empty settings before it ends.
 */
#include "kvmath/filters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kvmath/dre_settings.h"
#include "numerics/filters_internal.h"

namespace {

using Floats = std::vector<float>;

// Scrambled values from -3 to 7, starting 0, 4, 8, 1, 5. Neighbours always differ by 4 modulo 11,
// so no two adjacent points are equal and a filter that did write would show it.
Floats Ramp(int n) {
    Floats v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>((i * 37) % 11) - 3.0f;
    return v;
}

// The size is asserted first so the loop never indexes past the shorter vector; an ASSERT inside a
// helper ends only the helper, and the caller's test goes on.
void ExpectValues(const Floats& got, const Floats& want, float tolerance, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " at " << i;
}

// Adapts SNFilter, called with flags 0 and reference 0, to the float table below: values go out
// widened to double and come back narrowed to float.
int SNFilterOnFloats(float* v, int n, double level) {
    // A negative n is clamped to 0 for the vector size, and for n ≤ 0 a null array is passed
    // instead of the empty vector's data.
    std::vector<double> d(v, v + std::max(n, 0));
    const int r = SNFilter(0, n > 0 ? d.data() : nullptr, n, level, 0.0);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(d[i]);
    return r;
}

// Each case hands over n points of a buffer of at least 100 (2049 where n is 2049). A filter that
// ignored its own refusal and wrote anywhere in the buffer fails the equality check after the
// call.
TEST(Filters, RefusalsReturnTheirCodeAndLeaveTheDataAlone) {
    struct Case {
        const char* what;
        int n;  // points handed over from a 100-point array
        std::function<int(float*, int)> call;
        int code;
    };
    // Codes seen here: -1 for sizes, null arrays and bad levels, methods or modes; -2 for bad
    // windows; -4 for a median/mean window of 0 or below. A window of INT_MAX gives -1 for boxcar
    // and broadband but -2 for median/mean. SN needs 10 to 2048 points and a level in (0, 1],
    // refusing NaN, and the negative-value filter needs 5 to 2048 points.
    const std::vector<Case> cases = {
        {"median/mean n < 5", 4, [](float* v, int n) { return MedianMeanFilter1d(v, n, 1, 0); }, -1},
        {"median/mean n < 3w", 5, [](float* v, int n) { return MedianMeanFilter1d(v, n, 2, 0); }, -2},
        {"median/mean huge w", 100, [](float* v, int n) { return MedianMeanFilter1d(v, n, INT_MAX, 1); }, -2},
        {"median/mean w 0", 100, [](float* v, int n) { return MedianMeanFilter1d(v, n, 0, 0); }, -4},
        {"median/mean w -3", 100, [](float* v, int n) { return MedianMeanFilter1d(v, n, -3, 1); }, -4},
        {"median n < 3", 2, [](float* v, int n) { return MedianFilter1d(v, n, 3); }, -1},
        {"median w 2", 100, [](float* v, int n) { return MedianFilter1d(v, n, 2); }, -2},
        {"median w -7", 100, [](float* v, int n) { return MedianFilter1d(v, n, -7); }, -2},
        {"replacement n < 3", 2, [](float* v, int n) { return MedianFilterReplacement1d(v, n, 1); }, -1},
        {"boxcar w 11", 100, [](float* v, int n) { return BoxcarAveraging(v, n, 11); }, -2},
        {"boxcar w 1", 100, [](float* v, int n) { return BoxcarAveraging(v, n, 1); }, -2},
        {"boxcar n < 3w", 25, [](float* v, int n) { return BoxcarAveraging(v, n, 10); }, -1},
        {"boxcar n < 2", 1, [](float* v, int n) { return BoxcarAveraging(v, n, -1); }, -1},
        {"boxcar huge w", 100, [](float* v, int n) { return BoxcarAveraging(v, n, INT_MAX); }, -1},
        {"broadband n < 2w", 7, [](float* v, int n) { return BroadbandNoiseFilter1d(v, n, 4); }, -1},
        {"broadband huge w", 100, [](float* v, int n) { return BroadbandNoiseFilter1d(v, n, INT_MAX); }, -1},
        {"broadband w 1", 100, [](float* v, int n) { return BroadbandNoiseFilter1d(v, n, 1); }, -2},
        {"broadband w 0", 100, [](float* v, int n) { return BroadbandNoiseFilter1d(v, n, 0); }, -2},
        {"broadband w -5", 100, [](float* v, int n) { return BroadbandNoiseFilter1d(v, n, -5); }, -2},
        {"band-limited n < 5", 4, [](float* v, int n) { return BandlimitedNoiseFilter1d(v, n, 50); }, -1},
        {"oscillation n < 5", 4, [](float* v, int n) { return OscillationFilter(v, n); }, -1},
        {"negative n < 5", 4, [](float* v, int n) { return KvMathFilterDistributeNegativeValues(3, v, n, 1, 0, 0); }, -1},
        {"negative n > 2048", 2049,
         [](float* v, int n) { return KvMathFilterDistributeNegativeValues(3, v, n, 1, 0, 0); }, -1},
        {"negative method 5", 100,
         [](float* v, int n) { return KvMathFilterDistributeNegativeValues(5, v, n, 1, 0, 0); }, -1},
        {"negative method -2", 100,
         [](float* v, int n) { return KvMathFilterDistributeNegativeValues(-2, v, n, 1, 0, 0); }, -1},
        {"SN n < 10", 9, [](float* v, int n) { return SNFilterOnFloats(v, n, 0.5); }, -1},
        {"SN n > 2048", 2049, [](float* v, int n) { return SNFilterOnFloats(v, n, 0.5); }, -1},
        {"SN level 0", 100, [](float* v, int n) { return SNFilterOnFloats(v, n, 0.0); }, -1},
        {"SN level above 1", 100, [](float* v, int n) { return SNFilterOnFloats(v, n, 1.0001); }, -1},
        {"SN level NaN", 100, [](float* v, int n) { return SNFilterOnFloats(v, n, std::nan("")); }, -1},
        {"scale mode 1", 100,
         [](float* v, int n) { return KvMathFilterScaleWlRegion(1, v, v, n, -1e9f, 1e9f, 2.0f); }, -1},
        {"smooth n < 7", 6, [](float* v, int n) { return KvSmoothArray(v, n); }, -1},
    };
    for (const auto& c : cases) {
        Floats v = Ramp(std::max(c.n, 100));
        const Floats before = v;
        EXPECT_EQ(c.call(v.data(), c.n), c.code) << c.what;
        // The whole buffer is compared, not just the first n points, so writes past n are caught
        // too.
        EXPECT_EQ(v, before) << c.what;
    }
}

// Every other argument here lies in the ranges the refusal table accepts, so the -1 can only come
// from the null pointer.
TEST(Filters, NullArraysAreRefused) {
    EXPECT_EQ(MedianMeanFilter1d(nullptr, 10, 1, 0), -1);
    EXPECT_EQ(MedianFilter1d(nullptr, 10, 3), -1);
    EXPECT_EQ(MedianFilterReplacement1d(nullptr, 10, 1), -1);
    EXPECT_EQ(BoxcarAveraging(nullptr, 10, 2), -1);
    EXPECT_EQ(BroadbandNoiseFilter1d(nullptr, 10, 2), -1);
    EXPECT_EQ(BandlimitedNoiseFilter1d(nullptr, 10, 5), -1);
    EXPECT_EQ(OscillationFilter(nullptr, 10), -1);
    EXPECT_EQ(KvMathFilterDistributeNegativeValues(0, nullptr, 10, 0, 0, 0), -1);
    EXPECT_EQ(SNFilter(0, nullptr, 10, 0.5, 0), -1);
    float w[3] = {1, 2, 3};
    // The scale routine takes two arrays, values and wavelengths, and refuses a null in either
    // one.
    EXPECT_EQ(KvMathFilterScaleWlRegion(0, nullptr, w, 3, 0, 5, 2), -1);
    EXPECT_EQ(KvMathFilterScaleWlRegion(0, w, nullptr, 3, 0, 5, 2), -1);
    EXPECT_EQ(KvSmoothArray(nullptr, 10), -1);
    EXPECT_EQ(FilterSavgol(nullptr, 5, 2, 2, 0, 2), -1);
}

// Windows that run off the array are padded with the end values: the centred mean of width 3 gives
// (5+5+1)/3 = 11/3 at the first point and (6+4+4)/3 = 14/3 at the last. With trailing width 11
// every window spans the whole array, and every point comes out as 5.
TEST(Filters, MedianAndMeanWindows) {
    const Floats v = {5, 1, 9, 3, 7, 2, 8, 6, 4};
    struct {
        const char* what;
        std::function<int(float*)> call;
        Floats want;
    } cases[] = {
        {"centred median w 1", [](float* x) { return MedianMeanFilter1d(x, 9, 1, 0); }, v},
        {"centred median w 3", [](float* x) { return MedianMeanFilter1d(x, 9, 3, 0); }, {5, 5, 3, 7, 3, 7, 6, 6, 4}},
        // Even windows hold values[k .. k+1] here and take the upper median.
        {"centred median w 2", [](float* x) { return MedianMeanFilter1d(x, 9, 2, 0); }, {5, 9, 9, 7, 7, 8, 8, 6, 4}},
        {"centred mean w 3", [](float* x) { return MedianMeanFilter1d(x, 9, 3, 1); },
         {11.f / 3, 5, 13.f / 3, 19.f / 3, 4, 17.f / 3, 16.f / 3, 6, 14.f / 3}},
        {"trailing median w 3", [](float* x) { return MedianFilter1d(x, 9, 3); }, {5, 5, 3, 7, 3, 7, 6, 6, 4}},
        // Covers values[k-3 .. k+1]: the end values appear only as padding.
        {"trailing median w 5", [](float* x) { return MedianFilter1d(x, 9, 5); }, {5, 5, 5, 5, 3, 7, 6, 6, 4}},
        {"trailing median w 11 > n", [](float* x) { return MedianFilter1d(x, 9, 11); }, Floats(9, 5.0f)},
    };
    // Each case starts from a fresh copy of v because the filters work in place.
    for (const auto& c : cases) {
        Floats x = v;
        EXPECT_EQ(c.call(x.data()), 1) << c.what;
        ExpectValues(x, c.want, 1e-6f, c.what);
    }

    Floats tiny(9, 1e-17f);  // |sum| at most 1e-15: the mean is 0
    EXPECT_EQ(MedianMeanFilter1d(tiny.data(), 9, 3, 1), 1);
    EXPECT_EQ(tiny, Floats(9, 0.0f));
}

// firstHalf 1 overwrites the first n/2 = 3 points, while 0 and 2 both overwrite the last 3. Each
// time the new value is 4, the median of all seven values {7,1,6,2,5,3,4}, and the middle point 2
// is left alone.
TEST(Filters, MedianReplacementOfOneEnd) {
    struct {
        int firstHalf;
        Floats want;
    } cases[] = {{1, {4, 4, 4, 2, 5, 3, 4}}, {0, {7, 1, 6, 2, 4, 4, 4}}, {2, {7, 1, 6, 2, 4, 4, 4}}};
    for (const auto& c : cases) {
        Floats v = {7, 1, 6, 2, 5, 3, 4};
        EXPECT_EQ(MedianFilterReplacement1d(v.data(), 7, c.firstHalf), 1);
        EXPECT_EQ(v, c.want) << c.firstHalf;
    }
}

// Rebuilds the expected boxcar: both ends keep their values, and interior points use a centred
// window of 2·(w/2)+1 points where it fits and a 3-point window nearer the ends. For w 6 (h 3),
// point 1 becomes (in[0]+in[1]+in[2])/3 and point 3 the mean of in[0..6]; w 2 and w 3 both reduce
// to 3-point means.
TEST(Filters, BoxcarKeepsTheEndsAndNarrowsNearThem) {
    // A fixed seed keeps the random inputs, and so any failure, reproducible.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-100, 100);
    for (int w : {2, 3, 6, 10}) {
        const int n = 40, h = w / 2;
        Floats v(n);
        for (auto& x : v) x = dist(rng);
        const Floats in = v;
        ASSERT_EQ(BoxcarAveraging(v.data(), n, w), 1);
        EXPECT_EQ(v[0], in[0]);
        EXPECT_EQ(v[n - 1], in[n - 1]);
        for (int k = 1; k < n - 1; ++k) {
            const int half = (k >= h && k < n - h) ? h : 1;
            double sum = 0;
            for (int i = k - half; i <= k + half; ++i) sum += in[i];
            // EXPECT_FLOAT_EQ allows 4 ULPs, enough for a float result checked against a
            // double-precision sum.
            EXPECT_FLOAT_EQ(v[k], static_cast<float>(sum / (2 * half + 1))) << "w " << w << " k " << k;
        }
    }
}

// Band-limited levels saturate: INT_MAX gives the same all-zero result as 100. The oscillation
// numbers chain: 2.5 is the mean of 4 and 1, and 2.75 is the mean of that 2.5 and the following 3.
TEST(Filters, BroadbandBandlimitedAndOscillation) {
    struct {
        const char* what;
        Floats in;
        std::function<int(float*, int)> call;
        Floats want;
    } cases[] = {
        {"broadband flat", Floats(10, 3.0f), [](float* v, int n) { return BroadbandNoiseFilter1d(v, n, 3); },
         Floats(10, 3.0f)},
        // Forward windows of 3; from i = 4 on all share the window at 4.
        {"broadband spike", {1, 2, 3, 100, 4, 5, 6, 7, 8, 9},
         [](float* v, int n) { return BroadbandNoiseFilter1d(v, n, 3); }, {2, 3, 4, 5, 5, 5, 5, 7, 8, 9}},
        {"band-limited 0", {5, 1, 4, 1, 3}, [](float* v, int n) { return BandlimitedNoiseFilter1d(v, n, 0); },
         {5, 0, 4, 0, 3}},
        {"band-limited 50", {5, 1, 4, 2, 3}, [](float* v, int n) { return BandlimitedNoiseFilter1d(v, n, 50); },
         {5, 0, 4, 0, 0}},
        {"band-limited 100", {5, 1, 4, 2, 3}, [](float* v, int n) { return BandlimitedNoiseFilter1d(v, n, 100); },
         {0, 0, 0, 0, 0}},
        {"band-limited huge", {5, 1, 4, 2, 3},
         [](float* v, int n) { return BandlimitedNoiseFilter1d(v, n, INT_MAX); }, {0, 0, 0, 0, 0}},
        {"band-limited negative", {5, 1, 4, 2, 3},
         [](float* v, int n) { return BandlimitedNoiseFilter1d(v, n, INT_MIN); }, {5, 0, 4, 2, 3}},
        {"oscillation", {4, 0, 1, 3, 3}, [](float* v, int n) { return OscillationFilter(v, n); },
         {4, 2.5f, 2.75f, 3, 3}},
    };
    // Bound by non-const reference because each call filters c.in in place before the comparison.
    for (auto& c : cases) {
        EXPECT_EQ(c.call(c.in.data(), static_cast<int>(c.in.size())), 1) << c.what;
        EXPECT_EQ(c.in, c.want) << c.what;
    }
}

// The filtered points sit between guard values that must survive the call.
struct Guarded {
    // Four guards sit on each side, and 12345 differs from every test value, so an overwrite at
    // indices -4..-1 or n..n+3 shows up.
    static constexpr float kGuard = 12345.0f;
    // Values start at offset 4, and data() and size() expose only that span to the filter.
    explicit Guarded(const Floats& v) : buf(v.size() + 8, kGuard) { std::copy(v.begin(), v.end(), buf.begin() + 4); }
    float* data() { return buf.data() + 4; }
    int size() const { return static_cast<int>(buf.size()) - 8; }
    Floats values() const { return Floats(buf.begin() + 4, buf.end() - 4); }
    bool guardsIntact() const {
        for (int i = 0; i < 4; ++i)
            if (buf[i] != kGuard || buf[buf.size() - 1 - i] != kGuard) return false;
        return true;
    }
    Floats buf;
};

// Method 3 replaces each negative x with -level·x: -4 at level 0.5 becomes 2, and level 0 zeroes
// it. Method 2 halves an interior negative and lowers its two neighbours by 1 each, so (1,-4,1)
// becomes (0,-2,0) with the sum kept at 0; negatives at the ends stay. Methods 0 and 4 replace a
// dip and its neighbours with their mean, (1+0+1)/3 = 2/3.
TEST(NegativeValueFilter, MethodsByExample) {
    // 2/3 cannot be exact in float, hence the 1e-7 tolerance on the cases that use it.
    const float third = static_cast<float>(2.0 / 3.0);
    struct {
        const char* what;
        int method;
        float level;
        int widths, passes;
        Floats in, want;
        float tolerance;
    } cases[] = {
        {"flip", 3, 0.5f, 0, 0, {-2, 1, 0, -4, 3}, {1, 1, 0, 2, 3}, 0},
        {"flip level 0", 3, 0.0f, 0, 0, {-2, 1, 0, -4, 3}, {0, 1, 0, 0, 3}, 0},
        {"halve one pass", 2, 0, 0, 1, {1, -4, 1, 1, 1}, {0, -2, 0, 1, 1}, 0},
        {"halve keeps the ends' own values", 2, 0, 0, 1, {-4, 1, 1, 1, -4}, {-4, 1, 1, 1, -4}, 0},
        {"dip smoothing", 0, 50.0f, 1, 1, {1, 1, 1, 0, 1, 1, 1}, {1, 1, third, third, third, 1, 1}, 1e-7f},
        {"dip smoothing, method 4", 4, 50.0f, 1, 1, {1, 1, 1, 0, 1, 1, 1}, {1, 1, third, third, third, 1, 1}, 1e-7f},
        {"dip above the threshold", 0, 50.0f, 1, 1, {1, 1, 1, 0.4f, 1, 1, 1}, {1, 1, 1, 0.4f, 1, 1, 1}, 0},
        {"negative level is the threshold", 0, -0.5f, 1, 1, {1, 1, 1, 0.25f, 1, 1, 1},
         {1, 1, 0.75f, 0.75f, 0.75f, 1, 1}, 1e-7f},
        {"spread once", 1, 0, 0, 1, {1, 1, 1, 1, -1, 1, 1, 1, 1}, {1, 1, 0.75f, 1, -0.5f, 1, 0.75f, 1, 1}, 0},
        // Runs at either end of the array: the central triangle's outer point is dropped.
        {"spread a run at the start", 1, 0, 0, 1, {-1, 1, 1, 1, 1, 1}, {-0.5f, 0.5f, 0.5f, 1, 1, 1}, 0},
        {"spread a run open at the end", 1, 0, 0, 1, {1, 1, 1, 1, 1, -1}, {1, 1, 1, 0.5f, 0.5f, -0.5f}, 0},
        {"all negative stays", 1, 0, 0, 0, {-1, -2, -3, -2, -1}, {-1, -2, -3, -2, -1}, 0},
    };
    // Method 1 halves a lone -1 to -0.5 and takes 0.25 from each point two places away (1 becomes
    // 0.75), keeping the total 7. Near the ends the total is not kept: the start case goes from 4
    // to 3.5.
    for (const auto& c : cases) {
        Guarded v(c.in);
        EXPECT_EQ(KvMathFilterDistributeNegativeValues(c.method, v.data(), v.size(), c.level, c.widths, c.passes), 1)
            << c.what;
        ExpectValues(v.values(), c.want, c.tolerance, c.what);
        // Checked after every case, since spreading reaches up to two points past a negative
        // value.
        EXPECT_TRUE(v.guardsIntact()) << c.what;
    }
}

TEST(NegativeValueFilter, SpreadingStaysInsideTheArrayAndKeepsInteriorSums) {
    // Runs closed one point before the end reach past it as well.
    const Floats edgeCases[] = {{1, 1, 1, -1, -2, 1}, {-2, -1, 1, 1, 1, 1}, {-3, 1, -1, 2, -5}, {1, -1, -1, -1, 1}};
    // Negatives at or next to the ends, and a run of three, must neither write into the guards nor
    // produce NaN or infinity; their values are not checked.
    for (const auto& in : edgeCases) {
        Guarded v(in);
        EXPECT_EQ(KvMathFilterDistributeNegativeValues(1, v.data(), v.size(), 0, 0, 0), 1);
        EXPECT_TRUE(v.guardsIntact());
        for (float x : v.values()) EXPECT_TRUE(std::isfinite(x));
    }
    // A dip well inside the array: the default 100 iterations drive it to nothing
    // and the total is kept.
    Floats v(40, 2.0f);
    // The sum before is 38·2 − 3 − 1 = 72; the filter must keep it within 1e-4 and leave no point
    // below −1e-6.
    v[20] = -3.0f;
    v[21] = -1.0f;
    double before = 0;
    for (float x : v) before += x;
    ASSERT_EQ(KvMathFilterDistributeNegativeValues(1, v.data(), 40, 0, 0, 0), 1);
    double after = 0;
    for (float x : v) {
        after += x;
        EXPECT_GT(x, -1e-6f);
    }
    EXPECT_NEAR(after, before, 1e-4);
}

// Method -1 makes the filter take its method and numbers from the settings text, so the 99s have
// no effect. slcf30=0.5 flips -4 to 2, slcf20 with slcf22=1 runs one halving pass, and both
// together halve and then flip: (1,-4,1) → (0,-2,0) → (0,1,0). Keys match in either case and may
// be split by commas; slcf20=-1 and unrelated keys leave the data alone.
TEST(NegativeValueFilter, MethodsFromTheSettingsText) {
    struct {
        const char* settings;
        Floats want;
    } cases[] = {
        {"", {1, -4, 1, 1, 1}},
        {"DREC.naverage=4", {1, -4, 1, 1, 1}},
        {"slcf30=0.5", {1, 2, 1, 1, 1}},
        {"slcf20=0 slcf22=1", {0, -2, 0, 1, 1}},
        {"SLCF30=0.5,slcf20=1,slcf22=1.9", {0, 1, 0, 1, 1}},  // method 2 before 3; passes truncated
        {"slcf20=-1 slcf22=1", {1, -4, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        DREcontrol(0, c.settings);
        Floats v = {1, -4, 1, 1, 1};
        EXPECT_EQ(KvMathFilterDistributeNegativeValues(-1, v.data(), 5, 99, 99, 99), 1) << c.settings;
        EXPECT_EQ(v, c.want) << c.settings;
    }
    // The settings outlive the call, so they are emptied again for any later test that reads them.
    DREcontrol(0, "");
}

// With flag bit 0 set, the level comes back as given. With bit 0 clear, the expected values fit
// reference/65535 · 10^(9·(level−1)): level 1 at 65535 gives 1, level 0.5 gives 10^−4.5, and level
// 0.8 at 655.35 gives 10^−1.8/100.
TEST(SNFilter, NoiseValue) {
    EXPECT_EQ(kvmath::SNFilterNoise(0, 1.0, 65535.0), 1.0);
    EXPECT_EQ(kvmath::SNFilterNoise(1, 0.3, 65535.0), 0.3);
    EXPECT_EQ(kvmath::SNFilterNoise(3, 0.3, 1.0), 0.3);
    EXPECT_DOUBLE_EQ(kvmath::SNFilterNoise(0, 0.5, 65535.0), std::pow(10.0, -4.5));
    EXPECT_NEAR(kvmath::SNFilterNoise(0, 0.8, 655.35), std::pow(10.0, -1.8) / 100, 1e-18);
}

// Values of 1e8 to 2e8 are far above noise 1, so each keeps its raw value apart from narrowing to
// float. The alternating 0s and 1s are all weak and are smoothed toward their mean 0.5.
TEST(SNFilter, StrongPointsKeepRawDataWeakOnesAreSmoothed) {
    const int n = 200;
    std::vector<double> strong(n), weak(n);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(1e8, 2e8);
    for (int i = 0; i < n; ++i) {
        strong[i] = dist(rng);
        weak[i] = i % 2;
    }
    std::vector<double> raw = strong;
    // Noise value 1 (flags bit 0, level 1): every mean above e^15 counts as strong.
    ASSERT_EQ(SNFilter(1, strong.data(), n, 1.0, 0.0), 1);
    // Exact equality with the float-rounded input shows a strong point is changed by nothing but
    // that rounding.
    for (int i = 0; i < n; ++i) EXPECT_EQ(strong[i], static_cast<double>(static_cast<float>(raw[i])));
    ASSERT_EQ(SNFilter(1, weak.data(), n, 1.0, 0.0), 1);
    // The copied end points of every level pull on the first and last few dozen.
    for (int i = 70; i < n - 70; ++i) EXPECT_NEAR(weak[i], 0.5, 0.005) << i;
}

// Reference 0 must act exactly as passing the array's maximum, down to every bit of the result.
TEST(SNFilter, ReferenceDefaultsToTheMaximum) {
    const int n = 64;
    std::vector<double> a(n), b(n);
    // A peak of 1000 at i = 30 plus a 0, 1, 2 ripple.
    for (int i = 0; i < n; ++i) a[i] = b[i] = 1000.0 * std::exp(-0.01 * (i - 30) * (i - 30)) + (i % 3);
    double maximum = *std::max_element(a.begin(), a.end());
    ASSERT_EQ(SNFilter(0, a.data(), n, 0.6, 0.0), 1);
    ASSERT_EQ(SNFilter(0, b.data(), n, 0.6, maximum), 1);
    EXPECT_EQ(a, b);
}

// For the zero and negative scans the data must come back unchanged. The NaN and infinity scan is
// checked only for its return value.
TEST(SNFilter, ZeroAndNonFiniteScansDoNotCrash) {
    std::vector<double> zeros(1024, 0.0);
    EXPECT_EQ(SNFilter(0, zeros.data(), 1024, 0.2, 0.0), 1);
    EXPECT_EQ(zeros, std::vector<double>(1024, 0.0));

    std::vector<double> negative(50, -5.0);  // maximum below 0: a negative noise value
    EXPECT_EQ(SNFilter(0, negative.data(), 50, 0.2, 0.0), 1);
    for (double x : negative) EXPECT_DOUBLE_EQ(x, -5.0);

    std::vector<double> odd(50, 10.0);
    odd[7] = std::nan("");
    odd[30] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SNFilter(0, odd.data(), 50, 0.2, 0.0), 1);
}

// Mode 0 multiplies by 3 each value whose wavelength lies in [450, 550], ends included; with the
// bounds reversed the region is empty and nothing changes.
TEST(Filters, ScaleWavelengthRegionIncludesItsBounds) {
    const Floats wl = {400, 450, 500, 550, 600};
    Floats v = {1, 1, 1, 1, 1};
    EXPECT_EQ(KvMathFilterScaleWlRegion(0, v.data(), wl.data(), 5, 450, 550, 3), 1);
    EXPECT_EQ(v, (Floats{1, 3, 3, 3, 1}));
    EXPECT_EQ(KvMathFilterScaleWlRegion(0, v.data(), wl.data(), 5, 600, 400, 3), 1);  // empty region
    EXPECT_EQ(v, (Floats{1, 3, 3, 3, 1}));
}

// Seven-point smoothing must leave any cubic unchanged, end points included, for n 7, 8 and 25;
// the tolerance grows with the largest magnitude to allow for float rounding.
TEST(Filters, SevenPointSmoothingReproducesCubics) {
    for (int n : {7, 8, 25}) {
        Floats v(n), want(n);
        float largest = 0;
        for (int i = 0; i < n; ++i) {
            want[i] = v[i] = 0.01f * i * i * i - 0.2f * i * i + i + 3.0f;
            largest = std::max(largest, std::fabs(want[i]));
        }
        ASSERT_EQ(KvSmoothArray(v.data(), n), 1);
        ExpectValues(v, want, 1e-5f * (1 + largest), "cubic n " + std::to_string(n));
    }
    // Impulse responses: the middle weights and the first and last points' weights.
    Floats mid(19, 0.0f);
    // An impulse of 21 turns the output into the centre weights times 21: −2, 3, 6, 7, 6, 3, −2.
    // These sum to 21, so a constant passes through unchanged.
    mid[9] = 21;
    ASSERT_EQ(KvSmoothArray(mid.data(), 19), 1);
    ExpectValues(mid, {0, 0, 0, 0, 0, 0, -2, 3, 6, 7, 6, 3, -2, 0, 0, 0, 0, 0, 0}, 2e-5f, "middle impulse");
    Floats head(9, 0.0f);
    // An impulse of 42 at the first point gives that point's weight in outputs 0 to 3 as 39, 8, −4
    // and −4 over 42; the last point mirrors it.
    head[0] = 42;
    ASSERT_EQ(KvSmoothArray(head.data(), 9), 1);
    ExpectValues(head, {39, 8, -4, -4, 0, 0, 0, 0, 0}, 2e-5f, "first-point impulse");
    Floats tail(9, 0.0f);
    tail[8] = 42;
    ASSERT_EQ(KvSmoothArray(tail.data(), 9), 1);
    ExpectValues(tail, {0, 0, 0, 0, 0, -4, -4, 8, 39}, 2e-5f, "last-point impulse");
}

// Coefficients land in c[1..np] in wrap-around order: c[1], c[2], c[3]… hold offsets 0, −1, −2…,
// and c[np], c[np−1]… hold offsets +1, +2…. First-derivative weights −0.2, −0.1, 0, 0.1, 0.2 for
// offsets −2..2 therefore appear as 0, −0.1, −0.2, 0.2, 0.1.
TEST(FilterSavgol, CoefficientsInWrapAroundOrder) {
    struct {
        int np, nl, nr, ld, m;
        Floats want;  // c[1..np]
    } cases[] = {
        {5, 2, 2, 0, 2, {17.f / 35, 12.f / 35, -3.f / 35, -3.f / 35, 12.f / 35}},
        {5, 2, 2, 1, 2, {0, -0.1f, -0.2f, 0.2f, 0.1f}},
        {7, 3, 3, 0, 2, {7.f / 21, 6.f / 21, 3.f / 21, -2.f / 21, -2.f / 21, 3.f / 21, 6.f / 21}},
        {3, 0, 2, 0, 1, {5.f / 6, -1.f / 6, 2.f / 6}},
        {9, 2, 2, 0, 2, {17.f / 35, 12.f / 35, -3.f / 35, 0, 0, 0, 0, -3.f / 35, 12.f / 35}},
        {5, 2, 2, 0, 0, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}},
        {5, 2, 2, 4, 4, {6.f / 24, -4.f / 24, 1.f / 24, 1.f / 24, -4.f / 24}},  // 4th derivative / 4!
    };
    for (const auto& c : cases) {
        // The value 99 guards the output: buf[0] and buf[np+1] must keep it, since only c[1..np]
        // is written. For np 9 with nl 2 and nr 2, the unused middle slots c[4..7] are set to 0.
        Floats buf(c.np + 3, 99.0f);
        ASSERT_EQ(FilterSavgol(buf.data(), c.np, c.nl, c.nr, c.ld, c.m), 1) << c.np << c.nl << c.nr << c.ld << c.m;
        EXPECT_EQ(buf[0], 99.0f);  // position 0 unused
        ExpectValues(Floats(buf.begin() + 1, buf.begin() + 1 + c.np), c.want, 2e-6f, "savgol");
        EXPECT_EQ(buf[c.np + 1], 99.0f);
    }
}

// In order, the cases break these rules: np below nl+nr+1, a negative nl or nr, ld above m, m
// above nl+nr, a negative ld or m, and sizes of INT_MAX. None may touch the 16-float buffer.
TEST(FilterSavgol, BadArguments) {
    struct {
        int np, nl, nr, ld, m;
    } cases[] = {{4, 2, 2, 0, 2}, {5, -1, 2, 0, 1}, {5, 2, -1, 0, 1}, {5, 2, 2, 3, 2},
                 {9, 1, 1, 0, 3}, {5, 2, 2, -1, 2}, {5, 2, 2, -1, -1}, {INT_MAX, INT_MAX, INT_MAX, 0, 2}};
    for (const auto& c : cases) {
        Floats buf(16, 99.0f);
        EXPECT_EQ(FilterSavgol(buf.data(), c.np, c.nl, c.nr, c.ld, c.m), -1) << c.np << " " << c.nl << " " << c.nr
                                                                            << " " << c.ld << " " << c.m;
        EXPECT_EQ(buf, Floats(16, 99.0f));
    }
}

}  // namespace
