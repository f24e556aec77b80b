/*
 * Runs goniometric measurements. MeasureStart and MeasurePoint set g_Measurement.running and call
 * ExecuteMeasurement. ExecuteMeasurement copies the panels' settings into g_Measurement,
 * optionally collects a background in a first ExecuteMacro pass, prepares the summary file and
 * runs ExecuteMacro for the measurement itself. ExecuteMacro steps through the macro's points: it
 * moves the goniometer, switches the unit's power, waits the set delay, takes a detector reading
 * or spectral scan, and logs each row. Stop and Skip Delay reach a run through running,
 * stopRequest and g_SkipDelay, set by callbacks while the loop processes events.
 */
#include "tessary_measurement_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis_settings.h"
#include "cie1931_diagram.h"
#include "detector/detrix.h"
#include "detrix_detector.h"
#include "detrix_detector_interface.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_setup.h"
#include "goniometer_ui.h"
#include "kvmath/chromaticity.h"
#include "kvmath/photometry.h"
#include "kvmath/tristimulus.h"
#include "not_available.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "platform/win/time.h"
#include "reports/feathra_excel.h"
#include "spectral_data_files.h"
#include "spectral_scan.h"
#include "spexar_pexa.h"
#include "tessary_calibration.h"
#include "tessary_common.h"
#include "tessary_goniometer.h"
#include "tessary_main_panel.h"
#include "tessary_measurement.h"
#include "tessary_measurement_file.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "workspace/workspace_main.h"

// g_SkipDelay is set by the Skip button and polled by delayLoop. g_DelayStart is the second of the
// day at which the current wait began, and must be set before delayLoop runs.
int g_SkipDelay = 0;
int g_DelayStart = 0;

namespace {

constexpr const char kLogSource[] = "Tessary Measurement";
// Dark current older than this is collected again before a detector run.
constexpr double kDarkCurrentMaxAge = 300;  // seconds
// The status box is cleared and restarted every 20 points.
constexpr int kStatusBlock = 20;
constexpr int kPrefixChars = 50;
// A background at or below this counts as none, and the fixed SNR below is used instead of
// dividing by nearly zero.
constexpr float kNoBackground = 1e-9f;
constexpr float kSnrWithoutBackground = 100000;
constexpr int kUnitPowerMotor = 3;
constexpr int kUnitPowerOutput = 1;
constexpr int kSleepNone = 0;
constexpr int kSleepSome = 1;
constexpr int kSecondsPerDay = 86400;
// Poll period of the long-delay loop, which keeps the delay panel and its Skip button responsive.
constexpr int kDelayPollMs = 50;

int MainPanel() { return GetPanelHandle(TessaryPanel::Main); }
int SetupPanel() { return GetPanelHandle(TessaryPanel::Setup); }
int DetectorPanel() { return GetPanelHandle(TessaryPanel::Detector); }

int IntOf(int panel, int control) {
    int v = 0;
    ui::GetCtrlVal(panel, control, &v);
    return v;
}
double NumberOf(int panel, int control) {
    double v = 0;
    ui::GetCtrlVal(panel, control, &v);
    return v;
}
std::string TextOf(int panel, int control) {
    std::string v;
    ui::GetCtrlVal(panel, control, &v);
    return v;
}

// Each driver call of the detector head is marked for the dark-current age timer.
template <typename Call>
auto DetectorCall(Call call) {
    // The flag is 1 only for the length of this one call, and the call's result is returned
    // unchanged.
    g_DetectorBusy = 1;
    const auto result = call();
    g_DetectorBusy = 0;
    return result;
}

void PowerToUnit(int powerSwitch, int on) {
    // A powerSwitch of 0 means the main panel's power switch is off: no output is written, whether
    // on or off.
    if (powerSwitch > 0) IndexerSetOutput(kUnitPowerMotor, kUnitPowerOutput, on);
}

int DelayPanel() {
    int panel = GetPanelHandle(TessaryPanel::Delay);
    // The panel is loaded on first use and registered, so later calls reuse the same one.
    if (panel <= 0) {
        panel = ui::LoadPanel(g_PanelParent, "Tessary UserInterface.uir", DELAYPANEL);
        SetPanelHandle(TessaryPanel::Delay, panel);
    }
    return panel;
}

// Seconds that keep growing across midnight: a day is added each time the
// second of the day falls back.
class DaySeconds {
public:
    explicit DaySeconds(int start) : last_(start) {}
    int Now() {
        const int t = gettime();
        // A fall in the second of the day means midnight passed. Starting at 86390 and now reading
        // 5, days becomes 1 and the result is 86405, 15 s after the start.
        if (t < last_) days_ += 1;
        last_ = t;
        return t + days_ * kSecondsPerDay;
    }

private:
    int last_;
    int days_ = 0;
};

}  // namespace

