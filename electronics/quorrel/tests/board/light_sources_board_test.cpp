// Light-source modules on an emulated board's bus, reached through the
// kernel-mode driver device: the module protocols with their waits and
// results, the light-source exports, and the shutter and the exposure search
// on a module at index 1. The clock stands still but for the pauses asked and
// a small step at each reading.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board_light.h"
#include "interface_table.h"
#include "kernel_fixture.h"
#include "light_source_modules.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_acquisition.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_light_sources.h"
#include "quorrel/quorrel_raw_data.h"
#include "recorded_error.h"
#include "ticking_time_source.h"

using namespace quorrel;
using sim::board::BusTransfer;
using sim::board::LampModule;
using sim::board::LaserModule;
using sim::board::LightSourceModules;

namespace {

using Pauses = std::vector<uint32_t>;

constexpr int kPciType = 4;

// Builds a lamp record with only its type and variant set; every other field keeps LampModule's
// own defaults, and values above 255 are cut to their low byte by the casts.
LampModule LampOf(int type, int variant) {
    LampModule lamp;
    lamp.type = static_cast<uint8_t>(type);
    lamp.variant = static_cast<uint8_t>(variant);
    return lamp;
}

// Each test builds one emulated board and opens it as interface kId. It then drives the board
// either through the exported Quorrel_LS_* functions or through module objects probed directly on
// the bus. Board-side state is read back and changed through BoardLamp, BoardLaser, EditLamp and
// EditLaser.
class LightSourcesOnBoard : public KernelExportTest {
protected:
    // The interface id that every export, every probe and every expected Recorded value in these
    // tests carries.
    static constexpr int kId = 1;

    // A PCI board with the modules, opened through the exports (the open
    // scans the bus) and, when asked, initialised.
    void Open(const LightSourceModules& modules, bool initialise = false,
              const sim::board::SpectrumSettings* spectrum = nullptr) {
        sim::board::BoardConfig config = sim::board::DefaultBoard(kPciType, "1");
        config.lightSources = modules;
        // An ASSERT_* in this helper returns from Open alone, so the failure is recorded but the
        // calling test keeps running.
        board = AddQuietBoard(config);
        ASSERT_NE(board, nullptr);
        // Applied before the open and the optional initialisation, so both already see the
        // spectrum.
        if (spectrum) board->SetSpectrum(*spectrum);
        ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kPciType, kId), 0) << lastRecorded();
        if (initialise) {
            ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, kId), 0) << lastRecorded();
        }
    }
    // Returns the kind the export writes, or -1 if it left the value untouched. A failing EXPECT
    // here does not stop the caller.
    int Initialize(int index) {
        int32_t kind = -1;
        EXPECT_EQ(Quorrel_LS_Initialize(kId, index, 0, &kind), 0) << index << ": " << lastRecorded();
        return kind;
    }
    // These return copies of the board's current records, so take them again after each step to
    // see later changes. The position indexes the board's lamp or laser array, not the export's
    // module index.
    LampModule BoardLamp(int position) { return board->LightSources().lamps.at(position); }
    LaserModule BoardLaser(int position) { return board->LightSources().lasers.at(position); }
    template <typename Edit>
    void EditLamp(int position, Edit edit) {
        board->EditLightSources([&](LightSourceModules& m) { edit(m.lamps.at(position)); });
    }
    template <typename Edit>
    void EditLaser(int position, Edit edit) {
        board->EditLightSources([&](LightSourceModules& m) { edit(m.lasers.at(position)); });
    }
    // The bus transfers since the log was cleared, to one address.
    std::vector<BusTransfer> TransfersTo(uint8_t address) {
        // Entries whose mode is 0 are left out, so the result holds only the transfers the log
        // marks with a mode.
        std::vector<BusTransfer> out;
        for (const BusTransfer& t : board->BusLog())
            if (t.address == address && t.mode != 0) out.push_back(t);
        return out;
    }

    // Module objects of the tests' own on the open interface's bus; they pause on the clock.
    std::unique_ptr<QuorrelLampModule> ProbeLamp(int position) {
        // ProbeLampModule fills the raw pointer, and the unique_ptr takes ownership of it; if the
        // probe leaves it null, the test's ASSERT_TRUE catches that. The pauses and the bus log
        // are cleared after the probe, so a test sees only what its own command did.
        QuorrelLampModule* module = nullptr;
        EXPECT_TRUE(QuorrelLampModule::ProbeLampModule(kId, position, &module)) << position;
        ticking.Clear();
        board->ClearBusLog();
        return std::unique_ptr<QuorrelLampModule>(module);
    }
    std::unique_ptr<QuorrelLaserModule> ProbeLaser(int position) {
        // Unlike ProbeLamp, this keeps the probe's pauses, and the retry test reads them.
        QuorrelLaserModule* module = nullptr;
        EXPECT_TRUE(QuorrelLaserModule::ProbeLaserModule(kId, position, &module)) << position;
        return std::unique_ptr<QuorrelLaserModule>(module);
    }

    // Lists every pause asked of the clock; tests call Clear before the step they measure.
    TickingTimeSource ticking;
    win::RecordingMessageSink sink;
    sim::board::Board* board = nullptr;
};

