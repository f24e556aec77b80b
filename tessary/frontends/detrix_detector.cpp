/*
 * Runs the detector head's panel. It connects and disconnects the head through a fixed sequence of
 * driver steps. It keeps the panel's connect label, dimmed controls and range box in line with the
 * head's state. It collects and shows dark current and background, and it takes readings that are
 * background-corrected, calibrated and then displayed. Calls that act on the head are wrapped in
 * DetectorCall, which holds g_DetectorBusy at 1 while they run so the dark-current age timer skips
 * its update. Settings such as sample count, range and calibration are read from the controls each
 * time a callback runs, not kept between calls.
 */
#include "detrix_detector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "detector/detrix.h"
#include "detrix_detector_interface.h"
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "tessary_common.h"
#include "tessary_calibration.h"
#include "tessary_measurement.h"
#include "tessary_measurement_engine.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

// Set to 1 by DetectorCall around each wrapped driver call and back to 0 after it; CallBackTimer
// reads it to skip its work while such a call is running.
int g_DetectorBusy = 0;

namespace {

// Pairs a colour's display name with the colour-correction panel control that holds its factor.
struct ColorFactor {
    const char* name;
    int control;  // 0: no control, the factor is 1
};
// Indexed by the colour number given to ColorCorrectionGetValue, so this order fixes which number
// means which colour; entry 0 has no control and so yields a factor of 1.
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
// Bounds for a factor read from the panel: a control value of 2.0 comes back as 1.5, and 0.3 comes
// back as 0.5.
constexpr float kLowestFactor = 0.5f;
constexpr float kHighestFactor = 1.5f;

// Written to the dark-current age field when the panel is loaded, before any timer tick has
// written a real elapsed time.
constexpr double kDarkCurrentAgeUnknown = 9999999;
// Usable only while the head is on line.
constexpr int kOnLineControls[] = {DetrixPNL_READADC, DetrixPNL_RANGE, DetrixPNL_AUTORANGE,
                                   DetrixPNL_TAKEBACKGROUNDREADING};

// Looked up on every call rather than stored, so it follows SetPanelHandle, including the reset to
// 0 on close.
int Panel() { return GetPanelHandle(TessaryPanel::Detector); }

// Used on the error paths of the connect sequence, so a connection whose later step failed is
// taken back off line.
int PutOffLine() {
    return DetectorCall([] { return DetrixPutOffLine(); });
}

}  // namespace

int DetrixInitVariables() {
    return DetectorCall([] { return DetrixInitializeVariables(); });
}

// Zeroes the mean, sigma, min and max fields and writes the age sentinel; always returns 1.
int DetrixLoadInterfacePanel() {
    for (const int control : {DetrixPNL_ADCMEANREADING, DetrixPNL_ADCSIGMAREADING, DetrixPNL_ADCMINREADING,
                              DetrixPNL_ADCMAXREADING})
        ui::SetCtrlVal(Panel(), control, 0.0);
    ui::SetCtrlVal(Panel(), DetrixPNL_DARKCURRENTAGE, kDarkCurrentAgeUnknown);
    return 1;
}

// The refresh after display makes the connect label and the dimmed controls match the head's
// present state.
int DetrixDisplayInterfacePanel() {
    ui::DisplayPanel(Panel());
    return DetrixRefreshInterfacePanel();
}

int DetrixHideInterfacePanel() { return ui::HidePanel(Panel()); }

// The stored handle is cleared after discarding, so later Panel() lookups do not hand out the
// discarded handle; DiscardPanel's result is returned.
int DetrixCloseInterfacePanel() {
    const int rc = ui::DiscardPanel(Panel());
    SetPanelHandle(TessaryPanel::Detector, 0);
    return rc;
}

// Returns 1 whatever the driver reports.
int DetrixOffLine() {
    PutOffLine();
    return 1;
}

// Both panel values are read before DetectorCall, so the busy flag covers only the driver calls;
// the demo settings are applied in the same wrapped call just before DetrixPutOnLine, whose result
// alone is returned.
int DetrixOnLine() {
    int simulate = 0, port = 1;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_SIMULATEDETECTOR, &simulate);
    ui::GetCtrlVal(Panel(), DetrixPNL_COMPORT, &port);
    return DetectorCall([&] {
        DetrixSetDemoMode(simulate);
        DetrixSetDemoModeConstantReading(1);
        return DetrixPutOnLine(port);
    });
}

