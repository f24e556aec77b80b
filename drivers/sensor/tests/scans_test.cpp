// Raw, dark and averaged scans through the wrappers: call orders, every
// failure code with the shutter line afterwards, and the results.
#include <cmath>

#include "platform/win/crt_rand.h"
#include "sensor_fixture.h"

using fake::Wrappers;

namespace {

using Levels = std::vector<int>;

// One case for RunRows: the export to fail, the code the scan must then return, and the exact
// levels it must have sent on the shutter line by the time it returns.
struct FailureRow {
    const char* entry;  // "" for none
    int result;
    Levels line;  // levels sent on the shutter line
};

// Each test starts with the active unit opened through the wrappers, and the wrappers reset after
// that, so logs and counts hold only the test body's calls.
class ScanTest : public SensorTest {
protected:
    void SetUp() override {
        SensorTest::SetUp();
        OnLine();
        // Reset comes after OnLine so the calls the opening made are not counted.
        Wrappers::Reset();
    }
    // Runs `scan` once per row on a fresh on-line unit with the row's export failing.
    template <typename Scan>
    void RunRows(const std::vector<FailureRow>& rows, Scan scan) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.entry);
            Wrappers::Reset();
            // An empty entry fails nothing; otherwise only the next call to that export fails.
            if (*row.entry) Wrappers::FailNext(row.entry);
            // Forces the recorded shutter position back to 0 so each row starts from the same
            // state, whatever the previous row left.
            sensor::State().shutterPosition = 0;
            EXPECT_EQ(scan(), row.result);
            EXPECT_EQ(Wrappers::ShutterLine(), row.line);
        }
    }
};

TEST_F(ScanTest, RawScanCodesAndTheShutterAfterEach) {
    // The raw scan with shutter flag 1 sends 1 then 0. A failed output write stops after the 1
    // (-2). Failures of the acquisition (-3) or the pixel numbers (-4) still close with 0. A
    // failure of the raw-data read (-5) returns with only the 1 sent.
    RunRows({{"", 1, {1, 0}},
             {"Quorrel_IOSetDigOutput1", -2, {1}},
             {"Quorrel_GetSpectra", -3, {1, 0}},
             {"Quorrel_GetStoredPixelnumber", -4, {1, 0}},
             {"Quorrel_GetStoredRawData", -5, {1}}},
            [] { return KvDACQSpectralScan(1, 0, 0); });
    EXPECT_EQ(KvDACQGetShutterPosition(), 1);  // left open by the raw-data failure
    Wrappers::Reset();
    // With first argument 2 the scan moves no shutter: the log starts at the acquisition and holds
    // only the three acquisition calls.
    EXPECT_EQ(KvDACQSpectralScan(2, 0, 5), 1);
    EXPECT_EQ(Wrappers::Log()[0], "Quorrel_GetSpectra(0)");
    EXPECT_EQ(Wrappers::Names(), (SensorTest::Log{"Quorrel_GetSpectra", "Quorrel_GetStoredPixelnumber",
                                                  "Quorrel_GetStoredRawData"}));
    // Earlier pauses may remain in the record, so only the last one is checked against the
    // requested 5.
    EXPECT_TRUE(clock.Pauses().empty() || clock.Pauses().back() != 5);  // no delay without shutter movement
    KvDACQCloseComm();
    // After closing, the scan returns -1.
    EXPECT_EQ(KvDACQSpectralScan(1, 0, 0), -1);
}

