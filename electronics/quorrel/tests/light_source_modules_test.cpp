// The light-source modules' protocols on a device's bus: lamp modules behind
// their port with the sensor behind it, laser modules with their registers,
// their waits and their result codes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interface_table.h"
#include "light_source_bus.h"

using namespace quorrel;

namespace {

using Pauses = std::vector<uint32_t>;
using Port = std::array<uint8_t, 2>;

// Each test gets a fresh LightSourceBus installed as device kId and reaches the modules through
// their static probe functions. The fake records every port and register transfer, so tests can
// check the exact bytes as well as the time source's pauses.
class Modules : public QuorrelTest {
protected:
    static constexpr int kId = 2;  // the interface the bus's device opens as
    TickingTimeSource ticking;
    // Kept as a raw pointer after SetUp hands it to the table, so tests can still reach the fake
    // modules and counters; the fixture never deletes it.
    LightSourceBus* bus = new LightSourceBus;  // the table owns it

    void SetUp() override {
        QuorrelTest::SetUp();
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(kId, 6, bus));
    }
    // Probes the lamp module at a position, then clears the recorded pauses and the fake's port
    // writes, so a test sees only what its own commands do after identification. A failed probe is
    // recorded by the EXPECT and gives an empty pointer.
    std::unique_ptr<QuorrelLampModule> Lamp(int position) {
        QuorrelLampModule* module = nullptr;
        EXPECT_TRUE(QuorrelLampModule::ProbeLampModule(kId, position, &module));
        ticking.Clear();
        // Guarded because bus->Lamp goes through the map's operator[], which would add a fresh
        // fake at a position where nothing was found.
        if (module) bus->Lamp(position).portWrites.clear();
        return std::unique_ptr<QuorrelLampModule>(module);
    }
    std::unique_ptr<QuorrelLaserModule> Laser(int position) {
        // Adds a default laser at the position if none is there (model 3, variant 1, output off),
        // so the probe always has one to find.
        bus->Laser(position);
        QuorrelLaserModule* module = nullptr;
        EXPECT_TRUE(QuorrelLaserModule::ProbeLaserModule(kId, position, &module));
        ticking.Clear();
        if (module) bus->Laser(position).writes.clear();
        return std::unique_ptr<QuorrelLaserModule>(module);
    }
    FakeLamp& LampWith(int type, int variant, int position = 0) { return bus->LampWith(type, variant, position); }
};

TEST_F(Modules, IdentificationReadsThePortSynchronisesTheOutputsAndProgramsTheAlarm) {
    FakeLamp& fake = LampWith(2, 1);
    fake.powerClass = 3;
    fake.lampOn[1] = true;  // lamp 2 lit while its output says off: the outputs follow the lamp
    fake.p1Out = 0xFF;
    auto lamp = Lamp(0);
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->address, 0x40);
    EXPECT_EQ(lamp->type, 2);
    EXPECT_EQ(lamp->variant, 1);
    EXPECT_EQ(lamp->powerClass, 3);
    EXPECT_EQ(lamp->stateSynced, 1);
    // In P1, bits 7, 6 and 5 drive lamp 2, lamp 1 and the shutter. A cleared lamp bit means on,
    // and a set bit 5 means open. So 0x60 keeps bit 6 set for the dark lamp 1, keeps bit 5 set for
    // the open shutter, and clears bit 7 to match the lit lamp 2.
    EXPECT_EQ(lamp->p1Image & 0xE0, 0x60) << "lamp 2's output on, lamp 1's off, the shutter as it stands";
    // Identification of type 2 programs the sensor behind the module. It writes the high limit 80
    // to register 3 first, then the hysteresis 75 to register 2, replacing the fake's starting 90
    // and 70.
    EXPECT_EQ(fake.sensor[3], 80);
    EXPECT_EQ(fake.sensor[2], 75);
    EXPECT_EQ(fake.sensorWrites, (std::vector<std::pair<int, int>>{{3, 80}, {2, 75}}));
    // Zero means every sensor transfer happened while a lamp module's P0 bit 7 was cleared, which
    // is how the fake routes the sensor address to that module.
    EXPECT_EQ(bus->strayedSensorTransfers, 0);

    // Types without the alarm leave the sensor alone; a type above 4 is no lamp module.
    struct Case {
        int type, variant, result;
    };
    // Each case replaces the fake at position 1 (address 0x42). The probe accepts types 5 and 7 as
    // well; only Identify refuses them, returning 5.
    for (Case c : {Case{3, 2, 0}, {4, 0, 0}, {5, 0, 5}, {7, 1, 5}}) {
        SCOPED_TRACE(c.type);
        FakeLamp& other = LampWith(c.type, c.variant, 1);
        other.sensorWrites.clear();
        QuorrelLampModule* module = nullptr;
        ASSERT_TRUE(QuorrelLampModule::ProbeLampModule(kId, 1, &module));
        std::unique_ptr<QuorrelLampModule> owned(module);
        EXPECT_EQ(module->Identify(), c.result);
        EXPECT_TRUE(other.sensorWrites.empty());
    }
    QuorrelLampModule* none = nullptr;
    // The fake answers lamp modules only at 0x40 + 2 × position for positions 0 to 5. Nothing is
    // at position 2 (0x44), and positions 6 and -1 fall outside that range.
    EXPECT_FALSE(QuorrelLampModule::ProbeLampModule(kId, 2, &none)) << "nobody answers at 0x44";
    EXPECT_FALSE(QuorrelLampModule::ProbeLampModule(kId, 6, &none));
    EXPECT_FALSE(QuorrelLampModule::ProbeLampModule(kId, -1, &none));
    // Failed probes leave the out-pointer null.
    EXPECT_EQ(none, nullptr);
    // A default-constructed module that was never probed refuses commands with kModuleNotSetUp.
    QuorrelLampModule unset;
    EXPECT_EQ(unset.Identify(), kModuleNotSetUp);
    EXPECT_EQ(unset.PowerOn(1, 0), kModuleNotSetUp);
}