// --- The scan and the exports ------------------------------------------------

TEST_F(LightSourcesOnBoard, TheScanIndexesTheFittedModulesAndADeletionForgetsThemUntilTheNextScan) {
    LightSourceModules modules;
    // Lamps at positions 1, 2 and 4 and lasers at 0 and 5 get indices 1 to 5. Lamps come first,
    // then lasers, each in position order. Position 2's type-5 lamp keeps index 2 but leaves it
    // empty, so lamp position 4 becomes index 3, laser 0 becomes index 4 and laser 5 becomes index
    // 5.
    modules.lamps[1] = LampOf(2, 1);
    modules.lamps[2] = LampOf(5, 0);  // no lamp module: deleted, its index stays empty
    modules.lamps[4] = LampOf(1, 2);
    modules.lasers[0].model = 3;
    modules.lasers[5].model = 9;
    Open(modules);
    struct Slot {
        int index;
        bool present;
        int type, variant, third;
    };
    // An empty index and an index past the last module both fail with the same recorded triple.
    // For a fitted module all three bytes are compared together, so one mismatch shows the whole
    // set.
    const auto check = [&](const Slot& s) {
        SCOPED_TRACE(s.index);
        char type = -1, variant = -1, third = -1;
        if (!s.present) {
            EXPECT_EQ(Quorrel_LS_GetModuleInfo(kId, s.index, &type, &variant, &third), -1);
            EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 831, kId}));
            return;
        }
        ASSERT_EQ(Quorrel_LS_GetModuleInfo(kId, s.index, &type, &variant, &third), 0) << lastRecorded();
        EXPECT_EQ(std::vector<int>({type, variant, third}), std::vector<int>({s.type, s.variant, s.third}));
    };
    // A flash lamp has no power class.
    const Slot found[] = {{1, true, 2, 1, 1}, {2, false, 0, 0, 0}, {3, true, 1, 2, -1},
                          {4, true, 16, 1, 3}, {5, true, 16, 1, 9},  {6, false, 0, 0, 0}};
    for (const Slot& s : found) check(s);

    // After the deletion, every module command fails with the same triple as an empty index, even
    // on indices that held modules a moment before.
    ASSERT_EQ(Quorrel_DeleteI2CComponents(kId, 0), 0) << lastRecorded();
    int32_t value = 0;
    char text[16];
    double number = 0;
    // One call per export family, each aimed at an index that was fitted before the deletion.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> commands = {
        {"Initialize", [&] { return Quorrel_LS_Initialize(kId, 1, 0, &value); }},
        {"OpenShutter", [&] { return Quorrel_LS_OpenShutter(kId, 1, 100); }},
        {"PowerON", [&] { return Quorrel_LS_PowerON(kId, 4, 1, 100); }},
        {"GetStatus", [&] { return Quorrel_LS_GetStatus(kId, 3, &value); }},
        {"ReadFlashRate", [&] { return Quorrel_LS_ReadFlashRate(kId, 3, &value); }},
        {"GetActualTemperature", [&] { return Quorrel_LS_GetActualTemperature(kId, 1, &value); }},
        {"GetSTRProperty", [&] { return Quorrel_LS_GetSTRProperty(kId, 5, 0, sizeof text, text); }},
        {"GetDBLProperty", [&] { return Quorrel_LS_GetDBLProperty(kId, 4, 0x10000, &number); }},
    };
    for (const auto& [name, command] : commands) {
        EXPECT_EQ(command(), -1) << name;
        EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 831, kId})) << name;
    }
    // A new scan gives back the same numbering, so the table from the first pass is checked
    // unchanged.
    ASSERT_EQ(Quorrel_ScanI2CComponents(kId, 0), 0) << lastRecorded();
    for (const Slot& s : found) check(s);
}

