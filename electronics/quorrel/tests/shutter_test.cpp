// The shutter of the common device logic and the exposure search, on a
// transport that logs its digital outputs and parameter writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peripheral_transport.h"

using namespace quorrel;

namespace {

using Io = std::vector<std::string>;

// Each test starts with initialised operation electronics. device.io logs each digital output as
// "out <line> <level>" and each parameter write as "write <n>".
class Shutter : public QuorrelTest {
protected:
    PeripheralTransport device;

    void SetUp() override {
        QuorrelTest::SetUp();
        ASSERT_TRUE(device.InitializeOperationElectronics(0));
    }
    // A move, and what it switched.
    Io Move(bool open, bool settle, bool force, int delayMs = -1) {
        // Both the io log and the clock records are cleared first, so the returned log and
        // clock.Waits() cover this move alone. The move itself must succeed.
        device.io.clear();
        clock.ClearRecords();
        EXPECT_TRUE(device.SetShutter(open, settle, force, delayMs));
        return device.io;
    }
    // Configures the two-way multiplexer and makes this interface its driver; from then on the
    // shutter uses output 1.
    void DriveTheTwoWayMultiplexer() {
        ASSERT_TRUE(device.muxControl.Configure(6, 0));
        ASSERT_TRUE(device.SetUlvarDriver(true));
    }
};

// force is set so every case writes its output, even when the stored state already matches.
TEST_F(Shutter, ThePolarityIsTheLevelThatOpens) {
    struct Case {
        int polarity;
        bool open;
        Io io;
    };
    const Case cases[] = {
        {0, true, {"out 2 0"}}, {0, false, {"out 2 1"}}, {1, true, {"out 2 1"}}, {1, false, {"out 2 0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polarity << " " << c.open);
        device.shutterPolarity = static_cast<uint8_t>(c.polarity);
        EXPECT_EQ(Move(c.open, false, true), c.io);
        EXPECT_EQ(device.shutterOpen, c.open);
    }
}

TEST_F(Shutter, ARepeatedMoveMovesNothingAndDoesNotSettle) {
    // The first move runs even to the initial state: the state is not known yet.
    EXPECT_EQ(Move(true, true, false), (Io{"out 2 0"}));
    // Settling waits the default 500 ms.
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{500}));
    // A repeated move writes nothing and, even with settle set, waits nothing.
    EXPECT_EQ(Move(true, true, false), Io{});
    EXPECT_TRUE(clock.Waits().empty());
    // force makes it write anyway, and an explicit delay replaces the stored one; -1 means use the
    // stored delay.
    EXPECT_EQ(Move(true, true, true, 40), (Io{"out 2 0"}));
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{40}));
    ASSERT_TRUE(device.ParaSetShutterDelay(70));
    EXPECT_EQ(device.ParaGetShutterDelay(), 70);
    EXPECT_EQ(Move(false, true, false), (Io{"out 2 1"}));
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{70}));
    // Without settle no wait is made.
    EXPECT_EQ(Move(true, false, false), (Io{"out 2 0"}));
    EXPECT_TRUE(clock.Waits().empty());
    // A negative delay is refused and the stored 70 ms is kept.
    EXPECT_FALSE(device.ParaSetShutterDelay(-1));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 505, 0}));
    EXPECT_EQ(device.ParaGetShutterDelay(), 70);
}

TEST_F(Shutter, OnTheUlvarLineTheShutterTakesOutputOne) {
    uint8_t digital = 9, flash = 9, light = 9;
    int output = 9;
    // Every field starts at 9, so any field left unwritten would show.
    ASSERT_TRUE(device.GetShutterOutput(&digital, &output, &flash, &light));
    EXPECT_EQ(output, 2);
    EXPECT_TRUE(device.IsShutterOutput(2));

    DriveTheTwoWayMultiplexer();
    // With polarity 0, closing drives output 1 to level 1.
    EXPECT_EQ(Move(false, false, true), (Io{"out 1 1"}));
    EXPECT_TRUE(device.IsShutterOutput(1));
    EXPECT_FALSE(device.IsShutterOutput(2));
    ASSERT_TRUE(device.GetShutterOutput(&digital, &output, &flash, &light));
    EXPECT_EQ(digital, 1);
    EXPECT_EQ(output, 1);
    EXPECT_EQ(flash, 0);
    EXPECT_EQ(light, 0);
    EXPECT_FALSE(device.IsShutterExternal());
    // Each output is written only when asked for.
    EXPECT_TRUE(device.GetShutterOutput(nullptr, nullptr, nullptr, nullptr));

    // A non-driving interface keeps output 2.
    ASSERT_TRUE(device.SetUlvarDriver(false));
    EXPECT_EQ(Move(true, false, true), (Io{"out 2 0"}));
}