TEST_F(ScanTest, RawScanClampsTheActiveLengthAndTakesTheStatistics) {
    // The fake reports 600 pixels; reading the hardware settings puts that count in the
    // configuration, so the requested 2048 is clamped to 600 at scan time.
    fake::S().pixels = 600;
    KvDACQGetHardwareSettings(0);
    KvDACQSetArrayActiveLength(2048);
    // Clears earlier pauses so only this scan's are compared: the 30 is paused once because the
    // shutter moves.
    clock.ClearRecords();
    EXPECT_EQ(KvDACQSpectralScan(1, 0, 30), 1);
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{30});
    EXPECT_EQ(KvDACQGetArrayActiveLength(), 600);
    // The fake's pixel i reads 1000 + i, so 600 pixels give minimum 1000, maximum 1599 and mean
    // (1000 + 1599) / 2 = 1299.5.
    EXPECT_EQ(Unit().spectrumStats.minimum, 1000.0f);
    EXPECT_EQ(Unit().spectrumStats.maximum, 1599.0f);
    EXPECT_FLOAT_EQ(Unit().spectrumMoments.mean, 1299.5f);
    // Pixel numbers count from 1, so index 599 holds 600.
    EXPECT_EQ(Unit().pixelNumbers[599], 600.0);
    EXPECT_EQ(KvDACQGetShutterPosition(), 0);
}

TEST_F(ScanTest, NoStoredCopyIntoTheRecordForAConfigurationAbove2048Pixels) {
    Unit().configuration.pixelCount[0] = 4096;  // e.g. a configuration read after the opening
    // With 4096 pixels configured, the raw scan stops with -4, the dark current with -3 and the
    // trigger read with -1.
    EXPECT_EQ(KvDACQSpectralScan(1, 0, 0), -4);
    EXPECT_EQ(KvDACQDarkCurrent(0, nullptr, nullptr), -3);
    std::vector<float> out(2048);
    int count = 0;
    EXPECT_EQ(KvDACQGetExternalTriggerInData(out.data(), &count), -1);
    // Count matches by substring, so this prefix covers every stored-data read: none was made.
    EXPECT_EQ(Wrappers::Count("Quorrel_GetStored"), 0);
}

TEST_F(ScanTest, SecondRawScanAndTheMultiScanVariants) {
    // The second raw scan uses the extended acquisition with (0, 0); the "(" in the pattern on the
    // next line keeps the extended name from matching.
    EXPECT_EQ(KvDACQSpectralScan2(0, 0, 0), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectraEx(0, 0)"), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra("), 0);
    // The multi-scan fails on the averaging setting (-2) before sending any level. Unlike the
    // plain raw scan, it still closes the shutter after a raw-data failure (-5).
    RunRows({{"", 1, {1, 0}},
             {"Quorrel_ParaSetAverageNumber", -2, {}},
             {"Quorrel_GetStoredPixelnumber", -4, {1, 0}},
             {"Quorrel_GetStoredRawData", -5, {1, 0}}},
            [] { return KvDACQMultiSpectralScan(1, 0, 0, 99); });
}

TEST_F(ScanTest, DarkCurrentAndBackgroundScan) {
    // The buffer is filled with 7 so any entry the call leaves alone would show.
    std::vector<float> out(2048, 7.0f);
    int count = 0;
    // The dark current returns its 1024 pixels as the result and in count; the entry after the
    // last is 0, not the 7 put there.
    EXPECT_EQ(KvDACQDarkCurrent(0, out.data(), &count), 1024);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(out[1023], 50.0f);
    EXPECT_EQ(out[1024], 0.0f);
    EXPECT_EQ(Wrappers::Log()[0], "Quorrel_GetDarkCurrent(0)");
    EXPECT_EQ(Wrappers::Names(), (SensorTest::Log{"Quorrel_GetDarkCurrent", "Quorrel_GetStoredDarkcurrentData"}));
    count = -5;
    // Null output and count pointers are accepted and the pixel count is still returned.
    EXPECT_EQ(KvDACQDarkCurrent(0, nullptr, nullptr), 1024);
    // The dark current never touches the shutter line; its two wrapper failures give -2 and -3.
    RunRows({{"Quorrel_GetDarkCurrent", -2, {}}, {"Quorrel_GetStoredDarkcurrentData", -3, {}}},
            [&] { return KvDACQDarkCurrent(0, out.data(), &count); });

    // The background scan sends a single 0; when that write fails it returns -2.
    RunRows({{"", 1, {0}}, {"Quorrel_IOSetDigOutput1", -2, {0}}}, [] { return KvDACQBackgroundScan(20); });
    // A dark-current failure with code -1 gives -100 + 1 = -99, and with -2 gives -98.
    for (int code : {-1, -2}) {
        Wrappers::Reset();
        Wrappers::Fail("Quorrel_GetDarkCurrent", 1, code);
        EXPECT_EQ(KvDACQBackgroundScan(0), -100 + (code == -1 ? 1 : 2));
    }
    Wrappers::Reset();
    // With the shutter locked open, the background scan sends no level and passes 1 to the
    // dark-current call, the only call logged.
    KvDACQFlagLockShutterOpen(1);
    EXPECT_EQ(KvDACQBackgroundScan(0), 1);
    EXPECT_EQ(Wrappers::Log(), (SensorTest::Log{"Quorrel_GetDarkCurrent(1)"}));
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQBackgroundScan(0), -1);
    EXPECT_EQ(KvDACQDarkCurrent(0, nullptr, nullptr), -1);
}

