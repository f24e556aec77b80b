// Opening, closing, the settings and their dispatch, through the wrappers.
#include <dlfcn.h>

#include <algorithm>
#include <iterator>

#include "quorrel/quorrel_library.h"
#include "quorrel/quorrel_lifecycle.h"
#include "sensor_fixture.h"

using fake::Wrappers;

namespace {

// The calls KvDACQOpenComm(0) makes on a unit with default settings, in the order they are logged.
// The failure test below cuts prefixes from this list, so its order has to match the opening's.
// Pointer arguments are logged as "p" or "null", or as "&" followed by the value they point to.
const SensorTest::Log kOpening = {
    "Quorrel_OpenOperationElectronicsDevice(0, 6, 1)",
    "Quorrel_InitializeOperationElectronics(0, 1)",
    "Quorrel_AllocRawData(null)",
    "Quorrel_ParaSetMapping(p, 1, 1)",
    "Quorrel_GetActualConfigurationEx(0, p, 1)",
    "Quorrel_HWConfig_GetSensorParamsEx2(0, p, 1, 1)",
    "Quorrel_ParaSetSensorWorkMode(0, 1, 1)",
    "Quorrel_ParaSetIntegrationTime(&30, 1)",
    "Quorrel_ParaSetAverageNumber(&1, 1)",
};

// The opening's nine calls should leave eight 50 ms pauses on the test clock. Closing sends three
// calls while on line and none once off line.
TEST_F(SensorTest, OpeningRunsItsStepsInOrderWithAPauseBeforeEachAndALastOne) {
    KvDACQInitSettings();
    bool onLineDuringSteps = false;
    // The work-mode call is the seventh step. Reading KvDACQOnLine from inside its hook shows that
    // the unit already counts as on line before the opening has finished.
    fake::FAKE_HOOK(ParaSetSensorWorkMode)::answer = [&](int32_t, int32_t, int32_t) {
        onLineDuringSteps = KvDACQOnLine() == 1;
        return 0;
    };
    EXPECT_EQ(KvDACQOpenComm(0), 1);
    EXPECT_EQ(Wrappers::Log(), kOpening);
    EXPECT_TRUE(onLineDuringSteps);
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>(8, 50));
    EXPECT_EQ(KvDACQOnLine(), 1);
    EXPECT_EQ(Unit().configuration.pixelCount[0], 1024);
    EXPECT_EQ(Unit().sensorParams.size, 56);

    Wrappers::ClearLog();
    EXPECT_EQ(KvDACQCloseComm(), 1);
    // Closing frees the raw-data record first, then de-initialises the device and closes it.
    EXPECT_EQ(Wrappers::Log(), (Log{"Quorrel_FreeRawData(p)", "Quorrel_DeInitializeOperationElectronics(1)",
                                    "Quorrel_CloseOperationElectronics(1)"}));
    EXPECT_EQ(Unit().rawData, nullptr);
    EXPECT_EQ(KvDACQOnLine(), 0);
    Wrappers::ClearLog();
    EXPECT_EQ(KvDACQCloseComm(), 1);  // off line: nothing sent
    EXPECT_TRUE(Wrappers::Log().empty());
}

// One row of the failure table: the Quorrel entry made to fail, which of its calls fails, and the
// code KvDACQOpenComm must then return.
struct OpenFailure {
    const char* entry;
    int nth;
    int result;
    int stepsRun;  // entries of kOpening logged
};

