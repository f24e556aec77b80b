/*
 * Turns the program's current state into the main panel's look. RefreshMainPanel reads the set-up
 * panel (units, sensor), the on-line state of the detector head, spectroradiometer and goniometer,
 * and g_Measurement, and sets labels, values, dimming and visibility from them. Helper functions
 * split the work into goniometer, per-axis, progress and calibration parts, and each takes the
 * panel handle. Callers pass full=1 after a state change; the measurement loop passes 0 between
 * points, which skips the geometry labels and the per-axis rules. MainPanelLoad runs on got-focus
 * at most once per second, and loads the macro named on the panel into g_Measurement when none is
 * in memory.
 */
#include "tessary_main_panel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "angle_systems.h"
#include "detector/detrix.h"
#include "detrix_detector_interface.h"
#include "goniometer/tessary_goniometer.h"
#include "platform/ui/ui.h"
#include "platform/win/time.h"
#include "spexar_pexa.h"
#include "spexarinterface.h"
#include "tessary_calibration.h"
#include "tessary_common.h"
#include "tessary_goniometer.h"
#include "tessary_main.h"
#include "tessary_measurement.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

// Whole seconds of the monotonic clock at the last got-focus refresh; none yet.
std::optional<uint64_t> g_MainPanelFocusTime;

// Index k of each array is goniometer axis k; axis 0 is the OAP axis checked against the indexer's
// OAP range in ValidAngle.
const int kAxisBox[4] = {PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2, PANEL_GONIOMETERAXIS3};
const int kHomeButton[4] = {PANEL_HOME0, PANEL_HOME1, PANEL_HOME2, PANEL_HOME3};
const int kZeroButton[4] = {PANEL_ZEROINDEXER0, PANEL_ZEROINDEXER1, PANEL_ZEROINDEXER2, PANEL_ZEROINDEXER3};
// Usable only with the detector head.
const int kDetectorControls[] = {PANEL_MEASURECALTOUSE, PANEL_MACROUNIT, PANEL_SAMPLEAREA,
                                 PANEL_VALIDCALIBRATIONFLAG};

int IntOf(int panel, int control) {
    // Starts at 0, which is the result if GetCtrlVal leaves it unwritten.
    int value = 0;
    ui::GetCtrlVal(panel, control, &value);
    return value;
}

void Dim(int panel, int control, bool dimmed) { ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, dimmed ? 1 : 0); }

// An angle box that takes input commits every edit: the axis moves.
void SetAxisBoxUsable(int panel, int control, bool usable) {
    Dim(panel, control, !usable);
    // Hot mode lets the operator type an angle; indicator mode makes the box display-only, so
    // dimming is not the only barrier.
    ui::SetCtrlAttribute(panel, control, ui::Attr::CtrlMode, usable ? ui::kHot : ui::kIndicator);
}

std::string LabelOf(int panel, int control) {
    std::string label;
    ui::GetCtrlAttribute(panel, control, ui::Attr::LabelText, &label);
    return label;
}

void RefreshGoniometer(int panel, bool indexerOnLine) {
    // The label states the action the button offers, the opposite of the current connection.
    ui::SetCtrlAttribute(panel, PANEL_GONIOMETERONLINE, ui::Attr::LabelText,
                         indexerOnLine ? "Disconnect Goniometer" : "Connect Goniometer");
    for (int axis = 0; axis < 4; ++axis) {
        SetAxisBoxUsable(panel, kAxisBox[axis], indexerOnLine);
        Dim(panel, kHomeButton[axis], !indexerOnLine);
        Dim(panel, kZeroButton[axis], !indexerOnLine);
    }
    if (indexerOnLine) {
        // Events are processed only when the indexer is on line. Queued callbacks may run here,
        // which is why RefreshMainPanel checks ShuttingDown right after this call.
        ui::ProcessDrawEvents();
        ui::ProcessSystemEvents();
    }
}

