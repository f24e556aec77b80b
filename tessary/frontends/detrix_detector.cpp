#include "detrix_detector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "detector/detrix.h"
#include "detrix_detector_interface.h"
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "tessary_common.h"
#include "tessary_calibration.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

int g_DetectorBusy = 0;

namespace {

struct ColorFactor {
    const char* name;
    int control;  // 0: no control, the factor is 1
};
constexpr ColorFactor kColors[] = {
    {"None", 0},
    {"White", COLORPNL_COLORCORR_WHITE},
    {"Blue", COLORPNL_COLORCORR_BLUE},
    {"Green", COLORPNL_COLORCORR_GREEN},
    {"Yellow", COLORPNL_COLORCORR_YELLOW},
    {"Orange", COLORPNL_COLORCORR_ORANGE},
    {"Brown", COLORPNL_COLORCORR_BROWN},
    {"Red", COLORPNL_COLORCORR_RED},
};
constexpr float kLowestFactor = 0.5f;
constexpr float kHighestFactor = 1.5f;

constexpr double kDarkCurrentAgeUnknown = 9999999;
// Usable only while the head is on line.
constexpr int kOnLineControls[] = {DetrixPNL_READADC, DetrixPNL_RANGE, DetrixPNL_AUTORANGE,
                                   DetrixPNL_TAKEBACKGROUNDREADING};

// Marks a driver call of this module for the dark-current age timer.
class DriverCall {
public:
    DriverCall() { g_DetectorBusy = 1; }
    ~DriverCall() { g_DetectorBusy = 0; }
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;
};

int Panel() { return GetPanelHandle(TessaryPanel::Detector); }

int PutOffLine() {
    DriverCall busy;
    return DetrixPutOffLine();
}

}  // namespace

int DetrixInitVariables() {
    DriverCall busy;
    return DetrixInitializeVariables();
}

int DetrixLoadInterfacePanel() {
    for (const int control : {DetrixPNL_ADCMEANREADING, DetrixPNL_ADCSIGMAREADING, DetrixPNL_ADCMINREADING,
                              DetrixPNL_ADCMAXREADING})
        ui::SetCtrlVal(Panel(), control, 0.0);
    ui::SetCtrlVal(Panel(), DetrixPNL_DARKCURRENTAGE, kDarkCurrentAgeUnknown);
    return 1;
}

int DetrixDisplayInterfacePanel() {
    ui::DisplayPanel(Panel());
    return DetrixRefreshInterfacePanel();
}

int DetrixHideInterfacePanel() { return ui::HidePanel(Panel()); }

int DetrixCloseInterfacePanel() {
    const int rc = ui::DiscardPanel(Panel());
    SetPanelHandle(TessaryPanel::Detector, 0);
    return rc;
}

int DetrixOffLine() {
    PutOffLine();
    return 1;
}

int DetrixOnLine() {
    int simulate = 0, port = 1;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_SIMULATEDETECTOR, &simulate);
    ui::GetCtrlVal(Panel(), DetrixPNL_COMPORT, &port);
    DriverCall busy;
    DetrixSetDemoMode(simulate);
    DetrixSetDemoModeConstantReading(1);
    return DetrixPutOnLine(port);
}

int DetrixRefreshInterfacePanel() {
    const int panel = Panel();
    const bool onLine = DetrixGetOnLine() != 0;
    ui::SetCtrlAttribute(panel, DetrixPNL_OPENCLOSECOMM, ui::Attr::LabelText,
                         onLine ? "Disconnect Detector" : "Connect Detector");
    for (const int control : kOnLineControls) ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, onLine ? 0 : 1);
    if (onLine) {
        const int range = DetrixGetRange();
        if (range >= kDetrixLowestRange)
            ui::SetCtrlVal(panel, DetrixPNL_RANGE, range);
        else
            ui::MessagePopup("Detrix Range Check Error", "Error occured attempting to get Range?");
    }
    ui::SetCtrlAttribute(panel, DetrixPNL_RANGE, ui::Attr::MinValue, kDetrixLowestRange);
    ui::SetCtrlAttribute(panel, DetrixPNL_RANGE, ui::Attr::DefaultValue, kDetrixLowestRange);
    return 1;
}