int DetrixRefreshInterfacePanel() {
    const int panel = Panel();
    const bool onLine = DetrixGetOnLine() != 0;
    ui::SetCtrlAttribute(panel, DetrixPNL_OPENCLOSECOMM, ui::Attr::LabelText,
                         onLine ? "Disconnect Detector" : "Connect Detector");
    // On-line-only controls are dimmed (1) off line and enabled (0) on line.
    for (const int control : kOnLineControls) ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, onLine ? 0 : 1);
    if (onLine) {
        const int range = DetrixGetRange();
        // A range below kDetrixLowestRange from the driver counts as an error, and the range box
        // keeps its previous value.
        if (range >= kDetrixLowestRange)
            ui::SetCtrlVal(panel, DetrixPNL_RANGE, range);
        else
            ui::MessagePopup("Detrix Range Check Error", "Error occured attempting to get Range?");
    }
    // Minimum and default are set on every refresh, whether or not the head is on line.
    ui::SetCtrlAttribute(panel, DetrixPNL_RANGE, ui::Attr::MinValue, kDetrixLowestRange);
    ui::SetCtrlAttribute(panel, DetrixPNL_RANGE, ui::Attr::DefaultValue, kDetrixLowestRange);
    return 1;
}

// Acts on Commit only. When on line, it closes the shutter and disconnects. When off line, it
// connects, handshakes, sets the lowest range and closes the shutter, in that order. Each failure
// refreshes the panel and shows a popup; failures after connecting also take the head off line.
// The connect, handshake and range failures return -1, while a failed shutter close continues to
// the steps below.
int DetrixOpenCloseComm(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    if (DetrixGetOnLine()) {
        DetectorCall([] {
            DetrixSetShutter(0);
            return DetrixPutOffLine();
        });
    } else {
        int rc = 0;
        {
            // Each step's WaitCursor lives only within its own block, so it ends before any error
            // popup appears.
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
            rc = DetectorCall([] { return DetrixHandshake(); });
        }
        if (rc != 1) {
            PutOffLine();
            DetrixRefreshInterfacePanel();
            ui::MessagePopup("Error occured Handshaking", "Detrix Failed to Handshake.  Communications closed");
            return -1;
        }
        {
            WaitCursor wait;
            rc = DetectorCall([] { return DetrixSetRange(kDetrixLowestRange); });
        }
        if (rc != 1) {
            PutOffLine();
            DetrixRefreshInterfacePanel();
            MessagePopupf("Error occured Handshaking", "Error setting default Range (%d).  Communications closed.", rc);
            return -1;
        }
        {
            WaitCursor wait;
            rc = DetectorCall([] { return DetrixSetShutter(0); });
        }
        if (rc != 1) {
            PutOffLine();
            DetrixRefreshInterfacePanel();
            MessagePopupf("Error occured Closing Shutter", "Error closing shutter (%d).  Communications closed.", rc);
        }
    }
    // Reached after a disconnect, after a full connect, and after a failed shutter close; the
    // calibration files load and the panel refreshes in each of these cases.
    LoadPhotoreceptorCalibrationFiles();
    DetrixRefreshInterfacePanel();
    return 0;
}

int DetrixDone(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) DetrixHideInterfacePanel();
    return 0;
}

int CallBackTimer(int, int, int event, void*, int, int) {
    // Returns 1 without updating when off line or while a wrapped driver call is running, so the
    // elapsed time is not queried in the middle of another driver call.
    if (!DetrixGetOnLine() || g_DetectorBusy) return 1;
    if (event == ui::event::TimerTick)
        ui::SetCtrlVal(Panel(), DetrixPNL_DARKCURRENTAGE, DetrixDarkCurrentElapsedTime());
    return 0;
}

void DetrixDetectorInterfaceMenu(int, int, void*, int) { DetrixDisplayInterfacePanel(); }

float ColorCorrectionGetValue(int color, char* nameOut) {
    // An out-of-range colour returns 1.0 before nameOut is touched.
    if (color < 0 || color >= static_cast<int>(std::size(kColors))) return 1.0f;
    const ColorFactor& c = kColors[color];
    // Copied with strcpy, so nameOut must have room for the longest name plus its terminator.
    if (nameOut) std::strcpy(nameOut, c.name);
    float factor = 1.0f;
    // The factor stays 1.0 for "None", since no control is read for it; any value that is read is
    // then clamped.
    if (c.control > 0) ui::GetCtrlVal(GetPanelHandle(TessaryPanel::ColorCorrection), c.control, &factor);
    return std::clamp(factor, kLowestFactor, kHighestFactor);
}

