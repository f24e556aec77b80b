// The serial multiplexer drivers against the multiplexers on pseudo-terminals:
// the bytes on the wire, the replies each result comes from, the shared port
// of the four-way multiplexer, and what the device makes of the results.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "eeprom_fakes.h"
#include "peripheral_transport.h"
#include "platform/serial/comm.h"
#include "platform/win/time_source.h"
#include "serial_mux.h"
#include "serial_mux/serial_mux.h"
#include "sim/com_port.h"

using namespace quorrel;

namespace {

// Port numbers that sim::MapComPort points at pseudo-terminal paths; the drivers open them by
// number.
constexpr int kPortA = 41;
constexpr int kPortB = 42;
// What the drivers return when the peer hangs up. The device's error record stores this value plus
// 0x1000000 in its third field, as the fault cases below expect.
constexpr int kHangUpError = static_cast<int>(win::ERROR_GEN_FAILURE);

// Reduces a device's error record to a triple that can be compared as one value.
ErrorTriple recordOf(CNorvikDevice& d) { return TripleOf(*d.GetErrorRecord()); }

// The peers answer in real time; the drivers' 1000-ms reply window runs ten
// times faster, long enough for a loaded machine's pseudo-terminal.
class SerialMux : public ::testing::Test {
protected:
    // Tests clear its records before a step and then read the pauses and waits it logged.
    win::FastTimeSource clock{10};

