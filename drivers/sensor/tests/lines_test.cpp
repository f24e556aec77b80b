// Shutter, digital lines, flash, external trigger and time stamp; the scans over
// several units.
#include "sensor_fixture.h"

using fake::Wrappers;

namespace {

using Levels = std::vector<int>;

// Each test starts with unit 0 on line. Reset then clears the log, call counts, failure rules and
// the fake electronics' shutter line, so the open's own calls are absent from every log checked
// below.
class LinesTest : public SensorTest {
protected:
    void SetUp() override {
        SensorTest::SetUp();
        OnLine();
        Wrappers::Reset();
    }
};

// The stored shutter position follows only successful writes, and with the open lock set, shutter
// requests and scans write nothing to the line.
TEST_F(LinesTest, ShutterPositionLockAndToggle) {
    EXPECT_EQ(KvDACQShutter(2), 1);
    // Position 2 goes out as level 1 on digital output 1, and the second argument is the unit's
    // interface ID, which is 1 for unit 0.
    EXPECT_EQ(Wrappers::Log(), (SensorTest::Log{"Quorrel_IOSetDigOutput1(1, 1)"}));
    EXPECT_EQ(KvDACQGetShutterPosition(), 2);
    // The wrapper answers the next IOSetDigOutput1 with its default code -1, and the module
    // reports that as -2.
    Wrappers::FailNext("Quorrel_IOSetDigOutput1");
    EXPECT_EQ(KvDACQShutter(0), -2);
    EXPECT_EQ(KvDACQGetShutterPosition(), 2);  // a failed call leaves the position

    Wrappers::Reset();
    EXPECT_EQ(KvDACQFlagLockShutterOpen(1), 1);
    EXPECT_EQ(KvDACQShutter(0), 1);
    EXPECT_TRUE(Wrappers::Log().empty());
    EXPECT_EQ(KvDACQGetShutterPosition(), 2);
    // Locked open, the scans leave the line alone too.
    EXPECT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(KvDACQCompleteScan(0, 1, 1, 0, nullptr), 1);
    EXPECT_TRUE(Wrappers::ShutterLine().empty());
    KvDACQFlagLockShutterOpen(0);

    // Writing the state directly sets the position to 0 without a Quorrel call, so the toggle
    // starts from a known value: 0 becomes 1, then 1 becomes 0.
    sensor::State().shutterPosition = 0;
    EXPECT_EQ(KvDACQShutterTogglePositionFlag(), 1);
    EXPECT_EQ(KvDACQShutterTogglePositionFlag(), 0);
    // Once the port is closed, the shutter request fails with -1.
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQShutter(1), -1);
}

// Setting output 1 leaves the stored shutter position as it was, and the getters read back the
// last level each setter wrote successfully.
TEST_F(LinesTest, DigitalOutputsAndTheirMirrors) {
    sensor::State().shutterPosition = 1;
    EXPECT_EQ(KvDACQSetDigitalLine1(0), 1);
    EXPECT_EQ(KvDACQGetShutterPosition(), 1);  // the line closes, the position stays
    EXPECT_EQ(KvDACQSetDigitalLine2(1), 1);
    EXPECT_EQ(KvDACQSetDigitalLine3(1), 1);
    EXPECT_EQ(Wrappers::Log(), (SensorTest::Log{"Quorrel_IOSetDigOutput1(0, 1)", "Quorrel_IOSetDigOutput2(1, 1)",
                                                "Quorrel_IOSetDigOutput3(1, 1)"}));
    EXPECT_EQ((Levels{KvDACQGetDigitalOutput1(), KvDACQGetDigitalOutput2(), KvDACQGetDigitalOutput3()}),
              (Levels{0, 1, 1}));
    // Each output's next write fails, and the three -2 results below leave the mirrors at 0, 1, 1,
    // so these failed writes do not update them.
    for (const char* entry : {"Quorrel_IOSetDigOutput1", "Quorrel_IOSetDigOutput2", "Quorrel_IOSetDigOutput3"}) {
        Wrappers::FailNext(entry);
    }
    EXPECT_EQ(KvDACQSetDigitalLine1(1), -2);
    EXPECT_EQ(KvDACQSetDigitalLine2(0), -2);
    EXPECT_EQ(KvDACQSetDigitalLine3(0), -2);
    EXPECT_EQ((Levels{KvDACQGetDigitalOutput1(), KvDACQGetDigitalOutput2(), KvDACQGetDigitalOutput3()}),
              (Levels{0, 1, 1}));

    fake::FAKE_HOOK(IOGetDigInput2)::answer = [](int32_t* level, int32_t) {
        *level = 1;
        return 0;
    };
    int level = 9;
    EXPECT_EQ(KvDACQGetDigitalInputLine2(&level), 1);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(Unit().digitalInput[1], 1);
    // A failed read returns -2 and leaves the caller's variable at 9.
    Wrappers::FailNext("Quorrel_IOGetDigInput3");
    level = 9;
    EXPECT_EQ(KvDACQGetDigitalInputLine3(&level), -2);
    EXPECT_EQ(level, 9);
    // Input 1 has neither an answer nor electronics, so the wrapper returns 0 and writes nothing;
    // the 0 read back is therefore put there by the module.
    EXPECT_EQ(KvDACQGetDigitalInputLine1(&level), 1);
    EXPECT_EQ(level, 0);

    // After KvDACQDLLversion(1) the setter reaches no Quorrel entry at all, yet it still returns 1
    // and the mirror follows the last level.
    KvDACQDLLversion(1);
    Wrappers::Reset();
    EXPECT_EQ(KvDACQSetDigitalLine2(0), 1);
    EXPECT_EQ(KvDACQSetDigitalLine2(1), 1);
    EXPECT_TRUE(Wrappers::Log().empty());
    EXPECT_EQ(KvDACQGetDigitalOutput2(), 1);
}