namespace {

// v starts at 0, which is the result if the read does not set it.
int PanelInt(int control) {
    int v = 0;
    ui::GetCtrlVal(Panel(), control, &v);
    return v;
}

// The driver's dark table, indexed by range number.
struct DarkTable {
    // With start 0 and end -1, a table the driver did not fill makes the loops over it run zero
    // times.
    int start = 0, end = -1;
    // One slot per range number from 0 to kDetrixHighestRange, so values[r] is the entry for range
    // r.
    float values[kDetrixHighestRange + 1] = {};
};

DarkTable StoredDarkCurrent() {
    DarkTable t;
    DetectorCall([&] { return DetrixGetStoredDarkCurrent(&t.start, &t.end, t.values); });
    // The driver's bounds are clamped to the array, so loops over values stay inside it; for
    // example, an end of 12 becomes 10.
    t.start = std::max(t.start, 0);
    t.end = std::min(t.end, kDetrixHighestRange);
    return t;
}

}  // namespace

int DetrixDoAutoRange() {
    const int samples = PanelInt(DetrixPNL_SAMPLES);
    // The sample count is read before the wrapped call, and the result is logged together with it.
    const int result = DetectorCall([&] { return DetrixAutoRange(samples); });
    DebugLog_Addf(kDetrixLogSource, __LINE__, "Auto Range Samples %d and return code %d", samples, result);
    // A result above 2 is a range: 5 sets the range box to 5, while 0 shows "Error occured
    // performing Auto Range (0)".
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
    int range = 0;
    // Clearing, reading the range and accumulating run in one wrapped call, so the range saved is
    // the one in effect before accumulation and can be restored afterwards.
    const int accumulated = DetectorCall([&] {
        DetrixClearDarkCurrent();
        range = DetrixGetRange();
        return DetrixAccumulateDarkCurrent(samples);
    });
    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixAccumulateDarkCurrent return %d", accumulated);
    if (accumulated != 1) {
        char text[128];
        std::snprintf(text, sizeof text, " Error occured accumulating dark current (%d).", accumulated);
        ui::MessagePopup("Dark Current Error", text);
        return -1;
    }
    // Any value other than 1, including 0, restores the saved range instead of auto-ranging.
    if (autoRangeAfter == 1) {
        DetrixDoAutoRange();
    } else {
        DetectorCall([&] { return DetrixSetRange(range); });
    }
    if (DebugDumpEnabled()) {
        DebugLog_Addf(kDetrixLogSource, __LINE__, "=== ACCUMULATED DARK CURRENT DUMP ===");
        // The dump reads the table back from the driver after the range step, using the clamped
        // bounds.
        const DarkTable t = StoredDarkCurrent();
        for (int r = t.start; r <= t.end; ++r)
            DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixAccumulateDarkCurrent Range %d Dark Current %f", r,
                          static_cast<double>(t.values[r]));
        DebugLog_Addf(kDetrixLogSource, __LINE__, "=== ACCUMULATED DARK CURRENT DUMP ===");
    }
    return 1;
}

int DetrixCollectSingleDarkCurrent(int) {
    const int samples = PanelInt(DetrixPNL_SAMPLES);
    const int range = DetectorCall([] { return DetrixGetRange(); });
    // Returns -1 before measuring when the head reports a range below kDetrixLowestRange.
    if (range < kDetrixLowestRange) return -1;
    const int rc = DetectorCall([&] { return DetrixDarkCurrent(range, samples); });
    if (rc != 1) {
        MessagePopupf("Dark Current Error", " Error occured measuring dark current (%d).", rc);
        return -2;
    }
    return 1;
}

int DetrixDebug(int, int, int, int, int e) { return e; }

