// The peripherals of the common device logic: multiplexer switching, the
// light-source slots, the cooled front end on other front ends, and the
// demo-mode pixel values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "light_source_modules.h"
#include "peripheral_transport.h"

using namespace quorrel;

namespace {

// A serial multiplexer driver that answers each switch with the result set.
class FakeSerialMux : public CMUX_FS {
public:
    // Returned by every SelectChannel call, so a case can make switching fail with a chosen value.
    int result = 0;
    // Every channel passed to SelectChannel, in order, so a case can see which selections reached
    // the driver.
    std::vector<int> switched;
    int Open(int, int) override { return 0; }
    bool IsOpen() override { return true; }
    bool SetModel(int) override { return true; }
    bool SetDelay(int) override { return true; }
    bool SetWaitForReply(bool) override { return true; }
    // Reports four channels, which Configure takes for the serial kinds.
    int GetChannelCount() override { return 4; }
    int SelectChannel(int channel) override {
        switched.push_back(channel);
        return result;
    }
    bool Close() override { return true; }
};

class Peripherals : public QuorrelTest {
protected:
    PeripheralTransport device;

    // The multiplexer in mode 2 with all its channels.
    void Multiplexer(int kind, int model = 0) {
        ASSERT_TRUE(device.muxControl.Configure(kind, model));
        device.muxControl.mode = 2;
        device.muxControl.channelsUsed = device.muxControl.activeChannel = device.muxControl.channelCount;
        device.muxControl.Recompute();
    }
    // The waits the test clock recorded since it was last cleared.
    std::vector<uint32_t> Pauses() { return clock.Waits(); }
};

TEST_F(Peripherals, TheTwoWayMultiplexerOnTheDrivingAndTheOtherInterface) {
    Multiplexer(6);
    // ulvarDelay is the pause expected after each switch, 150 in the steps below.
    device.ulvarDelay = 150;
    ASSERT_TRUE(device.InitializeOperationElectronics(0));
    EXPECT_EQ(device.GetUlvarControlMode(), 0);
    ASSERT_TRUE(device.SetUlvarDriver(true));
    clock.ClearRecords();

    struct Step {
        int request;
        int selected;
        std::vector<std::string> io;
        std::vector<uint32_t> pauses;
    };
    // Moving to channel 2 raises digital output 2 and waits 150, and moving to 1 lowers it. A
    // repeat of the current channel does nothing. A request for 5 becomes channel 1, which is
    // already current, so nothing is written.
    const Step driving[] = {
        {2, 2, {"out 2 1"}, {150}},
        {2, 2, {}, {}},  // the channel it is on: nothing switched, no pause
        {1, 1, {"out 2 0"}, {150}},
        {5, 1, {}, {}},
    };
    for (const Step& s : driving) {
        SCOPED_TRACE(s.request);
        device.io.clear();
        clock.ClearRecords();
        ASSERT_TRUE(device.SelectMuxChannel(s.request));
        EXPECT_EQ(device.muxControl.selectedChannel, s.selected);
        EXPECT_EQ(device.currentMuxChannel, s.selected);
        EXPECT_EQ(device.io, s.io);
        EXPECT_EQ(Pauses(), s.pauses);
    }

    // An interface that leaves the switch to another one only records the channel.
    ASSERT_TRUE(device.SetUlvarDriver(false));
    device.io.clear();
    clock.ClearRecords();
    ASSERT_TRUE(device.SelectMuxChannel(2));
    EXPECT_EQ(device.currentMuxChannel, 2);
    EXPECT_TRUE(device.io.empty());
    EXPECT_TRUE(Pauses().empty());

    // A switch that fails leaves the channel where it was.
    ASSERT_TRUE(device.SetUlvarDriver(true));
    // PeripheralTransport then answers the output with SetError(3, 303, 9), and the channel stays
    // at 2, where the previous step left it.
    device.outputResult = false;
    EXPECT_FALSE(device.SelectMuxChannel(1));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{3, 303, 9}));
    EXPECT_EQ(device.currentMuxChannel, 2);
}

