// Dynamic-range-extension scans on the linear sensor: the step collection, the
// median path, the merge's results at the 22-argument export, the step files
// and the log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "kvmath/spectral_files.h"
#include "linear_sensor.h"

namespace fs = std::filesystem;
using fake::Wrappers;

namespace {

// The record is released with std::free. NewRecord allocates it with calloc, and the record
// returned by KvDACQDRECollectAndProcess is wrapped in the same way.
struct FreeRecord {
    void operator()(DREScanRecord* rec) const { std::free(rec); }
};
using Record = std::unique_ptr<DREScanRecord, FreeRecord>;

// calloc zeroes the record, so its status, counts, step times and spectra all start at 0.
Record NewRecord() { return Record(static_cast<DREScanRecord*>(std::calloc(1, sizeof(DREScanRecord)))); }

// Holds the export's return code, its step-time output and the merged spectrum that the tests
// examine.
struct ScanOutputs {
    int status = 0;
    float stepTimes[128] = {};
    std::vector<float> spectrum;
};

class DynamicRangeTest : public LinearSensorTest {
protected:
    // The fixture puts the unit on line with 1024 pixels and the budget profile at 100 ms. It
    // gives each test a fresh temporary root for the DRELOG folder.
    void SetUp() override {
        LinearSensorTest::SetUp();
        OnLineWith(1024);
        BudgetProfile(1024);
        ASSERT_EQ(KvDACQSetIntegrationTime(100.0f), 100.0f);
        char folder[] = "/tmp/sensor_dre_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        // The hook captures this and reads poly_ on every call, so a later change to poly_ reaches
        // the sensor-parameter reads that follow.
        fake::FAKE_HOOK(HWConfig_GetSensorParamsEx2)::answer = [this](int32_t, QuorrelSensorParamsEx2* p, int32_t, int32_t) {
            p->wavelengthCoefficients = poly_;
            return 0;
        };
    }
    void TearDown() override {
        LinearSensorTest::TearDown();
        fs::remove_all(root_);
    }

    // 100 strong pixels at 250 counts per ms (the first good step at 100 ms),
    // the rest so weak that they stay under 1000 counts up to 520000 ms.
    void BudgetProfile(int pixels) {
        // The profile gives counts per millisecond. At 100 ms a strong pixel reads 25000, and a
        // weak one reads 0.1.
        sensor.profile.assign(static_cast<size_t>(pixels), 0.001);
        std::fill(sensor.profile.begin(), sensor.profile.begin() + 100, 250.0);
    }
    ScanOutputs Scan(float minMs, float maxMs) {
        ScanOutputs out;
        // The spectrum is filled with -7 so that any pixel the export leaves unwritten can be
        // spotted.
        out.spectrum.assign(static_cast<size_t>(KvDACQGetArrayActiveLength()), -7.0f);
        int ints[2] = {};
        float reals[132] = {};
        BadPixelList bad;
        // All bad-pixel slots are set to -1.
        std::fill(std::begin(bad), std::end(bad), -1);
        // Outputs that no test examines are written into the scratch arrays ints and reals.
        out.status = KvDACQDynamicRangeExtensionScan(4, minMs, maxMs, 3000.0f, 30000.0f, 20, 0, 1, 0, 0, 0, 50, bad,
                                                     &ints[0], out.stepTimes, reals, out.spectrum.data(), &ints[1],
                                                     &reals[128], &reals[129], &reals[130], &reals[131]);
        return out;
    }
    void MakeLogFolder() { fs::create_directories(fs::path(root_) / "DRELOG"); }
    fs::path Log(const std::string& name) const { return fs::path(root_) / "DRELOG" / name; }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every log line has to be a stamp of 8 digits, 6 digits and 3 digits separated by colons,
    // then the text, ending in a carriage return. Only the text is kept, so ":COMMIT\r" after the
    // stamp gives "COMMIT".
    static std::vector<std::string> LogTexts(const fs::path& path) {
        std::vector<std::string> texts;
        std::istringstream in(Read(path));
        static const std::regex line("^[0-9]{8}:[0-9]{6}:[0-9]{3}:(.*)\r$");
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(l, m, line)) << l;
            texts.push_back(m[1]);
        }
        return texts;
    }
    // The spectral file keeps its information lines at their full width.
    static std::string Info(const SpectralFile& file, int k) {
        std::string text = file.info[k];
        // For a line made only of spaces, find_last_not_of gives npos. npos plus 1 wraps to 0, so
        // the whole line is erased and the result is empty.
        return text.erase(text.find_last_not_of(' ') + 1);
    }
    static bool Contains(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // The wavelength of pixel k is 300 + 0.25k, so pixel 1023 lies at 555.75.
    WavelengthPolynomial poly_{{300.0, 0.25, 0.0, 0.0, 0.0}};
    std::string root_;
};