namespace {

bool Committed(int event) { return event == ui::event::Commit; }

double PanelReal(int control) {
    double v = 0;
    ui::GetCtrlVal(Panel(), control, &v);
    return v;
}

// The viewing angle (beta1 - alpha, degrees) of the macro point the running
// measurement measures now: the point after the readings written so far. Once
// a run is complete that count is one past the last point, which then serves;
// a macro without points gives 0.
float ProcedureAViewAngle() {
    const MacroRecord& macro = g_Measurement.macro;
    const int count = std::min<int>(macro.count, kMacroMaxPoints);
    if (count <= 0) return 0.0f;
    // With 4 points, pointsDone 2 picks point 2, and pointsDone 4 (run complete) clamps to point
    // 3.
    const MacroPoint& p = macro.points[std::clamp<int>(g_Measurement.pointsDone, 0, count - 1)];
    return p.beta1 - p.alpha;
}

struct Reading {
    float mean = 0, sigma = 0, max = 0, min = 0;
};

// The calibration of the panel's ring applied to a reading; the unit type for
// its text, -1 ("Counts") without a calibration or when an application failed.
int Calibrate(int calibration, int unit, float sampleArea, Reading* r) {
    bool ok = true;
    const auto each = [&](auto apply) {
        // apply is evaluated before && ok, so all four values are converted even after one
        // conversion fails; ok stays true only if every call returned 1.
        for (float* v : {&r->mean, &r->sigma, &r->min, &r->max}) ok = apply(*v, v) == 1 && ok;
    };
    switch (calibration) {
    case 1: {
        const float view = ProcedureAViewAngle();
        // Procedure A uses the view angle of the point being measured and a fixed factor of 1.0.
        each([&](float v, float* out) { return CalibrationApplyProcedureA(unit, view, sampleArea, 1.0f, v, out); });
        break;
    }
    case 2:
        each([&](float v, float* out) { return CalibrationApplyProcedureB(unit, 0.0f, sampleArea, v, out); });
        break;
    case 0:
        // The headlamp calibration converts only the mean; sigma, min and max stay as read.
        ok = CalibrationApplyHeadlamp(r->mean, &r->mean) == 1;
        break;
    default:
        // Any other calibration selection leaves the reading uncalibrated and reports unit -1.
        return -1;
    }
    return ok ? unit : -1;
}

}  // namespace

int DetrixRangeChange(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    WaitCursor wait;
    const int range = PanelInt(DetrixPNL_RANGE);
    // The refresh that follows rewrites the box with the head's actual range when on line, so a
    // rejected change is undone on screen.
    if (DetectorCall([&] { return DetrixSetRange(range); }) != 1)
        ui::MessagePopup("Detrix Range Error", "Error occured attempting to change ranges");
    DetrixRefreshInterfacePanel();
    return 0;
}

int DetrixPerformAutoRange(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    WaitCursor wait;
    DetrixDoAutoRange();
    return 0;
}

// The command button DetrixPNL_AUTORANGE holds no value to choose an auto range
// after the collection: the range the head had is set back, as the measurement
// engine does.
int DetrixAcquireDarkCurrent(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    WaitCursor wait;
    DetrixCollectDarkCurrent(1, 0);
    return 0;
}

int DetrixClearDarkCurrentCmd(int, int, int event, void*, int, int) {
    if (Committed(event)) DetectorCall([] { return DetrixClearDarkCurrent(); });
    return 0;
}

int GetStoredDarkCurrentValues(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    // Lines are appended until the next one would pass 300 characters; for example, with 290
    // characters so far, a 20-character line stops the loop and later ranges are not shown.
    constexpr size_t kTextChars = 300;
    const DarkTable t = StoredDarkCurrent();
    std::string text;
    {
        win::NumericLocaleGuard guard;
        for (int r = t.start; r <= t.end; ++r) {
            char line[64];
            std::snprintf(line, sizeof line, "range %d %f\n", r, static_cast<double>(t.values[r]));
            if (text.size() + std::strlen(line) > kTextChars) break;
            text += line;
        }
    }
    ui::MessagePopup("Stored Dark Current Values", text.c_str());
    return 0;
}

int DetrixRead(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    const int samples = PanelInt(DetrixPNL_SAMPLES);
    int rangeCorrection = PanelInt(DetrixPNL_ADCCORRECTEDDATA);
    const int dark = PanelInt(DetrixPNL_DARKCURRENTSUBTRACT);
    const float sampleArea = static_cast<float>(PanelReal(DetrixPNL_SAMPLEAREA));
    const int shutter = PanelInt(DetrixPNL_SHUTTERPOSITION);
    int unitsSystem = 0;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_UNITS, &unitsSystem);
    WaitCursor wait;
    float background = 0;
    // Background subtraction forces range correction on, both on the panel and in the local value,
    // before the read.
    if (PanelInt(DetrixPNL_SUBTRACTBACKGROUND)) {
        background = static_cast<float>(PanelReal(DetrixPNL_BACKGROUNDREADING));
        if (!rangeCorrection) {
            ui::MessagePopup("Conflict in Measurement",
                             "Subtract background must have Range Correction Enabled.  Range correction will be "
                             "enabled.");
            ui::SetCtrlVal(Panel(), DetrixPNL_ADCCORRECTEDDATA, 1);
            rangeCorrection = 1;
        }
    }
    Reading r;
    if (DetectorCall([&] {
            return DetrixReadADCStats(samples, rangeCorrection, dark, shutter, &r.mean, &r.sigma, &r.max, &r.min);
        }) != 1) {
        ui::MessagePopup("Detrix Read Error", "Error occured reading ADC?");
        return 0;
    }
    // Sigma is a spread, so only the mean, max and min are shifted; a negative mean then zeroes
    // all three.
    r.mean -= background;
    r.max -= background;
    r.min -= background;
    if (r.mean < 0) r.mean = r.max = r.min = 0;
    const double stored = PanelReal(DetrixPNL_BACKGROUNDREADING);
    // The SNR uses the corrected mean before calibration, over the stored background: a mean of 50
    // over 10 gives 5, and a stored background under 1e-9 gives 0 instead of a division.
    ui::SetCtrlVal(Panel(), DetrixPNL_SNR, stored < 1e-9 ? 0.0 : r.mean / stored);
    // Calibration runs after the SNR, and the unit it returns (or -1) selects the unit text shown
    // below.
    const int unit = Calibrate(PanelInt(DetrixPNL_CALIBRATION), PanelInt(DetrixPNL_UNIT), sampleArea, &r);
    ui::SetCtrlVal(Panel(), DetrixPNL_ADCMEANREADING, static_cast<double>(r.mean));
    ui::SetCtrlVal(Panel(), DetrixPNL_ADCSIGMAREADING, static_cast<double>(r.sigma));
    ui::SetCtrlVal(Panel(), DetrixPNL_ADCMINREADING, static_cast<double>(r.min));
    ui::SetCtrlVal(Panel(), DetrixPNL_ADCMAXREADING, static_cast<double>(r.max));
    char unitText[32];
    UnitName(unit, unitsSystem, unitText);
    ui::ResetTextBox(Panel(), DetrixPNL_APPLIEDTUNITS, unitText);
    return 0;
}