// A disabled axis stays dimmed; an enabled one keeps the on-line state (the
// OAP's reset button always does).
void RefreshAxes(int panel, bool indexerOnLine) {
    for (int axis = 0; axis < 4; ++axis) {
        // A GoniometerMotorDisabled result of 0 means the motor is enabled. Any non-zero result
        // keeps the axis unusable even with the indexer on line.
        const bool usable = indexerOnLine && GoniometerMotorDisabled(axis) == 0;
        SetAxisBoxUsable(panel, kAxisBox[axis], usable);
        Dim(panel, kHomeButton[axis], !usable);
        // Axis 0's zero button is skipped, so it keeps the state RefreshGoniometer gave it from
        // the on-line state alone.
        if (axis > 0) Dim(panel, kZeroButton[axis], !usable);
    }
}

void RefreshMeasurementDisplay(int panel) {
    const MeasurementData& m = g_Measurement;
    // When idle, the progress and duration are reset, but the point number box keeps what the last
    // run showed.
    if (!m.running) {
        ui::SetCtrlAttribute(panel, PANEL_MEASURESTART, ui::Attr::LabelText, "Start Measurement");
        ui::SetCtrlVal(panel, PANEL_MEASUREMENTSTATUS, "Paused");
        ui::SetCtrlVal(panel, PANEL_MEASUREMENTPROGRESS, 0.0);
        ui::SetCtrlVal(panel, PANEL_MEASUREMENTDURATION, ".");
        return;
    }
    ui::SetCtrlAttribute(panel, PANEL_MEASURESTART, ui::Attr::LabelText, "Stop Measurement");
    ui::SetCtrlVal(panel, PANEL_MEASUREMENTNUMBER, m.pointsDone);
    ui::SetCtrlVal(panel, PANEL_MEASUREMENTSTATUS, "Measuring");
    // Fraction of macro points done: 15 of 60 gives 0.25. A count of 0 shows 0 instead of dividing
    // by zero.
    const double fraction = m.macro.count > 0 ? static_cast<double>(m.pointsDone) / m.macro.count : 0.0;
    ui::SetCtrlVal(panel, PANEL_MEASUREMENTPROGRESS, fraction);
    char duration[64];
    // Elapsed monotonic seconds since MeasureStart set g_MeasurementStartTime, printed with %f, as
    // in 12.500000.
    std::snprintf(duration, sizeof duration, "%f", win::MonotonicSeconds() - g_MeasurementStartTime);
    ui::SetCtrlVal(panel, PANEL_MEASUREMENTDURATION, duration);
}

void RefreshCalibrationFlag(int panel, bool detectorOnLine) {
    // The value of the calibration box is checked. 1 is valid, -3 is a unit mismatch, and anything
    // else gets the general failure text.
    const int valid = CalibrationFileValid(IntOf(panel, PANEL_MEASURECALTOUSE));
    if (valid == 1) {
        ui::SetCtrlVal(panel, PANEL_VALIDCALIBRATIONFLAG, ".");
        // Even with a valid calibration, Measure Point stays dimmed while the detector head is off
        // line.
        Dim(panel, PANEL_MEASUREPOINT, !detectorOnLine);
        return;
    }
    Dim(panel, PANEL_MEASUREPOINT, true);
    ui::SetCtrlVal(panel, PANEL_VALIDCALIBRATIONFLAG,
                   valid == -3 ? "Invalid Calibration - Units Do Not Match (RI/RA/RL/Lamp)"
                               : "Invalid Calibration - Measurement Macro will fail");
}

}  // namespace

const char* ShutterText(int shutter) { return shutter == 0 ? "C" : shutter == 1 ? "O" : "?"; }