// Pointer arguments are logged as & followed by the pointee, so the logged trigger timeout shows
// that 50 is passed by address.
TEST_F(LinesTest, FlashAndTriggerTimeOut) {
    EXPECT_EQ(KvDACQSetHardwareFlash2(5), 1);
    EXPECT_EQ(KvDACQSetHardwareFlashPolarityPositive(), 1);
    EXPECT_EQ(KvDACQSetExternalTriggerTimeout(50), 1);
    EXPECT_EQ(Wrappers::Log(), (SensorTest::Log{"Quorrel_ParaSetHardwareFlashMode2(1, 0, 1)",
                                                "Quorrel_ParaSetFlashPolarity(1, 1)",
                                                "Quorrel_ParaSetExtTriggTimeout(&50, 1)"}));
    Wrappers::FailNext("Quorrel_ParaSetExtTriggTimeout");
    EXPECT_EQ(KvDACQSetExternalTriggerTimeout(50), -2);
}

// Each row fails one step of arming, and the codes -2 to -5 follow the order of the four calls in
// the log below. The work mode becomes 4 once ParaSetSensorWorkMode is reached, even when that
// call fails, and stays 1 when an earlier step fails.
TEST_F(LinesTest, ArmingTheExternalTriggerAndItsCodes) {
    const std::pair<const char*, int> rows[] = {{"", 1},
                                                {"Quorrel_ParaSetExtTriggTimeout", -2},
                                                {"Quorrel_ParaSetInputSource", -3},
                                                {"Quorrel_ParaSetSensorWorkMode", -4},
                                                {"Quorrel_GetSpectra", -5}};
    for (auto [entry, result] : rows) {
        Wrappers::Reset();
        Unit().workMode = 1;
        // The empty row sets no rule, because its first character is the terminator.
        if (*entry) Wrappers::FailNext(entry);
        EXPECT_EQ(KvDACQSetupExternalTriggerIn(200), result) << entry;
        EXPECT_EQ(Unit().workMode, result == -2 || result == -3 ? 1 : 4) << entry;
        EXPECT_TRUE(Wrappers::ShutterLine().empty());
    }
    Wrappers::Reset();
    KvDACQSetupExternalTriggerIn(200);
    EXPECT_EQ(Wrappers::Log(), (SensorTest::Log{"Quorrel_ParaSetExtTriggTimeout(&200, 1)",
                                                "Quorrel_ParaSetInputSource(1, 1)",
                                                "Quorrel_ParaSetSensorWorkMode(0, 4, 1)", "Quorrel_GetSpectra(0)"}));
    // KvDACQInitSettings puts the work mode back to 1 and leaves the unit unable to arm, hence the
    // -1.
    KvDACQInitSettings();
    EXPECT_EQ(Unit().workMode, 1);
    EXPECT_EQ(KvDACQSetupExternalTriggerIn(200), -1);
}

// The hardware reports 1044 pixels while the active length is set to 2048. The copy is bound by
// the reported count, so out[1044] keeps its -1 fill.
TEST_F(LinesTest, TriggeredDataAreBoundByThePixelCount) {
    fake::S().pixels = 1044;
    KvDACQGetHardwareSettings(0);
    KvDACQSetArrayActiveLength(2048);
    std::vector<float> out(2048, -1.0f);
    int count = 0;
    EXPECT_EQ(KvDACQGetExternalTriggerInData(out.data(), &count), 1);
    EXPECT_EQ(count, 1044);
    // 1042 % 7 is 6 (7 x 148 = 1036), so the expected value is 106.
    EXPECT_EQ(out[1042], 100.0f + 1042 % 7);  // the fake's dark signal: the line is closed
    EXPECT_EQ(out[1044], -1.0f);
    Wrappers::FailNext("Quorrel_GetStoredRawData");
    // A failed raw read gives -1 here rather than -2.
    EXPECT_EQ(KvDACQGetExternalTriggerInData(out.data(), &count), -1);
}

