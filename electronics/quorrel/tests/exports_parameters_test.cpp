// The acquisition-parameter exports on recording devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "box_fixture.h"
#include "error_codes.h"
#include "last_error.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_parameters.h"
#include "recording_device.h"

using namespace quorrel;

namespace {

class ParameterExports : public QuorrelBoxTest {
protected:
    RecordingDevice* install(int id) {
        auto* device = new RecordingDevice;
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, kTypeUsb, device));
        return device;
    }
    // Only level, code and info; the tests check interfaceId apart when they need it.
    static ErrorTriple recorded() {
        const QuorrelErrorRecord r = CopyLastError();
        return {r.level, r.code, r.info};
    }
    // True if the call string appears anywhere in the device's log, not only as the last entry.
    static bool called(const RecordingDevice& d, const std::string& call) {
        return std::find(d.calls.begin(), d.calls.end(), call) != d.calls.end();
    }
    win::RecordingMessageSink sink;
};

TEST_F(ParameterExports, NullVariablesAreRefusedWithTheInterfaceId) {
    install(2);
    // For GetIntensityLimits only max is null; v is uninitialised, but only its address is passed.
    const std::function<int32_t()> calls[] = {
        [] { return Quorrel_ParaSetIntegrationTime(nullptr, 2); },
        [] { return Quorrel_ParaSetIntegrationTime2(nullptr, 2); },
        [] { return Quorrel_ParaSetIntegrationTime3(nullptr, 2); },
        [] { return Quorrel_ParaSetIntegrationTimeForDeleting(nullptr, 2); },
        [] { return Quorrel_ParaSetExtTriggTimeout(nullptr, 2); },
        [] { return Quorrel_ParaSetAverageNumber(nullptr, 2); },
        [] { int32_t v; return Quorrel_ParaGetIntensityLimits(&v, nullptr, 2); },
        [] { return Quorrel_ParaGetAverageNumberLimit(nullptr, 2); },
        [] { return Quorrel_ParaGetBurstNumberLimit(nullptr, 2); },
        [] { return Quorrel_ParaGetHardwareFlashMode(nullptr, 2); },
    };
    for (const auto& call : calls) {
        // Box state is reset before each call, so every refusal must show exactly one box.
        ResetErrorBoxesForTesting();
        const size_t before = sink.Boxes().size();
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(recorded(), (ErrorTriple{5, 505, 0}));
        EXPECT_EQ(CopyLastError().interfaceId, 2);
        EXPECT_EQ(sink.Boxes().size() - before, 1u);
    }
}

TEST_F(ParameterExports, SetsReadTheValueInEffectBack) {
    RecordingDevice& device = *install(3);
    double ms = 0.5;
    // The recording device answers double reads with 12.5 and int reads with 42. So each set hands
    // back the value read from the device, not the value asked for.
    EXPECT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    EXPECT_EQ(ms, 12.5);
    int32_t whole = 7;
    EXPECT_EQ(Quorrel_ParaSetIntegrationTime2(&whole, 3), 0);
    EXPECT_TRUE(called(device, "SetParameterInt 12 7 0"));
    EXPECT_EQ(device.calls.back(), "GetParameterInt 11 * 0");  // parameter 11 in whole milliseconds
    EXPECT_EQ(whole, 42);

    // A limited value is written, comes back, and the record keeps level 7.
    device.refusals["SetParameterDouble"] = {kLevelLimitedValue, 0, kInfoAcquisitionTimeAdapted};
    ms = 0.001;
    EXPECT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), -1);
    EXPECT_EQ(recorded(), (ErrorTriple{7, 0, 816}));
    EXPECT_EQ(ms, 12.5);
    EXPECT_EQ(device.calls.back(), "GetParameterDouble 11 * 0");
}

TEST_F(ParameterExports, AnInterfaceOpenButNotInitialised) {
    RecordingDevice& device = *install(4);
    // Open but not initialised: the integration-time set and both limit reads fail with 507 and
    // leave their variables untouched. The trigger timeout still writes and reads 42 back.
    device.MarkOpen(true, false);
    double ms = 0.5;
    EXPECT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 4), -1);
    EXPECT_EQ(recorded(), (ErrorTriple{5, 507, 0}));
    EXPECT_EQ(ms, 0.5);
    int32_t timeout = 500;
    EXPECT_EQ(Quorrel_ParaSetExtTriggTimeout(&timeout, 4), 0);
    EXPECT_EQ(timeout, 42);
    int32_t limit = -5;
    EXPECT_EQ(Quorrel_ParaGetAverageNumberLimit(&limit, 4), -1);
    EXPECT_EQ(Quorrel_ParaGetBurstNumberLimit(&limit, 4), -1);
    EXPECT_EQ(recorded(), (ErrorTriple{5, 507, 0}));
    EXPECT_EQ(limit, -5);
}

TEST_F(ParameterExports, AveragesSwitchAveragingAndReadTheCountBack) {
    RecordingDevice& device = *install(5);
    int32_t averages = 1;
    EXPECT_EQ(Quorrel_ParaSetAverageNumber(&averages, 5), 0);
    // A count of 1 writes 0 to parameter 15, switching averaging off. A count of 5 writes 1 there
    // and 5 to parameter 16.
    EXPECT_TRUE(called(device, "SetParameterInt 15 0 0"));
    EXPECT_EQ(averages, 42);
    device.calls.clear();
    averages = 5;
    // When WriteParameters fails, the export returns its triple but still reads the count back.
    device.refusals["WriteParameters"] = {3, 303, 1};
    EXPECT_EQ(Quorrel_ParaSetAverageNumber(&averages, 5), -1);
    EXPECT_TRUE(called(device, "SetParameterInt 15 1 0"));
    EXPECT_TRUE(called(device, "SetParameterInt 16 5 0"));
    EXPECT_EQ(recorded(), (ErrorTriple{3, 303, 1}));
    EXPECT_EQ(averages, 42);
}