TEST_F(ScanTest, AveragedScanCodesAndTheScanCount) {
    // The averaged scan sends 0, 1, 0. The correction-mode (-2) and averaging (-3) failures come
    // before any level. A dark-current failure (-4) stops after the 0. An acquisition failure (-5)
    // still completes the line.
    RunRows({{"", 1, {0, 1, 0}},
             {"Quorrel_ParaSetDarkCurrentCorrectionMode", -2, {}},
             {"Quorrel_ParaSetAverageNumber", -3, {}},
             {"Quorrel_GetDarkCurrent", -4, {0}},
             {"Quorrel_GetSpectra", -5, {0, 1, 0}}},
            [] { return KvDACQCompleteScan(1, 1, 1, 0, nullptr); });
    Wrappers::Reset();
    // With first argument 1 and second 0, correction mode 1 is set and the stored dark data is
    // deleted.
    EXPECT_EQ(KvDACQCompleteScan(1, 0, 1, 0, nullptr), 1);
    EXPECT_EQ(Wrappers::Log()[0], "Quorrel_ParaSetDarkCurrentCorrectionMode(p, 1)");
    EXPECT_EQ(Wrappers::Log()[1], "Quorrel_DeleteDarkcurrentData(p)");
    // The scan count is clamped: 0 takes 1 scan, 500 takes 100, and 3 takes 3. Identical scans
    // average to one scan, so pixel 10 stays 1010.
    for (auto [asked, taken] : {std::pair{0, 1}, {500, 100}, {3, 3}}) {
        Wrappers::Reset();
        EXPECT_EQ(KvDACQCompleteScan(0, 0, asked, 0, nullptr), 1);
        EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra("), taken) << asked;
        EXPECT_EQ(Wrappers::Count("Quorrel_DeleteDarkcurrentData"), 0);
        EXPECT_EQ(Unit().spectrum[10], 1010.0);
    }
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQCompleteScan(0, 0, 1, 0, nullptr), -1);
}