int TakeBackgroundReading(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    WaitCursor wait;
    const int samples = PanelInt(DetrixPNL_SAMPLES);
    int autoRange = PanelInt(DetrixPNL_AUTORANGEBEFOREMSR);
    const int dark = PanelInt(DetrixPNL_DARKCURRENTSUBTRACT);
    int rangeCorrection = PanelInt(DetrixPNL_ADCCORRECTEDDATA);
    const int calibration = PanelInt(DetrixPNL_CALIBRATION);
    const int unit = PanelInt(DetrixPNL_UNIT);
    // Both switches are forced on, both on the panel and locally, before measuring, whichever of
    // them was off.
    if (!rangeCorrection || !autoRange) {
        ui::MessagePopup("Background Subtract",
                         "Range Correction and Auto Range must be enabled for background subtract.");
        ui::SetCtrlVal(Panel(), DetrixPNL_ADCCORRECTEDDATA, 1);
        ui::SetCtrlVal(Panel(), DetrixPNL_AUTORANGEBEFOREMSR, 1);
        rangeCorrection = autoRange = 1;
    }
    float reading = 0, sigma = 0, max = 0, min = 0, ratio = 0;
    const int rc = PhotoreceptorMeasurement(1, samples, autoRange, dark, rangeCorrection, calibration, unit, 1.0f, 0,
                                            0.0f, 0.0f, &reading, &sigma, &max, &min, &ratio);
    // A failed measurement sets no reading: the background stays what it was.
    if (rc == 1)
        ui::SetCtrlVal(Panel(), DetrixPNL_BACKGROUNDREADING, static_cast<double>(reading));
    else
        ui::MessagePopup("Background Reading Error", "Error occured taking background reading");
    return 0;
}

int ClearBackground(int, int, int event, void*, int, int) {
    if (Committed(event)) ui::SetCtrlVal(Panel(), DetrixPNL_BACKGROUNDREADING, 0.0);
    return 0;
}

void DetrixADCinformation(int, int, void*, int) {
    float minVolts = 0, maxVolts = 0, voltsPerCount = 0;
    int bits = 0, offset = 0, minCount = 0, maxCount = 0;
    // Read directly rather than through DetectorCall, so g_DetectorBusy stays 0 during this query.
    DetrixGetADCInfo(&minVolts, &maxVolts, &bits, &offset, &voltsPerCount, &minCount, &maxCount);
    char text[256];
    {
        win::NumericLocaleGuard guard;
        std::snprintf(text, sizeof text, "Voltage %f to %f\r\nBits %d\r\nLSB %.6e\r\nCounts %d to %d",
                      static_cast<double>(minVolts), static_cast<double>(maxVolts), bits,
                      static_cast<double>(voltsPerCount), minCount, maxCount);
    }
    ui::MessagePopup("ADC Information", text);
}

void BackgroundDarkHelp(int, int, void*, int) {
    ui::MessagePopup("Description",
                     "Dark Current is with the shutter closed.\r\nBackground Subtract is with shutter opened and "
                     "sample removed.");
}