int gettime() {
    // Seconds since midnight by the system clock, 0 to 86399.
    int h = 0, m = 0, s = 0;
    __GetSystemTime(&h, &m, &s);
    return h * 3600 + m * 60 + s;
}

void MeasurementStatusLine(int panel, int control, int point, const char* line) {
    // Points 0, 20, 40 and so on replace the box's text with their line. Other points insert at
    // the top, so the newest line is first and the box holds at most 20 lines.
    if (point % kStatusBlock == 0)
        ui::ResetTextBox(panel, control, line);
    else
        ui::InsertTextBoxLine(panel, control, 0, line);
}

int SkipMeasureDelay(int, int, int event, void*, int, int) {
    // Only sets the flag; delayLoop sees it on its next test, since the loop processes events.
    if (event == ui::event::Commit) g_SkipDelay = 1;
    return 0;
}

void delayLoop() {
    const double d = NumberOf(MainPanel(), PANEL_MEASUREDELAY_SEC);
    // Delays under 2 s are a plain blocking wait with no panel.
    if (d < 2) {
        __DelayMilliSeconds(static_cast<int>(d * 1000));
        return;
    }
    const int panel = DelayPanel();
    ui::DisplayPanel(panel);
    // The count runs from g_DelayStart, so the caller must set it just before. The day counter
    // keeps a wait across midnight from ending at the wrong time.
    DaySeconds clock(g_DelayStart);
    int now = clock.Now();
    // The wait ends on Skip, when running stops being 1, or when the delay has passed. A delay of
    // 10 s starting at 100 ends when now reaches 110.
    while (g_SkipDelay == 0 && g_Measurement.running == 1 && now < g_DelayStart + d) {
        ui::ProcessSystemEvents();
        char text[64];
        // Remaining seconds, cut to a whole number: a delay of 10.5 s with 3 s gone shows 7.
        std::snprintf(text, sizeof text, "Delay Remaining %u",
                      static_cast<unsigned>(d - static_cast<double>(now - g_DelayStart)));
        ui::SetCtrlVal(panel, DELAYPANEL_REMAININGDELAY, text);
        ui::ProcessDrawEvents();
        win::Sleep(kDelayPollMs);
        now = clock.Now();
    }
    ui::HidePanel(panel);
}