    // Waits until the peer has seen `count` commands, then its bytes.
    static std::string Received(sim::PtyPeer& peer, size_t count) {
        // Waits up to 5000 ms. On a timeout the EXPECT fails, but whatever bytes did arrive are
        // still returned, so the comparison shows what was missing.
        EXPECT_TRUE(peer.WaitForCommands(count, sim::Milliseconds(5000)));
        return peer.Received();
    }
};

// With a result pointer the caller checks the open result itself, which allows opens that are
// expected to fail. Without one, the open must return 0. The driver is returned either way.
template <typename Driver>
std::unique_ptr<Driver> opened(int model, int port, int interfaceId, int* result = nullptr) {
    auto driver = std::make_unique<Driver>();
    EXPECT_TRUE(driver->SetModel(model));
    const int r = driver->Open(port, interfaceId);
    if (result) *result = r;
    else EXPECT_EQ(r, 0);
    return driver;
}

TEST_F(SerialMux, QueltoSendsTheChannelCodeOfItsModel) {
    struct Case {
        int model, interfaceId;
        std::vector<int> channels;
        std::vector<int> results;
        std::string wire;  // after the carriage return of the open
    };
    const Case cases[] = {
        {6, 1, {16, 3}, {0, 0}, "ch,0\rch,3\r"},
        {5, 2, {2, 2, 1}, {0, 0, 0}, "ch,4\rch,4\rch,2\r"},  // the shared multiplexer is switched every time
        {5, 1, {2, 1}, {0, 0}, "ch,3\rch,1\r"},
        {3, 1, {3, 3, 6}, {0, 0, 0}, "ch,3\rch,6\r"},  // a repeated selection is free
        {1, 1, {4, 0, 2}, {-1, -1, 0}, "ch,2\r"},      // channels the model lacks go nowhere
        {4, 1, {9}, {0}, "ch,9\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " interface " << c.interfaceId);
        sim::QueltoMux mux(c.model);
        sim::MapComPort(kPortA, mux.Path());
        auto driver = opened<CMUX_Quelto>(c.model, kPortA, c.interfaceId);
        // Indexed by model minus 1: models 1 to 6 have 3, 4, 6, 9, 2 and 16 channels.
        constexpr int kChannels[] = {3, 4, 6, 9, 2, 16};
        EXPECT_EQ(driver->GetChannelCount(), kChannels[c.model - 1]);
        std::vector<int> results;
        // Results are collected rather than asserted one by one, so a single comparison covers the
        // whole list of selections.
        for (int channel : c.channels) results.push_back(driver->SelectChannel(channel));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(mux.Peer().Received(), "\r" + c.wire);
        EXPECT_TRUE(driver->Close());
        EXPECT_FALSE(driver->IsOpen());
    }
    // An unknown model is rejected, and the driver then has no channels and refuses every
    // selection with -1.
    CMUX_Quelto noModel;
    EXPECT_FALSE(noModel.SetModel(7));
    EXPECT_EQ(noModel.GetChannelCount(), 0);
    EXPECT_EQ(noModel.SelectChannel(1), -1) << "a driver without a model cannot switch";
}

// Each fault is tried twice: first on a bare driver, to check its return and currentChannel, then
// through PeripheralTransport::SelectMuxChannel, which turns that return into a bool and an error
// record.
TEST_F(SerialMux, QueltoRepliesAndTheDevicesErrors) {
    struct Case {
        const char* name;
        std::function<void(sim::QueltoMux&)> fault;
        int result;
        ErrorTriple error;  // the device's record after SelectMuxChannel
    };
    const Case cases[] = {
        {"bare echo", [](sim::QueltoMux&) {}, 0, {0, 0, 0}},
        {"echo with one more character", [](sim::QueltoMux& m) { m.SetEchoExtra('>'); }, 0, {0, 0, 0}},
        {"error", [](sim::QueltoMux& m) { m.SetError(true); }, -1, {4, 512, 0}},
        {"silence", [](sim::QueltoMux& m) { m.Peer().SetSilent(true); }, -2, {4, 512, 861}},
        {"garbage", [](sim::QueltoMux& m) { m.Peer().SetGarbled(true); }, -2, {4, 512, 861}},
        {"hang-up", [](sim::QueltoMux& m) { m.Peer().HangUp(); }, kHangUpError, {4, 512, kHangUpError + 0x1000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::QueltoMux mux(2);
        sim::MapComPort(kPortA, mux.Path());
        auto direct = opened<CMUX_Quelto>(2, kPortA, 1);
        c.fault(mux);
        EXPECT_EQ(direct->SelectChannel(3), c.result);
        // A failed selection leaves currentChannel at 0, not at the requested channel.
        EXPECT_EQ(direct->currentChannel, c.result == 0 ? 3 : 0);
        // Destroys the bare driver before a second driver opens the same port.
        direct.reset();

        // A hang-up leaves the pseudo-terminal unusable. Replug restores it, and the port is
        // mapped again at 355 in case its path changed.
        if (mux.Peer().IsHungUp()) {
            ASSERT_TRUE(mux.Peer().Replug());
        }
        sim::MapComPort(kPortA, mux.Path());
        PeripheralTransport device;
        // release hands ownership of the driver to the device's mux control, so the unique_ptr no
        // longer deletes it.
        device.muxControl.driver = opened<CMUX_Quelto>(2, kPortA, 1).release();
        ASSERT_TRUE(device.muxControl.Configure(7, 2));
        // Cleared so that the record compared at 362 comes from this one selection only.
        device.ClearErrorRecord();
        // Applied again to the same multiplexer; after a hang-up this is what cuts the replugged
        // line once more.
        c.fault(mux);
        EXPECT_EQ(device.SelectMuxChannel(1), c.result == 0);
        // The expected third field separates the cases: 0 for an error reply, 861 for silence or
        // garbage, and the hang-up code plus 0x1000000 for a hang-up.
        EXPECT_EQ(recordOf(device), c.error);
        EXPECT_EQ(device.currentMuxChannel, c.result == 0 ? 1 : 0) << "a failed switch is sent again";
    }
}

// The multiplexer answers with an error, but the driver does not read replies. It pauses for the
// fixed 40 ms delay and takes the switch as done.
TEST_F(SerialMux, QueltoWithoutReplyCheckWaitsTheDelay) {
    sim::QueltoMux mux(1);
    mux.SetError(true);
    sim::MapComPort(kPortA, mux.Path());
    auto driver = std::make_unique<CMUX_Quelto>();
    driver->SetModel(1);
    driver->SetDelay(40);
    driver->SetWaitForReply(false);
    ASSERT_EQ(driver->Open(kPortA, 1), 0);
    clock.ClearRecords();
    EXPECT_EQ(driver->SelectChannel(2), 0) << "the reply is not looked at";
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{40});
    EXPECT_EQ(driver->currentChannel, 2);
    // Two commands reach the wire: the carriage return of the open and the channel command.
    EXPECT_EQ(Received(mux.Peer(), 2), "\rch,2\r");
}

// With port 0 no handle is opened and no reply is awaited; selection only records the channel. The
// same holds for both driver kinds, checked through their common base.
TEST_F(SerialMux, PortZeroRecordsChannelsOnly) {
    CMUX_Quelto quelto;
    CMUX_FO fo;
    ASSERT_TRUE(quelto.SetModel(6));
    ASSERT_TRUE(fo.SetModel(2));
    for (CMUX_SerialPort* driver : {static_cast<CMUX_SerialPort*>(&quelto), static_cast<CMUX_SerialPort*>(&fo)}) {
        EXPECT_FALSE(driver->IsOpen());
        EXPECT_EQ(driver->Open(0, 1), 0);
        EXPECT_TRUE(driver->IsOpen());
        EXPECT_EQ(driver->portHandle, nullptr);
        EXPECT_EQ(driver->waitForReply, 0);
        EXPECT_EQ(driver->SelectChannel(3), 0);
        EXPECT_EQ(driver->currentChannel, 3);
        EXPECT_TRUE(driver->Close());
        EXPECT_FALSE(driver->IsOpen());
    }
}

// Opening a missing port fails with ERROR_FILE_NOT_FOUND. Three attempts leave two 100 ms pauses
// between them.
TEST_F(SerialMux, OpeningAPortThatIsNotThere) {
    sim::MapComPort(kPortB, "/nonexistent/serial-mux");
    clock.ClearRecords();
    CMUX_Quelto driver;
    driver.SetModel(1);
    EXPECT_EQ(driver.Open(kPortB, 1), static_cast<int>(win::ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{100, 100})) << "three attempts";
}

// Model 5 drivers on the same port share one open handle, and the port stays open until the last
// of them closes.
TEST_F(SerialMux, TwoInterfacesShareTheFourWayMultiplexersPort) {
    sim::QueltoMux mux(5);
    sim::QueltoMux other(1);
    sim::MapComPort(kPortA, mux.Path());
    sim::MapComPort(kPortB, other.Path());
    auto first = opened<CMUX_Quelto>(5, kPortA, 1);
    auto second = opened<CMUX_Quelto>(5, kPortA, 2);  // the port is open: the shared handle is taken
    EXPECT_EQ(first->portHandle, second->portHandle);

    // A driver on another port leaves the shared record alone.
    auto elsewhere = opened<CMUX_Quelto>(1, kPortB, 3);
    EXPECT_TRUE(elsewhere->Close());
    // A closed driver still returns 0 from SelectChannel and sends nothing.
    EXPECT_EQ(elsewhere->SelectChannel(2), 0) << "closed: it only records";

    EXPECT_TRUE(first->Close());
    EXPECT_EQ(second->SelectChannel(2), 0) << "the port stays open for the other interface";
    // Only the second driver's switch reached the multiplexer: interface 2, channel 2 is code 4.
    EXPECT_EQ(mux.Switches(), std::vector<int>{4});
    auto third = opened<CMUX_Quelto>(5, kPortA, 1);
    EXPECT_EQ(third->portHandle, second->portHandle) << "the record still names the open port";
    EXPECT_EQ(third->SelectChannel(2), 0);
    // The third driver is on interface 1, so channel 2 is code 3.
    EXPECT_EQ(mux.Switches(), (std::vector<int>{4, 3}));

    third.reset();
    EXPECT_TRUE(second->Close());
    // The last user closed the port: it opens again as anyone's.
    auto alone = opened<CMUX_Quelto>(2, kPortA, 4);
    EXPECT_NE(alone->portHandle, win::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(alone->Close());
}

// Two threads alternate channels 1 and 2 on the shared port. Every selection must succeed, and
// because the shared multiplexer is switched every time, all 50 switches must reach it.
TEST_F(SerialMux, TheSharedPortsExchangesDoNotOverlap) {
    sim::QueltoMux mux(5);
    sim::MapComPort(kPortA, mux.Path());
    auto first = opened<CMUX_Quelto>(5, kPortA, 1);
    auto second = opened<CMUX_Quelto>(5, kPortA, 2);
    constexpr int kSwitches = 25;
    std::atomic<int> failures{0};
    auto run = [&](CMUX_Quelto& driver) {
        for (int i = 0; i < kSwitches; ++i)
            if (driver.SelectChannel(1 + i % 2) != 0) ++failures;
    };
    std::thread a(run, std::ref(*first));
    std::thread b(run, std::ref(*second));
    a.join();
    b.join();
    EXPECT_EQ(failures, 0) << "each driver read the other's echo";
    EXPECT_EQ(mux.Switches().size(), 2u * kSwitches);
}

// The homing sequence, command by command.
const char kHoming[] =
    "#1J1\r#1u400\r#1:accel25000\r#1:decel25000\r#1o1800\r#1d1\r#1p3\r#1A\r#1p2\r#1s-50\r#1A\r#1p1\r";

// Opening homes the wheel with the full command sequence and leaves it at channel 1.
TEST_F(SerialMux, FoHomesOnOpeningAndTakesTheShorterWayRound) {
    sim::StepperMux wheel;
    sim::MapComPort(kPortA, wheel.Path());
    auto driver = opened<CMUX_FO>(2, kPortA, 1);
    EXPECT_EQ(wheel.Peer().Received(), std::string("\r") + kHoming);
    EXPECT_EQ(wheel.Homings(), 1);
    EXPECT_EQ(driver->currentChannel, 1);
    EXPECT_EQ(driver->GetChannelCount(), 4);

    struct Move {
        int channel;
        std::string wire;
    };
    // Each move is three commands: the step count, the start command, and a trailing carriage
    // return. The channel order 4, 1, 3, 2 covers both directions.
    for (const Move& m : {Move{4, "#1s-100\r#1A\r\r"}, {1, "#1s100\r#1A\r\r"}, {3, "#1s200\r#1A\r\r"},
                          {2, "#1s-100\r#1A\r\r"}}) {
        SCOPED_TRACE(m.channel);
        wheel.Peer().ClearRecord();
        EXPECT_EQ(driver->SelectChannel(m.channel), 0);
        EXPECT_EQ(wheel.Channel(), m.channel);
        EXPECT_EQ(driver->currentChannel, m.channel);
        EXPECT_EQ(Received(wheel.Peer(), 3), m.wire);
    }
    wheel.Peer().ClearRecord();
    // Out-of-range channels fail without sending anything. Unlike a failed move, they keep
    // currentChannel at 2.
    EXPECT_EQ(driver->SelectChannel(5), -1) << "model 2 has four channels";
    EXPECT_EQ(driver->SelectChannel(0), -1);
    EXPECT_EQ(driver->currentChannel, 2);
    EXPECT_EQ(wheel.Peer().Received(), "");

    // With four positions 100 steps apart, 1 to 4 is -100 rather than +300. Half a turn is 200
    // steps, taken as +200 from 1 to 3 and -200 from 3 to 1.
    EXPECT_EQ(CMUX_FO::Steps(1, 4), -100);
    EXPECT_EQ(CMUX_FO::Steps(4, 1), 100);
    EXPECT_EQ(CMUX_FO::Steps(1, 3), 200);
    EXPECT_EQ(CMUX_FO::Steps(3, 1), -200);
}

// A homing with no reply makes Open return 1 and leaves currentChannel at 0. The next selection
// then homes first and moves from 1: to channel 2 that is +100.
TEST_F(SerialMux, FoHomesAgainAfterALostPositionOrAFailedHoming) {
    sim::StepperMux wheel;
    wheel.Peer().SetSilent(true);
    sim::MapComPort(kPortA, wheel.Path());
    int result = 0;
    auto driver = opened<CMUX_FO>(1, kPortA, 1, &result);
    EXPECT_EQ(result, 1) << "no reply to the homing";
    EXPECT_EQ(driver->currentChannel, 0);

    wheel.Peer().SetSilent(false);
    wheel.Peer().ClearRecord();
    EXPECT_EQ(driver->SelectChannel(2), 0);
    EXPECT_EQ(wheel.Peer().Received(), std::string(kHoming) + "#1s100\r#1A\r\r");
    EXPECT_EQ(wheel.Channel(), 2);

    // The wheel slips: the move fails, and the next selection homes first.
    wheel.LosePosition();
    // A lost position fails the move and resets currentChannel to 0, so the next selection homes
    // again before moving.
    EXPECT_EQ(driver->SelectChannel(3), -1);
    EXPECT_EQ(driver->currentChannel, 0);
    wheel.Peer().SetSilent(true);
    EXPECT_EQ(driver->SelectChannel(3), -1) << "a failed homing is an error too";
    wheel.Peer().SetSilent(false);
    wheel.Peer().ClearRecord();
    EXPECT_EQ(driver->SelectChannel(3), 0);
    EXPECT_EQ(wheel.Peer().Received(), std::string(kHoming) + "#1s200\r#1A\r\r");
    EXPECT_EQ(wheel.Channel(), 3);

    wheel.Peer().HangUp();
    // A hang-up surfaces as the system error code rather than as -1.
    EXPECT_EQ(driver->SelectChannel(1), kHangUpError);
}

// A line whose writes fail for the commands it is told, as a port does that
// the system refuses to write.
class FailingWrites : public CMUX_FO {
public:
    std::string refuse;

protected:
    // The match is on the whole buffer of one write call, so refuse must equal one command as the
    // driver writes it.
    bool WritePort(const char* bytes, win::DWORD count) override {
        if (std::string(bytes, count) == refuse) {
            win::SetLastError(win::ERROR_WRITE_FAULT);
            return false;
        }
        return CMUX_FO::WritePort(bytes, count);
    }
};

TEST_F(SerialMux, AFailedWriteSendsNothingMoreAndForgetsThePosition) {
    sim::StepperMux wheel;
    sim::MapComPort(kPortA, wheel.Path());
    FailingWrites driver;
    driver.SetModel(2);
    ASSERT_EQ(driver.Open(kPortA, 1), 0);
    // The start command and the trailing return go out in one write, which is why they are refused
    // together.
    driver.refuse = "#1A\r\r";
    wheel.Peer().ClearRecord();
    // The refused write's error code is returned, and the position is forgotten.
    EXPECT_EQ(driver.SelectChannel(2), static_cast<int>(win::ERROR_WRITE_FAULT));
    EXPECT_EQ(driver.currentChannel, 0);
    EXPECT_EQ(Received(wheel.Peer(), 1), "#1s100\r") << "no stray byte after the refused write";

    driver.refuse.clear();
    wheel.Peer().ClearRecord();
    EXPECT_EQ(driver.SelectChannel(2), 0);
    // Because the position was forgotten, the next selection begins with the homing sequence.
    EXPECT_EQ(wheel.Peer().Received().substr(0, 5), "#1J1\r");
    EXPECT_TRUE(driver.Close());
}

// Interface type 7 must open the command-driven multiplexer with 16 channels, and type 10 the
// stepper wheel with 3, each paired with the port-model byte given in the case.
TEST_F(SerialMux, AnInterfaceImageNamingASerialMultiplexerOpensItsDriver) {
    struct Case {
        uint8_t type, portModel;
        int channels;
    };
    for (Case c : {Case{7, 0x61, 16}, Case{10, 0x11, 3}}) {
        SCOPED_TRACE(int(c.type));
        sim::QueltoMux quelto(6);
        sim::StepperMux wheel;
        sim::PtyPeer& peer = c.type == 7 ? quelto.Peer() : wheel.Peer();
        sim::MapComPort(1, peer.Path());
        FakeEepromTransport device;
        device.CNorvikDevice::Open(1, 6, 0, 0, 0, nullptr);
        // The interface and front-end EEPROM images are sealed and served at their addresses.
        // ReadConfiguration below reads them from the fake transport.
        device.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6, c.type, c.portModel).Seal());
        device.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, {16, 1024, 1, 1}).Seal());
        QuorrelConfiguration config;
        ASSERT_TRUE(device.ReadConfiguration(&config, false, false)) << recordOf(device);
        EXPECT_EQ(config.channelCount, c.channels);
        // A sensor described by file fits every combination.
        config.sensorCode[0] = 128;
        config.pixelCount[0] = 700;
        // ApplyConfiguration is what creates and opens the mux driver described by the interface
        // image.
        ASSERT_TRUE(device.ApplyConfiguration(&config)) << recordOf(device);
        ASSERT_NE(device.muxControl.driver, nullptr);
        EXPECT_TRUE(device.muxControl.driver->IsOpen());
        EXPECT_EQ(device.muxControl.channelCount, c.channels);
        EXPECT_EQ(device.muxControl.driver->SelectChannel(2), 0);
        // Success shows on whichever simulated multiplexer the image named.
        if (c.type == 7) EXPECT_EQ(quelto.Output(), 2);
        else EXPECT_EQ(wheel.Channel(), 2);
    }
}

}  // namespace