TEST_F(LightSourcesOnBoard, InitialisationGivesEachKindAndCommandsNeedIt) {
    LightSourceModules modules;
    // Lamp types 0, 2, 4, 3 and 1 at positions 0 to 4 initialise as kinds 3, 2, 1, 1 and 4. The
    // locked laser at index 6 gives kind 5.
    modules.lamps[0] = LampOf(0, 0);
    modules.lamps[1] = LampOf(2, 1);
    modules.lamps[2] = LampOf(4, 2);
    modules.lamps[3] = LampOf(3, 2);
    modules.lamps[4] = LampOf(1, 0);
    modules.lasers[0].flags |= LaserModule::kSecurityLock;
    Open(modules);
    int32_t value = 0;
    // Found but not initialised.
    EXPECT_EQ(Quorrel_LS_GetStatus(kId, 1, &value), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 507, 0, kId}));
    EXPECT_EQ(Quorrel_LS_PowerON(kId, 6, 1, 100), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 507, 0, kId}));

    const int kinds[] = {3, 2, 1, 1, 4, 5};
    for (int index = 1; index <= 6; ++index) EXPECT_EQ(Initialize(index), kinds[index - 1]) << index;
    ASSERT_EQ(Quorrel_LS_GetStatus(kId, 1, &value), 0) << lastRecorded();
    EXPECT_EQ(value, 0xF3) << "both lamps off, the shutter open";

    // A lamp module has no properties; the laser's lock keeps its output off.
    EXPECT_EQ(Quorrel_LS_GetLNGProperty(kId, 1, 0, &value), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 0, kId}));
    // The locked laser refuses the switch-on and receives no write at all, while the switch-off
    // still succeeds.
    EXPECT_EQ(Quorrel_LS_PowerON(kId, 6, 1, 1000), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 404, 862, kId}));
    EXPECT_FALSE(BoardLaser(0).outputOn);
    EXPECT_TRUE(BoardLaser(0).writes.empty());
    EXPECT_EQ(Quorrel_LS_PowerOFF(kId, 6, 1, 1000), 0) << lastRecorded();
    // Lamp selections below 1 are refused.
    EXPECT_EQ(Quorrel_LS_PowerON(kId, 1, 0, 1000), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 808, kId}));
    // The time-out loses its top bit: with it gone nothing is waited for a
    // lamp that never comes on.
    EditLamp(0, [](LampModule& lamp) { lamp.settleReads = -1; });
    ticking.Clear();
    EXPECT_EQ(Quorrel_LS_PowerON(kId, 1, 1, INT32_MIN), 0) << lastRecorded();
    EXPECT_EQ(BoardLamp(0).p1Out & 0x40, 0) << "lamp 1's output on";
    EXPECT_FALSE(BoardLamp(0).lampOn[0]);
    EXPECT_TRUE(ticking.Pauses().empty());
}

TEST_F(LightSourcesOnBoard, TheTemperatureSensorBehindTheModule) {
    LightSourceModules modules;
    modules.lamps[0] = LampOf(0, 0);
    // sensor[0] is the reading returned below (-5). sensor[2] and sensor[3] are the thresholds
    // that the writes, given as register/value pairs, change.
    modules.lamps[0].sensor = {-5, 0, 60, 70};
    Open(modules);
    // Identification programs the thresholds 80 and 75.
    EXPECT_EQ(BoardLamp(0).sensorWrites, (std::vector<std::pair<int, int>>{{3, 80}, {2, 75}}));
    ASSERT_EQ(Initialize(1), 3);

    // A reading routes the bus through P0 bit 7, waits 30 ms on either side and restores the port.
    board->ClearBusLog();
    ticking.Clear();
    int32_t degrees = 0;
    ASSERT_EQ(Quorrel_LS_GetActualTemperature(kId, 1, &degrees), 0) << lastRecorded();
    EXPECT_EQ(degrees, -5);
    EXPECT_EQ(ticking.Pauses(), (Pauses{30, 30}));
    const std::vector<BusTransfer> log = board->BusLog();
    ASSERT_EQ(log.size(), 3u);
    // The port byte 0x7F is 0xFF with bit 7 cleared, and the last transfer writes 0xFF back, which
    // p0Out confirms.
    EXPECT_EQ(log[0].address, 0x40);
    EXPECT_EQ(log[0].data.at(0), 0x7F);
    EXPECT_EQ(log[1].address, 0x9A);
    EXPECT_EQ(log[1].mode, 33);
    EXPECT_EQ(log[1].offset, 0);
    EXPECT_EQ(log[1].driverError, 0);
    EXPECT_EQ(log[2].address, 0x40);
    EXPECT_EQ(log[2].data.at(0), 0xFF);
    EXPECT_EQ(BoardLamp(0).p0Out, 0xFF);

    // The alarm at 90 with a negative hysteresis becomes 80 and 75; the upper
    // limit goes first only while the present one lies below the new lower.
    struct Case {
        int8_t present;
        std::vector<std::pair<int, int>> writes;
    };
    // With 80 present, raising the lower value to 75 first keeps it below the upper value, so
    // register 2 goes first. With 70 present, the upper value must rise to 80 before the lower can
    // become 75.
    for (const Case& c : {Case{80, {{2, 75}, {3, 80}}}, Case{70, {{3, 80}, {2, 75}}}}) {
        SCOPED_TRACE(int(c.present));
        EditLamp(0, [&](LampModule& lamp) {
            lamp.sensor[3] = c.present;
            lamp.sensorWrites.clear();
        });
        ASSERT_EQ(Quorrel_LS_SetTemperatureAlarm(kId, 1, 90, -1), 0) << lastRecorded();
        EXPECT_EQ(BoardLamp(0).sensorWrites, c.writes);
    }
    EXPECT_EQ(BoardLamp(0).sensor[3], 80);
    EXPECT_EQ(BoardLamp(0).sensor[2], 75);
}