TEST_F(Shutter, ControlModes) {
    struct Case {
        int mode;
        bool closedAtRest, darkOnly;
        Io io;
    };
    // The shutter is opened first, so every mode that drives a rest state produces a visible
    // change.
    ASSERT_EQ(Move(true, false, true), (Io{"out 2 0"}));
    const Case cases[] = {
        {1, true, false, {"out 2 1"}},
        {2, false, true, {"out 2 0"}},
        {0, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        device.io.clear();
        ASSERT_TRUE(device.ParaSetShutterControlMode(c.mode));
        EXPECT_EQ(device.IsShutterClosedAtRest(), c.closedAtRest);
        EXPECT_EQ(device.IsShutterDarkOnly(), c.darkOnly);
        EXPECT_EQ(device.io, c.io);
    }
    // Mode 3 is refused, and the mode stays 0, so the shutter is not closed at rest.
    EXPECT_FALSE(device.ParaSetShutterControlMode(3));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 505, 0}));
    EXPECT_FALSE(device.IsShutterClosedAtRest());

    // Before initialisation the mode is only kept.
    PeripheralTransport fresh;
    EXPECT_TRUE(fresh.ParaSetShutterControlMode(1));
    EXPECT_TRUE(fresh.IsShutterClosedAtRest());
    EXPECT_TRUE(fresh.io.empty());
}

TEST_F(Shutter, EveryAcceptedPolarityDrivesTheRestStateAgain) {
    ASSERT_EQ(Move(true, false, true), (Io{"out 2 0"}));
    device.io.clear();
    // Polarity 2 is refused without driving anything.
    EXPECT_FALSE(device.ParaSetShutterPolarity(2));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 505, 0}));
    EXPECT_TRUE(device.io.empty());
    clock.ClearRecords();
    ASSERT_TRUE(device.ParaSetShutterPolarity(0));
    EXPECT_EQ(device.io, (Io{"out 2 0"}));
    // An accepted polarity drives the rest state again and waits the default 500 ms settle.
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{500}));
    ASSERT_TRUE(device.ParaSetShutterPolarity(1));
    // Polarity 1 makes level 1 the opening level, so the open state is written as out 2 1.
    EXPECT_EQ(device.io, (Io{"out 2 0", "out 2 1"}));
    EXPECT_TRUE(device.shutterOpen);

    // An external shutter is left where it is.
    device.flashMode = 1;
    device.io.clear();
    ASSERT_TRUE(device.ParaSetShutterPolarity(0));
    EXPECT_TRUE(device.io.empty());
}

// A direct write to output 2 updates shutterOpen: the level equal to the polarity opens. A write
// to output 3 leaves shutterOpen as it was.
TEST_F(Shutter, AManualSwitchOfTheShutterOutputKeepsTheStateRight) {
    for (int polarity : {0, 1}) {
        device.shutterPolarity = static_cast<uint8_t>(polarity);
        ASSERT_TRUE(device.IOSetDigOutput(2, true));
        EXPECT_EQ(device.shutterOpen, polarity == 1);
        ASSERT_TRUE(device.IOSetDigOutput(2, false));
        EXPECT_EQ(device.shutterOpen, polarity == 0);
        ASSERT_TRUE(device.IOSetDigOutput(3, polarity == 0));
        EXPECT_EQ(device.shutterOpen, polarity == 0);
    }
}

TEST_F(Shutter, InFlashModeTheFlashOutputCarriesTheShutter) {
    // After this flag write the shutter is carried by the flash output. Closing is a parameter
    // write that turns flash mode off, and opening turns it back on.
    ASSERT_TRUE(device.SetParameterFlag(24, 1, 0));
    EXPECT_EQ(Move(false, false, false), (Io{"write 0"}));
    EXPECT_EQ(device.flashMode, 0);
    EXPECT_EQ(device.shutterOnFlash, 1);
    EXPECT_TRUE(device.IsShutterExternal());
    EXPECT_FALSE(device.IsShutterOutput(2));
    uint8_t digital = 9, flash = 9;
    int output = 9;
    ASSERT_TRUE(device.GetShutterOutput(&digital, &output, &flash, nullptr));
    EXPECT_EQ(digital, 0);
    EXPECT_EQ(output, 2);
    EXPECT_EQ(flash, 1);
    // Opening turns flash mode on again, still on the flash output.
    EXPECT_EQ(Move(true, false, false), (Io{"write 0"}));
    EXPECT_EQ(device.flashMode, 1);
    EXPECT_EQ(device.shutterOnFlash, 0);
}

TEST_F(Shutter, AFailingDriverLeavesTheStateAsItWas) {
    ASSERT_EQ(Move(true, false, true), (Io{"out 2 0"}));
    // Every output write fails from here on.
    device.outputResult = false;
    clock.ClearRecords();
    EXPECT_FALSE(device.SetShutter(false, true, false, -1));
    // The failed move records this triple, keeps the previous open state, and skips the settle
    // wait.
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{3, 303, 9}));
    EXPECT_TRUE(device.shutterOpen);
    EXPECT_TRUE(clock.Waits().empty());
}

