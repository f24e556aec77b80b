#pragma once
// The program's goniometer panels loaded on Qt's offscreen platform with popups
// answered by a script, and, for the tests that drive the real driver, the
// indexer and the fifth axis's stepper as peers on pseudo-terminals, with the
// process's clock and the peers running the same factor faster than real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "goniometer/tessary_goniometer.h"
#include "goniometer_peers/fifth_axis_peer.h"
#include "goniometer_peers/indexer_peer.h"
#include "popup_answers.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/win/time_source.h"
#include "scripted_ui.h"
#include "sim/com_port.h"
#include "tessary_main.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "test_folder.h"

namespace gonio_test {

using Commands = std::vector<std::string>;
using popup_test::Answer;
using popup_test::Popup;
using popup_test::Popups;

inline constexpr const char kPanelFile[] = "Tessary UserInterface.uir";

class ProgramPanels : public ::testing::Test {
protected:
    void SetUp() override {
        StartScriptedUserInterface();
        if (HasFatalFailure()) return;
        IndexerInitializeVariables();
        const std::pair<TessaryPanel, int> panels[] = {{TessaryPanel::Main, PANEL},
                                                       {TessaryPanel::Setup, SETUPPANEL},
                                                       {TessaryPanel::Gonio, GONIOPANEL},
                                                       {TessaryPanel::FifthAxis, OAP5THAXIS}};
        for (const auto& [which, id] : panels) {
            const int handle = ui::LoadPanel(0, kPanelFile, id);
            ASSERT_GT(handle, 0) << ui::LastErrorText();
            SetPanelHandle(which, handle);
        }
        main = GetPanelHandle(TessaryPanel::Main);
        setup = GetPanelHandle(TessaryPanel::Setup);
        gonio = GetPanelHandle(TessaryPanel::Gonio);
        fifth = GetPanelHandle(TessaryPanel::FifthAxis);
        ui::ClearPopupLog();
    }
    void TearDown() override {
        IndexerCloseComm();
        OAP5thAxisPutOffLine();
        SetSendCommToFile(0);
        IndexerInitializeVariables();
        ui::SetCtrlVal(setup, SETUPPANEL_GONIOMETERMANMODE, 0);
        CheckGUIManualMode();
        for (const TessaryPanel p : {TessaryPanel::Main, TessaryPanel::Setup, TessaryPanel::Gonio,
                                     TessaryPanel::FifthAxis}) {
            ui::DiscardPanel(GetPanelHandle(p));
            SetPanelHandle(p, 0);
        }
        StopScriptedUserInterface();
    }

    double Box(int panel, int control) const {
        double v = 0;
        ui::GetCtrlVal(panel, control, &v);
        return v;
    }
    std::string Text(int panel, int control) const {
        std::string v;
        ui::GetCtrlVal(panel, control, &v);
        return v;
    }
    // A control callback on its commit event, as the operator's press gives it.
    template <typename Callback>
    int Commit(Callback callback, int panel, int control) {
        return callback(panel, control, ui::event::Commit, nullptr, 0, 0);
    }

    TestFolder folder;
    int main = 0, setup = 0, gonio = 0, fifth = 0;
};

inline constexpr uint32_t kScale = 20;
inline constexpr int kIndexerPort = 3;
inline constexpr int kStepperPort = 12;

// The commands with each run of busy polls (the indexer's busy test, the
// stepper's position query) kept once.
inline Commands Collapsed(const Commands& commands) {
    Commands out;
    for (const auto& c : commands)
        if (out.empty() || out.back() != c || (c != "BUSY\r" && c != "/1?0\r\n")) out.push_back(c);
    return out;
}

// When a peer received the n-th command of that text (from 0): a command
// that has a reply is seen before the driver sends anything after it, so the
// order across the two peers holds at such commands.
inline goniometer_peers::SteadyTime Arrival(const goniometer_peers::LinePeer& peer, const std::string& text,
                                            size_t occurrence = 0) {
    for (const auto& r : peer.Records())
        if (r.text == text && occurrence-- == 0) return r.arrival;
    ADD_FAILURE() << "never heard: " << text;
    return goniometer_peers::SteadyTime::max();
}

// The collapsed commands once they are the expected ones (or after a real
// second): the last commands of an operation may still be on their way.
inline Commands CollapsedOnce(const goniometer_peers::LinePeer& peer, const Commands& expected) {
    for (int i = 0; i < 100 && Collapsed(peer.Commands()) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Collapsed(peer.Commands());
}

inline Commands Appended(Commands a, const Commands& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class GoniometerOnPeers : public ProgramPanels {
protected:
    void SetUp() override {
        ProgramPanels::SetUp();
        if (HasFatalFailure()) return;
        sim::MapComPort(kIndexerPort, indexer.SlavePath());
        sim::MapComPort(kStepperPort, stepper.SlavePath());
        ui::SetCtrlVal(gonio, GONIOPANEL_GONIOCOMPORT, kIndexerPort);
        ui::SetCtrlVal(gonio, GONIOPANEL_GONIOOAP5THCOMPORT, kStepperPort);
    }

    // The commands once the peer has heard this many (the last may still be on its way).
    Commands Heard(const goniometer_peers::LinePeer& peer, size_t count) const { return peer.CommandsOnce(count); }

    win::FastTimeSource clock{kScale};
    goniometer_peers::IndexerPeer indexer{kScale};
    goniometer_peers::FifthAxisPeer stepper{kScale};
};

}  // namespace gonio_test
