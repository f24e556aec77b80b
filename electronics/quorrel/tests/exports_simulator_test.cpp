// The lifecycle and parameter exports on the simulated electronics, as a
// client reaches them: the interface type 10 from the creator table.
#include <gtest/gtest.h>

#include <cstdlib>

#include "error_box.h"
#include "error_codes.h"
#include "last_error.h"
#include "norvik_device.h"
#include "platform/win/message_box.h"
#include "platform/win/time.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "simulator_fixture.h"

using namespace quorrel;

namespace {

// Defaulted equality compares all four numbers at once, so one EXPECT_EQ checks interface, level,
// code and info together.
struct Recorded {
    int32_t interfaceId, level, code, info;
    friend bool operator==(const Recorded&, const Recorded&) = default;
};
std::ostream& operator<<(std::ostream& out, const Recorded& r) {
    return out << "{" << r.interfaceId << ", " << r.level << ", " << r.code << ", " << r.info << "}";
}
// Keeps only the four numbers of the record from CopyLastError, so the function name it also
// carries plays no part in comparisons.
Recorded lastError() {
    const QuorrelErrorRecord r = CopyLastError();
    return {r.interfaceId, r.level, r.code, r.info};
}

class SimulatorExports : public SimulatorExportTest {
protected:
    // A parameter of the common logic as the device holds it.
    static int Parameter(int32_t id, int parameter) {
        // The slot lock lives in `slot` for the whole read. The qualified call runs the
        // CNorvikDevice version without virtual dispatch. If the read fails, -1 is returned and
        // EXPECT_TRUE flags the failure.
        auto slot = InterfaceTable().LockSlot(id);
        auto* device = static_cast<CNorvikDevice*>(InterfaceTable().DeviceAt(id));
        int value = -1;
        EXPECT_TRUE(device->CNorvikDevice::GetParameterInt(parameter, &value, 0));
        return value;
    }
    static int OutputLevel(int32_t id, int output) {
        auto slot = InterfaceTable().LockSlot(id);
        // Starts at 9, which is neither 0 nor 1, so a read that never writes the level cannot pass
        // as a real one.
        uint8_t level = 9;
        EXPECT_TRUE(InterfaceTable().DeviceAt(id)->IOGetDigInput(output, &level));
        return level;
    }
};

TEST_F(SimulatorExports, IntegrationTimesOnAnInitialisedAndAnOpenInterface) {
    OpenSimulator(3);
    // The false leaves interface 4 open but not initialised, while interface 3 is also
    // initialised.
    OpenSimulator(4, false);
    double minMs = 0, maxMs = 0;
    ASSERT_EQ(Quorrel_ParaGetIntegrationTimeLimits(&minMs, &maxMs, 3), 0);
    EXPECT_GT(minMs, 1.0);
    EXPECT_GT(maxMs, 16000.0);

    double ms = 0.1;
    // 0.1 ms is below the limit: the call returns -1 with a limited-value record, yet it writes
    // the adapted time into ms, which then equals minMs.
    EXPECT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), -1);
    EXPECT_EQ(lastError(), (Recorded{3, kLevelLimitedValue, kCodeInvalidParameter, kInfoAcquisitionTimeAdapted}));
    EXPECT_NEAR(ms, minMs, 0.001);
    ms = 25.0;
    EXPECT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    EXPECT_DOUBLE_EQ(ms, 25.0);

    ms = 25.0;
    // On the uninitialised interface the time is refused outright and ms keeps the value passed
    // in.
    EXPECT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 4), -1);
    EXPECT_EQ(lastError(), (Recorded{4, kLevelIgnored, kCodeNotInitialized, 0}));
    EXPECT_DOUBLE_EQ(ms, 25.0);
    // The trigger time-out needs an open interface only.
    int32_t timeout = 1500;
    EXPECT_EQ(Quorrel_ParaSetExtTriggTimeout(&timeout, 4), 0);
    EXPECT_EQ(timeout, 1500);
    // Parameter 29 of the device holds the time-out exactly as given.
    EXPECT_EQ(Parameter(4, 29), 1500);
}

TEST_F(SimulatorExports, AveragesAndTheLimits) {
    OpenSimulator(3);
    OpenSimulator(4, false);
    int32_t averages = 1;
    ASSERT_EQ(Quorrel_ParaSetAverageNumber(&averages, 3), 0);
    EXPECT_EQ(averages, 1);
    EXPECT_EQ(Parameter(3, 15), 0);
    averages = 5;
    ASSERT_EQ(Quorrel_ParaSetAverageNumber(&averages, 3), 0);
    EXPECT_EQ(averages, 5);
    EXPECT_EQ(Parameter(3, 15), 1);

    int32_t limit = -5;
    ASSERT_EQ(Quorrel_ParaGetAverageNumberLimit(&limit, 3), 0);
    EXPECT_EQ(limit, 100);
    ASSERT_EQ(Quorrel_ParaGetBurstNumberLimit(&limit, 3), 0);
    EXPECT_EQ(limit, 30000);
    limit = -5;
    EXPECT_EQ(Quorrel_ParaGetAverageNumberLimit(&limit, 4), -1);
    EXPECT_EQ(lastError(), (Recorded{4, kLevelIgnored, kCodeNotInitialized, 0}));
    EXPECT_EQ(Quorrel_ParaGetBurstNumberLimit(&limit, 4), -1);
    EXPECT_EQ(lastError(), (Recorded{4, kLevelIgnored, kCodeNotInitialized, 0}));
    EXPECT_EQ(limit, -5);

    int32_t min = 0, max = 0;
    ASSERT_EQ(Quorrel_ParaGetIntensityLimits(&min, &max, 3), 0);
    EXPECT_EQ(min, -32768);
    EXPECT_EQ(max, 32767);
}