TEST_F(DynamicRangeTest, TheBudgetLowersTheUpperLimitToTheLastAffordableStep) {
    Record rec = NewRecord();
    ASSERT_EQ(KvDACQDRECollect(0, rec.get(), 0.0f, 520000.0f, nullptr), 1);
    EXPECT_EQ(rec->status, 1);
    EXPECT_EQ(rec->pixelCount, 1024);
    // A first good time of 100 ms, averages 4 and 1200 s allow 7 further
    // steps: the limit becomes 409600 ms in place of 520000 ms.
    ASSERT_EQ(rec->stepCount, 7);
    // Each step quadruples the time: 100, 400, 1600 and so on up to 409600 ms. The averages halve
    // from 4 down to 1.
    const float times[] = {100, 400, 1600, 6400, 25600, 102400, 409600};
    const int averages[] = {4, 2, 1, 1, 1, 1, 1};
    for (int s = 1; s <= 7; ++s) {
        EXPECT_EQ(rec->step[s].integrationTimeMs, times[s - 1]) << s;
        EXPECT_EQ(rec->step[s].averages, averages[s - 1]) << s;
        // Strong pixels would read 250 times the time in ms, but are capped at 65435. At 400 ms
        // they would read 100000, so they read 65435 from that step on.
        EXPECT_EQ(rec->step[s].spectrum[0], std::min(65435.0, 250.0 * times[s - 1])) << s;
        EXPECT_EQ(rec->step[s].maxCounts, rec->step[s].spectrum[0]) << s;
        // Weak pixels read 0.001 times the time, for example 0.4 at 400 ms.
        EXPECT_NEAR(rec->step[s].minCounts, 0.001 * times[s - 1], 1e-6 * times[s - 1]) << s;
    }
    EXPECT_EQ(rec->step[0].integrationTimeMs, 100.0f);
    EXPECT_EQ(sensor::FirstGoodScanTimeMs(), 100.0f);
    EXPECT_EQ(Unit().integrationTimeMs, 100.0);  // the unit keeps the first good time

    // With a budget of 1 s one further step is all it allows: -101.
    DREcontrol(0, "DREC.maxseconds=1", 0);
    rec = NewRecord();
    EXPECT_EQ(KvDACQDRECollect(0, rec.get(), 0.0f, 520000.0f, nullptr), -101);
    EXPECT_EQ(rec->status, -101);
    // The export then takes the median path at the first good time: 5 scans of 100 ms.
    ASSERT_EQ(KvDACQSetIntegrationTime(100.0f), 100.0f);
    const ScanOutputs out = Scan(0.0f, 520000.0f);
    EXPECT_EQ(out.status, 2);
    // Slot 0 and the five median scans each hold 100 ms. Slot 6 is never written.
    for (int k = 0; k <= 5; ++k) EXPECT_EQ(out.stepTimes[k], 100.0f) << k;
    EXPECT_EQ(out.stepTimes[6], 0.0f);
    // The median of 100 ms scans gives 250 × 100 = 25000 counts.
    EXPECT_FLOAT_EQ(out.spectrum[0], 25000.0f);
    EXPECT_EQ(Unit().integrationTimeMs, 100.0);
}