TEST_F(SensorTest, AFailedOpeningStepEndsOffLineWithTheRawDataRecordFreed) {
    // A failed device open gives -1 with no clean-up. A failure at any later step gives -2
    // followed by the three closing calls. The failing call is logged itself, so stepsRun is the
    // step's position in kOpening, counted from 1.
    const OpenFailure rows[] = {
        {"Quorrel_OpenOperationElectronicsDevice", 1, -1, 1}, {"Quorrel_InitializeOperationElectronics", 1, -2, 2},
        {"Quorrel_AllocRawData", 1, -2, 3},                   {"Quorrel_ParaSetMapping", 1, -2, 4},
        {"Quorrel_GetActualConfigurationEx", 1, -2, 5},       {"Quorrel_HWConfig_GetSensorParamsEx2", 1, -2, 6},
        {"Quorrel_ParaSetSensorWorkMode", 1, -2, 7},          {"Quorrel_ParaSetIntegrationTime", 1, -2, 8},
        {"Quorrel_ParaSetAverageNumber", 1, -2, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        fake::ResetSensorState();
        Wrappers::Reset();
        // Each row arms only the first call of its entry, so every step before it runs normally.
        Wrappers::Fail(row.entry, row.nth, -1);
        KvDACQInitSettings();
        EXPECT_EQ(KvDACQOpenComm(0), row.result);
        Log expected(kOpening.begin(), kOpening.begin() + row.stepsRun);
        if (row.result == -2) {
            // FreeRawData gets a real record only once AllocRawData, step 3, has succeeded. For
            // the ParaSetMapping row stepsRun is 4, so "p" is expected. For the AllocRawData row
            // it is 3, so "null" is expected.
            expected.insert(expected.end(), {"Quorrel_FreeRawData(" + std::string(row.stepsRun > 3 ? "p" : "null") + ")",
                                             "Quorrel_DeInitializeOperationElectronics(1)",
                                             "Quorrel_CloseOperationElectronics(1)"});
        }
        EXPECT_EQ(Wrappers::Log(), expected);
        EXPECT_EQ(KvDACQOnLine(), 0);
        EXPECT_EQ(Unit().rawData, nullptr);
        // The plain opening never drives the shutter output, whether it succeeds or fails.
        EXPECT_TRUE(Wrappers::ShutterLine().empty());
    }
}

// After its nine opening steps, the default opening sets digital outputs 1 and 2 and the hardware
// flash mode, re-reads the configuration and sensor parameters, and fetches the limits. Each of
// these later steps has its own code from -1001 to -1004. The empty first row is the run with no
// failure, and its nth of 0 skips arming.
TEST_F(SensorTest, DefaultOpeningSetsUpTheOutputsAndEachFailureHasItsCode) {
    struct Row {
        const char* entry;
        int nth;
        int result;
    };
    const Row rows[] = {
        {"", 0, 1},
        {"Quorrel_OpenOperationElectronicsDevice", 1, -1},
        {"Quorrel_ParaSetAverageNumber", 1, -2},
        {"Quorrel_IOSetDigOutput1", 1, -1001},
        {"Quorrel_IOSetDigOutput2", 1, -1002},
        {"Quorrel_ParaSetHardwareFlashMode2", 1, -1003},
        {"Quorrel_GetActualConfigurationEx", 2, -1004},
        {"Quorrel_HWConfig_GetSensorParamsEx2", 2, -1004},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        fake::ResetSensorState();
        Wrappers::Reset();
        // For GetActualConfigurationEx and HWConfig_GetSensorParamsEx2, nth is 2: their first call
        // belongs to the opening, and the second is the re-read that maps to -1004.
        if (row.nth) Wrappers::Fail(row.entry, row.nth, -1);
        KvDACQSetDeviceID(4);  // the defaults come first: interface ID 1
        WavelengthPolynomial poly{};
        EXPECT_EQ(KvDACQOpenCommDefault(&poly), row.result);
        // The timeout reads 10000 in every row, including the -1 row, so the defaults are applied
        // before the first call that can fail.
        EXPECT_EQ(Unit().pcTimeoutMs, 10000);
        if (row.result == 1) {
            // On success the seven calls after the opening come last in the log.
            Log tail(Wrappers::Log().end() - 7, Wrappers::Log().end());
            EXPECT_EQ(tail, (Log{"Quorrel_IOSetDigOutput1(0, 1)", "Quorrel_IOSetDigOutput2(0, 1)",
                                 "Quorrel_ParaSetHardwareFlashMode2(1, 0, 1)",
                                 "Quorrel_GetActualConfigurationEx(0, p, 1)",
                                 "Quorrel_HWConfig_GetSensorParamsEx2(0, p, 1, 1)",
                                 "Quorrel_ParaGetIntegrationTimeLimits(&0, &0, 1)",
                                 "Quorrel_ParaGetIntensityLimits(&0, &0, 1)"}));
            // The polynomial passed in is filled from the re-read sensor parameters.
            EXPECT_EQ(poly.c[1], 0.25);
            EXPECT_EQ(Unit().maxIntegrationTimeMs, 520000.0);
        }
        // Codes at or below -1001 come from steps after the opening itself. The unit therefore
        // stays on line with its active length set.
        if (row.result <= -1001) {
            EXPECT_EQ(Unit().activeLength, 1024);
            EXPECT_EQ(KvDACQOnLine(), 1);  // the opening itself succeeded
        }
        // Exactly one closing level, 0, goes to the shutter line whenever the opening succeeded,
        // even when a later step then failed. A failed opening sends nothing.
        EXPECT_EQ(Wrappers::ShutterLine(), row.result == 1 || row.result <= -1001 ? std::vector<int>{0}
                                                                                   : std::vector<int>{});
    }
}

TEST_F(SensorTest, DefaultOpeningWithTheShutterLockedOpenLeavesTheLine) {
    KvDACQInitSettings();
    // The lock is one of the defaults, so only a lock set while opening counts.
    fake::FAKE_HOOK(ParaSetAverageNumber)::answer = [](int32_t*, int32_t) {
        KvDACQFlagLockShutterOpen(1);
        return 0;
    };
    EXPECT_EQ(KvDACQOpenCommDefault(nullptr), 1);
    // A lock set during the opening stops the default opening from writing the closed level.
    EXPECT_TRUE(Wrappers::ShutterLine().empty());
}

TEST_F(SensorTest, InterfaceIdsOfTheUnits) {
    struct Row {
        int id, result, stored;
    };
    // Each row holds an id, the return of KvDACQSetDeviceID, and the id stored afterwards. Ids 0
    // and 10 are refused with -1 and leave the earlier 1 in place. Ids from 1 to 9 are accepted.
    for (const Row& r : {Row{0, -1, 1}, Row{10, -1, 1}, Row{1, 1, 1}, Row{9, 1, 9}}) {
        EXPECT_EQ(KvDACQSetDeviceID(r.id), r.result) << r.id;
        EXPECT_EQ(Unit().interfaceId, r.stored) << r.id;
    }
    // Unit 3 is given 7 so that a refused id visibly leaves the stored value unchanged.
    sensor::State().units[3].interfaceId = 7;
    EXPECT_EQ(KvDACQSetDllId(9, 3), -1);
    EXPECT_EQ(KvDACQSetDllId(-1, 3), -1);
    EXPECT_EQ(sensor::State().units[3].interfaceId, 7);
    EXPECT_EQ(KvDACQSetDllId(3, 12), -2);
    EXPECT_EQ(sensor::State().units[3].interfaceId, 1);
    EXPECT_EQ(KvDACQSetDllId(3, 5), 1);
    EXPECT_EQ(sensor::State().units[3].interfaceId, 5);
    // An out-of-range unit number returns 0. An accepted one returns that number, and it becomes
    // the active unit.
    EXPECT_EQ(KvDACQSetActiveUnit(12), 0);
    EXPECT_EQ(KvDACQSetActiveUnit(8), 8);
    EXPECT_EQ(KvDACQGetActiveUnit(), 8);
}

// KvDACQOpenComm(1) brings back the defaults before opening. The interface id 3 set just before is
// therefore replaced by 1, and work mode 1 replaces what trigger mode 1 set. KvDACQOpenComm(0)
// keeps the settings, so the next opening uses id 3.
TEST_F(SensorTest, ReinitRestoresEveryDefaultTheInterfaceIdIncluded) {
    KvDACQInitSettings();
    KvDACQSetDeviceID(3);
    KvDACQSetTriggerMode(1);
    EXPECT_EQ(KvDACQOpenComm(1), 1);
    EXPECT_EQ(Wrappers::Log().front(), "Quorrel_OpenOperationElectronicsDevice(0, 6, 1)");
    EXPECT_EQ(Unit().workMode, 1);
    KvDACQCloseComm();
    Wrappers::ClearLog();
    KvDACQSetDeviceID(3);
    EXPECT_EQ(KvDACQOpenComm(0), 1);
    EXPECT_EQ(Wrappers::Log().front(), "Quorrel_OpenOperationElectronicsDevice(0, 6, 3)");
}

// Each time goes to one of three setters. Below 6500 ms the double setter is used, and its
// written-back value becomes the result: 6499.9 becomes 6499.5. From 6500 up to 64999 the integer
// setter is used, and the result stays the requested time even though its hook adds 3. From 65000
// up the third setter is used.
TEST_F(SensorTest, IntegrationTimeGoesToTheSetterOfItsRange) {
    struct Row {
        float ms;
        const char* call;
        float result;
    };
    OnLine();
    fake::FAKE_HOOK(ParaSetIntegrationTime)::answer = [](double* ms, int32_t) {
        *ms = 6499.5;  // the time in effect lands in the record
        return 0;
    };
    fake::FAKE_HOOK(ParaSetIntegrationTime2)::answer = [](int32_t* ms, int32_t) {
        *ms += 3;
        return 0;
    };
    const Row rows[] = {
        {6499.9f, "Quorrel_ParaSetIntegrationTime(&6499.9", 6499.5f},
        {6500.0f, "Quorrel_ParaSetIntegrationTime2(&6500, 1)", 6500.0f},
        {64999.0f, "Quorrel_ParaSetIntegrationTime2(&64999, 1)", 64999.0f},
        {65000.0f, "Quorrel_ParaSetIntegrationTime3(&65000, 1)", 65000.0f},
    };
    for (const auto& row : rows) {
        Wrappers::ClearLog();
        EXPECT_EQ(KvDACQSetIntegrationTime(row.ms), row.result) << row.ms;
        ASSERT_EQ(Wrappers::Log().size(), 1u);
        // The first row is matched only as a prefix, because the float is logged with more digits
        // than 6499.9.
        EXPECT_EQ(Wrappers::Log()[0].rfind(row.call, 0), 0u) << Wrappers::Log()[0];
    }
    // When the third setter fails, the result is 0 but the request is still stored.
    Wrappers::FailNext("Quorrel_ParaSetIntegrationTime3");
    EXPECT_EQ(KvDACQSetIntegrationTime(70000.0f), 0.0f);
    EXPECT_EQ(Unit().integrationTimeMs, 70000.0);  // the request stays

    Wrappers::ClearLog();
    // The extended setter truncates 100.7 to 100 and always uses the integer setter. It then
    // re-reads the configuration and returns the requested 100.7.
    EXPECT_EQ(KvDACQSetIntegrationTimeExtended(100.7f), 100.7f);
    EXPECT_EQ(Wrappers::Log()[0], "Quorrel_ParaSetIntegrationTime2(&100, 1)");
    EXPECT_EQ(Wrappers::Log()[1], "Quorrel_GetActualConfigurationEx(0, p, 1)");
    EXPECT_EQ(KvDACQSetIntegrationTimeExtendedMaximum(300000.0f), 300000.0f);
    float ms = 0, maxMs = 0, minMs = 0;
    // The request stored by the maximum setter comes back together with the unit's limits, 520000
    // and 2.5 ms.
    EXPECT_EQ(KvDACQGetIntegrationTime(&ms, &maxMs, &minMs), 1);
    EXPECT_EQ(ms, 300000.0f);
    EXPECT_EQ(maxMs, 520000.0f);
    EXPECT_EQ(minMs, 2.5f);

    KvDACQCloseComm();
    Wrappers::ClearLog();
    // Off line, both setters return 0 and log nothing.
    EXPECT_EQ(KvDACQSetIntegrationTime(20.0f), 0.0f);
    EXPECT_EQ(KvDACQSetIntegrationTimeExtended(20.0f), 0.0f);
    EXPECT_TRUE(Wrappers::Log().empty());
}

TEST_F(SensorTest, InternalSettingsOfAUnitAndTheLimitsRefresh) {
    OnLine();
    KvDACQUnitSettings copy{};
    KvDACQSetActiveUnit(4);
    // Unit 12 is out of range and is treated as unit 0. Because unit 0 is on line, it replaces
    // unit 4 as the active unit.
    KvDACQGetInternalSettings(12, &copy);  // unit 0, on line: it becomes active
    EXPECT_EQ(KvDACQGetActiveUnit(), 0);
    EXPECT_EQ(copy.onLine, 1);
    EXPECT_EQ(copy.maxIntegrationTimeMs, 520000.0);
    EXPECT_EQ(copy.minIntegrationTimeMs, 2.5);

    Wrappers::ClearLog();
    Unit().maxIntegrationTimeMs = 7.0;
    // Called with -1 and no copy, the function refreshes the active unit's limits. The logged call
    // carries the stored 2.5 and the altered 7, and the answer puts 520000 back.
    KvDACQGetInternalSettings(-1, nullptr);
    EXPECT_EQ(Wrappers::Log(), (Log{"Quorrel_ParaGetIntegrationTimeLimits(&2.5, &7, 1)",
                                    "Quorrel_ParaGetIntensityLimits(&0, &0, 1)"}));
    EXPECT_EQ(Unit().maxIntegrationTimeMs, 520000.0);

    Wrappers::ClearLog();
    // The value is set directly on an off-line unit so that the copy can be checked without any
    // call.
    sensor::State().units[5].averages = 77;
    KvDACQGetInternalSettings(5, &copy);  // off line: copied, not made active
    EXPECT_EQ(copy.averages, 77);
    EXPECT_EQ(KvDACQGetActiveUnit(), 0);
    EXPECT_TRUE(Wrappers::Log().empty());
}

TEST_F(SensorTest, HardwareSettingsAndTheirCodes) {
    OnLine();
    int fe = 0, type = 0, code = 0, pixels = 0, minMs = 0, maxMs = 0;
    Unit().minIntegrationTimeMs = 2.9;
    // Times are returned as ints: the stored minimum of 2.9 comes back as 2.
    EXPECT_EQ(KvDACQHardwareSettingsVB(&fe, &type, &code, &pixels, &minMs, &maxMs), 1);
    EXPECT_EQ((std::vector<int>{fe, type, code, pixels, minMs, maxMs}),
              (std::vector<int>{9, 6, 42, 1024, 2, 520000}));
    // A configuration answer of 0 makes both hardware-settings calls return -2. A failing
    // sensor-parameter read gives -3, and an off-line unit gives -1.
    fake::FAKE_HOOK(GetActualConfigurationEx)::answer = [](int32_t, void*, int32_t) { return 0; };
    EXPECT_EQ(KvDACQGetHardwareSettings(0), -2);
    EXPECT_EQ(KvDACQHardwareSettingsVB(&fe, &type, &code, &pixels, &minMs, &maxMs), -2);
    fake::FAKE_HOOK(GetActualConfigurationEx)::answer = nullptr;
    Wrappers::FailNext("Quorrel_HWConfig_GetSensorParamsEx2");
    EXPECT_EQ(KvDACQGetHardwareSettings(0), -3);
    KvDACQCloseComm();
    EXPECT_EQ(KvDACQGetHardwareSettings(0), -1);
}

// A 4096-pixel sensor fails the opening with -2. The unit is left off line, with no raw-data
// record and no scan taken.
TEST_F(SensorTest, ASensorOfMoreThan2048PixelsIsRefusedAndTheOpeningEndsOffLine) {
    fake::S().pixels = 4096;
    KvDACQInitSettings();
    EXPECT_EQ(KvDACQOpenComm(0), -2);
    EXPECT_EQ(KvDACQOnLine(), 0);
    EXPECT_EQ(Unit().rawData, nullptr);
    EXPECT_EQ(fake::S().scanCount, 0);
}

TEST_F(SensorTest, SettersStoreAndSend) {
    OnLine();
    fake::FAKE_HOOK(ParaSetAverageNumber)::answer = [](int32_t* n, int32_t) {
        *n = 50;
        return 0;
    };
    // The result is the count the wrapper writes back, 50, not the 99 that was asked for.
    EXPECT_EQ(KvDACQSetAverages(99), 50);
    fake::FAKE_HOOK(ParaSetAverageNumber)::answer = nullptr;
    Wrappers::FailNext("Quorrel_ParaSetAverageNumber");
    // A failing send returns -2 but still stores the request, for averages as well as for work
    // mode.
    EXPECT_EQ(KvDACQSetAverages(3), -2);
    EXPECT_EQ(Unit().averages, 3);
    Wrappers::FailNext("Quorrel_ParaSetSensorWorkMode");
    EXPECT_EQ(KvDACQSetWorkMode(8), -2);
    EXPECT_EQ(Unit().workMode, 8);
    // Trigger modes 0, 1 and 2 store work modes 1, 4 and 8. Modes 3 and -1 still end with 8
    // stored.
    for (auto [mode, stored] : {std::pair{0, 1}, {1, 4}, {2, 8}, {3, 8}, {-1, 8}}) {
        KvDACQSetTriggerMode(mode);
        EXPECT_EQ(Unit().workMode, stored) << mode;
    }
    EXPECT_EQ(KvDACQSetPCTimeout(1234), 1234);
    // The active length is taken as given, even though 5000 is beyond the sensor's pixel count.
    EXPECT_EQ(KvDACQSetArrayActiveLength(5000), 5000);
    EXPECT_EQ(KvDACQGetArrayActiveLength(), 5000);

    Wrappers::ClearLog();
    EXPECT_EQ(KvDACQSetWarnings(1), 1);
    EXPECT_EQ(KvDACQSetErrors(0), 1);
    int code = 0;
    fake::FAKE_HOOK(GetErrorCode)::answer = [](QuorrelErrorRecord* r) {
        r->code = 506;
        return 0;
    };
    // KvDACQGetErrorCode returns the wrapper's 0 and copies the code out of the error record.
    EXPECT_EQ(KvDACQGetErrorCode(&code), 0);
    EXPECT_EQ(code, 506);
    EXPECT_EQ(Wrappers::Log(), (Log{"Quorrel_WarningMessagesEx(6, 1, 1)", "Quorrel_ErrorMessages(0)",
                                    "Quorrel_GetErrorCode(p)"}));
    Wrappers::FailNext("Quorrel_WarningMessagesEx");
    Wrappers::FailNext("Quorrel_ErrorMessages");
    // When their calls fail, the warnings setter returns -2 and the errors setter returns -1.
    EXPECT_EQ(KvDACQSetWarnings(0), -2);
    EXPECT_EQ(KvDACQSetErrors(5), -1);

    const WavelengthPolynomial poly{{400.0, 0.5, 1e-5, 0.0, 0.0}};
    Wrappers::ClearLog();
    // Setting the polynomials returns 0 and sends a single sensor-parameter change. The stored
    // coefficients then read back unchanged.
    EXPECT_EQ(KvDACQSetWavelengthPolynomials(&poly), 0);
    EXPECT_EQ(Wrappers::Log(), (Log{"Quorrel_HWConfig_ChangeSensorParamsEx2(0, p, 1, 1)"}));
    WavelengthPolynomial back{};
    EXPECT_EQ(KvDACQGetWavelengthPolyCoefficients(&back), 1);
    EXPECT_EQ(back.c[2], 1e-5);
}

TEST_F(SensorTest, DemoModeOpensAndSetsWithoutQuorrel) {
    // Every call reports 107. An argument of 3 turns demo mode on, and a later 0 leaves it on.
    EXPECT_EQ(KvDACQDLLversion(0), 107);
    EXPECT_EQ(sensor::State().demoMode, 0);
    EXPECT_EQ(KvDACQDLLversion(3), 107);
    EXPECT_EQ(KvDACQDLLversion(0), 107);  // nothing switches it off
    KvDACQInitSettings();
    // In demo mode the opening, the setters and the limit refresh all succeed without any logged
    // Quorrel call. They leave fixed values behind: polynomial 380 and 0.5, a 10 ms minimum and a
    // 65535 intensity maximum.
    EXPECT_EQ(KvDACQOpenComm(0), 1);
    EXPECT_EQ(KvDACQGetHardwareSettings(0), 1);
    WavelengthPolynomial poly{};
    KvDACQGetWavelengthPolyCoefficients(&poly);
    EXPECT_EQ(poly.c[0], 380.0);
    EXPECT_EQ(poly.c[1], 0.5);
    EXPECT_EQ(KvDACQSetIntegrationTime(70000.0f), 70000.0f);
    EXPECT_EQ(KvDACQSetAverages(4), 4);
    EXPECT_EQ(KvDACQSetWorkMode(4), 1);
    KvDACQGetInternalSettings(-1, nullptr);
    EXPECT_EQ(Unit().minIntegrationTimeMs, 10.0);
    EXPECT_EQ(Unit().maxIntensity, 65535);
    EXPECT_EQ(KvDACQCloseComm(), 1);
    EXPECT_TRUE(Wrappers::Log().empty());
}

TEST_F(SensorTest, ShortDelaysSleepLongOnesWaitOnTheClock) {
    // Below 200 ms the delay is a single pause of the full length. At 200 ms it pauses in slices
    // until the monotonic clock has moved on by at least 0.2 s.
    DelayMilliSeconds(199);
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{199});
    clock.ClearRecords();
    const double start = win::MonotonicSeconds();
    DelayMilliSeconds(200);
    EXPECT_GE(win::MonotonicSeconds() - start, 0.2);
    EXPECT_GT(clock.Pauses().size(), 1u);  // sliced, not one sleep
    // The system time is counted in seconds within a day, from 0 up to but not including 86400.
    const double t = _GetSystemTime2();
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 86400.0);
}