TEST_F(Modules, IdentificationSamplesTheLampStatusFor56Ms) {
    // A steady status is sampled until the timer ends; a blinking one ends
    // after two cycles and counts as on.
    FakeLamp& fake = LampWith(0, 1);
    auto lamp = Lamp(0);
    // Port reads are counted around Identify to measure how long the sampling ran.
    int reads = bus->portReads;
    ASSERT_EQ(lamp->Identify(), 0);
    EXPECT_GT(bus->portReads - reads, 50) << "sampled until 56 ms had passed";
    // The fake's lamp 2 is dark, so the steady status keeps P1 output bit 7 set, meaning off.
    EXPECT_EQ(lamp->p1Image & 0x80, 0x80);

    // With blinking set, each P1 read flips the lamp 2 status bit.
    fake.blinking = true;
    // Reset from the 1 the probe left, so this Identify samples the blinking status again and
    // rewrites the outputs.
    lamp->stateSynced = 0;
    reads = bus->portReads;
    ASSERT_EQ(lamp->Identify(), 0);
    EXPECT_LT(bus->portReads - reads, 10) << "two blink cycles end the sampling";
    EXPECT_EQ(lamp->p1Image & 0x80, 0) << "lamp 2 taken as on: its output is switched on";

    // The fourth failed read in a row ends the identification with 2.
    bus->failReads[0x40] = 4;
    // failReads makes the next reads at 0x40 fail before they reach the port; each failure counts
    // down by one.
    EXPECT_EQ(lamp->Identify(), kModuleReadFailed);
    bus->failReads[0x40] = 3;
    EXPECT_EQ(lamp->Identify(), 0) << "three failures, then a read";
}

