// The device's light-source operations, reached through the core operations
// the light-source exports call: the scan and its indexes, initialisation and
// the module commands with their errors, and the shutter on a module at index 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface_ops.h"
#include "interface_table.h"
#include "light_source_bus.h"

using namespace quorrel;

namespace {

// Each test drives the device's light-source operations through the core functions, with the same
// fake bus installed as device kId. Failures are checked through the error triple they leave
// behind.
class LightSources : public QuorrelTest {
protected:
    static constexpr int kId = 2;
    TickingTimeSource ticking;
    LightSourceBus* bus = new LightSourceBus;

    void SetUp() override {
        QuorrelTest::SetUp();
        ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(kId, 6, bus));
    }
    // Takes the device's error with TakeDeviceError and returns the bus's error record as a
    // triple; used after a core call returns false.
    ErrorTriple Pending() {
        InterfaceTable().TakeDeviceError(kId);
        return TripleOf(*bus->GetErrorRecord());
    }
    // Returns the kind LS_Initialize reports, or -1 if it wrote none; on failure the EXPECT
    // message prints the pending error.
    int Initialize(int index) {
        int kind = -1;
        EXPECT_TRUE(core::LS_Initialize(kId, index, 0, &kind)) << Pending();
        return kind;
    }
    // A two-lamp module at position 0 and a laser at position 2, found as indexes 1 and 2.
    void TwoModules() {
        // The lamp answers at 0x40 and the laser at 0x64. The scan numbers lamps before lasers, so
        // they become indexes 1 and 2.
        bus->LampWith(0, 0, 0);
        bus->Laser(2);
        ASSERT_TRUE(core::ScanI2CComponents(kId));
    }
};

TEST_F(LightSources, TheScanIndexesBothKindsInTheOrderFound) {
    bus->LampWith(2, 1, 1);
    bus->LampWith(5, 0, 2);  // no lamp module: deleted, its index stays empty
    bus->LampWith(1, 2, 4);
    bus->Laser(0);
    bus->Laser(5);
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    // Index 2 stays reserved for the type 5 module the scan deleted. So four modules fill indexes
    // 1 to 5: lamps first by address (0x42, the empty 0x44 slot, 0x48), then lasers (0x60, 0x6A).
    EXPECT_EQ(bus->LS_GetCount(), 4);
    EXPECT_EQ(bus->flashLampCount, 1);
    EXPECT_EQ(bus->otherLampCount, 1);
    EXPECT_EQ(bus->secondGenerationCount, 2);
    struct Slot {
        int index;
        int lampAddress, laserAddress;  // 0: none of the kind
    };
    for (Slot s : {Slot{1, 0x42, 0}, {2, 0, 0}, {3, 0x48, 0}, {4, 0, 0x60}, {5, 0, 0x6A}, {6, 0, 0}}) {
        SCOPED_TRACE(s.index);
        EXPECT_EQ(bus->LampAt(s.index) ? bus->LampAt(s.index)->address : 0, s.lampAddress);
        EXPECT_EQ(bus->LaserAt(s.index) ? bus->LaserAt(s.index)->address : 0, s.laserAddress);
        // LS_CheckIndex is true only for indexes that hold a module; index 2 and index 6 give
        // false.
        EXPECT_EQ(bus->LS_CheckIndex(s.index), s.lampAddress || s.laserAddress);
    }
    // The scan succeeds but still leaves this triple in the record, the same triple that the
    // refused commands below report.
    EXPECT_EQ(TripleOf(*bus->GetErrorRecord()), (ErrorTriple{5, 504, 831}));
    uint8_t type = 0, variant = 0, third = 0;
    // For the laser at index 4 the info is type 16, variant 1 and the fake's model 3. Null
    // pointers for the second and third values are accepted.
    ASSERT_TRUE(bus->LS_GetModuleInfo(4, &type, &variant, &third));
    EXPECT_EQ(std::vector<int>({type, variant, third}), (std::vector<int>{16, 1, 3}));
    ASSERT_TRUE(bus->LS_GetModuleInfo(1, &type, nullptr, nullptr));
    EXPECT_EQ(type, 2);
    EXPECT_STREQ(bus->LS_GetTypeText(7), nullptr);

    // After the modules are deleted, every command is refused until the next scan.
    ASSERT_TRUE(core::DeleteI2CComponents(kId));
    int out = 0;
    EXPECT_FALSE(core::LS_GetStatus(kId, 1, &out));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 504, 831}));
    EXPECT_FALSE(core::LS_PowerON(kId, 4, 1, 0));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 504, 831}));
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    EXPECT_TRUE(bus->LS_CheckIndex(4));
}