// Takes one reading with the detector head. It returns 1 with *reading set, -1 when auto-ranging
// fails, kPhotoreceptorReadFailed when the read fails, and -2 when the calibration fails. A
// background run stores the raw mean (divided by 10 in simulation). Otherwise, a non-zero
// backgroundMode subtracts the stored background, and then the chosen calibration is applied.
int PhotoreceptorMeasurement(int backgroundRun, int samples, int autoRange, int darkSubtract, int rangeCorrection,
                             int calibration, int unit, float colourFactor, int backgroundMode, float background,
                             float viewAngle, float* reading, float* sigma, float* max, float* min, float* snr) {
    *snr = 0;
    const int simulate = IntOf(SetupPanel(), SETUPPANEL_SIMULATEDETECTOR);
    // A DetrixDoAutoRange result below 3 is taken as failure.
    if (autoRange == 1 && DetrixDoAutoRange() < 3) return -1;
    float mean = 0;
    // The mean goes into a local first, so *reading is written only when the read succeeded.
    const int rc = DetectorCall(
        [&] { return DetrixReadADCStats(samples, rangeCorrection, darkSubtract, 2, &mean, sigma, max, min); });
    if (rc != 1) {
        // A reading that failed is no measurement: nothing is stored for it.
        char text[128];
        std::snprintf(text, sizeof text, "Error occured reading the detector head (%d)", rc);
        ui::MessagePopup("Photoreceptor Read Error", text);
        return kPhotoreceptorReadFailed;
    }
    // Range and gain are read only for the log lines below.
    const int range = DetectorCall([] { return DetrixGetRange(); });
    const float gain = DetectorCall([&] { return DetrixGetGainCorrection(range); });
    if (backgroundRun) {
        // With the simulated detector, mean, sigma, max and min are each divided by 10.
        if (simulate == 1) {
            mean /= 10;
            *sigma /= 10;
            *max /= 10;
            *min /= 10;
        }
        DebugLog_Addf(kLogSource, __LINE__,
            "DetrixReadADCStats with shutter closed Range %d Gain %f return %d Mean %f Sigma %f Max %f Min %f", range,
            static_cast<double>(gain), rc, static_cast<double>(mean), static_cast<double>(*sigma),
            static_cast<double>(*max), static_cast<double>(*min));
        *reading = mean;
        return 1;
    }
    DebugLog_Addf(kLogSource, __LINE__,
        "DetrixReadADCStats with shutter left open Range %d Gain  %f return %d Mean %f Sigma %f Max %f Min %f", range,
        static_cast<double>(gain), rc, static_cast<double>(mean), static_cast<double>(*sigma),
        static_cast<double>(*max), static_cast<double>(*min));
    // Any non-zero mode subtracts the point's stored background. SNR is the mean before
    // subtraction over the background: a mean of 500 with a background of 20 gives SNR 25 and mean
    // 480. A background of 1e-9 or less gives SNR 100000.
    if (backgroundMode != 0) {
        *snr = background > kNoBackground ? mean / background : kSnrWithoutBackground;
        mean -= background;
        *max -= background;
        *min -= background;
        DebugLog_Addf(kLogSource, __LINE__, "Subtracting background %f to give mean of %f", static_cast<double>(background),
            static_cast<double>(mean));
    }
    // Kept for the Procedure A log line, which shows the value before and after.
    const float before = mean;
    // Calibration 0 is Headlamp, 1 Procedure A and 2 Procedure B. Any other value stores the
    // background-corrected mean without calibration.
    switch (calibration) {
    case 1:
        // Only Procedure A takes the colour-correction factor; both procedures use the record's
        // sample area, set from the main panel when a detector run starts.
        if (CalibrationApplyProcedureA(unit, viewAngle, g_Measurement.sampleArea, colourFactor, mean, &mean) != 1) {
            ui::MessagePopup("Calibration Error",
                             "Error occured applying Procedure A calibration.  Please verify calibration");
            return -2;
        }
        DebugLog_Addf(kLogSource, __LINE__, "CalibrationApplyProcedureA (%d %f %f %f %f %f)", unit, static_cast<double>(viewAngle),
            static_cast<double>(g_Measurement.sampleArea), static_cast<double>(colourFactor),
            static_cast<double>(before), static_cast<double>(mean));
        break;
    case 2:
        if (CalibrationApplyProcedureB(unit, viewAngle, g_Measurement.sampleArea, mean, &mean) != 1) {
            ui::MessagePopup("Calibration Error",
                             "Error occured applying Procedure B calibration.  Please verify calibration");
            return -2;
        }
        break;
    case 0:
        if (CalibrationApplyHeadlamp(mean, &mean) != 1) {
            ui::MessagePopup("Calibration Error",
                             "Error occured applying Headlamp calibration.  Please verify calibration");
            return -2;
        }
        break;
    default:
        break;
    }
    *reading = mean;
    return 1;
}

namespace {

// Ends the point loop early: the unit switched off, the panel refreshed, the
// cause's popup.
int EndRunEarly(int powerSwitch, int result, const char* title, const char* text) {
    // running is cleared first so that the refresh shows the run as paused. The result code is
    // passed back as ExecuteMacro's return value.
    g_Measurement.running = 0;
    PowerToUnit(powerSwitch, 0);
    RefreshMainPanel(1);
    if (title) ui::MessagePopup(title, text);
    return result;
}

// The summary of this run cannot be written: its header or one of its rows.
void ReportSummaryNotSaved() {
    ui::MessagePopup("File Save Error", "Error occurred attempting to save macro summary.  No data will be saved");
}

void StatusLine(int backgroundRun, int singlePoint, int i, const MacroPoint& p, float reading) {
    char unitText[64] = "";
    // Unit name for the record's measurement unit and unit system, shown after measured values.
    UnitName(g_Measurement.measurementUnit, g_Measurement.unitsSystem, unitText);
    char line[256];
    win::NumericLocaleGuard guard;
    const double a = p.alpha, b1 = p.beta1, b2 = p.beta2, e = p.epsilon, r = reading;
    // Backgrounds are shown in raw counts (%.5e) and measurements in the unit. Single points drop
    // the index and the angles. The index shown is i + 1, so point 0 appears as 1.
    if (backgroundRun) {
        if (singlePoint)
            std::snprintf(line, sizeof line, "Bkgnd %.5e counts", r);
        else
            std::snprintf(line, sizeof line, "Bkgnd %d (%.3f,%.3f,%.3f,%3.f)  %.5e counts", i + 1, a, b1, b2, e, r);
    } else if (singlePoint) {
        std::snprintf(line, sizeof line, "Measure %.5f %s", r, unitText);
    } else {
        std::snprintf(line, sizeof line, "Measure %d (%.3f,%.3f,%.3f,%3.f)  %.5f %s", i + 1, a, b1, b2, e, r,
                      unitText);
    }
    // The point index decides whether the status box restarts; see MeasurementStatusLine.
    MeasurementStatusLine(MainPanel(), PANEL_MEASUREMENTSTATS, i, line);
}

}  // namespace