// The answer checks that the module asks for scan 1 and passes no tick or counter buffers, then
// hands a year back into the caller's record.
TEST_F(LinesTest, StoredTimeStamp) {
    fake::FAKE_HOOK(GetStoredTimeStamp)::answer = [](sensor::Handle*, int32_t scan, int32_t* ticks,
                                                     QuorrelTimeStamp* stamp, int32_t* counters) {
        EXPECT_EQ(scan, 1);
        EXPECT_EQ(ticks, nullptr);
        EXPECT_EQ(counters, nullptr);
        stamp->year = 2026;
        return 0;
    };
    QuorrelTimeStamp stamp{};
    EXPECT_EQ(KvDACQGetStoredTimeStamp(&stamp), 1);
    EXPECT_EQ(stamp.year, 2026);
    // Failure rules are checked before any answer, so removing the answer only drops its checks.
    fake::FAKE_HOOK(GetStoredTimeStamp)::answer = nullptr;
    Wrappers::FailNext("Quorrel_GetStoredTimeStamp");
    EXPECT_EQ(KvDACQGetStoredTimeStamp(&stamp), -2);
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQGetStoredTimeStamp(&stamp), -1);
}

// Units 2 and 5 on line on interface IDs 3 and 6, unit 0 too (ID 1).
class UnitsTest : public LinesTest {
protected:
    // Selecting a unit, resetting its settings and giving it an ID before opening brings units 2
    // and 5 on line beside unit 0, and Reset then drops the open calls from the log.
    void SetUp() override {
        LinesTest::SetUp();
        for (auto [unit, id] : {std::pair{2, 3}, {5, 6}}) {
            KvDACQSetActiveUnit(unit);
            KvDACQInitSettings();
            KvDACQSetDeviceID(id);
            ASSERT_EQ(KvDACQOpenComm(0), 1);
        }
        Wrappers::Reset();
    }
    // There are nine unit slots, with units 2 and 5 selected and mode 1 for each.
    int32_t selected[9] = {0, 0, 1, 0, 0, 1, 0, 0, 0};
    int32_t modes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// Both selected shutters open, one GetSpectra(0) acquires for both, then both close, so the line
// reads 1, 1, 0, 0 and each write carries its unit's interface ID.
TEST_F(UnitsTest, OneAcquisitionForTheSelectedUnits) {
    EXPECT_EQ(KvDACQSimultaneousScans(selected, modes, 15), 1);
    EXPECT_EQ(Wrappers::ShutterLine(), (Levels{1, 1, 0, 0}));
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra(0)"), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_IOSetDigOutput1(1, 3)"), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_IOSetDigOutput1(0, 6)"), 1);
    EXPECT_EQ(KvDACQGetActiveUnit(), 5);  // the last unit served
    EXPECT_EQ(sensor::State().units[2].spectrum[0], 100.0);  // read after its shutter closed: the fake's dark
    // The stored dark is the 50 returned by the fake's dark-current read.
    EXPECT_EQ(sensor::State().units[2].dark[0], 50.0);