TEST_F(LightSources, InitialisationGivesEachModuleItsKind) {
    struct Case {
        int type, variant;
        int kind;  // 0: refused, 5/507
    };
    // These are the kinds the device assigns by type and variant. A refused initialisation fails
    // with 5/507 and writes 0 into kind.
    const Case cases[] = {{0, 0, 3}, {2, 1, 2}, {4, 2, 1}, {3, 2, 1}, {1, 3, 4}, {3, 0, 0}, {0, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " variant " << c.variant);
        // Lamps are cleared and rescanned for each case, so index 1 always holds the new module.
        bus->lamps.clear();
        bus->LampWith(c.type, c.variant, 0);
        ASSERT_TRUE(core::ScanI2CComponents(kId));
        int kind = -1;
        EXPECT_EQ(core::LS_Initialize(kId, 1, 0, &kind), c.kind != 0);
        EXPECT_EQ(kind, c.kind);
        if (!c.kind) {
            EXPECT_EQ(Pending(), (ErrorTriple{5, 507, 0}));
        }
    }
    bus->lamps.clear();
    bus->Laser(0);
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    int out = 0;
    EXPECT_FALSE(core::LS_GetStatus(kId, 1, &out)) << "found but not initialised";
    EXPECT_EQ(Pending(), (ErrorTriple{5, 507, 0}));
    int kind = -1;
    // A nonzero third argument is refused with 5/505, and a null kind pointer is refused as well.
    EXPECT_FALSE(core::LS_Initialize(kId, 1, 1, &kind));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 505, 0}));
    EXPECT_FALSE(core::LS_Initialize(kId, 1, 0, nullptr));
    EXPECT_EQ(Initialize(1), 5);
    EXPECT_TRUE(core::LS_GetStatus(kId, 1, &out));
}

TEST_F(LightSources, TheRestStateDecidesTheShutterOnInitialisation) {
    for (bool closedAtRest : {true, false}) {
        SCOPED_TRACE(closedAtRest);
        // Each pass replaces the fake and rescans, so the module's shutter starts open both times.
        FakeLamp& fake = bus->LampWith(0, 0, 0);
        ASSERT_TRUE(core::ScanI2CComponents(kId));
        // With mode 1, initialisation closes the module's shutter and the device's own shutter
        // state follows; with mode 0 both stay open.
        ASSERT_TRUE(bus->ParaSetShutterControlMode(closedAtRest ? 1 : 0));
        EXPECT_EQ(Initialize(1), 3);
        EXPECT_EQ(fake.shutterOpen, !closedAtRest);
        EXPECT_EQ(bus->shutterOpen, !closedAtRest);
    }
}

TEST_F(LightSources, LampCommandsAndTheirErrors) {
    TwoModules();
    EXPECT_EQ(Initialize(1), 3);
    EXPECT_EQ(Initialize(2), 5);
    FakeLamp& fake = bus->Lamp(0);

    // Selection 0 is refused here with 5/505/808, even though the module itself accepts it.
    EXPECT_FALSE(core::LS_PowerON(kId, 1, 0, 1000));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 505, 808}));
    ticking.Clear();
    fake.settleReads = -1;
    // The time-out goes on without its top bit.
    EXPECT_FALSE(core::LS_PowerON(kId, 1, 1, static_cast<int>(0x800003E8u)));
    EXPECT_EQ(Pending(), (ErrorTriple{4, 401, 0}));
    EXPECT_EQ(ticking.Pauses(), (std::vector<uint32_t>{800, 800}));
    // A module fault fails the call with 4/508.
    fake.fault = true;
    EXPECT_FALSE(core::LS_PowerOFF(kId, 1, 3, 1000));
    EXPECT_EQ(Pending(), (ErrorTriple{4, 508, 0}));
    fake.fault = false;
    fake.settleReads = 0;

    int value = 0;
    ASSERT_TRUE(core::LS_GetActualTemperature(kId, 1, &value));
    EXPECT_EQ(value, 23);
    // Commands the module's type lacks fail with 5/506, while SavePowerStatus on type 0 fails with
    // 4/506/819.
    EXPECT_FALSE(core::LS_ReadFlashRate(kId, 1, &value));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 506, 0}));
    EXPECT_FALSE(core::LS_GetLNGProperty(kId, 1, 0, &value)) << "a lamp module has no properties";
    EXPECT_EQ(Pending(), (ErrorTriple{5, 506, 0}));
    EXPECT_FALSE(core::LS_SavePowerStatus(kId, 1)) << "type 0 keeps no power status";
    EXPECT_EQ(Pending(), (ErrorTriple{4, 506, 819}));

    // The limits: high within 0-80, hysteresis 5 when negative, the lower one written first
    // unless the present upper limit lies below it.
    struct Alarm {
        int high, hysteresis, presentHigh;
        std::vector<std::pair<int, int>> writes;
    };
    // 90 is cut to 80 and a hysteresis of -1 becomes 5, giving a lower limit of 75. The present
    // high of 80 is not below 75, so register 2 is written first. With a present high of 40, below
    // the new lower limit of 60 (70 - 10), register 3 goes first. A high of 60 with hysteresis 90
    // writes a lower limit of 1.
    for (const Alarm& a : {Alarm{90, -1, 80, {{2, 75}, {3, 80}}}, Alarm{60, 90, 80, {{2, 1}, {3, 60}}},
                           Alarm{70, 10, 40, {{3, 70}, {2, 60}}}}) {
        SCOPED_TRACE(a.high);
        fake.sensor[3] = a.presentHigh;
        fake.sensorWrites.clear();
        ASSERT_TRUE(core::LS_SetTemperatureAlarm(kId, 1, a.high, a.hysteresis)) << Pending();
        EXPECT_EQ(fake.sensorWrites, a.writes);
    }
    int high = 0, low = 0;
    // The read returns the last case's limits, 70 and 60.
    ASSERT_TRUE(core::LS_GetTemperatureAlarm(kId, 1, &high, &low));
    EXPECT_EQ(high, 70);
    EXPECT_EQ(low, 60);
}