TEST_F(ScanTest, AKillDuringScanKYieldsTheMeanOfKScans) {
    for (int k : {1, 3}) {
        Wrappers::Reset();
        // Each stored spectrum is 1000 + i + 100 * (its number), so the mean shows how many were summed.
        fake::FAKE_HOOK(GetStoredRawData)::answer = [k](sensor::Handle*, double* v) {
            const int n = ++fake::S().scanCount;
            for (int i = 0; i < 1024; ++i) v[i] = 1000 + i + 100 * n;
            if (n == k) KvDACQCompleteScanKill();
            return 0;
        };
        EXPECT_EQ(KvDACQCompleteScan(0, 0, 10, 0, nullptr), 1);
        // The kill stops the loop after the k-th of the 10 requested acquisitions.
        EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra("), k);
        // The sum of k spectra divided by k gives 1000 + 100 * (1 + ... + k) / k = 1000 + 100 * (k
        // + 1) / 2, so k = 3 gives 1200 at pixel 0.
        EXPECT_EQ(Unit().spectrum[0], 1000 + 100 * (k + 1) / 2.0) << k;
        EXPECT_EQ(sensor::State().killFlag, 1);  // stays set until the next averaged scan
    }
}

TEST_F(ScanTest, AveragedScansPauseBetweenShortScansOnly) {
    KvDACQSetIntegrationTime(10.0f);
    clock.ClearRecords();
    KvDACQCompleteScan(0, 0, 3, 0, nullptr);
    // At 10 ms, three scans pause 10 twice, between scans and not after the last; at 40 ms nothing
    // is paused.
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{10, 10}));
    KvDACQSetIntegrationTime(40.0f);
    clock.ClearRecords();
    KvDACQCompleteScan(0, 0, 3, 0, nullptr);
    EXPECT_TRUE(clock.Pauses().empty());
    Wrappers::Reset();
    // The second averaged scan sends nothing on the shutter line.
    EXPECT_EQ(KvDACQCompleteScan2(0, 2, nullptr), 1);
    EXPECT_TRUE(Wrappers::ShutterLine().empty());
}

TEST_F(ScanTest, BadPixelsAreSubstitutedInEachRawScanBeforeTheSum) {
    BadPixelList bad;
    // -1 fills the unused slots of the list, leaving pixel 10 as the only bad one.
    std::fill(std::begin(bad), std::end(bad), -1);
    bad[0] = 10;
    fake::FAKE_HOOK(GetStoredRawData)::answer = [](sensor::Handle*, double* v) {
        for (int i = 0; i < 1024; ++i) v[i] = i == 10 ? 1e6 : 500.0;
        return 0;
    };
    EXPECT_EQ(KvDACQCompleteScan(0, 0, 2, 0, bad), 1);
    // The 1e6 reading does not reach the averaged result: each raw scan is corrected before the
    // sum, leaving the surrounding 500.
    EXPECT_EQ(Unit().spectrum[10], 500.0);
}

TEST_F(ScanTest, DarkThenLightCodesAndTheShutterAfterEach) {
    // A dark-pass acquisition failure returns -6 after closing again (0, 0); a dark raw-read
    // failure returns -6 with only the first 0.
    RunRows({{"", 1, {0, 1, 0}},
             {"Quorrel_ParaSetDarkCurrentCorrectionMode", -3, {}},
             {"Quorrel_IOSetDigOutput1", -5, {0}},
             {"Quorrel_GetSpectra", -6, {0, 0}},
             {"Quorrel_GetStoredRawData", -6, {0}}},
            [] { return KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr); });
    // Failures of the light pass and after it; the recorded position follows the line.
    struct Row {
        const char* entry;
        int nth, result;
        Levels line;
        int position;
    };
    // nth selects which call fails. A failed opening write returns -7, and the position stays 0. A
    // failed light acquisition returns -8 after closing. A failed closing write returns -9 with
    // the position still 1. A failed light read returns -8 without closing, so the position stays
    // 1.
    for (const Row& r : {Row{"Quorrel_IOSetDigOutput1", 2, -7, {0, 1}, 0},
                         Row{"Quorrel_GetSpectra", 2, -8, {0, 1, 0}, 0},
                         Row{"Quorrel_IOSetDigOutput1", 3, -9, {0, 1, 0}, 1},
                         Row{"Quorrel_GetStoredRawData", 2, -8, {0, 1}, 1}}) {
        SCOPED_TRACE(r.result);
        Wrappers::Reset();
        Wrappers::Fail(r.entry, r.nth, -1);
        EXPECT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), r.result);
        EXPECT_EQ(Wrappers::ShutterLine(), r.line);
        EXPECT_EQ(KvDACQGetShutterPosition(), r.position);
    }
    // The next scan closes it before its dark pass.
    Wrappers::Reset();
    EXPECT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Wrappers::ShutterLine(), (Levels{0, 1, 0}));

    // Scan counts outside 1..100 return -1 with no wrapper call, and the dark minimum output is
    // set to 0.
    for (int scans : {0, 101}) {
        Wrappers::Reset();
        double lo = 5;
        EXPECT_EQ(KvDACQCompleteScan3(1, scans, 0, 0, 0, 0, nullptr, &lo, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(lo, 0.0);
        EXPECT_TRUE(Wrappers::Log().empty());
    }
    KvDACQCloseComm();
    // Unlike the other scans, this one returns -2 when closed.
    EXPECT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -2);
}