TEST_F(ParameterExports, LimitsAreWrittenOnlyOnSuccess) {
    RecordingDevice& device = *install(6);
    int32_t limit = -5;
    EXPECT_EQ(Quorrel_ParaGetBurstNumberLimit(&limit, 6), 0);
    // The burst limit asks GetAverageNumberLimit with 2. When that call is refused, the
    // average-number limit is not written.
    EXPECT_EQ(device.calls.back(), "GetAverageNumberLimit 2 *");
    EXPECT_EQ(limit, 0);
    device.refusals["GetAverageNumberLimit"] = {5, 310, 819};
    limit = -5;
    EXPECT_EQ(Quorrel_ParaGetAverageNumberLimit(&limit, 6), -1);
    EXPECT_EQ(recorded(), (ErrorTriple{5, 310, 819}));
    EXPECT_EQ(limit, -5);

    int32_t min = 1, max = 1;
    EXPECT_EQ(Quorrel_ParaGetIntensityLimits(&min, &max, 6), 0);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 65535);
    // If the unsigned-count query fails, the export still succeeds and gives the signed 16-bit
    // range. Id 9 has no device, so that call fails.
    device.refusals["HasUnsignedCounts"] = {5, 506, 819};
    EXPECT_EQ(Quorrel_ParaGetIntensityLimits(&min, &max, 6), 0);
    EXPECT_EQ(min, -32768);
    EXPECT_EQ(max, 32767);
    EXPECT_EQ(Quorrel_ParaGetIntensityLimits(&min, &max, 9), -1);
}

TEST_F(ParameterExports, FlashFlagsAndTheirReading) {
    RecordingDevice& device = *install(7);
    // A nonzero first mode sets flag 24 and clears flag 26; the second argument of Mode2 sets 26.
    // Both end with WriteParameters.
    EXPECT_EQ(Quorrel_ParaSetHardwareFlashMode(5, 7), 0);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetParameterFlag 24 1 0", "SetParameterFlag 26 0 0",
                                                     "WriteParameters 0"}));
    device.calls.clear();
    EXPECT_EQ(Quorrel_ParaSetHardwareFlashMode2(0, 2, 7), 0);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetParameterFlag 24 0 0", "SetParameterFlag 26 1 0",
                                                     "WriteParameters 0"}));
    int32_t on = 9;
    EXPECT_EQ(Quorrel_ParaGetHardwareFlashMode(&on, 7), 0);
    EXPECT_EQ(on, 1);
    // A failed flag read still returns 0 and writes 0 to the output.
    device.refusals["GetParameterFlag"] = {5, 506, 819};
    EXPECT_EQ(Quorrel_ParaGetHardwareFlashMode(&on, 7), 0);
    EXPECT_EQ(on, 0);
}

TEST_F(ParameterExports, ShutterPolarityOnEveryOpenInterface) {
    // First argument 0 with nothing open is refused with 504 and 808. Once two interfaces are
    // open, both receive the polarity.
    EXPECT_EQ(Quorrel_ParaSetShutterPolarity(1, 0), -1);
    EXPECT_EQ(recorded(), (ErrorTriple{5, 504, 808}));
    RecordingDevice& first = *install(2);
    RecordingDevice& second = *install(9);
    EXPECT_EQ(Quorrel_ParaSetShutterPolarity(1, 0), 0);
    EXPECT_EQ(first.calls.back(), "ParaSetShutterPolarity 1");
    EXPECT_EQ(second.calls.back(), "ParaSetShutterPolarity 1");
    first.refusals["ParaSetShutterPolarity"] = {3, 303, 4};
    second.calls.clear();
    // The refusal at id 2 comes before id 9 is asked, and it stops the loop there.
    EXPECT_EQ(Quorrel_ParaSetShutterPolarity(0, 0), -1);
    EXPECT_EQ(recorded(), (ErrorTriple{3, 303, 4}));
    EXPECT_TRUE(second.calls.empty());
}

TEST_F(ParameterExports, WorkModeInputSourceAndLatch) {
    RecordingDevice& device = *install(8);
    device.refusals["WriteParameters"] = {3, 303, 2};
    const size_t before = sink.Boxes().size();
    // The support check takes the mode 4 before the value 1. The failed WriteParameters is
    // recorded but shows no box.
    EXPECT_EQ(Quorrel_ParaSetSensorWorkMode(1, 4, 8), -1);
    EXPECT_TRUE(called(device, "IsWorkModeSupported 4 1"));
    EXPECT_TRUE(called(device, "SetParameterInt 22 1 0"));
    EXPECT_EQ(recorded(), (ErrorTriple{3, 303, 2}));
    EXPECT_EQ(sink.Boxes().size(), before);

    // ParaSetInputSource leaves the device's recorded name as it was, and ParaSetInputLatchMode
    // passes 3 followed by 0.
    device.SetFunctionName("before");
    EXPECT_EQ(Quorrel_ParaSetInputSource(2, 8), 0);
    EXPECT_EQ(device.calls.back(), "ParaSetInputSource 2");
    EXPECT_STREQ(device.GetErrorRecord()->function, "before");
    EXPECT_EQ(Quorrel_ParaSetInputLatchMode(3, 8), 0);
    EXPECT_EQ(device.calls.back(), "ParaSetInputLatchMode 3 0");
}

}  // namespace
