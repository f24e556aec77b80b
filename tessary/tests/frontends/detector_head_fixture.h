#pragma once
// The program's panels with the detector head, the indexer and the fifth
// axis as peers on pseudo-terminals in this process, the goniometer and the
// head on line, popups answered by a script, and the process's clock and the
// peers running the same factor faster than real time.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "detector/detrix.h"
#include "detector_head/detector_head.h"
#include "detrix_detector.h"
#include "detrix_detector_interface.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_peers/fifth_axis_peer.h"
#include "goniometer_peers/indexer_peer.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/win/time_source.h"
#include "popup_answers.h"
#include "scripted_ui.h"
#include "settings_panels.h"
#include "sim/com_port.h"
#include "tessary_common.h"
#include "tessary_goniometer.h"
#include "tessary_measurement.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "test_folder.h"

namespace detector_test {

using popup_test::Answer;
using popup_test::Popup;
using popup_test::Popups;
using TP = TessaryPanel;

inline constexpr uint32_t kScale = 20;
inline constexpr int kIndexerPort = 3;
inline constexpr int kStepperPort = 12;
inline constexpr int kDetectorPort = 13;
// Volts per count of the head's converter, and the driver's offset of its counts.
inline constexpr double kVoltsPerCount = 20.0 / 16777216.0;
inline constexpr double kCountOffset = 8388608;

// The dark level of a range in the fixture, volts.
inline double DarkVolts(int range) { return range * 1e-3; }

class DetectorHeadOnPeers : public ::testing::Test {
protected:
    void SetUp() override {
        StartScriptedUserInterface();
        if (HasFatalFailure()) return;
        IndexerInitializeVariables();
        DetrixInitVariables();
        ASSERT_TRUE(LoadSettingsPanels());
        for (const auto& [which, id] : {std::pair{TP::FifthAxis, OAP5THAXIS}, std::pair{TP::Status, STATUSPNL}}) {
            const int handle = ui::LoadPanel(0, "Tessary UserInterface.uir", id);
            ASSERT_GT(handle, 0);
            SetPanelHandle(which, handle);
        }
        DetrixLoadInterfacePanel();
        InitializeMeasurementVariables(&g_Measurement);

        sim::MapComPort(kIndexerPort, indexer.SlavePath());
        sim::MapComPort(kStepperPort, stepper.SlavePath());
        sim::MapComPort(kDetectorPort, head.Path());
        head.SetNoise(false);
        for (int r = 0; r < sim::DetectorHeadModel::kRanges; ++r) head.SetDark(r, DarkVolts(r));
        const int gonio = H(TP::Gonio);
        ui::SetCtrlVal(gonio, GONIOPANEL_GONIOCOMPORT, kIndexerPort);
        ui::SetCtrlVal(gonio, GONIOPANEL_GONIOOAP5THCOMPORT, kStepperPort);
        ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THAXISAVAIL, 1);
        for (const int ring :
             {GONIOPANEL_SPEEDALPHA, GONIOPANEL_SPEEDBETA1, GONIOPANEL_SPEEDBETA2, GONIOPANEL_SPEEDEPSILON})
            ui::SetCtrlVal(gonio, ring, 1);
        ui::SetCtrlVal(H(TP::Detector), DetrixPNL_COMPORT, kDetectorPort);
        ui::SetCtrlVal(H(TP::Setup), SETUPPANEL_SENSOR, 0);
        ui::SetCtrlVal(H(TP::Setup), SETUPPANEL_CALIBRATIONPATH, folder.path().c_str());
        ASSERT_EQ(GoniometerOnLine(H(TP::Main), PANEL_GONIOMETERONLINE, ui::event::Commit, nullptr, 0, 0), 0);
        ASSERT_EQ(DetrixOpenCloseComm(H(TP::Detector), DetrixPNL_OPENCLOSECOMM, ui::event::Commit, nullptr, 0, 0), 0);
        ASSERT_EQ(DetrixGetOnLine(), 1);
        indexer.ClearRecord();
        head.Peer().ClearRecord();
        ui::ClearPopupLog();
    }
    void TearDown() override {
        DetrixOffLine();
        IndexerCloseComm();
        OAP5thAxisPutOffLine();
        IndexerInitializeVariables();
        DebugLog_Initialize("");
        for (int p = 0; p < static_cast<int>(TP::Count); ++p) {
            const auto which = static_cast<TP>(p);
            int parent = 0;
            const int handle = GetPanelHandle(which);
            if (handle > 0 && ui::GetPanelAttribute(handle, ui::Attr::ParentPanel, &parent) >= 0 && parent == 0)
                ui::DiscardPanel(handle);
        }
        for (int p = 0; p < static_cast<int>(TP::Count); ++p) SetPanelHandle(static_cast<TP>(p), 0);
        StopScriptedUserInterface();
    }

    static int H(TP p) { return GetPanelHandle(p); }
    static double Double(TP p, int control) {
        double v = -12345;
        ui::GetCtrlVal(H(p), control, &v);
        return v;
    }
    static int Int(TP p, int control) {
        int v = -12345;
        ui::GetCtrlVal(H(p), control, &v);
        return v;
    }
    static std::string Text(TP p, int control) {
        int lines = 0;
        std::string s;
        if (ui::GetNumTextBoxLines(H(p), control, &lines) >= 0 && lines > 0) ui::GetTextBoxLine(H(p), control, 0, &s);
        return s;
    }
    static void Set(TP p, int control, double v) { ui::SetCtrlVal(H(p), control, v); }
    static void Set(TP p, int control, int v) { ui::SetCtrlVal(H(p), control, v); }
    static void SetText(TP p, int control, const char* v) { ui::ResetTextBox(H(p), control, v); }
    // A control's callback on its commit event, as the operator's press gives it.
    static int Press(TP p, int control) { return ui::SendCtrlEvent(H(p), control, ui::event::Commit, 0, 0); }
    // Answers the next popup (a message: any answer; a dialog: OK with the path).
    static void Expect(const std::string& path = "") {
        ui::AppendPopupAnswer({1, "", path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path}});
    }
    // The message popups the test does not script, acknowledged; the log keeps them.
    static void AcceptPopups() { ui::SetUnansweredPopupHandler([](const ui::PopupRecord&) {}); }
    std::vector<std::string> HeadHeard() { return head.Peer().Commands(); }

    TestFolder folder;
    win::FastTimeSource clock{kScale};
    goniometer_peers::IndexerPeer indexer{kScale};
    goniometer_peers::FifthAxisPeer stepper{kScale};
    sim::DetectorHead head{sim::DetectorHead::Options{kScale, "", nullptr}};
};

}  // namespace detector_test