void RefreshMainPanel(int full) {
    // Returns at once during shutdown, and when the main panel's handle is below 1.
    if (ShuttingDown()) return;
    const int panel = GetPanelHandle(TessaryPanel::Main);
    if (panel < 1) return;
    const int setup = GetPanelHandle(TessaryPanel::Setup);
    // Units 0 is metric and 1 English; sensor 0 is the detector head and 1 the spectroradiometer,
    // the same codes MeasurementData uses.
    const int units = IntOf(setup, SETUPPANEL_UNITS);
    const int sensor = IntOf(setup, SETUPPANEL_SENSOR);
    MeasurementData& m = g_Measurement;

    ui::SetCtrlAttribute(panel, PANEL_SAMPLEAREA, ui::Attr::LabelText,
                         units == 0 ? "Sample Area (m^2)" : "Sample Area (ft^2)");
    // The fifth-axis control is visible only when the goniometer panel's availability switch is 1.
    ui::SetCtrlAttribute(panel, PANEL_OAP5THAXISVIRTUALOFF, ui::Attr::Visible,
                         IntOf(GetPanelHandle(TessaryPanel::Gonio), GONIOPANEL_OAP5THAXISAVAIL) == 1 ? 1 : 0);
    if (full) UpdateGeometryLabels(panel, kAxisBox[0], kAxisBox[1], kAxisBox[2], kAxisBox[3]);

    // CR and LF are removed in place from the record's stamps so date and time sit on one line.
    // %.*s reads at most kMacroBackgroundStampChars of each, and the buffer holds both stamps plus
    // the space and terminator.
    StripCRLF(m.macro.backgroundDate);
    StripCRLF(m.macro.backgroundTime);
    char background[2 * kMacroBackgroundStampChars + 2];
    std::snprintf(background, sizeof background, "%.*s %.*s", kMacroBackgroundStampChars, m.macro.backgroundDate,
                  kMacroBackgroundStampChars, m.macro.backgroundTime);
    ui::SetCtrlVal(panel, PANEL_BKGNDSUBTIME, background);

    const bool spectroOnLine = g_SensorSettings.onLine != 0;
    const bool detectorOnLine = DetrixGetOnLine() != 0;
    // Sensor 1 dims the detector-only boxes and copies the connect label from the
    // spectroradiometer panel; sensor 0 undims them and copies it from the detector panel.
    if (sensor == 1) {
        for (const int control : kDetectorControls) Dim(panel, control, true);
        Dim(panel, PANEL_MEASUREPOINT, !spectroOnLine);
        ui::SetCtrlAttribute(panel, PANEL_DETECTORCONNECT, ui::Attr::LabelText,
                             LabelOf(GetPanelHandle(TessaryPanel::Spectro), NorvikPANEL_ONOFFLINE).c_str());
        // CreateShortFileNameinTextEdit writes to this box again later in the same refresh.
        ui::ResetTextBox(panel, PANEL_MACROFILESHORTNAME, "");
    } else if (sensor == 0) {
        for (const int control : kDetectorControls) Dim(panel, control, false);
        ui::SetCtrlAttribute(panel, PANEL_DETECTORCONNECT, ui::Attr::LabelText,
                             LabelOf(GetPanelHandle(TessaryPanel::Detector), DetrixPNL_OPENCLOSECOMM).c_str());
        Dim(panel, PANEL_MEASUREPOINT, !detectorOnLine);
        ui::SetCtrlVal(panel, PANEL_SHUTTERPOSITION, ShutterText(DetrixGetShutter()));
        // A failed query gives an error code, not a range: shown as unknown.
        char range[16] = "?";
        if (const int r = DetrixGetRange(); r >= 0) std::snprintf(range, sizeof range, "%d", r);
        ui::SetCtrlVal(panel, PANEL_DETECTORRANGE, range);
    }

    ui::SetMenuBarAttribute(ui::GetPanelMenuBar(panel), MAINMENU_VIEW_VIEWNorvik, ui::Attr::Dimmed, 0);

    const bool indexerOnLine = IndexerOnLineStatus() != 0;
    // Manual mode counts as a ready goniometer even while the indexer is off line.
    const bool goniometerReady = GoniometerManualMode() != 0 || indexerOnLine;
    const bool stationOnLine = (sensor == 1 ? spectroOnLine : detectorOnLine) && goniometerReady;
    // Start needs the chosen sensor on line, a ready goniometer and at least one macro point. For
    // example, detector on line, manual mode and count 0 still keeps it dimmed.
    Dim(panel, PANEL_MEASURESTART, !(stationOnLine && m.macro.count >= 1));
    RefreshMeasurementDisplay(panel);
    // The Measurements menu needs both the indexer and the spectroradiometer on line, whatever the
    // sensor.
    ui::SetMenuBarAttribute(ui::GetPanelMenuBar(panel), MAINMENU_MEASUREMENTS, ui::Attr::Dimmed,
                            indexerOnLine && spectroOnLine ? 0 : 1);

    // Events are processed here: callbacks may run before the rest.
    RefreshGoniometer(panel, indexerOnLine);
    if (ShuttingDown()) return;

    CreateShortFileNameinTextEdit(panel, PANEL_MACROFILENAME, panel, PANEL_MACROFILESHORTNAME);
    // strnlen limits the copy to the buffer, so a summary path without a terminator is cut at
    // kSummaryPathChars.
    ui::ResetTextBox(panel, PANEL_TXTDATAFILENAME,
                     std::string(m.summaryPath, strnlen(m.summaryPath, sizeof m.summaryPath)).c_str());
    // The New Data File button is visible only when appending to the macro summary is switched on.
    ui::SetCtrlAttribute(panel, PANEL_BTNSTARTNEWDATAFILE, ui::Attr::Visible,
                         IntOf(setup, SETUPPANEL_APPENDMACROSUMMARY) == 1 ? 1 : 0);
    int steps = 0;
    // With the fifth axis off line, its box shows 0 steps.
    if (OAP5thAxisGetOnLine()) OAP5thAxisGetAbsolutePosition(&steps);
    ui::SetCtrlVal(panel, PANEL_OAPSPECIALAXIS, steps);
    // Calibration validity only concerns the detector head; for sensor 1, Measure Point was
    // already set from the spectroradiometer's state.
    if (sensor == 0) RefreshCalibrationFlag(panel, detectorOnLine);
    // The colour box is usable only on a full refresh with the detector head, so partial refreshes
    // during a run leave it dimmed.
    Dim(panel, PANEL_COLOR, !(full && sensor == 0));
    if (full) RefreshAxes(panel, indexerOnLine);
    ui::ProcessDrawEvents();
}