TEST_F(LightSourcesOnBoard, FlashLampsRateRemoteModeAndCounter) {
    LightSourceModules modules;
    modules.lamps[0] = LampOf(1, 0);
    Open(modules);
    ASSERT_EQ(Initialize(1), 4);
    // Each pair is a rate code placed on the module and the rate the export reports for it.
    for (auto [code, rate] : {std::pair{251, 400}, {10, 11}, {249, 250}, {255, 1000}}) {
        const auto written = static_cast<uint8_t>(code);  // clang before 16 cannot capture a structured binding
        EditLamp(0, [&](LampModule& lamp) { lamp.flashRateCode = written; });
        int32_t read = 0;
        ASSERT_EQ(Quorrel_LS_ReadFlashRate(kId, 1, &read), 0) << lastRecorded();
        EXPECT_EQ(read, rate) << code;
    }
    int32_t remote = -1;
    // Outside remote mode the counter is refused with this triple, and nothing reaches the
    // module's flashCounts.
    EXPECT_EQ(Quorrel_LS_SetFlashCounter(kId, 1, 5), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 832, kId}));
    ASSERT_EQ(Quorrel_LS_GetRemoteStatus(kId, 1, &remote), 0);
    EXPECT_EQ(remote, 0);
    EXPECT_TRUE(BoardLamp(0).flashCounts.empty());

    // In remote mode the identification sends the module's count.
    EditLamp(0, [](LampModule& lamp) { lamp.remote = true; });
    int32_t read = 0;
    ASSERT_EQ(Quorrel_LS_ReadFlashRate(kId, 1, &read), 0) << lastRecorded();
    EXPECT_EQ(BoardLamp(0).flashCounts, std::vector<int>{1});
    ASSERT_EQ(Quorrel_LS_SetFlashCounter(kId, 1, 5), 0) << lastRecorded();
    EXPECT_EQ(BoardLamp(0).flashCounts, (std::vector<int>{1, 5}));
    ASSERT_EQ(Quorrel_LS_GetRemoteStatus(kId, 1, &remote), 0);
    EXPECT_EQ(remote, 1);
}

// --- Lamp switching and the shutter, module by module -------------------------

TEST_F(LightSourcesOnBoard, TheLampSelectionFollowsTheVariant) {
    // Opened with no modules; the lamps are added afterwards and reached only by probing, so the
    // export index table plays no part.
    Open({});
    board->EditLightSources([](LightSourceModules& m) {
        m.lamps[0] = LampOf(0, 2);
        m.lamps[1] = LampOf(0, 1);
    });
    auto lampOne = ProbeLamp(0);
    ASSERT_TRUE(lampOne);
    // For variant 2, selection 0 with time-out 0 switches lamp 1's output and returns at once. For
    // variant 1, selection 1 is refused before any bus access.
    EXPECT_EQ(lampOne->PowerOn(0, 0), 0);
    EXPECT_EQ(BoardLamp(0).p1Out & 0xC0, 0x80) << "P1 bit 6 cleared: lamp 1 on, lamp 2 left off";
    EXPECT_TRUE(BoardLamp(0).lampOn[0]);
    auto lampTwo = ProbeLamp(1);
    ASSERT_TRUE(lampTwo);
    EXPECT_EQ(lampTwo->PowerOn(1, 0), kModuleInvalidArgument);
    EXPECT_TRUE(board->BusLog().empty()) << "nothing written";
}