TEST_F(SensorTest, DirectTalkOpensAndClosesInterfaceOne) {
    // This opens interface 1 and initialises it, then closes it again at once, without any of the
    // opening's parameter steps.
    EXPECT_EQ(directtalk(), 1);
    EXPECT_EQ(Wrappers::Log(), (Log{"Quorrel_OpenOperationElectronicsDevice(0, 6, 1)",
                                    "Quorrel_InitializeOperationElectronics(0, 1)",
                                    "Quorrel_DeInitializeOperationElectronics(1)",
                                    "Quorrel_CloseOperationElectronics(1)"}));
}

TEST_F(SensorTest, QuorrelIsLoadedByTheAbsolutePathOfTheLinkedLibrary) {
    EXPECT_EQ(KvDACQstartDLL(), 1);
    ASSERT_NE(sensor::State().libraryHandle, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&Quorrel_GetErrorCode), &info), 0);
    EXPECT_EQ(info.dli_fname[0], '/');
    EXPECT_EQ(KvDACQstartDLL(), 1);  // frees the first handle
    // Stopping clears the handle. Stopping again with no handle still returns 1.
    EXPECT_EQ(KvDACQstopDLL(), 1);
    EXPECT_EQ(sensor::State().libraryHandle, nullptr);
    EXPECT_EQ(KvDACQstopDLL(), 1);
}