TEST_F(DynamicRangeTest, AFirstStepAboveFiftyThousandCountsRestartsAtHalfTheTime) {
    MakeLogFolder();
    ASSERT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, (root_ + "/scan1.txt").c_str()), 1);
    // At 100 ms the first step reaches 60000, which is above 50000. The step is redone at 50 ms,
    // giving 30000. The next step is four times that, 200 ms.
    std::fill(sensor.profile.begin(), sensor.profile.begin() + 100, 600.0);  // 60000 counts at 100 ms
    Record rec = NewRecord();
    ASSERT_EQ(KvDACQDRECollect(0, rec.get(), 0.0f, 1000.0f, nullptr), 1);
    ASSERT_EQ(rec->stepCount, 3);
    EXPECT_EQ(rec->step[1].integrationTimeMs, 50.0f);
    EXPECT_EQ(rec->step[1].maxCounts, 30000.0);
    EXPECT_EQ(rec->step[2].integrationTimeMs, 200.0f);
    EXPECT_EQ(rec->step[3].integrationTimeMs, 1000.0f);  // 1.5 x 800 passes the limit
    EXPECT_EQ(sensor::FirstGoodScanTimeMs(), 50.0f);
    sensor::ResetDynamicRange();  // closes the log
    const auto texts = LogTexts(Log("scan1log.txt"));
    EXPECT_TRUE(Contains(texts,
                         "DREC1 DREitms=100.000000 max=60000.000000 min=0.100000 gFirstGoodScanITms=0.000000 "
                         "nsmall=924"));
    EXPECT_TRUE(Contains(texts,
                         "DREC1 DREitms=50.000000 max=30000.000000 min=0.050000 gFirstGoodScanITms=0.000000 "
                         "nsmall=924"));
    // The overwritten first step left no step file of its own.
    EXPECT_FALSE(fs::exists(Log("scan1DRE4.csv")));
    SpectralFile file{};
    ASSERT_EQ(ReadSpectralFile2(Log("scan1DRE1.csv").c_str(), &file, nullptr), 1);
    // DRE1 holds the redone first step at 50 ms.
    EXPECT_FLOAT_EQ(file.value[0], 30000.0f);
}

TEST_F(DynamicRangeTest, NoGoodStepEndsAtTheLimitAndTheMedianRunsThere) {
    // At 1 count per ms, not even the 1000 ms limit yields a good step, so no step is counted.
    sensor.Flat(1024, 1.0);  // 1000 counts at 1000 ms
    Record rec = NewRecord();
    ASSERT_EQ(KvDACQDRECollect(0, rec.get(), 0.0f, 1000.0f, nullptr), 1);
    EXPECT_EQ(rec->status, 1);
    EXPECT_EQ(rec->stepCount, 0);
    EXPECT_EQ(rec->step[4].integrationTimeMs, 1000.0f);
    EXPECT_EQ(sensor::FirstGoodScanTimeMs(), 0.0f);

    ASSERT_EQ(KvDACQSetIntegrationTime(100.0f), 100.0f);
    const ScanOutputs out = Scan(0.0f, 1000.0f);
    EXPECT_EQ(out.status, 2);
    // 1200 s at 1000 ms would allow 600 scans: 15 are taken.
    for (int k = 0; k <= 15; ++k) EXPECT_EQ(out.stepTimes[k], 1000.0f) << k;
    EXPECT_EQ(out.stepTimes[16], 0.0f);
    EXPECT_FLOAT_EQ(out.spectrum[5], 1000.0f);
    EXPECT_EQ(Unit().integrationTimeMs, 1000.0);  // the unit keeps the median time
}

