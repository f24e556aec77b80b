// The hardware configuration dialog's model over an emulated PCI board with
// lamp and laser modules on its bus.
#include <string>
#include <vector>

#include "hardware_dialog_model.h"
#include "interface_table.h"
#include "kernel_fixture.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_light_sources.h"
#include "recorded_error.h"
#include "ticking_time_source.h"

using namespace quorrel;

namespace {

// kPciType is the class code both for the default board and for the export's open. kId is the
// interface id used by the opens, the light-source exports and the dialog items.
constexpr int kPciType = 4;
constexpr int kId = 1;

class DialogOnBoards : public KernelExportTest {
protected:
    // Adds a board without noise and opens it through the export with the config's own class code.
    // Either failure is reported while the case goes on.
    sim::board::Board* Open(sim::board::BoardConfig config) {
        sim::board::Board* board = AddQuietBoard(config);
        EXPECT_NE(board, nullptr);
        EXPECT_EQ(Quorrel_OpenOperationElectronicsDevice(0, config.classCode, kId), 0) << lastRecorded();
        return board;
    }
    TickingTimeSource ticking;
    win::RecordingMessageSink sink;
};

TEST_F(DialogOnBoards, LampAndLaserModulesShowTheirLines) {
    sim::board::BoardConfig config = sim::board::DefaultBoard(kPciType, "1");
    sim::board::LampModule lamp;
    // The dialog shows the first value as the temperature, the fourth as T os and the third as T
    // hyst.
    lamp.sensor = {31, 0, 75, 80};
    config.lightSources.lamps[0] = lamp;
    sim::board::LaserModule laser;
    laser.seconds257 = 50400;  // 14 h, past the warning level of 12.5 h
    config.lightSources.lasers[3] = laser;
    Open(config);
    // Light sources 1 and 2 are initialised, and the dialog then lists them as front-end items 1
    // and 2 at positions 3 and 4.
    for (int index : {1, 2}) {
        int kind = 0;
        ASSERT_EQ(Quorrel_LS_Initialize(kId, index, 0, &kind), 0) << lastRecorded();
    }

    HardwareDialogModel model;
    model.Build();
    ASSERT_EQ(model.Items().size(), 5u);
    EXPECT_EQ(model.Items()[3].data, ItemData(kId, kItemFrontEnd, 1));
    EXPECT_EQ(model.Items()[4].data, ItemData(kId, kItemFrontEnd, 2));

    model.Select(ItemData(kId, kItemFrontEnd, 1));
    const std::vector<std::string> lampLines = model.Fields().lines;
    ASSERT_EQ(lampLines.size(), 5u);
    EXPECT_EQ(lampLines[2], "Temperature: 31 \xB0" "C");
    EXPECT_EQ(lampLines[3], "T os: 80 \xB0" "C");
    EXPECT_EQ(lampLines[4], "T hyst: 75 \xB0" "C");

    model.Select(ItemData(kId, kItemFrontEnd, 2));
    const std::vector<std::string> laserLines = model.Fields().lines;
    ASSERT_EQ(laserLines.size(), 6u);
    EXPECT_EQ(laserLines[3], "Serial number: 7, Center wave length: 650.000 nm");
    EXPECT_EQ(laserLines[4], "Operation hours: 14.0 h, Warning level: 12 h: EXCEEDED");
    EXPECT_EQ(laserLines[5].rfind(">>> Interlock ", 0), 0u) << laserLines[5];
    EXPECT_TRUE(sink.Boxes().empty());
}

}  // namespace