    Wrappers::Reset();
    int32_t one[9] = {0, 0, 0, 0, 0, 1, 0, 0, 0};
    int32_t leave[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
    // With mode 2 for every unit the shutter line is untouched, and with one unit selected the
    // acquisition call carries that unit's ID 6 rather than 0.
    EXPECT_EQ(KvDACQSimultaneousScans(one, leave, 0), 1);
    EXPECT_EQ(Wrappers::Log().front(), "Quorrel_GetSpectra(6)");
    EXPECT_TRUE(Wrappers::ShutterLine().empty());

    int32_t none[9] = {};
    // Selecting no unit, or only unit 3, which is not on line, gives -2.
    EXPECT_EQ(KvDACQSimultaneousScans(none, modes, 0), -2);
    int32_t offLine[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(KvDACQSimultaneousScans(offLine, modes, 0), -2);
}

// A failed shutter write is still logged, because the wrappers log before applying a rule, and the
// call stops there with -2 and no further writes. Every later failure returns its own code and
// leaves both shutters closed. After a failed read the line shows a fifth 0 beyond the two closes
// of a normal run.
TEST_F(UnitsTest, SimultaneousScanCodesCloseEveryServedShutter) {
    const std::tuple<const char*, int, Levels> rows[] = {
        {"Quorrel_IOSetDigOutput1", -2, {1}},
        {"Quorrel_GetSpectra", -3, {1, 1, 0, 0}},
        {"Quorrel_GetStoredPixelnumber", -4, {1, 1, 0, 0, 0}},
        {"Quorrel_GetStoredRawData", -5, {1, 1, 0, 0, 0}},
        {"Quorrel_GetStoredDarkcurrentData", -6, {1, 1, 0, 0, 0}},
    };
    for (const auto& [entry, result, line] : rows) {
        Wrappers::Reset();
        Wrappers::FailNext(entry);
        EXPECT_EQ(KvDACQSimultaneousScans(selected, modes, 0), result) << entry;
        EXPECT_EQ(Wrappers::ShutterLine(), line) << entry;
    }
}

// Unit 2 gets a dark pass and unit 5 none, with three scans each and every bad-pixel list filled
// with -1.
TEST_F(UnitsTest, DarkSubtractedMeansOnSeveralUnits) {
    KvDACQSimultaneousScanParams p{};
    p.selected[2] = p.selected[5] = 1;
    p.darkPass[2] = 1;
    p.scans = 3;
    for (auto& list : p.badPixels) std::fill(std::begin(list), std::end(list), -1);
    // Unit 2's dark scans read 100 + i % 7, its light scans 1000 + i; unit 5 has no dark pass.
    fake::FAKE_HOOK(GetStoredRawData)::answer = [](sensor::Handle*, double* v) {
        // Raw reads count as dark until more than three GetSpectra(0) calls are logged, so the
        // three acquisitions of the dark pass read dark and the three after them read light.
        const bool open = fake::S().log.size() >= 2 &&
                          std::count(fake::S().log.begin(), fake::S().log.end(), "Quorrel_GetSpectra(0)") > 3;
        for (int i = 0; i < 1024; ++i) v[i] = open ? 1000 + i : 100 + i % 7;
        return 0;
    };
    int taken = 0;
    double elapsed = -1;
    EXPECT_EQ(KvDACQCompleteSimultaneousScan(&p, &taken, &elapsed), 1);
    // Six scans are taken, three dark plus three light, matching the six acquisitions counted
    // below.
    EXPECT_EQ(taken, 6);
    EXPECT_GE(elapsed, 0.0);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra(0)"), 6);
    // Pixel 8 reads 1000 + 8 = 1008 in light and 100 + 8 % 7 = 101 in the dark. Unit 2 therefore
    // keeps the difference 907, while unit 5, without a dark pass, keeps 1008.
    EXPECT_EQ(sensor::State().units[2].spectrum[8], 1008.0 - 101.0);
    EXPECT_EQ(sensor::State().units[5].spectrum[8], 1008.0);
    EXPECT_EQ(Wrappers::ShutterLine().back(), 0);
    EXPECT_EQ(KvDACQGetActiveUnit(), 5);

    // Each row fails the first call of one entry, and each entry maps to its own code.
    const std::pair<const char*, int> rows[] = {{"Quorrel_ParaSetDarkCurrentCorrectionMode", -3},
                                                {"Quorrel_ParaSetAverageNumber", -4},
                                                {"Quorrel_IOSetDigOutput1", -5},
                                                {"Quorrel_GetSpectra", -6}};
    for (auto [entry, result] : rows) {
        Wrappers::Reset();
        Wrappers::FailNext(entry);
        EXPECT_EQ(KvDACQCompleteSimultaneousScan(&p, &taken, &elapsed), result) << entry;
    }
    Wrappers::Reset();
    // Failing the fourth acquisition, the first one after the dark pass, gives -7 instead of the
    // -6 returned when the first acquisition fails.
    Wrappers::Fail("Quorrel_GetSpectra", 4, -1);
    EXPECT_EQ(KvDACQCompleteSimultaneousScan(&p, &taken, &elapsed), -7);
    EXPECT_EQ(Wrappers::ShutterLine().back(), 0);  // every served shutter closed
    // Zero scans gives -1, and selecting only unit 7, which is not on line, gives -2.
    p.scans = 0;
    EXPECT_EQ(KvDACQCompleteSimultaneousScan(&p, &taken, &elapsed), -1);
    p.scans = 1;
    p.selected[2] = p.selected[5] = 0;
    p.selected[7] = 1;
    EXPECT_EQ(KvDACQCompleteSimultaneousScan(&p, &taken, &elapsed), -2);
}

// One acquisition serves all three units on line, 0, 2 and 5, and each unit's raw data is read
// once.
TEST_F(UnitsTest, MultipleUnitScanReadsEveryUnitOnLine) {
    double elapsed = -1;
    EXPECT_EQ(KvDACQMultipleUnitScan(&elapsed), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetSpectra(0)"), 1);
    EXPECT_EQ(Wrappers::Count("Quorrel_GetStoredRawData"), 3);
    EXPECT_GE(elapsed, 0.0);
}

}  // namespace