TEST_F(Modules, FlashLampsRateAndCounter) {
    FakeLamp& fake = LampWith(1, 2);
    struct Case {
        int code, rate;
    };
    // The fake's P1 reads 255 - code. So code 251 reads as 4 and is expected as rate 400, while
    // code 0 reads as 255 and is expected as rate 1. The module converts the raw byte into the
    // rate.
    for (Case c : {Case{251, 400}, {10, 11}, {249, 250}, {255, 1000}, {0, 1}, {248, 249}}) {
        fake.flashRateCode = static_cast<uint8_t>(c.code);
        auto lamp = Lamp(0);
        int rate = 0;
        EXPECT_EQ(lamp->ReadFlashRate(&rate), 0);
        EXPECT_EQ(rate, c.rate) << c.code;
        // A null out-pointer is refused with kModuleInvalidArgument.
        EXPECT_EQ(lamp->ReadFlashRate(nullptr), kModuleInvalidArgument);
    }
    auto lamp = Lamp(0);
    // remote is false, so P0 bit 6 reads clear: the module is local and refuses to set a flash
    // counter.
    EXPECT_EQ(lamp->SetFlashCounter(5), kModuleLocalOnly) << "not in remote mode";
    // Type 1 has no lamp-switching, shutter or temperature commands.
    EXPECT_EQ(lamp->PowerOn(1, 0), kModuleNoSuchCommand);
    EXPECT_EQ(lamp->OpenShutter(0), kModuleNoSuchCommand);
    EXPECT_EQ(lamp->ReadTemperature(nullptr), kModuleNoSuchCommand);
    int status = 9;
    EXPECT_EQ(lamp->GetStatusWord(&status), 0);
    // A local flash lamp reports status 0; the remote one below reports 256.
    EXPECT_EQ(status, 0);

    fake.remote = true;
    fake.portWrites.clear();
    // Probed again so that identification reads P0 bit 6 anew.
    auto remote = Lamp(0);
    EXPECT_EQ(remote->remoteMode, 1);
    EXPECT_EQ(remote->GetStatusWord(&status), 0);
    EXPECT_EQ(status, 256);
    EXPECT_EQ(remote->SetFlashCounter(5), 0);
    EXPECT_EQ(remote->flashCounter, 5);
    // A count goes out as P0 0xDF (bit 5 cleared) with P1 = 256 − count, so 5 becomes 251.
    EXPECT_EQ(fake.portWrites, (std::vector<Port>{{0xDF, 251}}));
    // Once a count was sent, identification first releases the port and sends the count again.
    fake.portWrites.clear();
    EXPECT_EQ(remote->Identify(), 0);
    // Identification first releases the port with 0xFF, 0xFF, then repeats the stored count of 5.
    EXPECT_EQ(fake.portWrites, (std::vector<Port>{{0xFF, 0xFF}, {0xDF, 251}}));
}

TEST_F(Modules, LampSelectionByVariant) {
    struct Case {
        int variant, sel;
        bool on;
        int result;
        uint8_t p1Outputs;  // bits 5-7 written, or 0 for no write
    };
    // A cleared P1 bit switches its lamp on: bit 6 is lamp 1, bit 7 is lamp 2, and bit 5, the
    // shutter, stays set. Selection 0 takes whichever lamps the variant has, 1 takes lamp 1, 2
    // takes lamp 2 and 3 takes both. Naming a lamp the variant lacks returns 5 and writes nothing.
    const Case cases[] = {
        {2, 0, true, 0, 0xA0},   // variant 2 has lamp 1 only: bit 6 cleared
        {1, 0, true, 0, 0x60},   // variant 1 lamp 2: bit 7 cleared
        {0, 0, true, 0, 0x20},   // both
        {1, 1, true, 5, 0},      // lamp 1 on a variant without it
        {2, 2, false, 5, 0},
        {1, 3, true, 5, 0},
        {0, 3, true, 0, 0x20},
        {0, 2, true, 0, 0x60},
        {0, 4 + 1, true, 0, 0xA0},  // only the two low bits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "variant " << c.variant << " sel " << c.sel);
        LampWith(0, c.variant);
        auto lamp = Lamp(0);
        EXPECT_EQ(c.on ? lamp->PowerOn(c.sel, 0) : lamp->PowerOff(c.sel, 0), c.result);
        const auto& writes = bus->Lamp(0).portWrites;
        if (c.p1Outputs) {
            ASSERT_GE(writes.size(), 2u);
            // The low five P1 bits are written set alongside the lamp and shutter outputs.
            EXPECT_EQ(writes[1], (Port{0xFF, static_cast<uint8_t>(c.p1Outputs | 0x1F)})) << "after the status write";
        } else {
            EXPECT_TRUE(writes.empty());
        }
    }
    LampWith(3, 2);
    EXPECT_EQ(Lamp(0)->PowerOn(1, 0), kModuleNoSuchCommand) << "type 3 does not switch its lamp";
}

