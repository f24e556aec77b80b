#pragma once
// The spectroradiometer's panels loaded headless as start-up loads them, the
// sensor interface's defaults, popups answered by the test's script, and an
// emulated board served in the test's own process: the station's board of
// station-peers, or none.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/win/time_source.h"
#include "popup_answers.h"
#include "settings_panels.h"
#include "sim/board/board.h"
#include "sim/board/command_line.h"
#include "spexar_pexa.h"
#include "spexarinterface.h"
#include "station_board.h"
#include "tessary_panels.h"

namespace spexar_test {

using popup_test::Popup;
using popup_test::Popups;

// The board station-peers starts, from its own argument list, with `extra`
// options after it.
inline sim::board::BoardConfig StationBoard(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = station::SpectroradiometerBoardArguments();
    args.insert(args.end(), extra.begin(), extra.end());
    sim::board::BoardOptions options;
    std::string error;
    EXPECT_EQ(sim::board::ParseBoardArguments(args, &options, &error), 0) << error;
    return options.boards.at(0);
}

// The device port reads its folder once a process: one folder for every test
// of the process, emptied by each, removed at the end.
inline const std::string& KdriverFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/spexar_kd_XXXXXX";
        std::string made = ::mkdtemp(name) ? name : "";
        std::atexit([] { std::filesystem::remove_all(KdriverFolder()); });
        return made;
    }();
    return folder;
}

class SpexarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ui::InitUserInterface(0, nullptr), 0);
        ui::InstallPopupScript({});
        ui::SetUnansweredPopupHandler([](const ui::PopupRecord& p) {
            ADD_FAILURE() << "popup nobody answered: \"" << p.title << "\": " << p.text;
        });
        char folder[] = "/tmp/spexar_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        ASSERT_FALSE(KdriverFolder().empty());
        ::setenv("STATION_KDRIVER_DIR", KdriverFolder().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("STATION_HOME", (root_ + "/station").c_str(), 1);
        NewHost();
        ResetModule();
        ASSERT_TRUE(LoadSettingsPanels()) << ui::LastErrorText();
        KvDACQInitSettings();
    }
    void TearDown() override {
        KvDACQCloseComm();
        KvDACQInitSettings();
        for (int i = 0; i < static_cast<int>(TessaryPanel::Count); ++i) {
            const int handle = GetPanelHandle(static_cast<TessaryPanel>(i));
            int parent = 0;
            if (handle > 0 && ui::GetPanelAttribute(handle, ui::Attr::ParentPanel, &parent) >= 0 && parent == 0)
                ui::DiscardPanel(handle);
        }
        for (int i = 0; i < static_cast<int>(TessaryPanel::Count); ++i) SetPanelHandle(static_cast<TessaryPanel>(i), 0);
        DataViewInitialize(&g_SpectroDataView);
        ResetModule();
        host_.reset();
        ui::RemovePopupScript();
        ui::SetUnansweredPopupHandler(nullptr);
        std::filesystem::remove_all(root_);
    }

    // A host of no boards in the emptied folder.
    void NewHost() {
        host_.reset();
        for (const auto& entry : std::filesystem::directory_iterator(KdriverFolder()))
            std::filesystem::remove_all(entry.path());
        host_ = std::make_unique<sim::board::BoardHost>(KdriverFolder());
        ASSERT_EQ(host_->Error(), "");
        host_->SetTimeScale(0);
    }

    static void ResetModule() {
        g_SensorSettings = KvDACQUnitSettings{};
        g_SimulateSpectrometer = 0;
        g_ContinuousScanRunning = 0;
        g_SpectrumPlotted = 0;
        g_LearnedBackground = KvDACQBackgroundRecord{};
        g_ShutterLockNext = 1;
        g_ActiveRegion = 0;
        for (ScanRecord& r : g_ScanRecords) r = ScanRecord{};
        g_WavelengthPolyCount = 0;
    }

    // Each board of the process under a socket name of its own, so that the
    // device port never mistakes it for one that went.
    sim::board::Board* AddBoard(sim::board::BoardConfig config) {
        static int boards = 0;
        config.instance = std::to_string(++boards);
        std::string error;
        sim::board::Board* board = host_->Add(config, &error);
        EXPECT_NE(board, nullptr) << error;
        return board;
    }
    // The station's board without noise.
    sim::board::Board* AddStationBoard() { return AddBoard(StationBoard({"--noise", "0"})); }

    static int Spectro() { return GetPanelHandle(TessaryPanel::Spectro); }
    static int Acq() { return GetPanelHandle(TessaryPanel::SpectroAcqPage); }
    static int Cali() { return GetPanelHandle(TessaryPanel::SpectroConfigPage); }
    static int Filter() { return GetPanelHandle(TessaryPanel::SpectroFilterPage); }
    static int Settings() { return GetPanelHandle(TessaryPanel::SpectroSettings); }
    static int IntVal(int panel, int control) {
        int v = -12345;
        ui::GetCtrlVal(panel, control, &v);
        return v;
    }
    static double DoubleVal(int panel, int control) {
        double v = -12345;
        ui::GetCtrlVal(panel, control, &v);
        return v;
    }
    static std::string Label(int panel, int control) {
        std::string s;
        ui::GetCtrlAttribute(panel, control, ui::Attr::LabelText, &s);
        return s;
    }
    static int Dimmed(int panel, int control) {
        int v = -1;
        ui::GetCtrlAttribute(panel, control, ui::Attr::Dimmed, &v);
        return v;
    }
    static int MenuDimmed(int item) {
        int v = -1;
        ui::GetMenuBarAttribute(ui::GetPanelMenuBar(Spectro()), item, ui::Attr::Dimmed, &v);
        return v;
    }
    static int WaitCursorShown() { return ui::GetWaitCursor(); }

    // Presses the on/off-line button as the operator does.
    static int PressOnOffLine() { return Norvik_OnOffLine(Spectro(), NorvikPANEL_ONOFFLINE, ui::event::Commit, nullptr, 0, 0); }
    static void Simulate(int on) { ui::SetCtrlVal(Acq(), NorvikSETCONF_SIMULATEPexa, on); }

    // Waits (in real time, at most ten seconds) for the board's handle to go.
    static bool Closed(const sim::board::Board* board) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (board->IsOpen()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::string root_;
    // The opening's pauses and the library's shutter settling, shortened.
    win::FastTimeSource clock_{10};
    std::unique_ptr<sim::board::BoardHost> host_;
};

}  // namespace spexar_test