TEST(QuorrelBinding, EveryOrdinalIsBoundAndAMissingOneIsNamed) {
    sensor::QuorrelEntries entries{};
    std::vector<QuorrelOrdinalEntry> table;
    static int dummy;
    // One table row is built per ordinal, all pointing at the same dummy. An empty message means
    // every ordinal was found with an entry.
    for (uint32_t ordinal : sensor::kQuorrelOrdinals) table.push_back({ordinal, "x", &dummy});
    EXPECT_EQ(sensor::BindQuorrelEntries(table.data(), static_cast<uint32_t>(table.size()), entries), "");
    EXPECT_EQ(reinterpret_cast<void*>(entries.GetSpectraEx), &dummy);
    // A row without an entry and a missing row are both reported, by ordinal, in a single message.
    table[10].entry = nullptr;                   // 16, present without an entry
    table.erase(table.begin() + 38);             // 177, absent
    const std::string message = sensor::BindQuorrelEntries(table.data(), static_cast<uint32_t>(table.size()), entries);
    EXPECT_NE(message.find("16, 177"), std::string::npos) << message;
    // The member GetSpectra stays null after the failed binding.
    EXPECT_EQ(entries.GetSpectra, nullptr);

    // Loading with an ordinal missing fails as a library with an unresolved
    // import: the message, and the process does not go on.
    EXPECT_EXIT(sensor::LoadQuorrelEntries(table.data(), static_cast<uint32_t>(table.size())),
                testing::ExitedWithCode(sensor::kLoadFailureExitCode),
                "KvUSB2SensorInterface cannot load: Quorrel does not provide the ordinals 16, 177");
}