TEST_F(LightSourcesOnBoard, IdentificationTakesABlinkingLampAsOnAndSwitchesItsOutputOnce) {
    Open({});
    for (bool blinking : {false, true}) {
        SCOPED_TRACE(blinking);
        board->EditLightSources([&](LightSourceModules& m) {
            m.lamps[0] = LampOf(2, 0);
            m.lamps[0].blinking = blinking;
        });
        auto lamp = ProbeLamp(0);
        ASSERT_TRUE(lamp);
        // Identification counts a blinking lamp 2 as on, switches its output bit on to match, and
        // marks the state as synchronised.
        EXPECT_EQ(lamp->stateSynced, 1);
        EXPECT_EQ((BoardLamp(0).p1Out & 0x80) == 0, blinking) << "lamp 2's output on";
        EXPECT_EQ(BoardLamp(0).p1Out & 0x40, 0x40) << "lamp 1 stays off";
        // Once synchronised, a new identification leaves the outputs alone.
        const uint8_t outputs = BoardLamp(0).p1Out & 0xE0;
        EditLamp(0, [](LampModule& m) {
            m.portWrites.clear();
            m.blinking = false;
            m.lampOn[1] = false;
        });
        EXPECT_EQ(lamp->Identify(), 0);
        ASSERT_FALSE(BoardLamp(0).portWrites.empty()) << "the alarm thresholds";
        for (const auto& w : BoardLamp(0).portWrites) EXPECT_EQ(w[1] & 0xE0, outputs);
    }
}

TEST_F(LightSourcesOnBoard, SwitchingPollsUntilTheLampsFollowTheTimeOutOrTheFault) {
    Open({});
    struct Case {
        const char* name;
        bool on;
        int sel;
        int settleReads;
        bool fault;
        bool unsynced;
        int result;
        // Switching on polls every 800 ms and switching off every 500 ms until the 3000 ms
        // time-out. A fault returns without any pause.
        uint32_t poll;  // every pause after the first `settle` ones
        bool settle;    // lamp 2's 2000 ms come first
    };
    const Case cases[] = {
        {"on follows", true, 1, 3, false, false, kModuleDone, 800, false},
        {"on stuck", true, 1, -1, false, false, kModuleTimedOut, 800, false},
        {"off stuck", false, 1, -1, false, false, kModuleTimedOut, 500, false},
        {"fault", true, 1, -1, true, false, kModuleFault, 0, false},
        {"lamp 2 once synchronised", true, 2, 0, false, false, kModuleDone, 0, true},
        {"lamp 2 before", true, 2, 0, false, true, kModuleDone, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->EditLightSources([&](LightSourceModules& m) {
            m.lamps[0] = LampOf(0, 0);
            m.lamps[0].lampOn[0] = !c.on;
            // 0xFF starts both outputs off for a switch-on; 0xBF starts lamp 1's output on for a
            // switch-off, matching lampOn[0].
            m.lamps[0].p1Out = c.on ? 0xFF : 0xBF;
        });
        auto lamp = ProbeLamp(0);
        ASSERT_TRUE(lamp);
        EditLamp(0, [&](LampModule& m) {
            m.settleReads = c.settleReads;
            m.fault = c.fault;
        });
        // Clearing stateSynced makes lamp 2 switch without the 2000 ms wait that the synchronised
        // case shows first.
        if (c.unsynced) lamp->stateSynced = 0;
        EXPECT_EQ(c.on ? lamp->PowerOn(c.sel, 3000) : lamp->PowerOff(c.sel, 3000), c.result);
        const Pauses pauses = ticking.Pauses();
        size_t from = 0;
        if (c.settle) {
            ASSERT_FALSE(pauses.empty());
            EXPECT_EQ(pauses[0], 2000u);
            from = 1;
        }
        if (c.poll == 0) {
            EXPECT_EQ(pauses.size(), from);
        } else {
            ASSERT_GT(pauses.size(), from);
            for (size_t i = from; i < pauses.size(); ++i) EXPECT_EQ(pauses[i], c.poll) << i;
        }
        // The outputs stay as written, whatever the lamps did.
        const uint8_t bit = c.sel == 1 ? 0x40 : 0x80;
        EXPECT_EQ((BoardLamp(0).p1Out & bit) == 0, c.on);
        if (c.result == kModuleTimedOut) {
            EXPECT_NE(BoardLamp(0).lampOn[0], c.on);
        }
    }
}

TEST_F(LightSourcesOnBoard, TheShutterIsWrittenAndPolled) {
    Open({});
    board->EditLightSources([](LightSourceModules& m) { m.lamps[0] = LampOf(0, 0); });
    auto lamp = ProbeLamp(0);
    ASSERT_TRUE(lamp);
    // Time-out 0: done right after the write, the position not read.
    EXPECT_EQ(lamp->CloseShutter(0), 0);
    std::vector<BusTransfer> log = TransfersTo(0x40);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().write);
    EXPECT_EQ(log.back().data.at(1) & 0x20, 0) << "P1 bit 5 cleared";
    EXPECT_EQ(log.size(), 3u) << "the status read, then the write";
    EXPECT_TRUE(ticking.Pauses().empty());

    struct Case {
        int settleReads;
        int result;
    };
    // OpenShutter polls the position every 200 ms within its 1000 ms time-out; with settleReads at
    // -1 it ends timed out.
    for (Case c : {Case{3, kModuleDone}, Case{-1, kModuleTimedOut}}) {
        SCOPED_TRACE(c.settleReads);
        EditLamp(0, [&](LampModule& m) { m.settleReads = c.settleReads; });
        ticking.Clear();
        EXPECT_EQ(lamp->OpenShutter(1000), c.result);
        const Pauses pauses = ticking.Pauses();
        ASSERT_FALSE(pauses.empty());
        for (uint32_t ms : pauses) EXPECT_EQ(ms, 200u);
        EXPECT_EQ(BoardLamp(0).p1Out & 0x20, 0x20);
        lamp->CloseShutter(0);
        // CloseShutter(0) does not read the position, so the board's shutterOpen is reset by hand
        // and the next case starts from a closed shutter.
        EditLamp(0, [](LampModule& m) { m.shutterOpen = false; });
    }
}

