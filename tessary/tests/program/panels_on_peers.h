#pragma once
// The program's panels loaded as start-up loads them (without the view), with
// the detector head as a peer on a pseudo-terminal and the process's clock
// and the head running the same factor faster than real time.
#include <cstring>
#include <string>

#include "detector/detrix.h"
#include "detector_head/detector_head.h"
#include "detrix_detector.h"
#include "goniometer/tessary_goniometer.h"
#include "platform/win/time.h"
#include "platform/win/time_source.h"
#include "program_fixture.h"
#include "sim/com_port.h"
#include "station_panels.h"
#include "tessary_main.h"
#include "tessary_main_panel.h"
#include "tessary_measurement.h"

class PanelsWithDetectorHead : public StationPanels {
protected:
    static constexpr uint32_t kScale = 10;
    static constexpr int kPort = 7;

    void SetUp() override {
        StationPanels::SetUp();
        if (HasFatalFailure()) return;
        std::memset(&g_Measurement, 0, sizeof g_Measurement);
        DetrixInitVariables();
        DetrixLoadInterfacePanel();
        head_.SetNoise(false);
        sim::MapComPort(kPort, head_.Path());
        Set(TessaryPanel::Detector, DetrixPNL_COMPORT, kPort);
        Set(TessaryPanel::Setup, SETUPPANEL_SENSOR, 0);
        IndexerInitializeVariables();
    }
    void TearDown() override {
        DetrixPutOffLine();
        IndexerCloseComm();
        IndexerSetDemoMode(0);
        Set(TessaryPanel::Setup, SETUPPANEL_GONIOMETERMANMODE, 0);
        CheckGUIManualMode();
        StationPanels::TearDown();
    }

    // The detector panel's open/close button; its result.
    int OpenClose() {
        return DetrixOpenCloseComm(H(TessaryPanel::Detector), DetrixPNL_OPENCLOSECOMM, ui::event::Commit, nullptr, 0,
                                   0);
    }
    // The main panel's connect button.
    void Connect() {
        DetectorConnect(H(TessaryPanel::Main), PANEL_DETECTORCONNECT, ui::event::Commit, nullptr, 0, 0);
    }
    // The indexer on line in its demo mode: no port, no peer.
    static void IndexerOnLine() {
        IndexerSetDemoMode(1);
        IndexerEstablishComm(1, 9600, 8, 0, 1);
    }
    static std::string Label(TessaryPanel p, int control) {
        std::string label;
        ui::GetCtrlAttribute(H(p), control, ui::Attr::LabelText, &label);
        return label;
    }
    static std::string Value(TessaryPanel p, int control) {
        std::string value;
        ui::GetCtrlVal(H(p), control, &value);
        return value;
    }
    static int Attribute(TessaryPanel p, int control, ui::Attr attr) {
        int value = -1;
        ui::GetCtrlAttribute(H(p), control, attr, &value);
        return value;
    }

    win::FastTimeSource fast_{kScale};
    sim::DetectorHead head_{sim::DetectorHead::Options{kScale, "", nullptr}};
};