TEST_F(DynamicRangeTest, MedianScanCountsFromTheBudget) {
    struct Case {
        float timeMs;
        int scans;
        float scanMs;
    } cases[] = {{200.0f, 15, 200.0f}, {200000.0f, 5, 120000.0f}, {0.0f, 15, 0.0f}, {-5.0f, 5, 120000.0f}};
    for (const Case& c : cases) {
        Record rec = NewRecord();
        Wrappers::Reset();
        ASSERT_EQ(KvDACQMedianCollect(0, rec.get(), 0.0f, c.timeMs, nullptr), 2) << c.timeMs;
        EXPECT_EQ(rec->status, 2);
        EXPECT_EQ(rec->stepCount, c.scans) << c.timeMs;
        for (int s = 0; s <= c.scans; ++s) EXPECT_EQ(rec->step[s].integrationTimeMs, c.scanMs) << c.timeMs;
        for (int s = 1; s <= c.scans; ++s) EXPECT_EQ(rec->step[s].averages, 1);
        EXPECT_EQ(Unit().integrationTimeMs, c.scanMs);
        // One dark and one light scan a step.
        EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra"), 2 * c.scans) << c.timeMs;
    }
    Wrappers::Reset();
    // The third GetSpectra call fails. The code returned is -100 plus the scan's -6, which is -94.
    Wrappers::Fail("Quorrel_GetSpectra", 3, -1);
    Record rec = NewRecord();
    EXPECT_EQ(KvDACQMedianCollect(0, rec.get(), 0.0f, 200.0f, nullptr), -100 - -6);
    EXPECT_EQ(rec->status, -94);
    EXPECT_EQ(KvDACQMedianCollect(0, nullptr, 0.0f, 200.0f, nullptr), -1);
}

TEST_F(DynamicRangeTest, MedianOfTheStepsPerPixel) {
    Record rec = NewRecord();
    rec->pixelCount = 2;
    rec->stepCount = 4;
    // Pixel 0 sorts to 1, 2, 3, 4 and pixel 1 to -1, 0, 7, 7. The medians are (2 + 3) / 2 = 2.5
    // and (0 + 7) / 2 = 3.5.
    const double values[4][2] = {{4, -1}, {1, 7}, {3, 7}, {2, 0}};
    for (int s = 0; s < 4; ++s) {
        rec->step[s + 1].spectrum[0] = values[s][0];
        rec->step[s + 1].spectrum[1] = values[s][1];
    }
    rec->step[0].spectrum[2] = 9.0;
    ASSERT_EQ(KvDACQMedianProcess(0, rec.get()), 2);
    EXPECT_EQ(rec->status, 2);
    EXPECT_EQ(rec->step[0].spectrum[0], 2.5);  // the mean of the two middle values
    EXPECT_EQ(rec->step[0].spectrum[1], 3.5);
    EXPECT_EQ(rec->step[0].spectrum[2], 9.0);  // beyond the pixel count
    // With three steps, the values 4, 1 and 3 have the middle value 3. With no steps, the result
    // is 0.
    rec->stepCount = 3;
    ASSERT_EQ(KvDACQMedianProcess(0, rec.get()), 2);
    EXPECT_EQ(rec->step[0].spectrum[0], 3.0);
    rec->stepCount = 0;
    ASSERT_EQ(KvDACQMedianProcess(0, rec.get()), 2);
    EXPECT_EQ(rec->step[0].spectrum[1], 0.0);
    EXPECT_EQ(KvDACQMedianProcess(0, nullptr), -1);
}

TEST_F(DynamicRangeTest, TheMergedResultReachesTheExportsOutputs) {
    // Without a path the run starts at an eighth of the present time.
    Record rec(KvDACQDRECollectAndProcess(0.0f, 1600.0f, nullptr));
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->status, 1);
    ASSERT_EQ(rec->stepCount, 6);
    EXPECT_GT(rec->step[0].integrationTimeMs, 0.0f);

    // The same collection again, through the export.
    sensor::ResetDynamicRange();
    ASSERT_EQ(KvDACQSetIntegrationTime(100.0f), 100.0f);
    const ScanOutputs out = Scan(0.0f, 1600.0f);
    EXPECT_EQ(out.status, 1);
    for (int k = 0; k <= 6; ++k) EXPECT_EQ(out.stepTimes[k], rec->step[k].integrationTimeMs) << k;
    EXPECT_EQ(out.stepTimes[7], 0.0f);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(out.spectrum[i], static_cast<float>(rec->step[0].spectrum[i])) << i;
    // The strong pixels come from the first step at the reference time.
    EXPECT_NEAR(out.spectrum[0] / out.stepTimes[0], 250.0, 2.5);
}