// --- Laser modules -----------------------------------------------------------

TEST_F(LightSourcesOnBoard, ALaserThatLeavesItsFirstTransfersUnansweredIsFoundAfterTheRetries) {
    Open({});
    // Three unanswered transfers are retried after pauses of 2, 4 and 8 ms, each double the one
    // before.
    board->EditLightSources([](LightSourceModules& m) { m.lasers[1].unanswered = 3; });
    ticking.Clear();
    auto laser = ProbeLaser(1);
    ASSERT_TRUE(laser);
    EXPECT_EQ(laser->address, 0x62);
    EXPECT_EQ(laser->type, kLaserModuleType);
    EXPECT_EQ(ticking.Pauses(), (Pauses{2, 4, 8}));
    // Through the scan too, as the next index.
    board->EditLightSources([](LightSourceModules& m) { m.lasers[1].unanswered = 5; });
    ASSERT_EQ(Quorrel_ScanI2CComponents(kId, 0), 0) << lastRecorded();
    char type = 0;
    ASSERT_EQ(Quorrel_LS_GetModuleInfo(kId, 1, &type, nullptr, nullptr), 0) << lastRecorded();
    EXPECT_EQ(type, 16);
}

TEST_F(LightSourcesOnBoard, TheSecurityLockRefusesOnlySwitchingOn) {
    Open({});
    board->EditLightSources([](LightSourceModules& m) {
        m.lasers[0].outputOn = true;
        m.lasers[0].flags |= LaserModule::kSecurityLock;
    });
    auto laser = ProbeLaser(0);
    ASSERT_TRUE(laser);
    // The lock lets the output go off but refuses the switch-on without writing anything, so
    // exactly one write is logged.
    EXPECT_EQ(laser->SwitchOutput(false), kModuleDone);
    EXPECT_FALSE(BoardLaser(0).outputOn);
    EXPECT_EQ(laser->SwitchOutput(true), kModuleSecurityLock);
    EXPECT_FALSE(BoardLaser(0).outputOn);
    EXPECT_EQ(BoardLaser(0).writes.size(), 1u) << "only the switch off";
    EditLaser(0, [](LaserModule& m) { m.flags &= ~LaserModule::kSecurityLock; });
    EXPECT_EQ(laser->SwitchOutput(true), kModuleDone);
    EXPECT_TRUE(BoardLaser(0).outputOn);
    // An output that does not follow its command times out.
    EditLaser(0, [](LaserModule& m) { m.outputFollows = false; });
    EXPECT_EQ(laser->SwitchOutput(false), kModuleTimedOut);
}