TEST_F(LightSources, FlashLampsAndTheirRemoteMode) {
    FakeLamp& fake = bus->LampWith(1, 1, 0);
    fake.flashRateCode = 251;
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    EXPECT_EQ(Initialize(1), 4);
    int value = 0;
    ASSERT_TRUE(core::LS_ReadFlashRate(kId, 1, &value));
    EXPECT_EQ(value, 400);
    ASSERT_TRUE(core::LS_GetRemoteStatus(kId, 1, &value));
    EXPECT_EQ(value, 0);
    // A local flash lamp refuses a count with 5/506/832, and a count of 255 is refused with 5/505.
    EXPECT_FALSE(core::LS_SetFlashCounter(kId, 1, 5));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 506, 832}));
    EXPECT_FALSE(core::LS_SetFlashCounter(kId, 1, 255));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 505, 0}));
    EXPECT_FALSE(core::LS_OpenShutter(kId, 1, 0));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 506, 0}));

    fake.remote = true;
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    EXPECT_EQ(Initialize(1), 4);
    // Cleared first, so the 4/506 triple after the call comes from GetRemoteStatus itself,
    // although the call succeeds.
    bus->ClearErrorRecord();
    ASSERT_TRUE(core::LS_GetRemoteStatus(kId, 1, &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(TripleOf(*bus->GetErrorRecord()), (ErrorTriple{4, 506, 0})) << "left in the record all the same";
    ASSERT_TRUE(core::LS_SetFlashCounter(kId, 1, 254));
    // 254 goes out as P1 = 256 − 254 = 2, with P0 0xDF.
    EXPECT_EQ(fake.portWrites.back(), (std::array<uint8_t, 2>{0xDF, 2}));
}

TEST_F(LightSources, TheLaserThroughTheDevice) {
    TwoModules();
    FakeLaser& fake = bus->Laser(2);
    EXPECT_EQ(Initialize(2), 5);
    fake.flags |= 1 << 10;
    // Flag bit 10 makes the device refuse switching on, with 4/404/862.
    EXPECT_FALSE(core::LS_PowerON(kId, 2, 1, 0));
    EXPECT_EQ(Pending(), (ErrorTriple{4, 404, 862}));
    fake.flags &= ~(1 << 10);
    ASSERT_TRUE(core::LS_PowerON(kId, 2, 1, 0));
    EXPECT_TRUE(fake.outputOn);
    // Its shutter is its output while it is meant to be on.
    ASSERT_TRUE(core::LS_CloseShutter(kId, 2, 0));
    EXPECT_FALSE(fake.outputOn);
    int position = 9;
    ASSERT_TRUE(core::LS_GetShutterPosition(kId, 2, &position));
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(core::LS_PowerOFF(kId, 2, 1, 0));
    ASSERT_TRUE(core::LS_OpenShutter(kId, 2, 0));
    EXPECT_FALSE(fake.outputOn) << "off: the shutter does not switch it on";

    char text[8] = {};
    ASSERT_TRUE(core::LS_GetSTRProperty(kId, 2, 0, 8, text));
    EXPECT_STREQ(text, "1.05");
    // Capacity 3 is too short for "1.05", so the call fails with 4/303/847.
    EXPECT_FALSE(core::LS_GetSTRProperty(kId, 2, 0, 3, text));
    EXPECT_EQ(Pending(), (ErrorTriple{4, 303, 847}));
    // Id 5 is refused with different triples for the two setters: 5/505/819 for a double and
    // 5/310/819 for an int.
    EXPECT_FALSE(core::LS_SetDBLProperty(kId, 2, 5, 1.0));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 505, 819}));
    EXPECT_FALSE(core::LS_SetLNGProperty(kId, 2, 5, 1));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 310, 819}));
    double wavelength = 0;
    ASSERT_TRUE(core::LS_GetDBLProperty(kId, 2, 65536, &wavelength));
    EXPECT_DOUBLE_EQ(wavelength, 650.0);
    // A laser has no temperature command, so this fails with 5/506.
    EXPECT_FALSE(core::LS_GetActualTemperature(kId, 2, &position));
    EXPECT_EQ(Pending(), (ErrorTriple{5, 506, 0}));
}