TEST_F(ScanTest, DarkThenLightSubtractsTheDarkMean) {
    double dMin, dMax, lMin, lMax;
    clock.ClearRecords();
    EXPECT_EQ(KvDACQCompleteScan3(1, 4, 25, 0, 0, 0, nullptr, &dMin, &dMax, &lMin, &lMax), 1);
    // With four scans per pass there are 8 acquisitions and one 25 pause per pass.
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{25, 25}));
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra("), 8);
    // Light pixel j reads 1000 + j and dark 100 + j % 7; the mean dark is subtracted, so pixel 6
    // gives 1006 - 106.
    for (int j : {0, 6, 500}) EXPECT_EQ(Unit().spectrum[j], 1000 + j - (100 + j % 7)) << j;
    // The dark extremes are 100 and 106; the light extremes are 1000 and 1000 + 1023.
    EXPECT_EQ((std::vector<double>{dMin, dMax, lMin, lMax}), (std::vector<double>{100, 106, 1000, 2023}));
    EXPECT_EQ(KvDACQGetShutterPosition(), 0);

    // Without a dark pass nothing is subtracted, yet the electronics' correction goes off.
    Wrappers::Reset();
    EXPECT_EQ(KvDACQCompleteScan3(0, 2, 0, 0, 0, 0, nullptr, &dMin, &dMax, &lMin, &lMax), 1);
    EXPECT_EQ(Wrappers::Log()[0], "Quorrel_ParaSetDarkCurrentCorrectionMode(p, 0)");
    // Without a dark pass the shutter only opens and closes, and the dark extremes are reported as
    // 0.
    EXPECT_EQ(Wrappers::ShutterLine(), (Levels{1, 0}));
    EXPECT_EQ(Unit().spectrum[3], 1003.0);
    EXPECT_EQ(dMin, 0.0);
    EXPECT_EQ(dMax, 0.0);
}