TEST_F(Peripherals, ToggleModeAlternatesOnRequestsForChannelTwo) {
    Multiplexer(6);
    device.ulvarControlMode = 3;
    // A stored control mode of 3 reads back through GetUlvarControlMode as 1.
    EXPECT_EQ(device.GetUlvarControlMode(), 1);
    ASSERT_TRUE(device.InitializeOperationElectronics(0));
    ASSERT_TRUE(device.SetUlvarDriver(true));
    const int requests[] = {2, 2, 1, 2, 1, 2};
    // Each request for channel 2 flips the channel between 1 and 2, while a request for 1 keeps
    // the current one. Traced: 2, 1, 1, 2, 2, 1.
    const int selected[] = {2, 1, 1, 2, 2, 1};
    for (size_t i = 0; i < std::size(requests); ++i) {
        ASSERT_TRUE(device.SelectMuxChannel(requests[i]));
        EXPECT_EQ(device.muxControl.selectedChannel, selected[i]) << "request " << i;
    }
}

TEST_F(Peripherals, SerialMultiplexersSwitchThroughTheirDriver) {
    auto* driver = new FakeSerialMux;
    device.muxControl.driver = driver;
    Multiplexer(7, 2);
    ASSERT_TRUE(device.SelectMuxChannel(3));
    // The same channel again is not sent to the driver, so only one 3 is recorded.
    ASSERT_TRUE(device.SelectMuxChannel(3));
    EXPECT_EQ(driver->switched, (std::vector<int>{3}));
    EXPECT_EQ(device.currentMuxChannel, 3);

    struct Failure {
        int result;
        int32_t info;
    };
    // Driver result 5 gives info kInfoSystemError + 5, -2 gives kInfoMuxTimeout and -1 gives 0.
    // Each failure sets the same level and code and leaves the channel at 3.
    for (const Failure& f : {Failure{5, kInfoSystemError + 5}, Failure{-2, kInfoMuxTimeout}, Failure{-1, 0}}) {
        SCOPED_TRACE(f.result);
        driver->result = f.result;
        EXPECT_FALSE(device.SelectMuxChannel(2));
        EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{kLevelNotDone, kCodeMuxCommunication, f.info}));
        EXPECT_EQ(device.currentMuxChannel, 3);
    }

    // The shared four-way multiplexer gets every selection again.
    driver->result = 0;
    driver->switched.clear();
    // With model 5 every selection goes to the driver, repeats included.
    device.muxControl.model = 5;
    ASSERT_TRUE(device.SelectMuxChannel(2));
    ASSERT_TRUE(device.SelectMuxChannel(2));
    EXPECT_EQ(driver->switched, (std::vector<int>{2, 2}));
}

TEST_F(Peripherals, OtherKindsSwitchNothing) {
    // Kinds 0, 4 and 5 accept any selection without writing an output.
    for (int kind : {0, 4, 5}) {
        SCOPED_TRACE(kind);
        Multiplexer(kind);
        device.io.clear();
        EXPECT_TRUE(device.SelectMuxChannel(2));
        EXPECT_TRUE(device.io.empty());
    }
}

TEST_F(Peripherals, LightSourceIndexes) {
    struct Case {
        int index;
        ErrorTriple record;
    };
    // Indexes 0, 7 and -1 lie outside 1 to 6 and give info 0. Indexes 1, 3 and 6 are in range but
    // empty and give code 504 with info 831.
    const Case refused[] = {{0, {5, 505, 0}}, {7, {5, 505, 0}}, {-1, {5, 505, 0}}, {1, {5, 504, 831}},
                            {3, {5, 504, 831}}, {6, {5, 504, 831}}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.index);
        EXPECT_FALSE(device.LS_CheckIndex(c.index));
        EXPECT_EQ(TripleOf(device.Error()), c.record);
        EXPECT_FALSE(device.LS_IsInitialized(c.index));
        EXPECT_EQ(device.LS_GetTypeText(c.index), nullptr);
        EXPECT_FALSE(device.LS_OpenShutter(c.index, 5000));
        EXPECT_EQ(TripleOf(device.Error()), c.record);
    }
    // This transport's scan finds no module, so the count stays 0.
    EXPECT_TRUE(device.ScanI2CComponents());
    EXPECT_EQ(device.LS_GetCount(), 0);

    // A module of either kind makes its index valid.
    auto* lamp = new QuorrelLampModule;
    // Index n uses slot n - 1 of either array, so slot 2 is index 3 and slot 5 of the second array
    // is index 6.
    device.lightSources1[2] = lamp;
    device.lightSources2[5] = new QuorrelLaserModule;
    // Set by hand, since LS_GetCount reports this field and the slots were filled directly.
    device.lightSourceCount = 2;
    EXPECT_TRUE(device.LS_CheckIndex(3));
    EXPECT_TRUE(device.LS_CheckIndex(6));
    EXPECT_FALSE(device.LS_IsInitialized(3));
    // Only the lamp's flag is set, so index 3 becomes initialized and index 6 does not.
    lamp->initialized = 1;
    EXPECT_TRUE(device.LS_IsInitialized(3));
    EXPECT_FALSE(device.LS_IsInitialized(6));
    EXPECT_EQ(device.LS_GetCount(), 2);
    // Deleting the components clears the slots and the count, so index 3 becomes invalid again.
    EXPECT_TRUE(device.DeleteI2CComponents());
    EXPECT_EQ(device.LS_GetCount(), 0);
    EXPECT_FALSE(device.LS_CheckIndex(3));
}