TEST_F(LightSourcesOnBoard, LaserPropertiesReadTheRegistersAndKeepTheirWrites) {
    Open({});
    board->EditLightSources([](LightSourceModules& m) { m.lasers[0] = LaserModule{}; });
    auto laser = ProbeLaser(0);
    ASSERT_TRUE(laser);
    // firmware 105 ("1.05"), bits 11 and 12 set (the first clear bit is 3), 45000 s ("12.5 h").
    struct Case {
        int id, capacity;
        // The capacity counts the terminating zero. When the text and its zero do not fit, the
        // zero goes into the last byte and the result is kModuleTextCut, as "1.05" in 3 bytes
        // gives "1.".
        std::string copied;  // with the zero where one is written
        int result;
    };
    const Case cases[] = {
        {0, 3, std::string("1.\0", 3), kModuleTextCut},
        {0, 5, std::string("1.05\0", 5), kModuleDone},
        {260, 1, "3", kModuleDone},
        {260, 2, std::string("3\0", 2), kModuleDone},
        {258, 4, std::string("12.\0", 4), kModuleTextCut},
        {258, 6, "12.5 h", kModuleDone},
        {1, 11, std::string("2021/03/04\0", 11), kModuleDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " in " + std::to_string(c.capacity));
        char out[16];
        // The '#' fill shows any byte written past the capacity at out[c.capacity].
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(laser->GetStringProperty(c.id, c.capacity, out), c.result);
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.capacity)), c.copied);
        EXPECT_EQ(out[c.capacity], '#') << "nothing past the capacity";
    }
    // The same id 5 fails differently for a double and for an int property.
    EXPECT_EQ(laser->SetDoubleProperty(5, 1.0), kModuleInvalidArgument);
    EXPECT_EQ(laser->SetIntProperty(5, 1), kModuleUnknownProperty);

    // The writes reach registers 32, 240 and 241 and stay there.
    ASSERT_EQ(laser->SetIntProperty(QuorrelLaserModule::kHours257, 7200), kModuleDone);
    ASSERT_EQ(laser->SetIntProperty(QuorrelLaserModule::kValue256, 9), kModuleDone);
    ASSERT_EQ(laser->SetDoubleProperty(QuorrelLaserModule::kWavelength, 532.0), kModuleDone);
    ASSERT_EQ(laser->SetIntProperty(QuorrelLaserModule::kStoreOutputState, 0), kModuleDone);
    const LaserModule fitted = BoardLaser(0);
    EXPECT_EQ(fitted.seconds257, 7200u);
    EXPECT_EQ(fitted.value256, 9);
    // Register 258's 45000 s is written back unchanged alongside the new values.
    EXPECT_EQ(fitted.seconds258, 45000u) << "written back as it was";
    // The wavelength is held as a float; 532.0 is exact in float, so the exact comparisons here
    // and on the read-back hold.
    EXPECT_EQ(fitted.wavelength, 532.0f);
    EXPECT_EQ(fitted.storedState, false);
    std::vector<int> registers;
    for (const auto& [reg, bytes] : fitted.writes) registers.push_back(reg);
    EXPECT_EQ(registers, (std::vector<int>{32, 240, 241, 17}));
    int hours = 0;
    // The reads come from the registers just written, so they return 7200 and 532.0.
    ASSERT_EQ(laser->GetIntProperty(QuorrelLaserModule::kHours257, &hours), kModuleDone);
    EXPECT_EQ(hours, 7200);
    double nm = 0;
    ASSERT_EQ(laser->GetDoubleProperty(QuorrelLaserModule::kWavelength, &nm), kModuleDone);
    EXPECT_EQ(nm, 532.0);
}

// --- The shutter and the exposure search on a module at index 1 ----------------