TEST_F(DynamicRangeTest, AFailingMergeLeavesItsCodeInTheFirstStepTime) {
    // With 1044 pixels the merge refuses the record. Its code appears both as the status and as
    // the first step time.
    fake::S().pixels = 1044;
    ASSERT_EQ(KvDACQGetHardwareSettings(0), 1);
    KvDACQSetArrayActiveLength(1044);
    BudgetProfile(1044);
    const ScanOutputs out = Scan(0.0f, 1600.0f);
    EXPECT_EQ(out.status, DRE_TOO_MANY_PIXELS);
    EXPECT_EQ(out.stepTimes[0], static_cast<float>(DRE_TOO_MANY_PIXELS));
    EXPECT_EQ(out.stepTimes[6], 1600.0f);
    // The last pixel reads 0 rather than -7, so the output spectrum was written over even though
    // the merge failed.
    EXPECT_EQ(out.spectrum[1043], 0.0f);
}

TEST_F(DynamicRangeTest, CollectionFailuresGiveTheirCodes) {
    struct Case {
        const char* failing;
        int nth;
        float minMs, maxMs;
        int code;
    } cases[] = {
        {"", 0, 200.0f, 1000.0f, -3},  // the start below the lower limit
        {"", 0, 0.0f, 50.0f, -4},      // the start above the upper limit
        {"Quorrel_ParaSetIntegrationTime", 1, 0.0f, 1000.0f, -5},
        {"Quorrel_GetSpectra", 2, 0.0f, 1000.0f, -100 - -6},  // a dark scan of the first step
    };
    for (const Case& c : cases) {
        ASSERT_EQ(KvDACQSetIntegrationTime(100.0f), 100.0f);
        Wrappers::Reset();
        // An empty name leaves every call working, so the code comes from the time limits alone.
        if (*c.failing) Wrappers::Fail(c.failing, c.nth, -1);
        Record rec = NewRecord();
        EXPECT_EQ(KvDACQDRECollect(0, rec.get(), c.minMs, c.maxMs, nullptr), c.code) << c.failing << c.maxMs;
        EXPECT_EQ(rec->status, c.code);
    }
    EXPECT_EQ(KvDACQDRECollect(0, nullptr, 0.0f, 1000.0f, nullptr), -1);

    // 15 collected steps fill the record: a 16th is refused.
    sensor.Flat(1024, 1e-6);
    DREcontrol(0, "DREC.naverage=1", 0);
    ASSERT_EQ(KvDACQSetIntegrationTime(3.0f), 3.0f);
    Record rec = NewRecord();
    EXPECT_EQ(KvDACQDRECollect(0, rec.get(), 0.0f, 520000.0f, nullptr), -6);
    EXPECT_EQ(rec->status, -6);
    EXPECT_EQ(rec->step[15].integrationTimeMs, 3.0f * 16384.0f);
}

TEST_F(DynamicRangeTest, TimeSyncRoundsEachStepDownToAMultipleOfTheLowerLimit) {
    DREcontrol(0, "DREC.itsync=1", 0);
    ASSERT_EQ(KvDACQSetIntegrationTime(110.0f), 110.0f);
    Record rec = NewRecord();
    ASSERT_EQ(KvDACQDRECollect(0, rec.get(), 30.0f, 1000.0f, nullptr), 1);
    // 110 ms is rounded down to a multiple of 30, which is 90. The next step, 4 × 90 = 360, is
    // already a multiple of 30.
    EXPECT_EQ(rec->step[1].integrationTimeMs, 90.0f);
    EXPECT_EQ(rec->step[2].integrationTimeMs, 360.0f);
}

TEST_F(DynamicRangeTest, AZeroUpperTimeEndsOnTheMedianPathWithoutUndefinedArithmetic) {
    const ScanOutputs out = Scan(0.0f, 0.0f);
    EXPECT_EQ(out.status, 2);
    // Slot 0 and fifteen median scans are all at 0 ms, the same count as the 0 ms median case.
    for (int k = 0; k <= 15; ++k) EXPECT_EQ(out.stepTimes[k], 0.0f) << k;
}