TEST_F(Modules, SwitchingPollsUntilTheLampsFollowOrTheTimeOut) {
    struct Case {
        const char* name;
        bool on;
        int settleReads;
        bool fault;
        int timeoutMs;
        int result;
        Pauses pauses;
    };
    // Each case switches lamp 1 of variant 2. With settleReads 3, the lamp follows on the third
    // port read after the write, so the poll pauses twice: 800 ms when switching on, 500 ms when
    // switching off. A lamp that never follows pauses three times, passing the 2000 ms time-out,
    // and returns 4. A fault returns 6 with no pause, and time-out 0 returns 0 without polling.
    const Case cases[] = {
        {"on at once", true, 0, false, 3000, 0, {}},
        {"on after two polls", true, 3, false, 3000, 0, {800, 800}},
        {"off after two polls", false, 3, false, 3000, 0, {500, 500}},
        {"stuck lamp", true, -1, false, 2000, 4, {800, 800, 800}},
        {"fault", true, -1, true, 3000, 6, {}},
        {"no wait", true, -1, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLamp& fake = LampWith(0, 2);
        fake.lampOn[0] = !c.on;
        // 0xFF keeps lamp 1's output off and 0xBF clears bit 6 for on, so at identification the
        // outputs already agree with the lamp.
        fake.p1Out = c.on ? 0xFF : 0xBF;
        fake.fault = false;
        auto lamp = Lamp(0);
        // Set only after the probe, so identification's own synchronising writes take effect at
        // once and no fault stops it.
        fake.settleReads = c.settleReads;
        fake.fault = c.fault;
        EXPECT_EQ(c.on ? lamp->PowerOn(1, c.timeoutMs) : lamp->PowerOff(1, c.timeoutMs), c.result);
        EXPECT_EQ(ticking.Pauses(), c.pauses);
    }

    // Lamp 2 of a two-lamp module takes 2000 ms once the outputs were synchronised.
    LampWith(0, 0);
    auto lamp = Lamp(0);
    EXPECT_EQ(lamp->PowerOn(2, 0), 0);
    EXPECT_EQ(ticking.Pauses(), Pauses{2000});
    ticking.Clear();
    EXPECT_EQ(lamp->PowerOn(1, 0), 0);
    EXPECT_EQ(ticking.Pauses(), Pauses{});
}

TEST_F(Modules, TheShutterMovesAndIsPolled) {
    FakeLamp& fake = LampWith(0, 0);
    auto lamp = Lamp(0);
    // Time-out 0: the write, and no position read after it.
    const int readsBefore = bus->portReads;
    // The first write is the status pair 0xFF, 0xFF; the second clears P1 bit 5 (0xDF) to close
    // the shutter.
    EXPECT_EQ(lamp->CloseShutter(0), 0);
    EXPECT_EQ(fake.portWrites, (std::vector<Port>{{0xFF, 0xFF}, {0xFF, 0xDF}}));
    EXPECT_EQ(bus->portReads - readsBefore, 1) << "only the status read before the move";
    EXPECT_TRUE(ticking.Pauses().empty());

    struct Case {
        int settleReads, timeoutMs, result;
        Pauses pauses;
    };
    // Opening polls every 200 ms. settleReads 3 gives two pauses; a shutter that never moves gives
    // three, passing the 500 ms time-out, and returns 4.
    for (Case c : {Case{0, 1000, 0, {}}, {3, 1000, 0, {200, 200}}, {-1, 500, 4, {200, 200, 200}}}) {
        SCOPED_TRACE(c.settleReads);
        fake.settleReads = c.settleReads;
        ticking.Clear();
        EXPECT_EQ(lamp->OpenShutter(c.timeoutMs), c.result);
        EXPECT_EQ(ticking.Pauses(), c.pauses);
        // Each case ends with the shutter closed and settling immediate, so the next OpenShutter
        // starts from a closed shutter.
        fake.settleReads = 0;
        lamp->CloseShutter(0);
    }
    int position = 9;
    EXPECT_EQ(lamp->GetShutterPosition(&position), 0);
    EXPECT_EQ(position, 0);

    // Type 4 reads its shutter from the output and waits a fixed 200 ms.
    LampWith(4, 0);
    auto four = Lamp(0);
    EXPECT_EQ(four->CloseShutter(5000), 0);
    EXPECT_EQ(ticking.Pauses(), Pauses{200});
    EXPECT_EQ(four->GetShutterPosition(&position), 0);
    EXPECT_EQ(position, 0);
}

TEST_F(Modules, TheSensorIsReachedThroughTheModulesPort) {
    FakeLamp& fake = LampWith(0, 0);
    // The fake sends only the low byte of the sensor register, so -12 travels as 244 and must come
    // back as a signed value.
    fake.sensor[0] = -12;
    auto lamp = Lamp(0);
    int value = 0;
    EXPECT_EQ(lamp->ReadTemperature(&value), 0);
    EXPECT_EQ(value, -12);
    // A sensor read through the port costs two 30 ms pauses.
    EXPECT_EQ(ticking.Pauses(), (Pauses{30, 30}));
    EXPECT_EQ(fake.portWrites, (std::vector<Port>{{0x7F, lamp->p1Image}, {0xFF, lamp->p1Image}}))
        << "routed by P0 bit 7, then the port restored";
    EXPECT_EQ(lamp->ReadAlarmHigh(&value), 0);
    // 80 is the high limit that identification wrote.
    EXPECT_EQ(value, 80);
    EXPECT_EQ(lamp->WriteAlarmHysteresis(60), 0);
    // The hysteresis write lands in sensor register 2.
    EXPECT_EQ(fake.sensor[2], 60);
    EXPECT_EQ(bus->strayedSensorTransfers, 0);

    // Type 4 has no temperature command; type 3 reads the temperature but has no alarm commands.
    LampWith(4, 0);
    EXPECT_EQ(Lamp(0)->ReadTemperature(&value), kModuleNoSuchCommand);
    LampWith(3, 2);
    auto three = Lamp(0);
    EXPECT_EQ(three->ReadTemperature(&value), 0);
    EXPECT_EQ(three->ReadAlarmHigh(&value), kModuleNoSuchCommand);
}

TEST_F(Modules, SavingThePowerStatusPulsesP0Bit1) {
    FakeLamp& fake = LampWith(2, 0);
    auto lamp = Lamp(0);
    // Type 2 pulses P0 bit 1: it writes 0xFD, pauses once for 30 ms, then writes 0xFF, keeping P1
    // at the module's image. Type 0 refuses the command.
    EXPECT_EQ(lamp->SavePowerStatus(), 0);
    EXPECT_EQ(fake.portWrites, (std::vector<Port>{{0xFD, lamp->p1Image}, {0xFF, lamp->p1Image}}));
    EXPECT_EQ(ticking.Pauses(), Pauses{30});
    LampWith(0, 0);
    EXPECT_EQ(Lamp(0)->SavePowerStatus(), kModuleNoSuchCommand);
}

TEST_F(Modules, ALaserThatDoesNotAnswerAtOnceIsFoundAfterTheRetries) {
    FakeLaser& fake = bus->Laser(1);
    fake.unanswered = 12;  // the flag reads all fail, then three identification reads
    QuorrelLaserModule* module = nullptr;
    ASSERT_TRUE(QuorrelLaserModule::ProbeLaserModule(kId, 1, &module));
    std::unique_ptr<QuorrelLaserModule> laser(module);
    // Nine flag reads fail, with pauses doubling from 2 to 256 ms between them. Identification
    // then restarts at 2 ms, fails three times with pauses of 2, 4 and 8 ms, and gets an answer on
    // the fourth read. That uses all 12 unanswered transfers.
    EXPECT_EQ(ticking.Pauses(), (Pauses{2, 4, 8, 16, 32, 64, 128, 256, 2, 4, 8}));
    // Laser position 1 answers at 0x60 + 2 × 1 = 0x62.
    EXPECT_EQ(laser->address, 0x62);
    EXPECT_EQ(laser->type, 16);
    EXPECT_EQ(laser->variant, 1);
    EXPECT_EQ(laser->model, 3);
    EXPECT_EQ(laser->powerWanted, 0) << "the output was off when it was found";

    // With 18 unanswered transfers, identification runs out of retries and the probe fails.
    fake.unanswered = 18;
    QuorrelLaserModule* lost = nullptr;
    EXPECT_FALSE(QuorrelLaserModule::ProbeLaserModule(kId, 1, &lost));
    // kind sits in the low nibble of register 0's second byte; a kind of 3 is refused.
    fake.kind = 3;
    fake.unanswered = 0;
    EXPECT_FALSE(QuorrelLaserModule::ProbeLaserModule(kId, 1, &lost)) << "another kind of controller";

    ticking.Clear();
    fake.kind = 0;
    fake.unanswered = 10;
    EXPECT_EQ(laser->ReadStatusFlags(nullptr), kModuleReadFailed);
    // Outside the probe the flag read retries once more: ten failed attempts with nine pauses up
    // to 512 ms, then kModuleReadFailed.
    EXPECT_EQ(ticking.Pauses(), (Pauses{2, 4, 8, 16, 32, 64, 128, 256, 512}));
}

TEST_F(Modules, TheLasersOutputAndItsSecurityLock) {
    FakeLaser& fake = bus->Laser(0);
    fake.flags |= 1 << 10;
    auto laser = Laser(0);
    // Flag bit 10 blocks switching on before any write is made; switching off below still goes
    // through.
    EXPECT_EQ(laser->SwitchOutput(true), kModuleSecurityLock);
    EXPECT_TRUE(fake.writes.empty());
    fake.outputOn = true;
    EXPECT_EQ(laser->SwitchOutput(false), 0);
    // Switching off writes register 17 as {0, 0} and pauses 10 ms.
    EXPECT_EQ(fake.writes, (std::vector<std::pair<int, std::vector<uint8_t>>>{{17, {0, 0}}}));
    EXPECT_EQ(ticking.Pauses(), Pauses{10});

    fake.flags &= ~(1 << 10);
    fake.writes.clear();
    EXPECT_EQ(laser->SwitchOutput(true), 0);
    EXPECT_EQ(fake.writes.back(), (std::pair<int, std::vector<uint8_t>>{17, {1, 0}}));
    // Bit 8 is masked while the output warms up.
    uint16_t flags = 0;
    EXPECT_EQ(laser->ReadStatusFlags(&flags), 0);
    EXPECT_EQ(flags & 0x100, 0);
    // Bit 8 is set in the fake's flags from the start, yet it reads clear right after switching on
    // and shows only once 2000 ms have passed.
    ticking.Advance(2000);
    EXPECT_EQ(laser->ReadStatusFlags(&flags), 0);
    EXPECT_EQ(flags & 0x100, 0x100);
    EXPECT_EQ(laser->SwitchOutput(true), 0) << "already on";

    fake.outputFollows = false;
    // With the fake's output stuck on, the off command never takes effect and SwitchOutput ends
    // with kModuleTimedOut.
    EXPECT_EQ(laser->SwitchOutput(false), kModuleTimedOut);
}

TEST_F(Modules, StatusFlagsOlderThanFourSecondsAreReadAgain) {
    FakeLaser& fake = bus->Laser(0);
    auto laser = Laser(0);
    int value = 0;
    // After this read, ReadOutputStatus costs a single transfer while the flags count as fresh;
    // 4000 ms later it costs three.
    ASSERT_EQ(laser->GetIntProperty(QuorrelLaserModule::kHours257, &value), 0);
    const int reads = fake.reads;
    EXPECT_EQ(laser->ReadOutputStatus(), 0);
    EXPECT_EQ(fake.reads, reads + 1) << "the flags are fresh";
    ticking.Advance(4000);
    EXPECT_EQ(laser->ReadOutputStatus(), 0);
    EXPECT_EQ(fake.reads, reads + 4) << "flags, counter 257, output status";
}

TEST_F(Modules, LaserTextPropertiesFitTheCallersBuffer) {
    auto laser = Laser(0);
    struct Case {
        int id, capacity;
        std::string bytes;  // what the buffer holds afterwards, up to its capacity
        int result;
    };
    // A result of 0 means the text fit. 11 means the buffer was too short, and it then holds a
    // zero-terminated prefix. Capacity 0 gives 5, and an unknown id gives 10 with the buffer
    // untouched. The terminating zero is written only when there is room: "3" in capacity 1 and
    // "12.5 h" (45000 s) in capacity 6 succeed without one.
    const Case cases[] = {
        {0, 3, std::string("1.\0", 3), 11},
        {0, 5, std::string("1.05\0", 5), 0},
        {0, 4, std::string("1.0\0", 4), 11},  // the zero needs its place
        {1, 11, std::string("2021/03/04\0", 11), 0},
        {260, 1, "3", 0},  // fills the buffer exactly
        {260, 2, std::string("3\0", 2), 0},
        {258, 4, std::string("12.\0", 4), 11},
        {258, 6, "12.5 h", 0},
        {257, 8, std::string("1.0 h\0**", 8), 0},
        {256, 3, std::string("7\0*", 3), 0},
        {259, 6, std::string("00011\0", 6), 0},
        {65536, 11, std::string("650.000 nm\0", 11), 0},
        {65536, 0, "", 5},
        {2, 8, "********", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " in " << c.capacity);
        char buffer[16];
        std::memset(buffer, '*', sizeof buffer);
        EXPECT_EQ(laser->GetStringProperty(c.id, c.capacity, buffer), c.result);
        EXPECT_EQ(std::string(buffer, c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer[c.capacity], '*') << "nothing past the capacity";
    }
    EXPECT_EQ(laser->GetStringProperty(0, 8, nullptr), kModuleInvalidArgument);
}

TEST_F(Modules, LaserNumberPropertiesAndTheirWrites) {
    FakeLaser& fake = bus->Laser(0);
    auto laser = Laser(0);
    struct Read {
        int id, value;
    };
    // Property 0 returns the firmware field, 256 returns value256, 257 returns seconds257 (3600)
    // and 258 returns seconds258 (45000).
    for (Read r : {Read{0, 105}, {256, 7}, {257, 3600}, {258, 45000}, {259, 3}, {260, 3}, {262, 0}}) {
        int value = -1;
        EXPECT_EQ(laser->GetIntProperty(r.id, &value), 0) << r.id;
        EXPECT_EQ(value, r.value) << r.id;
    }
    int value = 0;
    EXPECT_EQ(laser->GetIntProperty(1, &value), kModuleUnknownProperty);
    EXPECT_EQ(laser->GetIntProperty(0, nullptr), kModuleInvalidArgument);
    double wavelength = 0;
    EXPECT_EQ(laser->GetDoubleProperty(65536, &wavelength), 0);
    EXPECT_DOUBLE_EQ(wavelength, 650.0);
    EXPECT_EQ(laser->GetDoubleProperty(0, &wavelength), kModuleUnknownProperty);

    // Id 5 is refused in two different ways: kModuleInvalidArgument for a double and
    // kModuleUnknownProperty for an int. Neither writes anything.
    EXPECT_EQ(laser->SetDoubleProperty(5, 1.0), kModuleInvalidArgument);
    EXPECT_EQ(laser->SetIntProperty(5, 1), kModuleUnknownProperty);
    EXPECT_TRUE(fake.writes.empty());

    EXPECT_EQ(laser->SetIntProperty(256, 9), 0);
    EXPECT_EQ(laser->infoStale, 1) << "the information is read again after a write to 240";
    EXPECT_EQ(laser->SetIntProperty(257, 0x01020304), 0);
    EXPECT_EQ(laser->SetIntProperty(258, 60), 0);
    EXPECT_EQ(laser->SetIntProperty(261, 0), 0);
    EXPECT_EQ(laser->SetDoubleProperty(65536, 1.5), 0);
    using Write = std::pair<int, std::vector<uint8_t>>;
    // Register 240 carries properties 256 and 258 as six little-endian bytes: 9 becomes 9, 0, and
    // the unchanged 45000 = 0xAFC8 becomes 0xC8, 0xAF, 0, 0. 0x01020304 reaches register 32 as 4,
    // 3, 2, 1. The second 240 write keeps the 9 from the first. Property 261 writes register 17 as
    // {0, 0x80}, and 1.5 goes to register 241 as its float bits 0x3FC00000.
    EXPECT_EQ(fake.writes, (std::vector<Write>{{240, {9, 0, 0xC8, 0xAF, 0, 0}},
                                               {32, {4, 3, 2, 1}},
                                               {240, {9, 0, 60, 0, 0, 0}},
                                               {17, {0, 0x80}},
                                               {241, {0, 0, 0xC0, 0x3F}}}));
    EXPECT_EQ(laser->GetIntProperty(258, &value), 0);
    EXPECT_EQ(value, 60);
    fake.unanswered = 10;
    // With ten unanswered transfers, the wavelength write fails with kModuleWriteFailed.
    EXPECT_EQ(laser->SetDoubleProperty(65536, 2.0), kModuleWriteFailed);
}

}  // namespace