TEST_F(Shutter, NothingMovesBeforeInitialisation) {
    // Before initialisation every shutter call fails and nothing is written.
    PeripheralTransport fresh;
    EXPECT_FALSE(fresh.SetShutter(true, true, true, -1));
    EXPECT_EQ(TripleOf(fresh.Error()), (ErrorTriple{5, 507, 0}));
    EXPECT_FALSE(fresh.GetShutterOutput(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(fresh.IsShutterOutput(2));
    EXPECT_FALSE(fresh.ParaSetShutterPolarity(1));
    EXPECT_EQ(TripleOf(fresh.Error()), (ErrorTriple{5, 507, 0}));
    EXPECT_TRUE(fresh.io.empty());
}

TEST_F(Shutter, SomeSensorModesWriteTheParametersAgainAfterAMove) {
    // These sensor modes need the parameters written again after the output changes; the modes in
    // the second loop do not.
    for (int32_t mode : {6, 7, 48, 51, 0xFF05, 0xFF06, 0xFF20, 0xFF21}) {
        device.sensorWorkMode = mode;
        EXPECT_EQ(Move(true, false, true), (Io{"out 2 0", "write 1"})) << mode;
    }
    for (int32_t mode : {3, 5, 47, 52, 0xFF26}) {
        device.sensorWorkMode = mode;
        EXPECT_EQ(Move(true, false, true), (Io{"out 2 0"})) << mode;
    }
}

// SetUp sets integration time 1 (parameter 11) to 5.0, enables warnings 4 and keeps the shutter
// closed at rest. ExpectRestored checks that the search put all three back.
class ExposureSearch : public Shutter {
protected:
    void SetUp() override {
        Shutter::SetUp();
        ASSERT_TRUE(device.SetParameterDouble(11, 5.0));
        ASSERT_TRUE(device.EnableWarnings(4));
        ASSERT_TRUE(device.ParaSetShutterControlMode(1));
    }
    // Warnings, integration time 1 and the closed shutter as before the search.
    void ExpectRestored() {
        EXPECT_EQ(device.warningsEnabled, 4);
        EXPECT_DOUBLE_EQ(device.integrationTime1, 5.0);
        EXPECT_FALSE(device.shutterOpen);
    }
    // Both start at -7 so that a value the search never wrote can be told apart from a result.
    int time = -7;
    int result = -7;
};

TEST_F(ExposureSearch, ArgumentsAndTheWarningAreChecked) {
    // A null time pointer fails with result -1. A null result pointer fails as well, with the same
    // triple.
    EXPECT_FALSE(device.DetermineMaxIntensity(1, 0, nullptr, nullptr, &result));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 505, 0}));
    EXPECT_FALSE(device.DetermineMaxIntensity(1, 0, &time, nullptr, nullptr));
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{5, 505, 0}));
    device.warningSupported = false;
    // Without warning support the result is -2 and time is untouched; the settings are restored
    // even so.
    EXPECT_FALSE(device.DetermineMaxIntensity(1, 0, &time, nullptr, &result));
    EXPECT_EQ(result, -2);
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{1, 156, 0}));
    EXPECT_EQ(time, -7);
    ExpectRestored();
}

TEST_F(ExposureSearch, TheLongestTimeWithoutOverflow) {
    device.overflowFrom = 20.5;
    ASSERT_TRUE(device.DetermineMaxIntensity(1, 0, &time, nullptr, &result));
    EXPECT_EQ(result, 0);
    // The search reports the longest whole millisecond below the overflow, so 20.5 gives 20.
    EXPECT_EQ(time, 20);
    ExpectRestored();
}

TEST_F(ExposureSearch, AnOverflowAtTheShortestTime) {
    device.overflowFrom = 0.0;
    ASSERT_TRUE(device.DetermineMaxIntensity(1, 0, &time, nullptr, &result));
    // An overflow already at the shortest time gives -5 and leaves time untouched.
    EXPECT_EQ(result, -5);
    EXPECT_EQ(time, -7);
    ExpectRestored();
}

TEST_F(ExposureSearch, NoOverflowInTheRange) {
    // A result of -3 means no overflow was found in 1 to 30 ms. An overflow only above the upper
    // bound, as at 40, counts the same.
    ASSERT_TRUE(device.DetermineMaxIntensity(1, 30, &time, nullptr, &result));
    EXPECT_EQ(result, -3);
    ExpectRestored();
    // An overflow only above high is no result within the range.
    device.overflowFrom = 40.0;
    ASSERT_TRUE(device.DetermineMaxIntensity(1, 30, &time, nullptr, &result));
    EXPECT_EQ(result, -3);
    ExpectRestored();
}

TEST_F(ExposureSearch, AFailureOnTheWayGivesMinusOneAndRestores) {
    // A failed acquisition gives -1 and still restores the settings.
    device.acquisitionOk = false;
    EXPECT_FALSE(device.DetermineMaxIntensity(1, 0, &time, nullptr, &result));
    EXPECT_EQ(result, -1);
    ExpectRestored();

    device.acquisitionOk = true;
    // When enabling warnings fails, the result is -1 with this triple. Only integration time and
    // shutter are checked, since the warning setting could not be written back.
    device.enableResult = false;
    EXPECT_FALSE(device.DetermineMaxIntensity(1, 0, &time, nullptr, &result));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(TripleOf(device.Error()), (ErrorTriple{3, 303, 8}));
    EXPECT_DOUBLE_EQ(device.integrationTime1, 5.0);
    EXPECT_FALSE(device.shutterOpen);
}

}  // namespace