class ModuleShutter : public LightSources {
protected:
    void SetUp() override {
        LightSources::SetUp();
        // Runs InitializeOperationElectronics(0) before each shutter test; if it fails, the test
        // body is skipped.
        ASSERT_TRUE(bus->InitializeOperationElectronics(0));
    }
};

TEST_F(ModuleShutter, ALampModuleAtIndexOneCarriesTheShutter) {
    FakeLamp& fake = bus->LampWith(0, 0, 0);
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    EXPECT_TRUE(bus->IsShutterOutput(2)) << "a module not initialised leaves the shutter on its output";
    EXPECT_EQ(Initialize(1), 3);
    bus->io.clear();
    // A first argument of false closes the shutter through P1 bit 5 of the module at index 1.
    ASSERT_TRUE(bus->SetShutter(false, false, true, -1));
    EXPECT_FALSE(fake.p1Out & 0x20) << "P1 bit 5 cleared";
    EXPECT_FALSE(fake.shutterOpen);
    EXPECT_FALSE(bus->shutterOpen);
    ASSERT_TRUE(bus->SetShutter(true, false, false, -1));
    EXPECT_TRUE(fake.p1Out & 0x20);
    // io lists digital output writes. It stays empty while a type 0 lamp module carries the
    // shutter, whereas a flash lamp there produces "write 0" below.
    EXPECT_TRUE(bus->io.empty()) << "no digital output moved";
    for (int output : {1, 2, 3}) EXPECT_FALSE(bus->IsShutterOutput(output)) << output;
    EXPECT_TRUE(bus->IsShutterExternal());
    uint8_t digital = 9, flash = 9, light = 9;
    int line = 0;
    ASSERT_TRUE(bus->GetShutterOutput(&digital, &line, &flash, &light));
    // The four values read 0, 2, 0, 1 here; with a flash lamp at index 1, the third and fourth
    // become 1 and 0.
    EXPECT_EQ(std::vector<int>({digital, line, flash, light}), (std::vector<int>{0, 2, 0, 1}));

    // A flash lamp there puts the shutter on the flash output.
    bus->LampWith(1, 0, 0);
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    EXPECT_EQ(Initialize(1), 4);
    ASSERT_TRUE(bus->GetShutterOutput(&digital, &line, &flash, &light));
    EXPECT_EQ(std::vector<int>({digital, line, flash, light}), (std::vector<int>{0, 2, 1, 0}));
    bus->io.clear();
    ASSERT_TRUE(bus->SetShutter(false, false, true, -1));
    EXPECT_EQ(bus->io, std::vector<std::string>{"write 0"});
}

TEST_F(ModuleShutter, TheExposureSearchCountsFlashes) {
    FakeLamp& fake = bus->LampWith(1, 0, 0);
    fake.remote = true;
    fake.flashRateCode = 1;  // a flash every 2 ms
    ASSERT_TRUE(core::ScanI2CComponents(kId));
    EXPECT_EQ(Initialize(1), 4);
    ASSERT_TRUE(core::LS_SetFlashCounter(kId, 1, 3));
    bus->overflowFrom = 20.0;  // 9 flashes and more overflow
    fake.portWrites.clear();
    int time = -7, count = -7, result = -7;
    ASSERT_TRUE(bus->DetermineMaxIntensity(1, 0, &time, &count, &result)) << TripleOf(*bus->GetErrorRecord());
    // Overflow starts at 9 flashes, and the search settles on 8 flashes in 18 with result 0.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(time, 18);
    // The counts the search tried, then the module's own count again.
    std::vector<int> counts;
    // Each count write has P0 0xDF and P1 = 256 − count, so the counts are recovered from P1.
    for (const auto& w : fake.portWrites)
        if (w[0] == 0xDF) counts.push_back(256 - w[1]);
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts.back(), 3);
    // Every count tried before the last write is at least 1, and the last write puts the module's
    // own count of 3 back.
    for (size_t i = 0; i + 1 < counts.size(); ++i) EXPECT_GE(counts[i], 1) << i;
    EXPECT_EQ(bus->LampAt(1)->flashCounter, 3);
    EXPECT_EQ(bus->flashMode, 1) << "parameter 24 on again";
}

}  // namespace