TEST_F(Peripherals, ModuleResults) {
    // Results 1 to 12 give these triples in order. Results above 12 all give level 4 with code 0.
    const ErrorTriple expected[] = {
        {4, 506, 0}, {4, 308, 0}, {4, 307, 0}, {4, 401, 0}, {5, 505, 819}, {4, 508, 0},
        {4, 506, 819}, {5, 506, 832}, {4, 303, 0}, {5, 310, 819}, {4, 303, 847}, {4, 404, 862},
    };
    // Level 9 shows that a zero result leaves the record as it was.
    device.GetErrorRecord()->level = 9;
    EXPECT_TRUE(device.LS_CheckResult(0));
    // 0x100 has a zero low byte and so counts as success.
    EXPECT_TRUE(device.LS_CheckResult(0x100));  // only the low byte counts
    EXPECT_EQ(device.GetErrorRecord()->level, 9);
    for (int result = 1; result <= 12; ++result) {
        EXPECT_FALSE(device.LS_CheckResult(result));
        EXPECT_EQ(TripleOf(device.Error()), expected[result - 1]) << result;
    }
    for (int result : {13, 99, 255}) {
        EXPECT_FALSE(device.LS_CheckResult(result));
        EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{4, 0, 0})) << result;
    }
}

TEST_F(Peripherals, CooledFrontEndOperationsOnOtherFrontEnds) {
    // Each status from 0 to 7 sets code 514 with these infos while the level stays at 4. Statuses
    // 2 and 3 share 859, and statuses 0 and 7 give 0.
    const int32_t infos[] = {0, 858, 859, 859, 857, 850, 860, 0};
    for (int status = 0; status < 8; ++status) {
        device.GetErrorRecord()->level = 4;
        EXPECT_TRUE(device.SetDZAErrorInfo(status));
        EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{4, 514, infos[status]})) << status;
    }
    // The base initialization succeeds on front end type 3, but the cooling and binning settings
    // are then refused with code 506. The configuration query returns null with code 504.
    EXPECT_TRUE(device.CNorvikDevice::InitializeOperationElectronics(0));
    EXPECT_FALSE(device.ParaSetDZACoolingEnable(2, 1));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 506, 0}));
    EXPECT_FALSE(device.ParaSetDZABinningMode(2, 1));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 506, 0}));
    EXPECT_EQ(device.HWConfig_ParaGetHWConfigurationEx2(), nullptr);
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 504, 0}));
}

TEST_F(Peripherals, DemoPixelValuesRampWithTheIntegrationTime) {
    // Before a configuration there is no ramp: the noise alone.
    FakeTransport bare;
    for (int pixel : {0, 1, 100}) {
        const double value = bare.SimulatePixelValue(pixel);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 3276);
    }

    device.transferPixels = 256;
    // With 13.0 set, the ramp is 13 × 32000 / 6500 / 256 = 0.25 per pixel. Pixel 255 is therefore
    // raised by 63.75 before the noise.
    ASSERT_TRUE(device.SetParameterDouble(11, 13.0));
    clock.ClearRecords();
    for (int pixel = 0; pixel < 256; ++pixel) {
        const double noise = device.SimulatePixelValue(pixel) - 13.0 * 32000 / 6500 / 256 * pixel;
        EXPECT_GE(noise, 0) << pixel;
        EXPECT_LE(noise, 3276) << pixel;
    }
    // Only the first pixel waits out the integration time.
    EXPECT_EQ(Pauses(), (std::vector<uint32_t>{13}));
}

}  // namespace