TEST_F(SimulatorExports, ShutterPolarityOnEveryOpenInterface) {
    // With nothing open yet, interface 0 is refused as not open. Once 2 and 6 are open, the same
    // call with 0 reaches both of them.
    EXPECT_EQ(Quorrel_ParaSetShutterPolarity(1, 0), -1);
    EXPECT_EQ(lastError(), (Recorded{0, kLevelIgnored, kCodeNotOpen, kInfoInvalidUse}));
    OpenSimulator(2);
    OpenSimulator(6);
    // The shutter rests open: polarity 1 drives its output high.
    ASSERT_EQ(Quorrel_ParaSetShutterPolarity(1, 0), 0) << lastError();
    EXPECT_EQ(OutputLevel(2, 2), 1);
    EXPECT_EQ(OutputLevel(6, 2), 1);
    // Naming interface 6 changes only its output; interface 2 stays high.
    ASSERT_EQ(Quorrel_ParaSetShutterPolarity(0, 6), 0);
    EXPECT_EQ(OutputLevel(2, 2), 1);
    EXPECT_EQ(OutputLevel(6, 2), 0);
    EXPECT_EQ(Quorrel_ParaSetShutterPolarity(2, 0), -1);
    EXPECT_EQ(lastError(), (Recorded{0, kLevelIgnored, kCodeInvalidParameter, 0}));
}

TEST_F(SimulatorExports, AFailingSensorWorkModeWithoutABox) {
    OpenSimulator(5, false);
    // Counting the boxes first shows that the refusal raises no message box.
    const size_t before = sink.Boxes().size();
    EXPECT_EQ(Quorrel_ParaSetSensorWorkMode(1, 4, 5), -1);
    EXPECT_EQ(lastError(), (Recorded{5, kLevelIgnored, kCodeNotInitialized, 0}));
    EXPECT_EQ(sink.Boxes().size(), before);
    // Once initialised, the same call goes through and parameter 21 holds work mode 4.
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 5), 0);
    EXPECT_EQ(Quorrel_ParaSetSensorWorkMode(1, 4, 5), 0);
    EXPECT_EQ(Parameter(5, 21), 4);
}

TEST_F(SimulatorExports, TheSensorInterfacesWayOnLine) {
    // Runs the whole client sequence through the exports alone: open, initialise, map a record,
    // set up, then de-initialise, close and free. At the end no interface is open and no box was
    // shown.
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 3), 0);
    win::Sleep(50);
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 3), 0);
    QuorrelRawDataHandle record = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&record), 0);
    ASSERT_EQ(Quorrel_ParaSetMapping(&record, 1, 3), 0);
    ASSERT_EQ(Quorrel_ParaSetSensorWorkMode(0, 1, 3), 0) << lastError();
    double ms = 20.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    EXPECT_DOUBLE_EQ(ms, 20.0);
    int32_t averages = 4;
    ASSERT_EQ(Quorrel_ParaSetAverageNumber(&averages, 3), 0);
    EXPECT_EQ(averages, 4);
    double minMs = 0, maxMs = 0;
    ASSERT_EQ(Quorrel_ParaGetIntegrationTimeLimits(&minMs, &maxMs, 3), 0);
    int32_t min = 0, max = 0;
    ASSERT_EQ(Quorrel_ParaGetIntensityLimits(&min, &max, 3), 0);
    ASSERT_EQ(Quorrel_ParaSetHardwareFlashMode2(1, 0, 3), 0);
    int32_t on = -1;
    ASSERT_EQ(Quorrel_ParaGetHardwareFlashMode(&on, 3), 0);
    int32_t timeout = 1000;
    ASSERT_EQ(Quorrel_ParaSetExtTriggTimeout(&timeout, 3), 0);
    EXPECT_EQ(timeout, 1000);
    ASSERT_EQ(Quorrel_ParaSetInputSource(0, 3), 0);
    ASSERT_EQ(Quorrel_DeInitializeOperationElectronics(3), 0);
    ASSERT_EQ(Quorrel_CloseOperationElectronics(3), 0);
    EXPECT_EQ(Quorrel_FreeRawData(&record), 0);
    EXPECT_EQ(InterfaceTable().OpenInterfaceCount(), 0);
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(SimulatorExports, AClientThatExitsWithTheSimulatorOpen) {
    // EXPECT_EXIT runs the block in a child process. Exiting with the simulator still open must
    // give code 0; the empty pattern accepts any output.
    EXPECT_EXIT(
        {
            OpenSimulator(5);
            double ms = 30.0;
            Quorrel_ParaSetIntegrationTime(&ms, 5);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