TEST_F(DynamicRangeTest, StepFilesAndTheLogLieUnderDrelog) {
    MakeLogFolder();
    std::ofstream(Log("scan1")) << "mine";
    ASSERT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, (root_ + "/scan1.txt").c_str()), 1);
    // The existing file "scan1" keeps its content, and the folder holds nothing else afterwards.
    // The writability test must therefore have used a name of its own and removed it.
    EXPECT_EQ(Read(Log("scan1")), "mine");  // the writability test made a file of its own
    EXPECT_EQ(std::distance(fs::directory_iterator(Log("")), fs::directory_iterator()), 1);

    const ScanOutputs out = Scan(0.0f, 1600.0f);
    ASSERT_EQ(out.status, 1);
    for (const char* name : {"scan1DRE1.csv", "scan1DRE2.csv", "scan1DRE3.csv", "scan1DRE0.csv", "scan1log.txt"}) {
        EXPECT_TRUE(fs::exists(Log(name))) << name;
    }
    EXPECT_FALSE(fs::exists(Log("scan1DRE4.csv")));

    SpectralFile file{};
    SpectralFileInfo info{};
    ASSERT_EQ(ReadSpectralFile2(Log("scan1DRE1.csv").c_str(), &file, &info), 1);
    // The first step file is written before the first good time is known, so its header carries 0.
    // Later files carry 100.
    EXPECT_STREQ(file.header, "DRE spectral scan component:0.000000:DRE");  // before the first good time
    EXPECT_STREQ(file.unitName, "counts");
    ASSERT_EQ(file.infoCount, 3);
    EXPECT_EQ(Info(file, 0), "100.000000[Integration Time ms]");
    EXPECT_EQ(Info(file, 1), "1[Averages]");  // the step scans run with the hardware averages at 1
    static const std::regex stamp("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\[Timestamp\\]");
    EXPECT_TRUE(std::regex_match(Info(file, 2), stamp)) << Info(file, 2);
    EXPECT_EQ(file.pointCount, 1024.0f);
    EXPECT_FLOAT_EQ(file.wavelength[0], 300.0f);
    // The wavelengths follow poly_ from 300 to 300 + 0.25 × 1023 = 555.75.
    EXPECT_FLOAT_EQ(file.wavelength[1023], 300.0f + 0.25f * 1023);
    EXPECT_FLOAT_EQ(file.startWavelength, 300.0f);
    EXPECT_FLOAT_EQ(file.endWavelength, 300.0f + 0.25f * 1023);
    EXPECT_FLOAT_EQ(file.value[0], 25000.0f);
    ASSERT_EQ(ReadSpectralFile2(Log("scan1DRE2.csv").c_str(), &file, &info), 1);
    EXPECT_STREQ(file.header, "DRE spectral scan component:100.000000:DRE");
    EXPECT_EQ(Info(file, 0), "400.000000[Integration Time ms]");
    ASSERT_EQ(ReadSpectralFile2(Log("scan1DRE0.csv").c_str(), &file, &info), 1);
    EXPECT_STREQ(file.header, "DRE spectral scan component:1.000000:final");
    EXPECT_FLOAT_EQ(file.value[0], out.spectrum[0]);

    const auto texts = LogTexts(Log("scan1log.txt"));
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts.front(), "DRECP ver=107 sumulate=0 minitms=0.000000 maxitms=1600.000000");
    EXPECT_EQ(texts[1], "DREc navg=4 bgs=1 sdms=50 drectl=0 itsync=0 drecmaxms=1200000 minscans=3");
    EXPECT_TRUE(Contains(texts, "DREcs drecmaxms=1200000 navg=4 gFirstGoodScanITms=100.000000 "
                                "testitms=409600.000000 testnscans=7"));
    EXPECT_TRUE(Contains(texts, "DREcoll " + Log("scan1DRE2.csv").string() +
                                    " itms=400.000000 max=65435.000000 min=0.400000"));
    EXPECT_TRUE(Contains(texts, "DRECPend errstatus=1 FirstGoodScanITms=100.000000"));
    EXPECT_TRUE(Contains(texts, "DREprocess=1"));
    EXPECT_EQ(texts.back(), "COMMIT");
    EXPECT_EQ(Read(Log("scan1")), "mine");
}

