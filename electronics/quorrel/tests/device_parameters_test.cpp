/*
 * Puts a FakeTransport through the common parameter setters and getters, and through acquisition
 * start, burst suspension, transfer sizing, warnings, locks and range checks. kParameters lists
 * each case as a preparation step, one call, the expected result, the expected error triple and an
 * optional check of what the device then holds. FollowTheParameterTable builds a fresh device for
 * each row, so rows never affect each other. The DeviceLogic tests compare the fake's recorded
 * transport calls, such as "mode N write" and "buffer N", with counts derived from pixels, bursts
 * and sub-scans.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_transport.h"
#include "platform/win/file_time.h"

using namespace quorrel;

namespace {

using Triple = ErrorTriple;

// The 9,9,9 marker is written into the error record before each call, so a triple still equal to
// it shows the call never wrote the record. The two other triples expect an info of 0.
constexpr Triple kUntouched{9, 9, 9};
constexpr Triple kLimited{kLevelLimitedValue, kCodeInvalidParameter, 0};
constexpr Triple kInvalid{kLevelIgnored, kCodeInvalidParameter, 0};

// The what text doubles as the gtest parameter name, so it must stay unique and use only letters,
// digits and underscores.
struct ParameterCase {
    const char* what;
    std::function<void(FakeTransport&)> before;
    std::function<bool(FakeTransport&)> call;
    bool result;
    Triple record;
    // What the device holds afterwards, or null when the record and result say it all.
    std::function<void(FakeTransport&)> check;
};
// Lets gtest print a failing case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const ParameterCase& c) { return out << c.what; }

auto setInt(int id, int value) {
    return [id, value](FakeTransport& d) { return d.SetParameterInt(id, value, 0); };
}
auto nothing() {
    return [](FakeTransport&) {};
}
// The output starts at -12345, so a getter that succeeds without writing is caught. The error
// level is cleared only after FollowTheParameterTable has already compared the call's triple.
auto expectInt(int id, int expected) {
    return [id, expected](FakeTransport& d) {
        int out = -12345;
        d.GetErrorRecord()->level = 0;
        EXPECT_TRUE(d.GetParameterInt(id, &out, 0));
        EXPECT_EQ(out, expected) << "parameter " << id;
    };
}
auto inWorkMode(int mode) {
    return [mode](FakeTransport& d) { d.workMode = mode; };
}
auto inSensorMode(int mode) {
    return [mode](FakeTransport& d) { d.sensorWorkMode = mode; };
}

// A false result with kLimited still stores the limited value: a trigger timeout of 50 fails but
// reads back 100. A null check means only the result and the triple are compared.
const ParameterCase kParameters[] = {
    {"AveragesZeroBecomeOne", nothing(), setInt(16, 0), true, kLimited, expectInt(16, 1)},
    {"AveragesAboveTheLimitBecomeTheLimit", nothing(), setInt(16, 101), true, kLimited, expectInt(16, 100)},
    {"AveragesInTheLimitAreTaken", nothing(), setInt(16, 100), true, kUntouched, expectInt(16, 100)},
    {"AveragesOfLargeAveragingModesGoTo30000", inSensorMode(0xFF06), setInt(16, 30000), true, kUntouched,
     expectInt(16, 30000)},
    {"BurstAbove30000Becomes30000", inWorkMode(2), setInt(16, 30001), true, kLimited, expectInt(16, 30000)},
    {"BurstOfZeroBecomesOne", inWorkMode(2), setInt(16, 0), true, kLimited, expectInt(16, 1)},
    {"CountInAnUnknownWorkModeIsRefused", inWorkMode(3), setInt(16, 5), false, kInvalid, nullptr},
    {"TriggerTimeoutBelow100IsLimitedAndFails", nothing(), setInt(29, 50), false, kLimited, expectInt(29, 100)},
    {"TriggerTimeoutAboveEightHoursIsLimitedAndFails", nothing(), setInt(29, 28'800'001), false, kLimited,
     expectInt(29, 28'800'000)},
    {"TriggerTimeoutInRangeIsTaken", nothing(), setInt(29, 5000), true, kUntouched, expectInt(29, 5000)},
    {"LongTimeModesAreAcceptedHere", nothing(), setInt(12, 7), true, kUntouched, nullptr},
    {"LongestTimeModeIsAcceptedHere", nothing(), setInt(13, 7), true, kUntouched, nullptr},
    {"WorkModeOptionIsAcceptedHere", nothing(), setInt(22, 7), true, kUntouched, nullptr},
    {"MultParameterWorkModeIsAcceptedHere", nothing(), setInt(23, 7), true, kUntouched, nullptr},
    {"MuxModeWithoutMultiplexerIsIgnored", nothing(), setInt(17, 2), true, kUntouched, expectInt(17, 0)},
    {"MuxChannelsWithoutMultiplexerAreRefused", nothing(), setInt(18, 1), false,
     {kLevelNotDone, kCodeInvalidParameter, kInfoMuxChannelOutOfRange}, expectInt(18, -1)},
    {"MuxActiveChannelWithoutMultiplexerIsRefused", nothing(), setInt(19, 1), false,
     {kLevelNotDone, kCodeInvalidParameter, kInfoMuxChannelOutOfRange}, expectInt(19, 0)},
    {"PassCountIsReadOnly", nothing(), setInt(20, 2), false, kInvalid, expectInt(20, 1)},
    {"SubScansOfOneAreTakenInAnyMode", nothing(), setInt(30, 1), true, kUntouched, expectInt(30, 1)},
    {"SubScansNeedTheirSensorMode", nothing(), setInt(30, 4), false,
     {kLevelIgnored, kCodeInvalidParameter, kInfoNotForWorkMode}, expectInt(30, 1)},
    {"SubScansInTheirSensorMode", inSensorMode(0xFF26), setInt(30, 4), true, kUntouched, expectInt(30, 4)},
    {"NegativeSubScansAreRefused", inSensorMode(0xFF26), setInt(30, -1), false, kInvalid, expectInt(30, 1)},
    {"UnknownIntIsRefused", nothing(), setInt(27, 1), false, kInvalid, nullptr},
    {"UnknownDoubleIsRefused", nothing(), [](FakeTransport& d) { return d.SetParameterDouble(12, 1.0); }, false,
     kInvalid, nullptr},
    {"UnknownFlagTouchesNothing", nothing(), [](FakeTransport& d) { return d.SetParameterFlag(27, 1, 0); }, false,
     kUntouched, nullptr},
    {"FlashPolarityIsAcceptedHere", nothing(), [](FakeTransport& d) { return d.SetParameterFlag(25, 1, 0); }, true,
     kUntouched, nullptr},
    {"UnknownDoubleGetterTouchesNothing", nothing(),
     [](FakeTransport& d) {
         // The call reports true if the getter succeeds or writes its output, so the expected
         // false shows that double id 15 is refused without touching the output or the record.
         double out = 7.0;
         return d.GetParameterDouble(15, &out, 0) || out != 7.0;
     },
     false, kUntouched, nullptr},
    {"UnknownIntGetterIsRefused", nothing(),
     [](FakeTransport& d) {
         int out = 0;
         return d.GetParameterInt(24, &out, 0);
     },
     false, kInvalid, nullptr},
    {"IntGetterWithoutOutputIsRefused", nothing(), [](FakeTransport& d) { return d.GetParameterInt(16, nullptr, 0); },
     false, kInvalid, nullptr},
    {"FlagGetterChecksOnlyItsIdAndOutput", nothing(),
     [](FakeTransport& d) {
         // Id 26 succeeds and id 27 fails. The 27 failure is what writes kInvalid, which is why a
         // true result comes with that triple.
         uint8_t out = 0;
         return d.GetParameterFlag(26, &out, 0) && !d.GetParameterFlag(27, &out, 0);
     },
     true, kInvalid, nullptr},
    {"IntegrationTimeIsReadInWholeMilliseconds", [](FakeTransport& d) { d.integrationTime1 = 2.5; },
     [](FakeTransport& d) {
         // 2.5 ms is read back as the whole number 3.
         int out = 0;
         return d.GetParameterInt(11, &out, 0) && out == 3;
     },
     true, kUntouched, nullptr},
    {"CountOfBurstModeIsTheBurstCount",
     [](FakeTransport& d) {
         // In burst work mode, parameter 16 reports the burst count of 12 and not the averages of
         // 4. The call does nothing, so only the check matters.
         d.workMode = 2;
         d.burstCount = 12;
         d.averages = 4;
     },
     [](FakeTransport&) { return true; }, true, kUntouched, expectInt(16, 12)},
    {"BurstNeedsABurstSensorModeSix", inSensorMode(6), setInt(15, 2), false,
     {kLevelIgnored, kCodeNotSupported, kInfoNotSupported}, expectInt(15, 0)},
    {"BurstNeedsABurstSensorModeSeven", inSensorMode(7), setInt(15, 2), false,
     {kLevelIgnored, kCodeNotSupported, kInfoNotSupported}, expectInt(15, 0)},
    {"BurstInASensorModeThatHasIt", inSensorMode(0xFF26), setInt(15, 2), true, kUntouched,
     [](FakeTransport& d) {
         // Entering burst mode sends one "mode 2" call, without the "write" that PrepareTransfer
         // adds.
         EXPECT_EQ(d.workMode, 2);
         EXPECT_EQ(d.calls, std::vector<std::string>{"mode 2"});
     }},
    {"NoOtherWorkModeInBurstRecordMode", inSensorMode(0xFF28), setInt(15, 1), false,
     {kLevelIgnored, kCodeNotAvailable, kInfoInvalidUse}, expectInt(15, 0)},
    {"UnknownWorkModeKeepsTheOldOne", inWorkMode(1), setInt(15, 3), false, kInvalid, expectInt(15, 1)},
    {"EnteringBurstRecordModeRunsBurstsOfThree", nothing(), setInt(21, 0xFF28), true, kUntouched,
     [](FakeTransport& d) {
         // Switching the sensor mode to 0xFF28 also forces burst work mode with bursts of 3.
         EXPECT_EQ(d.workMode, 2);
         EXPECT_EQ(d.burstCount, 3);
     }},
    {"LeavingBurstRecordModeRunsSingleScans",
     [](FakeTransport& d) {
         // Leaving 0xFF28 resets the work mode to single scans and the averages to 1 while storing
         // the new sensor mode.
         d.sensorWorkMode = 0xFF28;
         d.workMode = 2;
         d.averages = 9;
     },
     setInt(21, 3), true, kUntouched,
     [](FakeTransport& d) {
         EXPECT_EQ(d.workMode, 0);
         EXPECT_EQ(d.averages, 1);
         EXPECT_EQ(d.sensorWorkMode, 3);
     }},
};

class DeviceParameters : public QuorrelTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(DeviceParameters, FollowTheParameterTable) {
    const ParameterCase& c = GetParam();
    FakeTransport device;
    c.before(device);
    // The marker is set after the preparation step, so anything the preparation writes to the
    // record cannot match or hide the call's triple.
    device.Error().level = kUntouched.level;
    device.Error().code = kUntouched.code;
    device.Error().info = kUntouched.info;
    EXPECT_EQ(c.call(device), c.result);
    EXPECT_EQ(TripleOf(device.Error()), c.record);
    if (c.check) c.check(device);
}

// Each instantiated test is named after the case's what text instead of its index.
INSTANTIATE_TEST_SUITE_P(Device, DeviceParameters, ::testing::ValuesIn(kParameters),
                         [](const ::testing::TestParamInfo<ParameterCase>& info) {
                             return std::string(info.param.what);
                         });

class DeviceLogic : public QuorrelTest {};

TEST_F(DeviceLogic, AnAverageCountTakenAsGivenClearsTheLimitedMark) {
    FakeTransport device;
    int count = 500;
    // 500 is above the default limit and comes back through the pointer as 100, with
    // averagesLimited set.
    ASSERT_TRUE(device.SetAverageNumber(&count));
    EXPECT_EQ(count, 100);
    EXPECT_TRUE(device.averagesLimited);
    count = 20;
    ASSERT_TRUE(device.SetAverageNumber(&count));
    EXPECT_EQ(count, 20);
    EXPECT_FALSE(device.averagesLimited);
    // The stored count re-checked under a lower limit is limited again.
    device.maxAverages = 10;
    ASSERT_TRUE(device.SetAverageNumber(nullptr));
    EXPECT_EQ(device.averages, 10);
    EXPECT_TRUE(device.averagesLimited);
}

TEST_F(DeviceLogic, AverageLimitsByMode) {
    FakeTransport device;
    int out = 0;
    // Burst mode 2 allows 30000 and modes 0 and 1 allow 100; both -1 and 3 get a limit of 1 and
    // still return true.
    for (auto [mode, limit] : {std::pair{-1, 1}, {0, 100}, {1, 100}, {2, 30000}, {3, 1}}) {
        ASSERT_TRUE(device.GetAverageNumberLimit(mode, &out));
        EXPECT_EQ(out, limit) << mode;
    }
    EXPECT_FALSE(device.GetAverageNumberLimit(1, nullptr));
    EXPECT_EQ(device.Error().code, kCodeInvalidParameter);
}

TEST_F(DeviceLogic, ADarkAcquisitionInBurstModeRunsAsAveragingOrSingleScanUntilResumed) {
    // A dark start (StartAcquisition(0)) in burst mode drops to averaging mode 1 when averages
    // exceed 1, otherwise to single-scan mode 0, and marks the burst as suspended. 512 pixels give
    // a buffer of 1024.
    for (auto [averages, darkMode] : {std::pair{5, 1}, {1, 0}}) {
        FakeTransport device;
        device.workMode = 2;
        device.burstCount = 7;
        device.averages = averages;
        device.transferPixels = 512;
        ASSERT_TRUE(device.StartAcquisition(0));
        EXPECT_EQ(device.workMode, darkMode);
        EXPECT_TRUE(device.burstSuspended);
        // One scan's transfer, not seven.
        EXPECT_EQ(device.calls, (std::vector<std::string>{"mode " + std::to_string(darkMode) + " write", "buffer 1024"}));
        ASSERT_TRUE(device.ResumeBurstMode());
        EXPECT_EQ(device.workMode, 2);
        EXPECT_FALSE(device.burstSuspended);
        // A second ResumeBurstMode keeps burst mode 2.
        ASSERT_TRUE(device.ResumeBurstMode());
        EXPECT_EQ(device.workMode, 2);
    }
}

TEST_F(DeviceLogic, SuspendBurstModeOnlyInBurstMode) {
    FakeTransport device;
    device.workMode = 1;
    device.burstSuspended = 1;
    // Outside burst mode, the suspend call only clears the flag. In burst mode with 3 averages it
    // moves to averaging mode 1.
    ASSERT_TRUE(device.SuspendBurstMode());
    EXPECT_FALSE(device.burstSuspended);
    EXPECT_EQ(device.workMode, 1);
    device.workMode = 2;
    device.averages = 3;
    ASSERT_TRUE(device.SuspendBurstMode());
    EXPECT_TRUE(device.burstSuspended);
    EXPECT_EQ(device.workMode, 1);
}

TEST_F(DeviceLogic, PrepareTransferSizesTheBufferInWords) {
    FakeTransport device;
    device.transferPixels = 256;
    device.workMode = 2;
    device.burstCount = 4;
    device.subScans = 3;
    ASSERT_TRUE(device.PrepareTransfer(1));
    // The buffer figure is twice pixels times bursts times sub-scans: 256 x 4 x 3 x 2 = 6144.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mode 2 write", "buffer 6144"}));

    device.calls.clear();
    device.workMode = 0;
    device.dataRead = false;
    ASSERT_TRUE(device.PrepareTransfer(1));
    // In mode 0 with dataRead false, a buffer of 0 is requested.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mode 0 write", "buffer 0"}));

    device.calls.clear();
    // An unknown acquisition type is refused before any transport call.
    EXPECT_FALSE(device.PrepareTransfer(2));
    EXPECT_EQ(device.Error().code, kCodeInvalidParameter);
    EXPECT_TRUE(device.calls.empty());

    // When the work-mode write fails, StartAcquisition stops after that call and never sizes the
    // buffer.
    device.workModeResult = false;
    EXPECT_FALSE(device.StartAcquisition(1));
    EXPECT_EQ(device.calls, std::vector<std::string>{"mode 0 write"});
}

TEST_F(DeviceLogic, StartAcquisitionClearsTheErrorSignalsTheWorkerAndNotesTheStart) {
    FakeTransport device;
    device.Error() = {kLevelLimitedValue, kCodeInvalidParameter, 816, "Quorrel_GetSpectra"};
    win::SetEvent(device.acquisitionDoneEvent);
    const uint64_t before = win::FileTimeNow();
    // The start zeroes level, code and info but keeps the function name. It resets
    // acquisitionDoneEvent, sets startEvent, and stamps acquisitionStartTime between the two
    // FileTimeNow readings.
    ASSERT_TRUE(device.StartAcquisition(1));
    EXPECT_EQ(device.Error().level, 0);
    EXPECT_EQ(device.Error().code, 0);
    EXPECT_EQ(device.Error().info, 0);
    EXPECT_STREQ(device.Error().function, "Quorrel_GetSpectra");
    EXPECT_EQ(win::WaitForSingleObject(device.acquisitionDoneEvent, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::WaitForSingleObject(device.startEvent, 0), win::WAIT_OBJECT_0);
    EXPECT_GE(device.acquisitionStartTime, before);
    EXPECT_LE(device.acquisitionStartTime, win::FileTimeNow());
}

TEST_F(DeviceLogic, AnInactiveInterfaceNamedByTheCallerStillAcquires) {
    FakeTransport device;
    ASSERT_TRUE(device.Open(3, 6, 0, 0, 0, nullptr));
    ASSERT_TRUE(device.InitializeOperationElectronics(0));
    // The interface is made inactive after initialization, and the worker still logs a start and a
    // transfer.
    ASSERT_TRUE(device.SetInterfaceActive(0));
    ASSERT_TRUE(device.StartAcquisition(1));
    // Returns once the worker has acquired, instead of waiting for ever.
    EXPECT_TRUE(device.WaitForAcquisition());
    EXPECT_EQ(device.Log(), (std::vector<std::string>{"start", "transfer"}));
}

TEST_F(DeviceLogic, WarningsLocksAndCallback) {
    FakeTransport device;
    // A warning is enabled only when all its bits are set in the mask: 6 covers 2 and 6, but 3
    // fails because 6 & 3 is 2.
    device.warningsEnabled = 6;
    EXPECT_TRUE(device.IsWarningEnabled(2));
    EXPECT_TRUE(device.IsWarningEnabled(6));
    EXPECT_FALSE(device.IsWarningEnabled(1));
    EXPECT_FALSE(device.IsWarningEnabled(3));
    int16_t bits = 0;
    ASSERT_TRUE(device.GetEnabledWarnings(&bits));
    EXPECT_EQ(bits, 6);
    EXPECT_FALSE(device.GetSupportedWarnings(nullptr));

    // An unlock without a matching lock fails with an aborted triple, and a second lock on the
    // same index fails until it is unlocked.
    EXPECT_FALSE(device.ParaUnlock(0));
    EXPECT_EQ(TripleOf(device.Error()),
              (Triple{kLevelIgnored, kCodeAborted, kInfoInvalidUse}));
    EXPECT_TRUE(device.ParaLock(0));
    EXPECT_FALSE(device.ParaLock(0));
    EXPECT_TRUE(device.ParaUnlock(0));

    device.Error() = {};
    // A null callback is refused without writing the cleared error level.
    EXPECT_FALSE(device.ParaSet_CallBack_Acq_Status(nullptr, 5));
    EXPECT_EQ(device.Error().level, 0);
    EXPECT_TRUE(device.ParaSet_CallBack_Acq_Status([](int32_t, int32_t, int32_t, int32_t) {}, 0));
}

TEST_F(DeviceLogic, ScanCountersSpecBufferAndTriggerDelayByRange) {
    FakeTransport device;
    int a = 0, b = 0;
    // With both outputs null the call succeeds. With outputs in the default sensor mode it is
    // refused, and in mode 0xFF20 it is allowed.
    EXPECT_TRUE(device.GetScanCounters(nullptr, nullptr));
    EXPECT_FALSE(device.GetScanCounters(&a, &b));
    EXPECT_EQ(TripleOf(device.Error()),
              (Triple{kLevelIgnored, kCodeNotAvailable, kInfoNotForWorkMode}));
    device.sensorWorkMode = 0xFF20;
    EXPECT_TRUE(device.GetScanCounters(&a, &b));
    // The spectra buffer is not offered in that mode, though the counters are.
    EXPECT_FALSE(device.ParaSetSpecBuffer(10));
    device.sensorWorkMode = 49;
    // In sensor mode 49 the spectra buffer accepts up to 256, and the trigger delay accepts up to
    // 0xFFFF.
    EXPECT_TRUE(device.ParaSetSpecBuffer(256));
    EXPECT_FALSE(device.ParaSetSpecBuffer(257));
    EXPECT_EQ(device.Error().code, kCodeInvalidParameter);
    EXPECT_TRUE(device.ParaSetTriggerDelay(0xFFFF));
    EXPECT_FALSE(device.ParaSetTriggerDelay(0x10000));
}

TEST_F(DeviceLogic, DarkCorrectionOverTheFirstPixels) {
    FakeTransport device;
    // The index checks apply only when enabling: (0, 9) passes while (3, 2), (0, 10) and (-1, 2)
    // fail, and disabling accepts (50, 2).
    EXPECT_TRUE(device.ParaSetDarkCurrCorrModeOverFirstPixel(true, 0, 9));
    EXPECT_FALSE(device.ParaSetDarkCurrCorrModeOverFirstPixel(true, 3, 2));
    EXPECT_EQ(device.Error().info, kInfoInvalidIndex);
    EXPECT_FALSE(device.ParaSetDarkCurrCorrModeOverFirstPixel(true, 0, 10));
    EXPECT_FALSE(device.ParaSetDarkCurrCorrModeOverFirstPixel(true, -1, 2));
    EXPECT_TRUE(device.ParaSetDarkCurrCorrModeOverFirstPixel(false, 50, 2));
}

}  // namespace
