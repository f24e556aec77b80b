// Automatic integration time, the saturation check and background learning
// on the linear sensor.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "learning.h"
#include "linear_sensor.h"

using fake::Wrappers;

namespace {

// Builds a bad-pixel list with every one of its KV_BAD_PIXELS slots set to -1, so the only pixels
// it names are the slots a test fills in afterwards.
std::array<int32_t, KV_BAD_PIXELS> NoBadPixels() {
    std::array<int32_t, KV_BAD_PIXELS> list;
    std::fill(std::begin(list), std::end(list), -1);
    return list;
}

// Fixture for the four automatic-integration variants. Each test starts on line with a 1024-pixel
// linear sensor, and each variant is expected to return the unit's averages to 8 however it ends.
class AutoIntegrationTest : public LinearSensorTest {
protected:
    void SetUp() override {
        LinearSensorTest::SetUp();
        OnLineWith(1024);
    }
    // Pixel i reads (i + 1) counts per ms, so each window has its own peak.
    void Ramp() {
        for (size_t i = 0; i < sensor.profile.size(); ++i) sensor.profile[i] = static_cast<double>(i + 1);
    }
    // The caller's averages, 8, went back to the electronics last.
    void ExpectAveragesRestored() {
        EXPECT_EQ(Unit().averages, 8);
        std::string last;
        // rfind with position 0 is a prefix test. The loop keeps the last averages call in the
        // log, because one set earlier in the run would not show that the value was put back.
        for (const auto& e : Wrappers::Log()) {
            if (e.rfind("Quorrel_ParaSetAverageNumber(", 0) == 0) last = e;
        }
        EXPECT_EQ(last, "Quorrel_ParaSetAverageNumber(&8, 1)");
    }
};

TEST_F(AutoIntegrationTest, VariantOneScalesTheThirtyMillisecondPeakAndSetsTheResult) {
    struct Case {
        double perMs, dark, minMs;
        double expected;
    } cases[] = {
        {100.0, 100.0, 2.5, 65535 * 30 * 0.85 / 3100.0},  // peak 3100 counts
        {1e4, 100.0, 30.0, 30.0},                           // saturated: the lower limit
        {0.0, 1.0, 2.5, 520000.0},                          // peak 1: held at the upper limit
        {0.0, 0.0, 2.5, 520000.0},                          // no peak at all
    };
    // Case one: 100 counts per ms over 30 ms plus a dark of 100 gives a peak of 3100, so t = 65535
    // × 30 × 0.85 / 3100 ≈ 539.1 ms. In case three a peak of 1 would give about 1.67 million ms,
    // so variant one clamps from above as well as from below.
    for (const Case& c : cases) {
        sensor.Flat(1024, c.perMs);
        sensor.dark = c.dark;
        sensor.minTimeMs = c.minMs;
        // Settings are read again after minTimeMs changes, so each case runs with its own lower
        // limit.
        KvDACQGetInternalSettings(0, nullptr);
        float t = 0;
        ASSERT_EQ(KvDACQAutoIntegrationTime(&t, 0), 1) << c.perMs;
        EXPECT_FLOAT_EQ(t, static_cast<float>(c.expected)) << c.perMs;
        // Variant one leaves its result on the unit as the new integration time.
        EXPECT_FLOAT_EQ(static_cast<float>(Unit().integrationTimeMs), t);
        ExpectAveragesRestored();
    }
}

// Variant two scales from a caller-given trial time. It clamps only at the lower limit: with a
// peak of 1 it returns 65535 × 30 × 0.85 ≈ 1,671,142 ms, while a missing peak still gives 520000.
TEST_F(AutoIntegrationTest, VariantTwoClampsOnlyFromBelowAndKeepsTheTrialTime) {
    auto bad = NoBadPixels();
    bad[0] = 7;
    sensor.profile[7] = 1e4;  // a hot pixel the list hides
    struct Case {
        float trial;
        double perMs, dark;
        float expected;
    } cases[] = {
        {100.0f, 100.0, 100.0, static_cast<float>(65535 * 100.0f * 0.85 / 10100.0f)},
        {30.0f, 0.0, 1.0, static_cast<float>(65535 * 30.0f * 0.85)},  // far above 520000 ms
        {500.0f, 0.0, 0.0, 520000.0f},
    };
    for (const Case& c : cases) {
        // The profile is rebuilt in every case, so hot pixel 7 stays at 1e4 per ms while the list
        // hides it. Case one then peaks at 100 × 100 + 100 = 10100 counts, giving ≈ 551.5 ms.
        for (size_t i = 0; i < sensor.profile.size(); ++i) sensor.profile[i] = i == 7 ? 1e4 : c.perMs;
        sensor.dark = c.dark;
        float t = 0;
        ASSERT_EQ(KvDACQAutoIntegrationTime2(c.trial, &t, 0, bad.data()), 1) << c.trial;
        EXPECT_FLOAT_EQ(t, c.expected) << c.trial;
        // Unlike variant one, the unit keeps the trial time, not the computed one.
        EXPECT_FLOAT_EQ(static_cast<float>(Unit().integrationTimeMs), c.trial);
        ExpectAveragesRestored();
    }
    // Without a list the hot pixel is the peak.
    float t = 0;
    sensor.Flat(1024, 100.0);
    sensor.profile[7] = 1e4;
    sensor.dark = 100.0;
    ASSERT_EQ(KvDACQAutoIntegrationTime2(100.0f, &t, 0, nullptr), 1);
    // Without a list the expectation takes the hot pixel's peak as 65535 counts, giving 65535 ×
    // 100 × 0.85 / 65535 = 85 ms, which is above the 2.5 ms lower limit.
    EXPECT_FLOAT_EQ(t, static_cast<float>(std::max(2.5, 65535 * 100.0f * 0.85 / 65535.0f)));
}

TEST_F(AutoIntegrationTest, VariantThreeTakesTheDarkPeakAndExcludesTheEndPixel) {
    Ramp();
    const float trial = 30.0f;
    const auto expected = [&](int lastPixel) {
        const float peak = static_cast<float>(100.0 + (lastPixel + 1) * 30.0);
        return static_cast<float>((40000 - 100.0f) * trial * 0.9 / peak);
    };
    struct Case {
        int start, end, lastPixel, firstPixel;
    } cases[] = {
        {10, 500, 499, 10},
        {0, 5000, 1022, 0},   // end not below n: n - 1, and that pixel left out
        {2000, 500, 499, 0},  // start not below n: from pixel 0
        {600, 500, 1022, 0},  // start past the end: the whole array
        {-5, 500, 499, 0},    // a negative start counts as 0
        {500, 500, 1022, 0},  // an empty window: the whole array
    };
    for (const Case& c : cases) {
        float t = 0;
        ASSERT_EQ(KvDACQAutoIntegrationTime3(trial, 40000, 0, 0, c.start, c.end, nullptr, &t), 1) << c.start;
        EXPECT_FLOAT_EQ(t, expected(c.lastPixel)) << c.start << ".." << c.end;
        // All four statistics cover the same pixels.
        EXPECT_FLOAT_EQ(Unit().spectrumStats.minimum, static_cast<float>(100.0 + (c.firstPixel + 1) * 30.0));
        // On the ramp the window's mean is the mean of its end values. For pixels 10..499 that is
        // 100 + 30 × 511 / 2 = 7765.5.
        EXPECT_FLOAT_EQ(Unit().spectrumMoments.mean,
                        static_cast<float>(100.0 + 30.0 * (c.firstPixel + c.lastPixel + 2) / 2.0));
        EXPECT_FLOAT_EQ(Unit().darkStats.maximum, 100.0f);
        EXPECT_FLOAT_EQ(Unit().darkMoments.mean, 100.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(Unit().integrationTimeMs), trial);
        ExpectAveragesRestored();
    }
    // With dark correction the background scan runs first and the stored dark
    // spectrum is discarded.
    Wrappers::ClearLog();
    float t = 0;
    // With dark correction requested, the test expects exactly one mode switch to 1, one delete of
    // stored dark data and one dark read.
    ASSERT_EQ(KvDACQAutoIntegrationTime3(trial, 40000, 1, 0, 10, 500, nullptr, &t), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_ParaSetDarkCurrentCorrectionMode(p, 1)"), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_DeleteDarkcurrentData"), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetDarkCurrent(1)"), 1);
}

TEST_F(AutoIntegrationTest, VariantFourScalesTheDarkSubtractedWindowPeak) {
    // The sensor is widened to 1044 pixels, and hardware settings, active length and profile all
    // follow. This lets the windows reach past the 1024 pixels the fixture starts with.
    fake::S().pixels = 1044;
    ASSERT_EQ(KvDACQGetHardwareSettings(0), 1);
    KvDACQSetArrayActiveLength(1044);
    sensor.profile.resize(1044);
    Ramp();
    struct Case {
        float trial;
        int target, darkPass, start, end;
        float expected;
        int firstPixel;
    } cases[] = {
        {30.0f, 40000, 1, 0, 5000, 40000 * 30.0f / (1044 * 30.0f), 0},  // pixels up to 1043
        {30.0f, 40000, 1, 0, 99, 40000 * 30.0f / (100 * 30.0f), 0},     // the end pixel taken
        {100.0f, 20000, 0, 0, 99, 20000 * 100.0f / (100 + 100 * 100.0f), 0},
        {500.0f, 1, 1, 0, 99, 2.5f, 0},  // below the lower limit
        {30.0f, 40000, 1, 20, 99, 40000 * 30.0f / (100 * 30.0f), 20},
        {30.0f, 40000, 1, 600, 500, 40000 * 30.0f / (1044 * 30.0f), 0},
        {30.0f, 40000, 1, -3, 99, 40000 * 30.0f / (100 * 30.0f), 0},
    };
    // Variant four divides target × trial by the window's dark-subtracted peak. For 0..99 the peak
    // is 100 × 30 = 3000, so t = 400 ms. Without the dark pass the dark stays in: 100 + 100 × 100
    // = 10100, so t ≈ 198 ms. A target of 1 falls under the floor and gives 2.5 ms.
    for (const Case& c : cases) {
        float t = 0;
        ASSERT_EQ(KvDACQAutoIntegrationTime4(c.trial, c.target, c.darkPass, 0, c.start, c.end, nullptr, &t), 1);
        EXPECT_FLOAT_EQ(t, c.expected) << c.trial << " " << c.start << ".." << c.end;
        if (c.darkPass) {
            // Only with the dark pass is the minimum free of the dark offset, so this check is
            // limited to those cases.
            EXPECT_FLOAT_EQ(Unit().spectrumStats.minimum, (c.firstPixel + 1) * c.trial) << c.start;
        }
        EXPECT_FLOAT_EQ(static_cast<float>(Unit().integrationTimeMs), c.trial);
        ExpectAveragesRestored();
    }
    // A listed pixel is cleared, not interpolated.
    auto bad = NoBadPixels();
    // Listing pixel 99 zeroes it, so the peak moves to pixel 98: 99 × 30 = 2970 counts and t =
    // 40000 × 30 / 2970 ≈ 404 ms.
    bad[3] = 99;
    float t = 0;
    ASSERT_EQ(KvDACQAutoIntegrationTime4(30.0f, 40000, 1, 0, 0, 99, bad.data(), &t), 1);
    EXPECT_EQ(Unit().spectrum[99], 0.0);
    EXPECT_FLOAT_EQ(t, 40000 * 30.0f / (99 * 30.0f));
    // A peak of 0 gives the upper limit.
    sensor.Flat(1044, 0.0);
    // A flat zero profile leaves no peak to divide by, and the upper limit comes back exactly.
    ASSERT_EQ(KvDACQAutoIntegrationTime4(30.0f, 40000, 1, 0, 0, 5000, nullptr, &t), 1);
    EXPECT_EQ(t, 520000.0f);
}

TEST_F(AutoIntegrationTest, VariantFourTakesOneDarkSubtractedScan) {
    Wrappers::ClearLog();
    float t = 0;
    // With a dark pass, variant four is expected to read two spectra in all (one dark, one light)
    // and to switch dark correction off once.
    ASSERT_EQ(KvDACQAutoIntegrationTime4(30.0f, 40000, 1, 7, 0, 100, nullptr, &t), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra"), 2);  // one dark, one light
    EXPECT_EQ(Wrappers::Count("Quorrel_ParaSetDarkCurrentCorrectionMode(p, 0)"), 1);
}

TEST_F(AutoIntegrationTest, TrialTimesOutsideThirtyToFiveHundredAreRefused) {
    // Both sides are refused: 29.9 and 500.1 ms lie just outside the 30–500 ms range.
    for (float trial : {29.9f, 500.1f}) {
        float t = -1;
        EXPECT_EQ(KvDACQAutoIntegrationTime2(trial, &t, 0, nullptr), -2);
        EXPECT_EQ(KvDACQAutoIntegrationTime3(trial, 40000, 0, 0, 0, 100, nullptr, &t), -2);
        EXPECT_EQ(KvDACQAutoIntegrationTime4(trial, 40000, 0, 0, 0, 100, nullptr, &t), -2);
        EXPECT_EQ(t, -1.0f);
    }
    // Refusal comes before any wrapper call, and the result pointer keeps its -1.
    EXPECT_EQ(Wrappers::Count("Quorrel_"), 0);
}

TEST_F(AutoIntegrationTest, EveryFailureAfterTheAveragesChangedRestoresThem) {
    struct Case {
        const char* failing;
        int nth, variant, code;
    } cases[] = {
        {"Quorrel_ParaSetIntegrationTime", 1, 1, -3}, {"Quorrel_GetDarkCurrent", 1, 1, -4},
        {"Quorrel_GetSpectra", 1, 1, -5},             {"Quorrel_ParaSetIntegrationTime", 2, 1, -7},
        {"Quorrel_ParaSetAverageNumber", 2, 1, -6},   {"Quorrel_ParaSetIntegrationTime", 1, 2, -4},
        {"Quorrel_GetDarkCurrent", 1, 2, -5},         {"Quorrel_GetSpectra", 1, 2, -6},
        {"Quorrel_ParaSetAverageNumber", 2, 2, -7},   {"Quorrel_ParaSetIntegrationTime", 1, 3, -4},
        {"Quorrel_ParaSetDarkCurrentCorrectionMode", 1, 3, -5}, {"Quorrel_GetDarkCurrent", 1, 3, -6},
        {"Quorrel_GetSpectra", 1, 3, -7},             {"Quorrel_ParaSetAverageNumber", 2, 3, -8},
        {"Quorrel_ParaSetIntegrationTime", 1, 4, -4}, {"Quorrel_GetSpectra", 2, 4, -5},
        {"Quorrel_ParaSetAverageNumber", 2, 4, -6},   {"Quorrel_ParaSetAverageNumber", 1, 4, -3},
    };
    // Each case fails the nth call of one wrapper with -1 and expects that variant's own code for
    // the step. Even the cases where the restoring averages call itself is the failing one must
    // end with 8 on the unit and as the last logged averages value.
    for (const Case& c : cases) {
        Wrappers::Reset();
        Wrappers::Fail(c.failing, c.nth, -1);
        float t = 0;
        int result = 0;
        switch (c.variant) {
            case 1: result = KvDACQAutoIntegrationTime(&t, 0); break;
            case 2: result = KvDACQAutoIntegrationTime2(50.0f, &t, 0, nullptr); break;
            case 3: result = KvDACQAutoIntegrationTime3(50.0f, 40000, 1, 0, 0, 100, nullptr, &t); break;
            default: result = KvDACQAutoIntegrationTime4(50.0f, 40000, 1, 0, 0, 100, nullptr, &t); break;
        }
        EXPECT_EQ(result, c.code) << c.failing << " in variant " << c.variant;
        // The trace is set after the code check, so it labels only the averages checks that
        // follow.
        SCOPED_TRACE(std::string(c.failing) + " in variant " + std::to_string(c.variant));
        ExpectAveragesRestored();
    }
    // Off line nothing is touched.
    KvDACQCloseComm();
    Wrappers::Reset();
    float t = 0;
    // Off line, every variant returns -1 before touching the averages.
    EXPECT_EQ(KvDACQAutoIntegrationTime(&t, 0), -1);
    EXPECT_EQ(KvDACQAutoIntegrationTime2(50.0f, &t, 0, nullptr), -1);
    EXPECT_EQ(KvDACQAutoIntegrationTime3(50.0f, 1, 0, 0, 0, 1, nullptr, &t), -1);
    EXPECT_EQ(KvDACQAutoIntegrationTime4(50.0f, 1, 0, 0, 0, 1, nullptr, &t), -1);
    EXPECT_EQ(Wrappers::Count("Quorrel_ParaSetAverageNumber"), 0);
}

class SaturationCheckTest : public AutoIntegrationTest {};

TEST_F(SaturationCheckTest, StepCountsOutsideFiveToSixtyFiveAreRefused) {
    // Each array holds 66 entries, the largest step count accepted, although none of these calls
    // reaches that size.
    float times[66], peaks[66];
    int peak = -1, time = -1, done = -1;
    EXPECT_EQ(KvDACQSaturationCheck(4, 0, NoBadPixels().data(), &peak, &time, &done, times, peaks), -2);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(KvDACQSaturationCheck(66, 0, NoBadPixels().data(), &peak, &time, &done, times, peaks), -2);
    // Five steps can never show a deviation: the first test is at the sixth.
    sensor.Flat(1024, 100.0);  // saturated from the first step on
    // Five steps complete with result 0 even on a saturated sensor. Steps are 1000 ms apart, and
    // peak keeps its -1 because no deviation is reported.
    EXPECT_EQ(KvDACQSaturationCheck(5, 0, NoBadPixels().data(), &peak, &time, &done, times, peaks), 0);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(peak, -1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(times[k], 1000.0f * (k + 1));
}

TEST_F(SaturationCheckTest, TheFirstStepOffTheLineEndsTheCheck) {
    // 10 counts per ms over a dark of 100, flattening at 50000.75 counts: the
    // sixth step (6000 ms) lies 17 % under the line through the first four.
    sensor.Flat(1024, 10.0);
    // Steps run at 1000 × k ms over a dark of 100, so the line is 10100 + 10000 × (k − 1). At 6000
    // ms the line predicts 60100 but the reading is capped at 50000.75, which ends the check.
    sensor.ceiling = 50000.75;
    auto bad = NoBadPixels();
    bad[0] = 3;
    sensor.profile[3] = 1e4;  // saturated at once, hidden by the list
    float times[20] = {}, peaks[20] = {};
    int peak = 0, time = 0, done = 0;
    ASSERT_EQ(KvDACQSaturationCheck(20, 0, bad.data(), &peak, &time, &done, times, peaks), 1);
    // The reported peak is the capped reading without its fraction, and done counts the five steps
    // before the deviating one.
    EXPECT_EQ(peak, 50000);
    EXPECT_EQ(time, 6000);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(times[5], 6000.0f);
    EXPECT_EQ(peaks[5], 50000.75f);
    EXPECT_EQ(peaks[0], 10100.0f);
    EXPECT_EQ(peaks[4], 50000.75f);  // 2 % under the line: still linear
    // The check leaves the averages at 1 and its last time on the unit.
    EXPECT_EQ(Unit().averages, 1);
    EXPECT_EQ(Unit().integrationTimeMs, 6000.0);

    // A sensor that stays linear runs every step.
    sensor.ceiling = 1e9;
    // With the cap lifted, all eight steps stay on the line. The last reads 8000 × 10 + 100 =
    // 80100 and the result is 0.
    ASSERT_EQ(KvDACQSaturationCheck(8, 0, bad.data(), &peak, &time, &done, times, peaks), 0);
    EXPECT_EQ(done, 8);
    EXPECT_EQ(peaks[7], 80100.0f);
}

TEST_F(SaturationCheckTest, FailuresGiveTheirCodes) {
    float times[5], peaks[5];
    int peak, time, done;
    struct Case {
        const char* failing;
        int code;
    } cases[] = {{"Quorrel_ParaSetDarkCurrentCorrectionMode", -3},
                 {"Quorrel_ParaSetAverageNumber", -4},
                 {"Quorrel_ParaSetIntegrationTime", -5},
                 {"Quorrel_GetSpectra", -6}};
    for (const Case& c : cases) {
        Wrappers::Reset();
        // Each wrapper's next call fails, and each maps to its own code from -3 to -6.
        Wrappers::FailNext(c.failing);
        EXPECT_EQ(KvDACQSaturationCheck(5, 0, NoBadPixels().data(), &peak, &time, &done, times, peaks), c.code) << c.failing;
    }
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQSaturationCheck(5, 0, NoBadPixels().data(), &peak, &time, &done, times, peaks), -1);
}

class LearnBackgroundTest : public AutoIntegrationTest {
protected:
    void SetUp() override {
        AutoIntegrationTest::SetUp();
        // Each test gets a fresh temporary folder, and STATION_HOME points there so the dump files
        // land inside it. Any earlier value is saved for TearDown.
        char folder[] = "/tmp/sensor_learn_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        if (const char* home = std::getenv("STATION_HOME")) savedHome_ = home;
        ::setenv("STATION_HOME", root_.c_str(), 1);
        // Dark scans that differ: pixel i of the k-th scan read reads base[k] + i.
        fake::FAKE_HOOK(GetStoredRawData)::answer = [this](sensor::Handle*, double* v) {
            // The shared scan counter advances on every stored-data read, so the k-th scan reads
            // base_[k mod size] + i. Scan values vary by scan, and the statistics have a spread to
            // measure.
            const int k = fake::S().scanCount++;
            for (int i = 0; i < fake::S().pixels; ++i) v[i] = base_[k % base_.size()] + i;
            return 0;
        };
    }
    void TearDown() override {
        // The environment is restored and the folder removed. KvDACQLearnCleanup runs before the
        // base TearDown so learn buffers do not carry over to the next test.
        if (savedHome_.empty()) {
            ::unsetenv("STATION_HOME");
        } else {
            ::setenv("STATION_HOME", savedHome_.c_str(), 1);
        }
        std::filesystem::remove_all(root_);
        KvDACQLearnCleanup();
        AutoIntegrationTest::TearDown();
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path Temp() const { return std::filesystem::path(root_) / "temp"; }

    // Three distinct offsets with mean 0.7 / 3 ≈ 0.2333 and sample sigma ≈ 0.1528, the values the
    // single-background test checks.
    std::vector<double> base_{0.1, 0.2, 0.4};
    std::string root_, savedHome_;
};

TEST_F(LearnBackgroundTest, SingleBackgroundMeanAndSampleSigma) {
    KvDACQBackgroundRecord rec{};
    rec.scans = 3;
    rec.integrationTimeMs = 250.0f;
    rec.mean[2000] = 9;  // beyond the active length: cleared as well
    // With three scans of 0.1, 0.2 and 0.4 plus i, the mean is stored at float precision and sigma
    // is the sample deviation with n − 1 = 2. The record is marked learned and the unit takes the
    // record's 250 ms.
    ASSERT_EQ(KvDACQLearnSingleBackground(&rec, nullptr), 1);
    EXPECT_EQ(rec.learned, 1);
    EXPECT_EQ(Unit().integrationTimeMs, 250.0);
    for (int i : {0, 5, 1023}) {
        const double sum = (0.1 + i) + (0.2 + i) + (0.4 + i);
        const double squares = (0.1 + i) * (0.1 + i) + (0.2 + i) * (0.2 + i) + (0.4 + i) * (0.4 + i);
        EXPECT_EQ(rec.mean[i], static_cast<double>(static_cast<float>(sum / 3))) << i;
        EXPECT_NEAR(rec.sigma[i], std::sqrt((squares - sum * sum / 3) / 2), 1e-9) << i;
        EXPECT_NEAR(rec.sigma[i], std::sqrt(((0.1 - 0.7 / 3) * (0.1 - 0.7 / 3) + (0.2 - 0.7 / 3) * (0.2 - 0.7 / 3) +
                                             (0.4 - 0.7 / 3) * (0.4 - 0.7 / 3)) /
                                            2),
                    1e-6);
    }
    // An entry beyond the 1024 active pixels must be zeroed as well.
    EXPECT_EQ(rec.mean[2000], 0.0);
    // Every scan with the shutter closed.
    for (int level : Wrappers::ShutterLine()) EXPECT_EQ(level, 0);

    // Listed pixels are substituted by their neighbours.
    auto bad = NoBadPixels();
    bad[0] = 5;
    ASSERT_EQ(KvDACQLearnSingleBackground(&rec, bad.data()), 1);
    // On the linear means, the neighbour average of pixels 4 and 6 equals mean[4] + 1, which is
    // the expected substitute for pixel 5.
    EXPECT_FLOAT_EQ(static_cast<float>(rec.mean[5]), static_cast<float>(rec.mean[4] + 1.0));
}

TEST_F(LearnBackgroundTest, OneScanHasSigmaZeroAndNoneOrAFailedOneLearnsNothing) {
    KvDACQBackgroundRecord rec{};
    rec.scans = 1;
    rec.integrationTimeMs = 100.0f;
    ASSERT_EQ(KvDACQLearnSingleBackground(&rec, nullptr), 1);
    // The one scan is the first read, 0.1 + 3, and a single scan leaves sigma at zero everywhere.
    EXPECT_DOUBLE_EQ(rec.mean[3], 3.1);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(rec.sigma[i], 0.0);

    rec.scans = 0;
    EXPECT_EQ(KvDACQLearnSingleBackground(&rec, nullptr), -4);
    EXPECT_EQ(rec.learned, 0);

    // A failed second scan fails the run, whatever the third does.
    rec.scans = 3;
    Wrappers::Reset();
    Wrappers::Fail("Quorrel_GetSpectra", 2, -1);
    EXPECT_EQ(KvDACQLearnSingleBackground(&rec, nullptr), -4);
    EXPECT_EQ(rec.learned, 0);
    // Only two spectra are read: the run stops at the failing second scan and learns nothing.
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra"), 2);

    Wrappers::FailNext("Quorrel_ParaSetIntegrationTime");
    EXPECT_EQ(KvDACQLearnSingleBackground(&rec, nullptr), -3);
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQLearnSingleBackground(&rec, nullptr), -1);
    EXPECT_EQ(rec.learned, 0);
}

TEST_F(LearnBackgroundTest, IdenticalScansGiveSigmaZeroRatherThanNotANumber) {
    // Three reads of 100.7 counts: the sum of squares falls just short of
    // sum x sum / 3 in double.
    base_ = {100.7};
    KvDACQBackgroundRecord rec{};
    rec.scans = 3;
    rec.integrationTimeMs = 100.0f;
    ASSERT_EQ(KvDACQLearnSingleBackground(&rec, nullptr), 1);
    // Rounding could make the variance slightly negative. A sigma of exactly zero shows it is held
    // at zero instead of passed to the square root.
    EXPECT_EQ(rec.sigma[0], 0.0);
    for (int i = 0; i < 1024; ++i) ASSERT_FALSE(std::isnan(rec.sigma[i])) << i;
}

TEST_F(LearnBackgroundTest, DumpFilesHoldEachRawScanAndTheStatisticsPerTime) {
    fake::S().pixels = 3;
    KvDACQSetArrayActiveLength(3);
    base_ = {1.0, 2.0, 4.0, 8.0};
    const float times[] = {10.9f, 20.0f};
    // Two times with two scans each, on three pixels: scans 1 and 2 belong to the first time, 4
    // and 8 to the second. Buffers are released after success.
    ASSERT_EQ(KvDACQLearnBackground(times, 2, 2), 1);
    EXPECT_FALSE(sensor::LearnBuffersHeld());
    EXPECT_EQ(Read(Temp() / "RawOutPut.csv"),
              "1.000000,2.000000,3.000000,\r\n"
              "2.000000,3.000000,4.000000,\r\n"
              "4.000000,5.000000,6.000000,\r\n"
              "8.000000,9.000000,10.000000,\r\n");
    // Each time heads its block truncated to an integer (10.9 gives 10), followed by mean and
    // sample sigma. Mean 1.5, sigma √0.5 ≈ 0.707107 for scans 1 and 2. Mean 6, sigma √8 ≈ 2.828427
    // for scans 4 and 8. Lines end in CRLF after a trailing comma.
    EXPECT_EQ(Read(Temp() / "DumpOutPut.csv"),
              "10\r\n"
              "1.500000,2.500000,3.500000,\r\n"
              "0.707107,0.707107,0.707107,\r\n"
              "20\r\n"
              "6.000000,7.000000,8.000000,\r\n"
              "2.828427,2.828427,2.828427,\r\n");
    // The unit is left at the last learned time.
    EXPECT_EQ(Unit().integrationTimeMs, 20.0);
}

TEST_F(LearnBackgroundTest, DumpFilesAreCreatedOffLineAndNeverThroughALink) {
    std::filesystem::create_directories(Temp());
    std::filesystem::permissions(Temp(), std::filesystem::perms::owner_all);
    const std::filesystem::path victim = std::filesystem::path(root_) / "victim.txt";
    std::ofstream(victim) << "keep";
    // The dump name is a symbolic link to another file before the run starts.
    std::filesystem::create_symlink(victim, Temp() / "DumpOutPut.csv");

    KvDACQCloseComm();
    const float times[] = {10.0f};
    // An off-line run returns -1 and holds no buffers. The link and its target stay as they were,
    // and the raw file exists but is empty.
    EXPECT_EQ(KvDACQLearnBackground(times, 1, 1), -1);
    EXPECT_FALSE(sensor::LearnBuffersHeld());
    EXPECT_EQ(Read(victim), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(Temp() / "DumpOutPut.csv"));
    EXPECT_TRUE(std::filesystem::exists(Temp() / "RawOutPut.csv"));
    EXPECT_EQ(Read(Temp() / "RawOutPut.csv"), "");
}

TEST_F(LearnBackgroundTest, NoModuleBufferOutlivesAFailedRun) {
    const float times[] = {10.0f, 20.0f};
    struct Case {
        const char* failing;
        int nth, code;
    } cases[] = {{"Quorrel_ParaSetIntegrationTime", 2, -2}, {"Quorrel_GetSpectra", 3, -3}};
    for (const Case& c : cases) {
        Wrappers::Reset();
        Wrappers::Fail(c.failing, c.nth, -1);
        EXPECT_EQ(KvDACQLearnBackground(times, 2, 2), c.code) << c.failing;
        EXPECT_FALSE(sensor::LearnBuffersHeld()) << c.failing;
    }
    // A scan count of 0 is refused with -3, again without held buffers.
    EXPECT_EQ(KvDACQLearnBackground(times, 2, 0), -3);
    EXPECT_FALSE(sensor::LearnBuffersHeld());
    // Only the first time's statistics reached the dump before the failure.
    Wrappers::Reset();
    // The third spectrum read is the first scan of the second time. The dump holds the 10 ms block
    // and nothing for 20 ms, and cleanup afterwards still finds nothing held.
    Wrappers::Fail("Quorrel_GetSpectra", 3, -1);
    EXPECT_EQ(KvDACQLearnBackground(times, 2, 2), -3);
    EXPECT_EQ(Read(Temp() / "DumpOutPut.csv").rfind("10\r\n", 0), 0u);
    EXPECT_EQ(Read(Temp() / "DumpOutPut.csv").find("20\r\n"), std::string::npos);
    KvDACQLearnCleanup();
    EXPECT_FALSE(sensor::LearnBuffersHeld());
}

}  // namespace