TEST_F(DynamicRangeTest, ANewPolynomialReachesTheNextRunsStepFiles) {
    MakeLogFolder();
    ASSERT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, (root_ + "/first.csv").c_str()), 1);
    ASSERT_EQ(Scan(0.0f, 1600.0f).status, 1);
    poly_ = WavelengthPolynomial{{400.0, 0.5, 0.001, 0.0, 0.0}};
    // Separators written the Windows way are taken as well.
    ASSERT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, (root_ + "\\second.csv").c_str()), 1);
    ASSERT_EQ(KvDACQSetIntegrationTime(100.0f), 100.0f);
    ASSERT_EQ(Scan(0.0f, 1600.0f).status, 1);

    SpectralFile file{};
    ASSERT_EQ(ReadSpectralFile2(Log("firstDRE2.csv").c_str(), &file, nullptr), 1);
    EXPECT_FLOAT_EQ(file.wavelength[2], 300.5f);
    for (const char* name : {"secondDRE1.csv", "secondDRE0.csv"}) {
        ASSERT_EQ(ReadSpectralFile2(Log(name).c_str(), &file, nullptr), 1) << name;
        // For pixel 2, the second polynomial gives 400 + 0.5 × 2 + 0.001 × 4 = 401.004.
        EXPECT_FLOAT_EQ(file.wavelength[2], static_cast<float>(400.0 + 0.5 * 2 + 0.001 * 4)) << name;
    }
    // The log opened by the first run keeps the second run's lines.
    EXPECT_FALSE(fs::exists(Log("secondlog.txt")));
    const auto texts = LogTexts(Log("firstlog.txt"));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "COMMIT"), 2);
}

TEST_F(DynamicRangeTest, WithoutADrelogFolderTheScanRunsWithoutFiles) {
    std::ofstream(fs::path(root_) / "other") << "mine";
    // Without a DRELOG folder the prefix is refused with -2. The scan still succeeds and writes no
    // files.
    EXPECT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, (root_ + "/other.txt").c_str()), -2);
    EXPECT_EQ(Scan(0.0f, 1600.0f).status, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
    EXPECT_EQ(Read(fs::path(root_) / "other"), "mine");
    // The same prefix again is taken as it stands.
    EXPECT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, (root_ + "/other.txt").c_str()), 1);

    // A prefix that does not fit its 260 characters.
    const std::string longPath = root_ + "/" + std::string(260, 'x') + ".txt";
    EXPECT_EQ(KvDACQDynamicRangeExtensionScanFileLog(0, longPath.c_str()), -1);
}

TEST_F(DynamicRangeTest, WithoutAPathTheLogIsLatestAndOnlyTheFinalStepIsWritten) {
    MakeLogFolder();
    const fs::path previous = fs::current_path();
    // The working directory is moved to the root so that the default prefix lands in the root's
    // DRELOG folder. It is restored right after the scan so that it does not leak into other
    // tests.
    fs::current_path(root_);
    const ScanOutputs out = Scan(0.0f, 1600.0f);
    fs::current_path(previous);
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(fs::exists(Log("LatestDRE0.csv")));
    EXPECT_FALSE(fs::exists(Log("LatestDRE1.csv")));
    // The run started at an eighth of the present time.
    const auto texts = LogTexts(Log("Latestlog.txt"));
    ASSERT_GE(texts.size(), 3u);
    // The default run starts at 100 / 8 = 12.5 ms.
    EXPECT_EQ(texts[2].rfind("DREC1 DREitms=12.500000 ", 0), 0u) << texts[2];
    // The prefix is kept for the next run.
    EXPECT_EQ(KvDACQDynamicRangeExtensionScanFileLog(-1, nullptr), 1);
}

}  // namespace