TEST_F(ScanTest, DarkThenLightFilters) {
    // A dark signal with one spike: the boxcar widens it only with widths 2..10.
    fake::FAKE_HOOK(GetStoredRawData)::answer = [](sensor::Handle*, double* v) {
        // While the shutter line is high the fake reads light 1000; otherwise it reads dark 100
        // with a 900 spike at pixel 500.
        for (int i = 0; i < 1024; ++i) v[i] = fake::S().line1 ? 1000.0 : (i == 500 ? 900.0 : 100.0);
        return 0;
    };
    for (auto [width, filtered] : {std::pair{1, false}, {2, true}, {10, true}, {11, false}}) {
        EXPECT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 0, width, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        // Without widening the spike, pixel 500 is 1000 - 900 = 100; widths 2 and 10 change it,
        // while 1 and 11 do not.
        EXPECT_EQ(Unit().spectrum[500] != 100.0, filtered) << width;
    }
    // The band-limited filter never touches the light sum: a flat dark leaves the light as it is.
    fake::FAKE_HOOK(GetStoredRawData)::answer = [](sensor::Handle*, double* v) {
        for (int i = 0; i < 1024; ++i) v[i] = fake::S().line1 ? 1000.0 + 300.0 * std::sin(i * 0.7) : 0.0;
        return 0;
    };
    // Fifth argument 20 selects the band-limited filter; the sine on the light survives within
    // 1e-3, with or without a dark pass.
    EXPECT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 20, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    for (int j : {0, 1, 2, 777}) EXPECT_NEAR(Unit().spectrum[j], 1000.0 + 300.0 * std::sin(j * 0.7), 1e-3) << j;
    EXPECT_EQ(KvDACQCompleteScan3(0, 1, 0, 0, 20, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NEAR(Unit().spectrum[1], 1000.0 + 300.0 * std::sin(0.7), 1e-3);
}

TEST_F(ScanTest, AKillDuringTheDarkPassScalesEachSumByItsOwnCount) {
    // Three dark scans summed, then the kill still set: one light scan. The mean
    // of each pass is light - dark, never light - 3 dark.
    fake::FAKE_HOOK(GetStoredRawData)::answer = [](sensor::Handle*, double* v) {
        const int n = ++fake::S().scanCount;
        for (int i = 0; i < 1024; ++i) v[i] = fake::S().line1 ? 1000.0 : 100.0;
        if (n == 3) KvDACQCompleteScanKill();
        return 0;
    };
    for (auto scan : {KvDACQCompleteScan3, KvDACQCompleteScan4}) {
        // Resets the read count so each function starts at 3 dark reads followed by 1 light read,
        // 4 in all; 1000 - 100 = 900.
        fake::S().scanCount = 0;
        EXPECT_EQ(scan(1, 10, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(fake::S().scanCount, 4);
        EXPECT_EQ(Unit().spectrum[0], 900.0);
    }
}

TEST_F(ScanTest, DarkThenLightInDemoModeIsTheDemonstrationSpectrum) {
    // After this call neither the dark-then-light scan nor the dynamic-range scan makes any
    // wrapper call.
    KvDACQDLLversion(1);
    Unit().integrationTimeMs = 1000.0;
    Unit().activeLength = 1024;
    Wrappers::Reset();
    double dMin = 3, dMax = 3, lMin = 3, lMax = 3;
    // Seeds the generator so the noise in the table-based spectrum is the same on every run.
    win::srand(1);
    EXPECT_EQ(KvDACQCompleteScan3(1, 5, 0, 0, 0, 0, nullptr, &dMin, &dMax, &lMin, &lMax), 1);
    EXPECT_TRUE(Wrappers::Log().empty());
    EXPECT_EQ((std::vector<double>{dMin, dMax, lMin, lMax}), (std::vector<double>(4, 0.0)));
    EXPECT_EQ(Unit().spectrum[512], 65000.0);  // 320000 clipped
    EXPECT_NEAR(Unit().spectrum[0], 1000.0 * 320 / std::pow(2.0, 51.2), 5.0);
    EXPECT_NEAR(Unit().spectrum[612], 320000.0 / 1024.0, 5.0);
    EXPECT_EQ(KvDACQCompleteScanDRE1(1, 1, 5, 0, nullptr), 1);
    EXPECT_TRUE(Wrappers::Log().empty());
}

TEST_F(ScanTest, AnUncheckedActiveLengthNeverWalksPastTheRecordsArrays) {
    KvDACQDLLversion(1);
    // The setter stores 5000 unchecked, yet the copy below stops at 2048 and leaves the sentinel
    // after it at -1.
    EXPECT_EQ(KvDACQSetArrayActiveLength(5000), 5000);
    EXPECT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    std::vector<float> out(2048 + 16, -1.0f);
    EXPECT_EQ(KvDACQGetLastScanData(out.data()), 2048);
    EXPECT_EQ(out[2048], -1.0f);
    EXPECT_EQ(KvDACQGetArrayActiveLength(), 5000);  // the stored value stays
    // A negative stored length copies nothing.
    KvDACQSetArrayActiveLength(-3);
    EXPECT_EQ(KvDACQGetLastScanData(out.data()), 0);
}

TEST_F(ScanTest, DynamicRangeScanCodesAndPassOrder) {
    // The dynamic-range scan fails the correction mode with -10 and the averaging with -11. It
    // fails the first output write with -5 after the 0, and the acquisition with -6 after closing
    // again.
    RunRows({{"", 1, {0, 1, 0}},
             {"Quorrel_ParaSetDarkCurrentCorrectionMode", -10, {}},
             {"Quorrel_ParaSetAverageNumber", -11, {}},
             {"Quorrel_IOSetDigOutput1", -5, {0}},
             {"Quorrel_GetSpectra", -6, {0, 0}}},
            [] { return KvDACQCompleteScanDRE1(1, 1, 2, 0, nullptr); });
    Wrappers::Reset();
    // The third output write failing returns -9.
    Wrappers::Fail("Quorrel_IOSetDigOutput1", 3, -1);
    EXPECT_EQ(KvDACQCompleteScanDRE1(0, 1, 2, 0, nullptr), -9);
    Wrappers::Reset();
    fake::FAKE_HOOK(GetStoredRawData)::answer = [](sensor::Handle*, double* v) {
        v[0] = fake::S().line1 ? 1000.0 : 100.0;
        KvDACQCompleteScanKill();
        return 0;
    };
    // A kill from inside the read gives -10.
    EXPECT_EQ(KvDACQCompleteScanDRE1(0, 1, 2, 0, nullptr), -10);
    fake::FAKE_HOOK(GetStoredRawData)::answer = nullptr;
    // Order 1 takes dark first (0, 1, 0), -1 takes light first (1, 0, 0), and 0 takes light only
    // (1, 0); dark pixel 8 reads 100 + 8 % 7 = 101.
    for (auto [order, line] : {std::pair{1, Levels{0, 1, 0}}, {-1, Levels{1, 0, 0}}, {0, Levels{1, 0}}}) {
        Wrappers::Reset();
        EXPECT_EQ(KvDACQCompleteScanDRE1(0, order, 2, 0, nullptr), 1);
        EXPECT_EQ(Wrappers::ShutterLine(), line) << order;
        EXPECT_EQ(Unit().spectrum[8], order == 0 ? 1008.0 : 1008.0 - 101.0) << order;
    }
    Wrappers::Reset();
    // Scan counts 0 and 101 are rejected with -1 before any wrapper call; when closed, the result
    // is -2.
    EXPECT_EQ(KvDACQCompleteScanDRE1(1, 1, 0, 0, nullptr), -1);
    EXPECT_EQ(KvDACQCompleteScanDRE1(1, 1, 101, 0, nullptr), -1);
    EXPECT_TRUE(Wrappers::Log().empty());
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQCompleteScanDRE1(1, 1, 1, 0, nullptr), -2);
}

TEST(DemonstrationTable, HoldsItsAnchorsAndIsSmooth) {
    std::vector<int32_t> t(1024);
    // The test checks the table's first four values, its last value, its peak at index 119, and
    // that from index 4 on each step differs from the previous one by less than 1200.
    EXPECT_EQ(GetPexaWLSpectralScan(t.data()), 1);
    EXPECT_EQ((std::vector<int32_t>(t.begin(), t.begin() + 4)), (std::vector<int32_t>{105, 884, 1147, 1275}));
    EXPECT_EQ(t[1023], 656);
    EXPECT_EQ(std::max_element(t.begin(), t.end()) - t.begin(), 119);
    EXPECT_EQ(t[119], 23118);
    for (int i = 4; i < 1024; ++i) EXPECT_LT(std::abs(t[i] - t[i - 1]), 1200) << i;
}

}  // namespace
