/*
 * Exercises DREprocess, which merges the scans of a record's integration steps into step 0, and
 * DreOverlapMask, which picks the pixels used to compare steps. Each test builds a zero-filled
 * record with Record and fills slots 1 and up with SetStep, so each step carries its time,
 * spectrum and count extremes. It then calls DREprocess once or twice and reads step 0's spectrum
 * and time, the per-step scale and the parameter fields. Success returns 1, and on a refusal step
 * 0's time holds a negative code as well. Shape is the light the clipped-series tests compare
 * against.
 */
#include "kvmath/dre_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "numerics/dre_merge_internal.h"

namespace {

using Spectrum = std::vector<double>;

// Only pixelCount is set, so status, stepCount, parametersSet and every step stay zero; DREprocess
// then finds its parameters unset and writes its defaults into them, as the first test checks.
std::unique_ptr<DREScanRecord> Record(int pixels) {
    auto rec = std::make_unique<DREScanRecord>();  // zero-filled, as the collectors allocate it
    rec->pixelCount = pixels;
    return rec;
}

// Slots start at 1 because step 0 receives the merged result. s must be non-empty, since both
// extremes are dereferenced, and no longer than the step's spectrum array. stepCount becomes the
// highest slot filled so far: filling 1, 2, 3 gives 3, and refilling slot 2 afterwards keeps 3.
void SetStep(DREScanRecord& rec, int slot, float timeMs, const Spectrum& s) {
    DREStep& st = rec.step[slot];
    st.integrationTimeMs = timeMs;
    std::copy(s.begin(), s.end(), st.spectrum);
    st.maxCounts = *std::max_element(s.begin(), s.end());
    st.minCounts = *std::min_element(s.begin(), s.end());
    rec.stepCount = std::max(rec.stepCount, slot);
}

// Counts per millisecond: a weak floor, a strong line and a broad band.
double Shape(int i) {
    // At pixel 400 this is about 3000.5 counts per ms: 30005 counts at 10 ms, unclipped, and
    // 300005 at 100 ms, which ClippedSeries cuts to 65535. Far from both peaks the floor gives 0.5
    // per ms, never zero, so relative errors never divide by zero.
    return 0.5 + 3000.0 * std::exp(-std::pow((i - 400) / 30.0, 2)) + 200.0 * std::exp(-std::pow((i - 700) / 60.0, 2));
}

// One light at 10, 100 and 1000 ms, clipped at 65535 counts; the middle step's
// gain may be off.
std::unique_ptr<DREScanRecord> ClippedSeries(double middleGain = 1.0) {
    // 1024 pixels is the most a record may have: 1025 is refused with -113 in RefusalsAndFailures.
    const int P = 1024;
    auto rec = Record(P);
    const float times[] = {10, 100, 1000};
    for (int j = 0; j < 3; ++j) {
        Spectrum s(P);
        for (int i = 0; i < P; ++i)
            s[i] = std::min(65535.0, Shape(i) * times[j] * (j == 1 ? middleGain : 1.0));
        // Step j goes into slot j + 1, so 10, 100 and 1000 ms sit in slots 1 to 3 and stepCount
        // ends at 3.
        SetStep(*rec, j + 1, times[j], s);
    }
    rec->step[0].integrationTimeMs = 10;  // the collector's first good time
    return rec;
}

// Compares every pixel of step 0 with Shape scaled to timeMs and returns the largest relative
// deviation; Shape is at least 0.5, so want is positive for any positive time.
double WorstRelativeError(const DREScanRecord& rec, double timeMs) {
    double worst = 0;
    for (int i = 0; i < rec.pixelCount; ++i) {
        const double want = Shape(i) * timeMs;
        worst = std::max(worst, std::fabs(rec.step[0].spectrum[i] - want) / want);
    }
    return worst;
}

// With gain 1 every step is the same light at a different time, so the merged result at 10 ms must
// match Shape times 10 everywhere, including around pixel 400 where steps 2 and 3 clip.
TEST(DREprocess, ClippedSeriesRecoversTheUnclippedShape) {
    auto rec = ClippedSeries();
    ASSERT_GE(rec->step[1].maxCounts, 30000);  // the short step sees the line unclipped
    ASSERT_EQ(rec->step[2].maxCounts, 65535);
    ASSERT_EQ(DREprocess(0, rec.get()), 1);
    EXPECT_EQ(rec->step[0].integrationTimeMs, 10.0f);
    EXPECT_LT(WorstRelativeError(*rec, 10.0), 1e-6);
    // Both scales stay 1: the default tolerance of 0 leaves no room for a level correction, and
    // with gain 1 none is needed.
    EXPECT_EQ(rec->step[2].scale, 1.0);
    EXPECT_EQ(rec->step[3].scale, 1.0);
    // Defaults written into the zeroed parameters.
    EXPECT_EQ(rec->lowThreshold, 100.0f);
    EXPECT_EQ(rec->highThreshold, 10000.0f);
    EXPECT_EQ(rec->minOverlapPixels, 20);
    EXPECT_EQ(rec->ratioTolerance, 0.0);
    // A first argument of 7 also returns 1 on a fresh series.
    EXPECT_EQ(DREprocess(7, ClippedSeries().get()), 1);  // the command processor's call
}

// Step 2 reads 0.9 of its true level in three cases. A deviation of about 0.1 is accepted with
// tolerance 0.2, giving a scale of 1 / 0.9, about 1.111, and refused with 0.05 or 0, where the
// scale stays 1.
TEST(DREprocess, LevelRatioWithinTheToleranceIsApplied) {
    struct {
        double gain, tolerance;
        bool recovered;
        double scale;
    } cases[] = {
        {1.0, 0.0, true, 1.0},
        {0.9, 0.2, true, 1.0 / 0.9},
        {0.9, 0.05, false, 1.0},  // refused: the step's own level is taken
        {0.9, 0.0, false, 1.0},
    };
    for (const auto& c : cases) {
        auto rec = ClippedSeries(c.gain);
        // With parametersSet at 1, DREprocess keeps the four values set here instead of writing
        // its defaults.
        rec->parametersSet = 1;
        rec->lowThreshold = 100;
        rec->highThreshold = 10000;
        rec->minOverlapPixels = 20;
        rec->ratioTolerance = c.tolerance;
        ASSERT_EQ(DREprocess(0, rec.get()), 1);
        EXPECT_NEAR(rec->step[2].scale, c.scale, 1e-7)  // steps 1 and 2 pass the single-precision SN filter
            << c.gain << " " << c.tolerance;
        EXPECT_EQ(rec->ratioTolerance, c.tolerance);  // set parameters are kept
        // When the ratio is refused, the worst pixel is off by exactly 1 - gain, 0.1 for gain 0.9:
        // pixels there take step 2's level uncorrected.
        if (c.recovered)
            EXPECT_LT(WorstRelativeError(*rec, 10.0), 1e-6) << c.gain << " " << c.tolerance;
        else
            EXPECT_NEAR(WorstRelativeError(*rec, 10.0), 1.0 - c.gain, 1e-6) << c.gain << " " << c.tolerance;
    }
}

// A single step is copied to step 0 at its own time, with values above the cut replaced by the
// cut.
TEST(DREprocess, SingleStepsAndUnblendedSeries) {
    // One step: cut at full scale, then at 1.01 times the collector's maximum.
    auto one = Record(4);
    // maxCounts becomes 70000, so the full-scale cut of 65536 applies: 70000 becomes 65536, 65536
    // stays, and 10 and 500 pass.
    SetStep(*one, 1, 20, {10, 70000, 500, 65536});
    ASSERT_EQ(DREprocess(0, one.get()), 1);
    EXPECT_EQ(Spectrum(one->step[0].spectrum, one->step[0].spectrum + 4), (Spectrum{10, 65536, 500, 65536}));
    EXPECT_EQ(one->step[0].integrationTimeMs, 20.0f);
    one->step[1].maxCounts = 400;  // the collector's maximum, not recomputed
    ASSERT_EQ(DREprocess(0, one.get()), 1);
    // The second run reads step 1 again: 1.01 × 400 = 404, so 70000, 500 and 65536 all become 404
    // and 10 passes, which also shows the first run left step 1 unchanged.
    EXPECT_EQ(Spectrum(one->step[0].spectrum, one->step[0].spectrum + 4), (Spectrum{10, 404, 404, 404}));

    // Every step below 40000: the last one is the result, at its own time.
    auto dim = Record(30);
    for (int j = 1; j <= 3; ++j) {
        Spectrum s(30);
        // Step j peaks at j × 1000 + 17 × 29, at most 3493 for step 3.
        for (int i = 0; i < 30; ++i) s[i] = j * 1000.0 + 17 * i;
        SetStep(*dim, j, 10.0f * j, s);
    }
    const Spectrum last(dim->step[3].spectrum, dim->step[3].spectrum + 30);
    ASSERT_EQ(DREprocess(0, dim.get()), 1);
    EXPECT_EQ(Spectrum(dim->step[0].spectrum, dim->step[0].spectrum + 30), last);
    // The result time is the last step's 30 ms, not the first step's 10 ms.
    EXPECT_EQ(dim->step[0].integrationTimeMs, 30.0f);
}

TEST(DREprocess, TwoStepsTakeTheEarlierStepOnlyNearBrightPixels) {
    const int P = 100;
    Spectrum s1(P), s2(P);
    for (int i = 0; i < P; ++i) s1[i] = 50 + i;
    for (int i = 40; i <= 45; ++i) s1[i] = 5000;
    for (int i = 0; i < P; ++i) s2[i] = 10 * s1[i] + 3;  // tells which step a pixel came from
    // Step 2's 50000 at pixels 40 to 45 breaks the tenfold pattern only there.
    for (int i = 40; i <= 45; ++i) s2[i] = 50000;
    auto rec = Record(P);
    SetStep(*rec, 1, 5, s1);
    SetStep(*rec, 2, 50, s2);
    ASSERT_EQ(DREprocess(0, rec.get()), 1);
    EXPECT_EQ(rec->step[0].integrationTimeMs, 5.0f);
    EXPECT_EQ(rec->step[2].scale, 1.0);  // the ratio differs from 1, the default tolerance is 0
    for (int i = 0; i < P; ++i) {
        // Pixels 32 to 53, the bright run widened by 8 on each side, keep step 1's values.
        const bool nearBright = i >= 40 - 8 && i <= 45 + 8;
        // Elsewhere step 2 is scaled from 50 ms to 5 ms, a factor of 1/10, so those pixels read s1
        // + 0.3, far from s1 at a 1e-9 tolerance.
        EXPECT_NEAR(rec->step[0].spectrum[i], nearBright ? s1[i] : s2[i] / 10, 1e-9) << i;
    }
}

// Each case starts from an 8-pixel record whose step 1 is a valid 1000-count scan at 10 ms and
// whose step 0 is filled with 7, then breaks one field; the return code, step 0's time and which
// values of step 0 were cleared are checked.
TEST(DREprocess, RefusalsAndFailures) {
    EXPECT_EQ(DREprocess(0, nullptr), -111);
    const Spectrum bright(8, 50000), dim(8, 1000);
    struct Case {
        const char* what;
        std::function<void(DREScanRecord&)> setUp;
        int code;
        bool zeroed;  // result spectrum cleared
        float timeAfter;
    };
    const Case cases[] = {
        {"no pixels", [](DREScanRecord& r) { r.pixelCount = 0; }, -112, false, -112},
        {"more pixels than the mask", [](DREScanRecord& r) { r.pixelCount = 1025; }, -113, false, -113},
        {"failed collection", [](DREScanRecord& r) { r.status = -101; }, -101, true, -112},
        {"no step after a good collection", [](DREScanRecord& r) { r.stepCount = 0; }, -114, true, -114},
        {"negative step count", [](DREScanRecord& r) { r.stepCount = -3; }, -114, true, -114},
        {"more than 15 steps", [](DREScanRecord& r) { r.stepCount = 16; }, -115, true, -115},
        {"blend after a zero time",
         [&](DREScanRecord& r) {
             // Step 2's zero time lies before another good step, and this gives -5 rather than the
             // -6 seen when the only or last step has a bad time.
             SetStep(r, 1, 10, dim);
             SetStep(r, 2, 0, bright);
             SetStep(r, 3, 100, bright);
         },
         -5, true, -5},
        {"copied step without time", [&](DREScanRecord& r) { r.step[1].integrationTimeMs = 0; }, -6, true, -6},
        {"last step with negative time", [&](DREScanRecord& r) { SetStep(r, 2, -1, bright); }, -6, true, -6},
        {"time not a number", [&](DREScanRecord& r) { r.step[1].integrationTimeMs = std::nanf(""); }, -6, true, -6},
    };
    for (const auto& c : cases) {
        auto rec = Record(8);
        SetStep(*rec, 1, 10, dim);
        // 7 is written over all DRE_STEP_VALUES so the checks can tell the cleared range, the
        // first pixelCount values, from the rest.
        std::fill(rec->step[0].spectrum, rec->step[0].spectrum + DRE_STEP_VALUES, 7.0);
        c.setUp(*rec);
        EXPECT_EQ(DREprocess(0, rec.get()), c.code) << c.what;
        // The time field holds the returned code itself, except after a failed collection, where
        // it holds -112 rather than the status -101.
        EXPECT_EQ(rec->step[0].integrationTimeMs, c.timeAfter) << c.what;
        // The pixel-count refusals leave the spectrum alone; every later refusal zeroes the first
        // pixelCount values.
        EXPECT_EQ(rec->step[0].spectrum[0], c.zeroed ? 0.0 : 7.0) << c.what;
        EXPECT_EQ(rec->step[0].spectrum[7], c.zeroed ? 0.0 : 7.0) << c.what;
        EXPECT_EQ(rec->step[0].spectrum[8], 7.0) << c.what;  // beyond the pixel count
    }
}

// Each case plants one value, spike, at pixel 5 of step spikeStep in an otherwise flat step and
// checks what DREprocess leaves there.
TEST(DREprocess, RepairsIsolatedOutliersBeforeTheLastStep) {
    struct {
        const char* what;
        int steps, spikeStep;
        double base, spike, want;
    } cases[] = {
        {"spike among tens", 2, 1, 10, 1000, 10},
        {"spike among zeros (zero mean)", 2, 1, 0, 1000, 0},
        {"negative spike among zeros", 2, 1, 0, -1000, 0},
        {"below the window", 2, 1, 10, 150, 150},
        {"above the window", 2, 1, 10, 1600, 1600},
        {"nine times off", 2, 1, 30, 300, 300},
        {"more than ten times off", 2, 1, 30, 350, 30},
        {"middle step, both neighbours", 3, 2, 100, 1400, 100},
        {"last step is not examined", 2, 2, 10, 1000, 1000},
    };
    const int P = 20, k = 5;
    // Against a base of 30, a spike of 300 lies 270 above, nine times the base, and stays; 350
    // lies 320 above, more than ten times, and is replaced by 30.
    for (const auto& c : cases) {
        auto rec = Record(P);
        for (int j = 1; j <= c.steps; ++j) {
            // Same light, times 1, 10, 100 ms with counts scaled alike: no blending.
            const double scale = std::pow(10.0, j - c.spikeStep);
            Spectrum s(P, c.base * scale);
            if (j == c.spikeStep) s[k] = c.spike;
            SetStep(*rec, j, static_cast<float>(std::pow(10.0, j - 1)), s);
            // Every step reports a maxCounts of 1000 whatever its spectrum holds, so each case's
            // outcome rests only on base and spike.
            rec->step[j].maxCounts = 1000;
        }
        ASSERT_EQ(DREprocess(0, rec.get()), 1) << c.what;
        // The spiked step's own spectrum is checked, so a repair changes the step in place and not
        // only the merged result.
        EXPECT_NEAR(rec->step[c.spikeStep].spectrum[k], c.want, 1e-9) << c.what;
    }
}

// Pixels above the low threshold and not too bright count as kDreMatch. When fewer than wanted
// match, the low threshold is halved and the search repeats, but only if something matched at the
// start, and it stops once a halving adds no pixel.
TEST(DreOverlapMask, HalvesTheLowThresholdWhileItFindsMore) {
    struct {
        const char* what;
        std::vector<std::pair<int, double>> values;  // runs of (count, value)
        int wanted;
        int matches;
    } cases[] = {
        {"enough at once", {{25, 150}, {5, 10}}, 20, 25},
        {"none above the threshold: no lowering", {{30, 60}}, 20, 0},
        {"one halving", {{5, 150}, {20, 60}, {5, 10}}, 20, 25},
        {"stops when halving adds nothing", {{5, 150}, {3, 60}, {22, 1}}, 20, 8},
        {"nothing wanted", {{30, 60}}, 0, 0},
    };
    for (const auto& c : cases) {
        Spectrum s;
        for (auto [count, value] : c.values) s.insert(s.end(), count, value);
        kvmath::DreMask mask{};
        // The traces run with a low threshold of 100: 5 at 150 plus 20 at 60 gives 5, then 25
        // after halving to 50. 5 at 150, 3 at 60 and 22 at 1 gives 5, then 8 at 50; halving to 25
        // adds none, so it stops at 8.
        kvmath::DreOverlapMask(s.data(), static_cast<int>(s.size()), 100, 10000, c.wanted, mask);
        // Only the first s.size() mask entries are counted.
        EXPECT_EQ(std::count(mask.begin(), mask.begin() + s.size(), kvmath::kDreMatch), c.matches) << c.what;
    }
    // Bright pixels blank 8 on each side, clipped at the ends.
    Spectrum s(40, 500);
    // 20000 is above the high threshold of 10000; pixel 3 blanks 0 to 11, cut at 0, and pixel 30
    // blanks 22 to 38.
    s[3] = s[30] = 20000;
    kvmath::DreMask mask{};
    kvmath::DreOverlapMask(s.data(), 40, 100, 10000, 20, mask);
    for (int i = 0; i < 40; ++i) {
        const bool bright = i <= 11 || (i >= 22 && i <= 38);
        EXPECT_EQ(mask[i], bright ? kvmath::kDreTooBright : kvmath::kDreMatch) << i;
    }
}

}  // namespace