// Runs count points (1 for a single point, otherwise the macro's count). It returns 1 when the
// loop ends normally or running drops to 0. When the operator stops or the goniometer, reading or
// scan fails, it returns the code EndRunEarly was given. With backgroundRun, each detector reading
// becomes the point's background. With saveSummary 1, each measured row is appended to the summary
// as it is taken.
int ExecuteMacro(int singlePoint, int backgroundRun, int samples, int autoRange, int darkSubtract, int rangeCorrection,
                 int calibration, int unit, float colourFactor, int saveSummary, int saveSpectra, const char* prefix) {
    (void)prefix;
    MeasurementData& m = g_Measurement;
    // A single point uses points[0] and does not move the goniometer.
    const int count = singlePoint ? 1 : m.macro.count;
    // These switches are read once per run; changing them mid-run takes effect on the next run.
    const int powerSwitch = IntOf(MainPanel(), PANEL_APPLYPOWERTOUUT);
    const int delayOn = IntOf(SetupPanel(), SETUPPANEL_DELAYAFTERPOWERAPPLY);
    const int delayOff = IntOf(SetupPanel(), SETUPPANEL_DELAYAFTERPOWEROFF);
    bool spectrumSaveReported = false;
    // A row that cannot be written (a full disk) is reported once; the run goes
    // on without the summary, as it does after a header that cannot be written.
    const auto appendSummaryRow = [&] {
        // Writes row pointsDone - 1, the point just counted, so it must run after the increment.
        if (saveSummary != 1 || WriteMeasureFileAddMeasurement(&m, m.pointsDone - 1, nullptr) == 1) return;
        ReportSummaryNotSaved();
        saveSummary = 0;
    };
    for (int i = 0; i < count; ++i) {
        MacroPoint& point = m.macro.points[i];
        // stopRequest is set by a second press of Start while events are processed, and is asked
        // about only between points. Answering No clears the request and the run goes on.
        if (m.stopRequest == 1) {
            const int yes = ui::ConfirmPopup(
                "Stop Measurement", "Would you like to terminate this measurement?\n\nSelect Yes to end, No to continue.");
            m.stopRequest = 0;
            if (yes) return EndRunEarly(powerSwitch, kMacroDetectorFailedOrStopped, nullptr, nullptr);
        }
        ui::ProcessDrawEvents();
        // A copy of the point with the OAP offset added, so the macro's stored alpha is not
        // changed.
        GonioPosition position = point;
        position.alpha += GoniometerOffsetOAPdegrees();
        DebugLog_Addf(kLogSource, __LINE__, "Goniometer_5thAxis_Move (%f %f %f %f)", static_cast<double>(position.alpha),
            static_cast<double>(position.beta1), static_cast<double>(position.beta2),
            static_cast<double>(position.epsilon));
        // Single points are measured wherever the goniometer already is.
        if (!singlePoint && Goniometer_5thAxis_Move(m.geometry, m.measurementUnit, &position, m.unitsSystem) != 1)
            return EndRunEarly(powerSwitch, kMacroGoniometerFailed, "Goniometer Error",
                               "Goniometer Error occured during Measurement");
        // Before each reading, the unit is powered and the set-up panel's on-delay in seconds is
        // waited. With the detector head it stays on until the run ends.
        if (powerSwitch > 0) {
            PowerToUnit(powerSwitch, 1);
            __DelayMilliSeconds(delayOn * 1000);
        }
        const double d = NumberOf(MainPanel(), PANEL_MEASUREDELAY_SEC);
        // Delays from 0 to 3 s block in place; 3 s or more go through delayLoop with its panel and
        // Skip button; 0 or less waits nothing.
        if (d > 0 && d < 3) {
            __DelayMilliSeconds(static_cast<int>(d * 1000));
        } else if (d >= 3) {
            g_DelayStart = gettime();
            g_SkipDelay = 0;
            delayLoop();
        }
        if (m.sensor == 0) {
            // Viewing angle passed to the calibration: beta1 5 and alpha 0.2 give 4.8.
            const float viewAngle = point.beta1 - point.alpha;
            DebugLog_Addf(kLogSource, __LINE__, "PhotoreceptorMeasurement(%d %d %d %d %d %d %d %f %d %f %f)", backgroundRun, samples,
                autoRange, darkSubtract, rangeCorrection, calibration, unit, static_cast<double>(colourFactor),
                m.macro.backgroundMode, static_cast<double>(point.background), static_cast<double>(viewAngle));
            float reading = 0, sigma = 0, max = 0, min = 0;
            // The SNR is written straight into this point's slot of readings.
            if (PhotoreceptorMeasurement(backgroundRun, samples, autoRange, darkSubtract, rangeCorrection,
                                         calibration, unit, colourFactor, m.macro.backgroundMode, point.background,
                                         viewAngle, &reading, &sigma, &max, &min, &m.readings[i].snr) != 1)
                return EndRunEarly(powerSwitch, kMacroDetectorFailedOrStopped, "Photoreceptor Error",
                                   "Photoreceptor Error occured during Measurement");
            // In a background run, the raw reading replaces the point's stored background, which
            // the measurement pass then subtracts.
            if (backgroundRun) point.background = reading;
            ui::ProcessDrawEvents();
            m.calibrationInUse = calibration;
            m.measurementUnit = unit;
            m.readings[i].reading = reading;
            StatusLine(backgroundRun, singlePoint, i, point, reading);
            // pointsDone is counted before the row is appended, because the row written is
            // pointsDone - 1.
            m.pointsDone += 1;
            appendSummaryRow();
        } else {
            // The active region's scan record supplies the filter flags and, after the scan, the
            // spectrum analysed below.
            const ScanRecord& scan = g_ScanRecords[g_ActiveRegion];
            const int rc = SpectralScan(0, i, 0, scan.logFilterInUse, scan.logFilterAlways, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            if (rc != 1)
                return EndRunEarly(powerSwitch, kMacroScanFailed, "Pexa Error", "Pexa Error occured during Measurement");
            // Between points the unit is switched off and the off-delay waited. After the last
            // point, the switch-off after the loop does this.
            if (powerSwitch > 0 && i != count - 1) {
                PowerToUnit(powerSwitch, 0);
                __DelayMilliSeconds(delayOff * 1000);
            }
            if (!backgroundRun) {
                AnalysisSelection sel{};
                AnalysisSetup_GetPanelSettings(&sel);
                SpectralAnalysis2(scan.wavelength, scan.value, static_cast<int>(scan.pointCount),
                                  sel.dominantWlIlluminant, scan.analysis.unitType, sel.customWhiteX,
                                  sel.customWhiteY, 0, sel.weightingIlluminant, 0, &m.analysis[i]);
                // Only index 0's unit type is tested, so the first point's analysis decides
                // plotting for every point.
                if (m.analysis[0].unitType != 0) {
                    CIEDiagramSetDefaultDominantWL(0);
                    CIEDiagramPlotCIEPoint(m.analysis[i].xyz[0], m.analysis[i].xyz[1], 5, "");
                }
                // To whichever window is current now: the operator may switch
                // windows between points.
                if (WorkspaceTakesEveryScan())
                    RetrieveLastScanData(g_WorkspacePanels[g_WorkspaceWindow], 0, ui::event::Commit, nullptr, 0, 0);
            } else {
                ui::MessagePopup("Spectral Background", "Not supported at this time");
            }
            m.pointsDone += 1;
            // The row goes to the summary as it is measured, as the detector head's does.
            if (!backgroundRun) appendSummaryRow();
            ui::ProcessDrawEvents();
            ui::ProcessSystemEvents();
            if (g_SimulateSpectrometer == 1) __DelayMilliSeconds(100);
            // The raw scan is saved in the data folder under a name built from the point's four
            // angles to one decimal, such as "0.2 5.0 0.0 0.0 ".
            if (saveSpectra == 1) {
                char base[128];
                {
                    win::NumericLocaleGuard guard;
                    std::snprintf(base, sizeof base, "%.1f %.1f %.1f %.1f ", static_cast<double>(point.alpha),
                                  static_cast<double>(point.beta1), static_cast<double>(point.beta2),
                                  static_cast<double>(point.epsilon));
                }
                (void)TextOf(SetupPanel(), SETUPPANEL_SPECTRALPATHPREFIX);
                const std::string folder = TextOf(SetupPanel(), SETUPPANEL_DATAPATH);
                char name[kMaxFileName] = "";
                char path[kMaxPathName] = "";
                GenerateFileName(base, folder.c_str(), "csv", name, path);
                // A failed save is reported only when it happens on the first point; failures on
                // later points are not reported.
                if (SavePexaDataToDisk(path, 0) != 1 && i == 0 && !spectrumSaveReported) {
                    spectrumSaveReported = true;
                    ui::MessagePopup("Invalid File Path",
                                     "Unable to save raw spectral scans.  Please check data path.  You will not be "
                                     "prompted anymore during this macro");
                }
            }
        }
        // When running has been set to 0 during this point, the loop ends and the run returns 1,
        // as on a normal end.
        if (m.running == 0) break;
        // A full refresh after the first point only; later points use the partial one.
        RefreshMainPanel(i == 0 ? 1 : 0);
        if (m.sensor == 1 && !backgroundRun) UpdateNorvikGraph();
    }
    // Power off and a full refresh on a normal end; EndRunEarly does the same on an early end.
    PowerToUnit(powerSwitch, 0);
    RefreshMainPanel(1);
    return 1;
}

// Does nothing and returns 1 unless a caller has set running to 1. It copies the panels' settings
// into g_Measurement, deals with dark current, background and the summary file, and runs the
// macro. Afterwards it clears running, closes the shutter and, for full runs, homes the
// goniometer. It returns 1, a background code when the operator declines or the background pass
// fails, or kMeasureRunFailed when the measurement pass ended early.
int ExecuteMeasurement(int singlePoint) {
    MeasurementData& m = g_Measurement;
    if (m.running == 0) return 1;
    m.colour = 0;
    std::snprintf(m.startDateTime, sizeof m.startDateTime, "%s %s", __DateStr(), __TimeStr());

    const int main = MainPanel();
    const int setup = SetupPanel();
    const int saveSpectra = IntOf(setup, SETUPPANEL_AUTOSAVESPECTRALSCAN);
    const std::string prefix = TextOf(main, PANEL_FILESAVEPREFIX);
    m.sensor = IntOf(setup, SETUPPANEL_SENSOR);
    m.unitsSystem = IntOf(setup, SETUPPANEL_UNITS);
    // Background mode comes from the main panel: 0 none, 1 subtract the stored values, 2 collect
    // first and then subtract.
    m.macro.backgroundMode = IntOf(main, PANEL_BACKGROUNDSUBTRACT);
    m.geometry = IntOf(setup, SETUPPANEL_GEOMETRY);
    m.calibrationInUse = IntOf(main, PANEL_MEASURECALTOUSE);
    m.measurementUnit = IntOf(main, PANEL_MACROUNIT);
    int saveSummary = IntOf(setup, SETUPPANEL_AUTOSAVEMACROSCANS);
    const int append = IntOf(setup, SETUPPANEL_APPENDMACROSUMMARY);
    DelayPanel();  // one instance, loaded on the first run

    // Defaults for the spectroradiometer; with the detector head they are replaced from its panel
    // below.
    int samples = 1, rangeCorrection = 1, dark = 0, calibration = 0, unit = 0;
    float colourFactor = 1.0f;
    if (m.sensor == 0) {
        const int detector = DetectorPanel();
        samples = IntOf(detector, DetrixPNL_SAMPLES);
        rangeCorrection = IntOf(detector, DetrixPNL_ADCCORRECTEDDATA);
        dark = IntOf(detector, DetrixPNL_DARKCURRENTSUBTRACT);
        int autoRangeSwitch = IntOf(detector, DetrixPNL_AUTORANGEBEFOREMSR);
        calibration = IntOf(main, PANEL_MEASURECALTOUSE);
        unit = IntOf(main, PANEL_MACROUNIT);
        m.sampleArea = static_cast<float>(NumberOf(main, PANEL_SAMPLEAREA));
        // Background subtraction forces range correction and auto-ranging on, both on the detector
        // panel and for this run.
        if (m.macro.backgroundMode != 0 && (rangeCorrection == 0 || autoRangeSwitch == 0)) {
            ui::MessagePopup("Background Subtract",
                             "Range Correction and Auto Range Must be enabled for Background Subtract.");
            ui::SetCtrlVal(detector, DetrixPNL_ADCCORRECTEDDATA, 1);
            ui::SetCtrlVal(detector, DetrixPNL_AUTORANGEBEFOREMSR, 1);
            rangeCorrection = 1;
            autoRangeSwitch = 1;
        }
        if (m.calibrationInUse == 1) {
            m.colour = IntOf(main, PANEL_COLOR);
            char name[32] = "";
            // The colour factor is looked up only for Procedure A; otherwise it stays 1.
            colourFactor = ColorCorrectionGetValue(m.colour, name);
        }
        // Dark current older than 300 s is collected again, with the status panel shown, before
        // any point is read.
        if (DetectorCall([] { return DetrixDarkCurrentElapsedTime(); }) > kDarkCurrentMaxAge) {
            ui::SetWaitCursor(1);
            const int status = GetPanelHandle(TessaryPanel::Status);
            ui::SetCtrlVal(status, STATUSPNL_STATUSMSG1, "Please wait.. Dark Current collection in progress");
            ui::DisplayPanel(status);
            DebugLog_Addf(kLogSource, __LINE__, "DetrixCollectDarkCurrent");
            DetrixCollectDarkCurrent(1, 0);
            ui::SetWaitCursor(0);
            ui::HidePanel(status);
            ui::ProcessDrawEvents();
            ui::ProcessSystemEvents();
        }
    }

    bool backgroundCollected = false;
    // Mode 2 runs the macro once as a background pass first: backgroundRun 1, auto-ranging on, no
    // summary and no spectra.
    if (m.macro.backgroundMode == 2) {
        if (!ui::ConfirmPopup("Background Subtract",
                              "Background will be collected.  Please remove sample from goniometer to allow "
                              "performing a macro scan of all goniometer locations.  Continue with background "
                              "measurement(No=Cancel measurement)?"))
            return kMeasureBackgroundDeclined;
        if (ExecuteMacro(singlePoint, 1, samples, 1, dark, rangeCorrection, calibration, unit, colourFactor, 0, 0,
                         prefix.c_str()) != 1) {
            ui::MessagePopup("Background Subtract Failed", "Please correct and try again!");
            return kMeasureBackgroundFailed;
        }
        if (!singlePoint) {
            // After the background pass, axes 1 to 3 go to 0, except beta1, which goes to 90 for
            // geometry 0 with unit 2 (RL).
            GonioPosition home{0, m.geometry == 0 && m.measurementUnit == 2 ? 90.0f : 0.0f, 0, 0};
            for (int axis = 1; axis <= 3; ++axis) MoveMotor(axis, &home, 1, m.geometry, m.measurementUnit);
        }
        ui::SetWaitCursor(0);
        if (!ui::ConfirmPopup("Background Subtract Completed",
                              "Background Subtract Completed.  Please place sample on goniometer to continue with "
                              "measurement.\r\n  Do you want to continue?"))
            return kMeasureBackgroundNotConfirmed;
        // The stamps are set only once the operator confirms the sample is back; RefreshMainPanel
        // shows them.
        DateTodaysFormatted(m.macro.backgroundDate);
        TimeFormatted(m.macro.backgroundTime);
        backgroundCollected = true;
    }

    if (saveSummary == 1) {
        // The prefix is cut to 50 characters before comparing.
        const std::string shortPrefix = prefix.substr(0, kPrefixChars);
        std::string folder = TextOf(setup, SETUPPANEL_DATAPATH);
        // Only the first line of the data folder box is used.
        folder = folder.substr(0, folder.find('\n'));
        const std::string current = m.summaryPath;
        // A new file is needed when the current summary path lacks the folder or the prefix, as
        // after a prefix change. An empty prefix or folder is always found, since find of an empty
        // string returns 0.
        const bool newFile =
            current.find(folder) == std::string::npos || current.find(shortPrefix) == std::string::npos;
        // With append 0, every run starts a new file. A header that cannot be written turns the
        // summary off for this run.
        if ((append == 0 || newFile) && MeasurementCreateFileHeader() != 1) {
            ReportSummaryNotSaved();
            saveSummary = 0;
        }
    }

    ui::SetCtrlVal(main, PANEL_MEASUREMENTSTATS, "Starting Measurement");
    // pointsDone restarts here, after any background pass has counted its own points.
    m.pointsDone = 0;
    ui::ResetTextBox(main, PANEL_MEASUREMENTSTATS, "");
    ui::InsertTextBoxLine(main, PANEL_MEASUREMENTSTATS, 0, "Measurement Started");

    const int run = ExecuteMacro(singlePoint, 0, samples, 1, dark, rangeCorrection, calibration, unit, colourFactor,
                                 saveSummary, saveSpectra, prefix.c_str());

    ui::ProcessSystemEvents();
    // The shutter is closed after every detector run, including runs that ended early.
    if (m.sensor == 0) DetectorCall([] { return DetrixSetShutter(0); });
    m.running = 0;
    // Only full runs open the summary and send the goniometer home; single points leave it in
    // place.
    if (!singlePoint) {
        if (saveSummary == 1 && IntOf(setup, SETUPPANEL_EXCELOPENAFTERMEASURE) == 1)
            ExcelOpenShowData(m.summaryPath);
        Goniometer_5thAxis_AllHome(m.geometry, m.measurementUnit, m.unitsSystem);
    }
    // Offered only when this call collected a background. A negative WriteMacroFile result is a
    // write failure.
    if (backgroundCollected &&
        ui::ConfirmPopup("Save Background Subtract",
                         "Background Collected.  Would you like to save the background measurement?"))
        if (WriteMacroFile(&m.macro) < 0)
            ui::MessagePopup("File Write Error", "Error occured attempting to write macro file");
    // A run that ended early is reported to the caller, whose reading must not
    // be taken for this run's.
    return run == 1 ? 1 : kMeasureRunFailed;
}

int MeasureStart(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    MeasurementData& m = g_Measurement;
    // When idle, a press starts a run. A press during a run reaches this callback while the loop
    // processes events, and only sets stopRequest.
    if (m.running == 0) {
        m.stopRequest = 0;
        m.pointsDone = 0;
        m.running = 1;
        // Start time for the elapsed duration that RefreshMainPanel shows.
        g_MeasurementStartTime = win::MonotonicSeconds();
        // The sleep policy is lowered for the run and restored afterwards, whatever the result.
        ui::SetSleepPolicy(kSleepNone);
        RefreshMainPanel(1);
        DebugLog_Addf(kLogSource, __LINE__, "ExecuteMeasurement");
        // On its normal path ExecuteMeasurement clears running itself; this line covers its early
        // returns.
        if (ExecuteMeasurement(0) != 1) m.running = 0;
        ui::SetSleepPolicy(kSleepSome);
    } else {
        m.stopRequest = 1;
    }
    RefreshMainPanel(1);
    ui::ProcessSystemEvents();
    return 0;
}

int MeasurePoint(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    MeasurementData& m = g_Measurement;
    ui::SetWaitCursor(1);
    // running is set here because ExecuteMeasurement does nothing while it is 0.
    m.running = 1;
    const int rc = ExecuteMeasurement(1);
    m.running = 0;
    ui::SetWaitCursor(0);
    // The run showed "Measuring" and "Stop Measurement": the panel shows that
    // it is over, as every change of the measurement state does.
    RefreshMainPanel(1);
    if (rc != 1) {
        ui::MessagePopup("Error", "Single Point Measurement Error");
        return 0;
    }
    // Point 0's SNR and reading are shown only when the run succeeded.
    ui::SetCtrlVal(MainPanel(), PANEL_SNR, static_cast<double>(m.readings[0].snr));
    ui::SetCtrlVal(MainPanel(), PANEL_READING, static_cast<double>(m.readings[0].reading));
    return 0;
}

// Fills out from one spectrum: radiometric totals, two tristimulus triples (elements 0 to 2 and 3
// to 5 of one result), their chromaticities, u'v', illuminance, and L*u*v* and L*a*b* against a
// white of 100, 100, 100. valid becomes 1 only when both calculations return 1; otherwise their
// code is returned with valid 0.
int AnalyzeMeasurement(const float* wavelength, const float* value, const float* range, ScanAnalysis* out, int) {
    out->valid = 0;
    out->dominantWavelength = 0;
    for (float& v : out->locusPoint) v = 0;
    out->fwhm = 0;
    // The point count is the third range element, cut to an int: 401.0 gives 401.
    const int n = static_cast<int>(range[2]);
    float radiometric[4] = {};
    int rc = RadiometryCalc2(wavelength, value, n, radiometric);
    if (rc != 1) return rc;
    out->radianceIntegral = radiometric[0];
    out->irradianceIntegral = radiometric[1];
    out->photometricTotal = radiometric[2];
    out->reserved1 = radiometric[3];
    float tristimulus[6] = {};
    rc = ColorimetricCalc2(wavelength, value, n, -1, 0, 0, tristimulus);
    if (rc != 1) return rc;
    std::memcpy(out->XYZ, tristimulus, sizeof out->XYZ);
    std::memcpy(out->XYZ10, tristimulus + 3, sizeof out->XYZ10);
    TristimulusXYZTOCIE1931xyz(out->XYZ, out->xyz);
    TristimulusXYZTOCIE1931xyz(out->XYZ10, out->xyz10);
    TristimulusXYZToUCS1976uv(out->XYZ, out->uvPrime);
    IlluminanceUnitsConvertAll(out->XYZ[1], 1, out->illuminance);
    const float white[3] = {100, 100, 100};
    float whiteUv[2] = {};
    TristimulusXYZToUCS1976uv(white, whiteUv);
    CalculateCIE1976Luv(out->XYZ, out->uvPrime, white, whiteUv, out->Luv);
    CalculateCIE1976Lab(out->XYZ, out->uvPrime, white, whiteUv, out->Lab);
    // The distance as shown is in feet with English units: the intensity is in
    // cd only with the distance in metres.
    const float r =
        GoniometerLengthInMetres(static_cast<float>(NumberOf(GetPanelHandle(TessaryPanel::Gonio), GONIOPANEL_OAPDISTANCE)));
    // Inverse square: illuminance[1] times the distance squared, so 50 at 2 m gives 200.
    out->luminousIntensity = out->illuminance[1] * r * r;
    out->valid = 1;
    return 1;
}

int ReadGenericFile(const char* path, SpectralFile* file) { return ReadSpectralFileIn(path, file, nullptr, 0); }