TEST_F(LightSourcesOnBoard, ADarkAcquisitionClosesTheModulesShutterAndTheRestStateReopensIt) {
    LightSourceModules modules;
    modules.lamps[0] = LampOf(0, 0);
    Open(modules, true);
    ASSERT_EQ(Initialize(1), 3);
    {
        // The slot lock is held while the device is used. None of outputs 1 to 3 serves as a
        // shutter output, so the search must use the module's shutter.
        auto slot = InterfaceTable().LockSlot(kId);
        for (int output : {1, 2, 3}) EXPECT_FALSE(InterfaceTable().DeviceAt(kId)->IsShutterOutput(output)) << output;
    }
    QuorrelRawDataHandle record = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&record), 0);
    ASSERT_EQ(Quorrel_ParaSetMapping(&record, 1, kId), 0) << lastRecorded();
    EditLamp(0, [](LampModule& lamp) { lamp.portWrites.clear(); });
    // The outputs and the request log are taken before the dark measurement, so any change
    // afterwards belongs to it.
    const uint16_t outputs = board->Outputs();
    board->ClearRequests();
    EXPECT_EQ(Quorrel_GetDarkCurrentWithShutter(0, kId), 0) << lastRecorded();
    EXPECT_EQ(Quorrel_FreeRawData(&record), 0);
    const LampModule lamp = BoardLamp(0);
    // P1 bit 5 of the port writes, each change once.
    std::vector<int> shutterBits;
    // Repeated writes of the same bit 5 value collapse into one entry, so only the changes open,
    // closed, open remain.
    for (const auto& w : lamp.portWrites) {
        const int bit = w[1] & 0x20;
        if (shutterBits.empty() || shutterBits.back() != bit) shutterBits.push_back(bit);
    }
    EXPECT_EQ(shutterBits, (std::vector<int>{0x20, 0, 0x20})) << "open, closed, open again";
    EXPECT_TRUE(lamp.shutterOpen);
    EXPECT_EQ(board->Outputs(), outputs) << "no digital output moved";
    EXPECT_TRUE(board->Requests(sim::board::code::kSetOutputs).empty());
    EXPECT_EQ(board->Requests(sim::board::code::kAcquire).size(), 1u);
}

TEST_F(LightSourcesOnBoard, TheExposureSearchWritesTheFlashCountsOfItsLadderAndRestoresTheCount) {
    LightSourceModules modules;
    modules.lamps[0] = LampOf(1, 0);
    modules.lamps[0].remote = true;
    // With one flash every 2 ms, the flash count sets the light each acquisition collects.
    modules.lamps[0].flashRateCode = 1;  // a flash every 2 ms
    // 1000 counts a ms at the peak over a dark level of 1000: 32 ms overflow, 30 do not.
    sim::board::SpectrumSettings spectrum;
    spectrum.darkLevel = 1000;
    spectrum.sourceScale = 1000.0 / PeakLightPerMs();
    spectrum.noise = 0;
    Open(modules, true, &spectrum);
    ASSERT_EQ(Initialize(1), 4);
    // The count 3 differs from every rung of the ladder, so its read at the start and its restore
    // at the end stand out in flashCounts.
    ASSERT_EQ(Quorrel_LS_SetFlashCounter(kId, 1, 3), 0) << lastRecorded();
    EditLamp(0, [](LampModule& lamp) { lamp.flashCounts.clear(); });
    int32_t time = -7, count = -7;
    ASSERT_EQ(Quorrel_DetermineMaxIntensity(1, 0, &time, &count, kId), 0) << lastRecorded();
    EXPECT_EQ(count, 14);
    EXPECT_EQ(time, 30);
    // The module's count as the flash period is read; a first pass from one
    // flash without an overflow, then down from 128 by halves and up again by
    // the smaller steps; the module's own count at the end.
    EXPECT_EQ(BoardLamp(0).flashCounts, (std::vector<int>{3, 1, 128, 64, 32, 16, 8, 12, 14, 15, 3}));
    int32_t remote = 0;
    ASSERT_EQ(Quorrel_LS_GetRemoteStatus(kId, 1, &remote), 0);
    EXPECT_EQ(remote, 1);

    // A failing acquisition ends the search, and the count is restored all the same.
    EditLamp(0, [](LampModule& lamp) { lamp.flashCounts.clear(); });
    // The acquire request fails with 77 and 5, which the recorded triple carries. The counts show
    // the read, the first rung of 1, and the restored 3.
    board->SetDriverError(sim::board::code::kAcquire, 77, 5);
    EXPECT_EQ(Quorrel_DetermineMaxIntensity(1, 0, &time, &count, kId), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{1, 77, 5, kId}));
    EXPECT_EQ(BoardLamp(0).flashCounts, (std::vector<int>{3, 1, 3}));
}

}  // namespace
