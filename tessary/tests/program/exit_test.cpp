// The exit, seen on the instruments' peers and in the files it leaves: the
// goniometer and the detector head brought on line from the main panel, then
// File > Exit or the Done button.
#include <filesystem>

#include "detector/detrix.h"
#include "detector_head/detector_head.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_peers/fifth_axis_peer.h"
#include "goniometer_peers/indexer_peer.h"
#include "platform/win/time_source.h"
#include "program_fixture.h"
#include "sim/com_port.h"

namespace {

namespace fs = std::filesystem;
using program_test::DeviceOpenCount;
using program_test::Popup;
using program_test::Popups;
using TP = TessaryPanel;

constexpr uint32_t kScale = 20;
constexpr int kIndexerPort = 3;
constexpr int kDetectorPort = 5;
constexpr int kStepperPort = 12;

class ExitOnPeers : public program_test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        sim::MapComPort(kIndexerPort, indexer_.SlavePath());
        sim::MapComPort(kStepperPort, stepper_.SlavePath());
        sim::MapComPort(kDetectorPort, head_.Path());
        QuietStart({{"0", "Tessary Default Settings Sensor"},
                    {std::to_string(kDetectorPort), "Detrix COM Port"},
                    {std::to_string(kIndexerPort), "Goniometer Setup COM Port"},
                    {"1", "Goniometer OAP 5th Axis Available"},
                    {std::to_string(kStepperPort), "Goniometer Setup OAP 5th Axis COM Port"}});
        for (const std::string& device : {indexer_.SlavePath(), stepper_.SlavePath(), head_.Path()})
            peersOwn_.push_back(DeviceOpenCount(device));
    }
    // Whether the program holds the device open.
    bool Open(const std::string& device, int peer) const { return DeviceOpenCount(device) > peersOwn_[peer]; }
    // Both instruments on line through the main panel's buttons.
    void GoOnLine() {
        const int main = GetPanelHandle(TP::Main);
        ui::SendCtrlEvent(main, PANEL_GONIOMETERONLINE, ui::event::Commit, 0, 0);
        ui::SendCtrlEvent(main, PANEL_DETECTORCONNECT, ui::event::Commit, 0, 0);
        EXPECT_TRUE(Popups().empty());
        ASSERT_EQ(IndexerOnLineStatus(), 1);
        ASSERT_EQ(OAP5thAxisGetOnLine(), 1);
        ASSERT_EQ(DetrixGetOnLine(), 1);
        EXPECT_TRUE(Open(indexer_.SlavePath(), 0));
        EXPECT_TRUE(Open(stepper_.SlavePath(), 1));
        EXPECT_TRUE(Open(head_.Path(), 2));
        std::string label;
        ui::GetCtrlAttribute(main, PANEL_DETECTORCONNECT, ui::Attr::LabelText, &label);
        EXPECT_EQ(label, "Disconnect Detector");
        stepper_.ClearRecord();
    }
    void ExpectTheExitsTraces() {
        // The fifth axis is told to stop, then its port closes; so does the
        // detector head's; the indexer's stays open until the process ends.
        const auto heard = stepper_.CommandsOnce(1);
        EXPECT_EQ(heard, (std::vector<std::string>{"/1T\r\n"}));
        EXPECT_FALSE(Open(stepper_.SlavePath(), 1));
        EXPECT_FALSE(Open(head_.Path(), 2));
        EXPECT_TRUE(Open(indexer_.SlavePath(), 0));
        EXPECT_EQ(DetrixGetOnLine(), 0);
        EXPECT_EQ(OAP5thAxisGetOnLine(), 0);
        EXPECT_EQ(IndexerOnLineStatus(), 1);
        // The settings as the panels held them, and the program panel's state.
        const std::string settings = ReadFile("TessarySettings.txt");
        EXPECT_NE(settings.find("0   ; Tessary Default Settings Sensor"), std::string::npos);
        EXPECT_NE(settings.find("12   ; Goniometer Setup OAP 5th Axis COM Port"), std::string::npos);
        EXPECT_TRUE(fs::exists("Tessary.pan"));
        EXPECT_EQ(ShuttingDown(), 1);
        EXPECT_EQ(GetPanelHandle(TP::Main), 0);
        EXPECT_TRUE(Popups().empty());
    }

    std::vector<int> peersOwn_;
    win::FastTimeSource clock_{kScale};
    goniometer_peers::IndexerPeer indexer_{kScale};
    goniometer_peers::FifthAxisPeer stepper_{kScale};
    sim::DetectorHead head_{sim::DetectorHead::Options{kScale, "", nullptr}};
};

TEST_F(ExitOnPeers, FileExitTakesTheInstrumentsOffLineInOrder) {
    EXPECT_EQ(Start([&] { GoOnLine(); }, Ending::FileExit), 0);
    ExpectTheExitsTraces();
}

TEST_F(ExitOnPeers, TheDoneButtonExitsAlike) {
    EXPECT_EQ(Start([&] { GoOnLine(); }, Ending::DoneButton), 0);
    ExpectTheExitsTraces();
}

// A settings file that cannot be written is reported; the exit goes on. A
// folder in its place is neither read at the start nor replaced at the exit.
class ExitWithoutSettings : public program_test::ProgramRun {};

TEST_F(ExitWithoutSettings, AnUnwritableSettingsFileIsReportedAndTheExitGoesOn) {
    QuietStart();
    fs::remove("TessarySettings.txt");
    fs::create_directory("TessarySettings.txt");  // cannot be replaced
    program_test::Answer({1, 1});
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{
                            {"Error Loading System Settings",
                             "Error occured loading system settings.  Please verify all settings"},
                            {"System Settings Not Saved", "Error Saving System Settings"}}));
    EXPECT_TRUE(fs::is_directory("TessarySettings.txt"));
    EXPECT_TRUE(fs::exists("Tessary.pan"));
    EXPECT_EQ(GetPanelHandle(TP::Main), 0);
}

}  // namespace