int DetrixOpenCloseComm(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    if (DetrixGetOnLine()) {
        DriverCall busy;
        DetrixSetShutter(0);
        DetrixPutOffLine();
    } else {
        int rc = 0;
        {
            WaitCursor wait;
            rc = DetrixOnLine();
        }
        if (rc != 1) {
            DetrixRefreshInterfacePanel();
            ui::MessagePopup("Error occured Opening Communications",
                             "Error occured attempting to communicate with Detrix Detector");
            return -1;
        }
        {
            WaitCursor wait;
            DriverCall busy;
            rc = DetrixHandshake();
        }
        if (rc != 1) {
            PutOffLine();
            DetrixRefreshInterfacePanel();
            ui::MessagePopup("Error occured Handshaking", "Detrix Failed to Handshake.  Communications closed");
            return -1;
        }
        {
            WaitCursor wait;
            DriverCall busy;
            rc = DetrixSetRange(kDetrixLowestRange);
        }
        if (rc != 1) {
            PutOffLine();
            DetrixRefreshInterfacePanel();
            MessagePopupf("Error occured Handshaking", "Error setting default Range (%d).  Communications closed.", rc);
            return -1;
        }
        {
            WaitCursor wait;
            DriverCall busy;
            rc = DetrixSetShutter(0);
        }
        if (rc != 1) {
            PutOffLine();
            DetrixRefreshInterfacePanel();
            MessagePopupf("Error occured Closing Shutter", "Error closing shutter (%d).  Communications closed.", rc);
        }
    }
    LoadPhotoreceptorCalibrationFiles();
    DetrixRefreshInterfacePanel();
    return 0;
}

int DetrixDone(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) DetrixHideInterfacePanel();
    return 0;
}

int CallBackTimer(int, int, int event, void*, int, int) {
    if (!DetrixGetOnLine() || g_DetectorBusy) return 1;
    if (event == ui::event::TimerTick)
        ui::SetCtrlVal(Panel(), DetrixPNL_DARKCURRENTAGE, DetrixDarkCurrentElapsedTime());
    return 0;
}

void DetrixDetectorInterfaceMenu(int, int, void*, int) { DetrixDisplayInterfacePanel(); }

float ColorCorrectionGetValue(int color, char* nameOut) {
    if (color < 0 || color >= static_cast<int>(std::size(kColors))) return 1.0f;
    const ColorFactor& c = kColors[color];
    if (nameOut) std::strcpy(nameOut, c.name);
    float factor = 1.0f;
    if (c.control > 0) ui::GetCtrlVal(GetPanelHandle(TessaryPanel::ColorCorrection), c.control, &factor);
    return std::clamp(factor, kLowestFactor, kHighestFactor);
}

namespace {

constexpr const char kDetrixLogSource[] = "Detrix Detector";
constexpr int kDarkDumpEntries = 32;

int PanelInt(int control) {
    int v = 0;
    ui::GetCtrlVal(Panel(), control, &v);
    return v;
}

}  // namespace

int DetrixDoAutoRange() {
    const int samples = PanelInt(DetrixPNL_SAMPLES);
    int result = 0;
    {
        DriverCall busy;
        result = DetrixAutoRange(samples);
    }
    DebugLog_Addf(kDetrixLogSource, __LINE__, "Auto Range Samples %d and return code %d", samples, result);
    if (result > 2) {
        ui::SetCtrlVal(Panel(), DetrixPNL_RANGE, result);
    } else {
        char text[128];
        std::snprintf(text, sizeof text, "Error occured performing Auto Range (%d)", result);
        ui::MessagePopup("Auto Range Error", text);
    }
    return result;
}

int DetrixCollectDarkCurrent(int, int autoRangeAfter) {
    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixCollectDarkCurrent");
    const int samples = PanelInt(DetrixPNL_SAMPLES);
    int range = 0, accumulated = 0;
    {
        DriverCall busy;
        DetrixClearDarkCurrent();
        range = DetrixGetRange();
        accumulated = DetrixAccumulateDarkCurrent(samples);
    }
    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixAccumulateDarkCurrent return %d", accumulated);
    if (accumulated != 1) {
        char text[128];
        std::snprintf(text, sizeof text, " Error occured accumulating dark current (%d).", accumulated);
        ui::MessagePopup("Dark Current Error", text);
        return -1;
    }
    if (autoRangeAfter == 1) {
        DetrixDoAutoRange();
    } else {
        DriverCall busy;
        DetrixSetRange(range);
    }
    if (DebugDumpEnabled()) {
        DebugLog_Addf(kDetrixLogSource, __LINE__, "=== ACCUMULATED DARK CURRENT DUMP ===");
        // The table is indexed by range number; the head has 11 ranges and the
        // table at most 10 entries from its start.
        int start = 0, end = -1;
        float values[kDarkDumpEntries] = {};
        {
            DriverCall busy;
            DetrixGetStoredDarkCurrent(&start, &end, values);
        }
        for (int r = std::max(start, 0); r <= end && r < kDarkDumpEntries; ++r)
            DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixAccumulateDarkCurrent Range %d Dark Current %f", r,
                      static_cast<double>(values[r]));
        DebugLog_Addf(kDetrixLogSource, __LINE__, "=== ACCUMULATED DARK CURRENT DUMP ===");
    }
    return 1;
}