int MainPanelLoad(int, int event, void*, int, int) {
    if (event != ui::event::GotFocus) return 0;
    const uint64_t now = win::WholeSeconds();
    // Focus events within the same whole second are refused with 1. A stored time of 100 s refuses
    // another focus at 100 s and lets one at 101 s through.
    if (g_MainPanelFocusTime && now - *g_MainPanelFocusTime < 1) return 1;
    g_MainPanelFocusTime = now;
    MeasurementData& m = g_Measurement;
    // During a run there is only a refresh; the macro in use is not replaced from the panel.
    if (m.running) {
        RefreshMainPanel(1);
        return 1;
    }
    const int panel = GetPanelHandle(TessaryPanel::Main);
    GoniometerSetMinMaxAngles(panel, kAxisBox[0], kAxisBox[1], kAxisBox[2], kAxisBox[3]);
    // Same steps as ShowMacro in the callbacks file: the boxes are set first, then a full refresh
    // reads the calibration box.
    const auto showMacro = [&] {
        ui::SetCtrlVal(panel, PANEL_MACROLENGTH, m.macro.count);
        ui::SetCtrlVal(panel, PANEL_MACROUNIT, m.macro.unit);
        ui::SetCtrlVal(panel, PANEL_MEASURECALTOUSE, m.macro.calibration);
        RefreshMainPanel(1);
    };
    // A macro already in memory (count above 0) takes precedence over the name in the box, and the
    // result is 2.
    if (m.macro.count > 0) {
        showMacro();
        return 2;
    }
    // Otherwise the box's first line becomes the record's name; an empty box returns 0 without a
    // refresh.
    std::snprintf(m.macro.fileName, sizeof m.macro.fileName, "%s",
                  TextBoxFirstLine(panel, PANEL_MACROFILENAME).c_str());
    if (m.macro.fileName[0] == '\0') return 0;
    if (ReadMacroFile(&m.macro) >= 1) {
        showMacro();
        return 0;
    }
    // On a failed read, the name and box are cleared and the unit and calibration boxes set to 0.
    // The length box shows the record's count, and no refresh is done.
    ui::MessagePopup("Invalid Macro File", "Error Loading Macro File.  File name will be cleared.");
    m.macro.fileName[0] = '\0';
    ui::ResetTextBox(panel, PANEL_MACROFILENAME, "");
    ui::SetCtrlVal(panel, PANEL_MACROUNIT, 0);
    ui::SetCtrlVal(panel, PANEL_MEASURECALTOUSE, 0);
    ui::SetCtrlVal(panel, PANEL_MACROLENGTH, m.macro.count);
    return 0;
}