TEST(QuorrelBinding, QuorrelsTableGivesEachMemberTheExportOfItsName) {
    const char* names[] = {
#define FAKE_NAME_ROW(member) FAKE_NAME(member),
        FAKE_QUORREL_ENTRIES(FAKE_NAME_ROW)
#undef FAKE_NAME_ROW
    };
    // The names come from the same entry list, in member order, so their count must equal the
    // number of ordinals.
    static_assert(std::size(names) == std::size(sensor::kQuorrelOrdinals));
    const sensor::QuorrelEntries entries = sensor::LoadQuorrelEntries(Quorrel_OrdinalTable, Quorrel_OrdinalCount);
    // The loaded entries are read as an array of pointers. This relies on member k belonging to
    // kQuorrelOrdinals[k].
    void* const* bound = reinterpret_cast<void* const*>(&entries);
    for (size_t k = 0; k < std::size(names); ++k) {
        const QuorrelOrdinalEntry* row = std::find_if(Quorrel_OrdinalTable, Quorrel_OrdinalTable + Quorrel_OrdinalCount,
                                                      [&](const auto& r) { return r.ordinal == sensor::kQuorrelOrdinals[k]; });
        ASSERT_NE(row, Quorrel_OrdinalTable + Quorrel_OrdinalCount) << sensor::kQuorrelOrdinals[k];
        EXPECT_STREQ(row->name, names[k]) << "ordinal " << row->ordinal;
        EXPECT_EQ(bound[k], row->entry) << names[k];
    }
    // This spot-checks one member against the address of the linked Quorrel function of the same
    // name.
    EXPECT_EQ(reinterpret_cast<void*>(entries.ParaSetFlashPolarity), reinterpret_cast<void*>(&Quorrel_ParaSetFlashPolarity));
}

}  // namespace
