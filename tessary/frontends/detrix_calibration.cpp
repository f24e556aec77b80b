// The detector head's calibration procedures (the Recalibrate buttons of the
// calibration panel's Procedure A, Procedure B and headlamp pages) and the
// colour-correction panel's menu item and Done button. The calibration files
// and their application belong to the core's calibration module.
#include <cstdio>
#include <cstring>
#include <string>

#include "detector/detrix.h"
#include "detrix_detector.h"
#include "detrix_detector_interface.h"
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "tessary_calibration.h"
#include "tessary_common.h"
#include "tessary_goniometer.h"
#include "tessary_measurement.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

constexpr const char kDistanceTitle[] = "Invalid  Goniometer Distance";
constexpr const char kDistanceText[] = "Error - Goniometer distance must be greater or equal to 1. ";
constexpr const char kFieldApertureText[] =
    "\nSelect a field aperture large enough to see the entire retroreflector through the viewfinder. \n\nWould "
    "you like to Continue?";
constexpr const char kCompleteTitle[] = "Calibration Complete";
constexpr const char kCompleteText[] =
    "Please return Detector back to OAP.  You will be prompted to Save Calibration Data to File.";
// Procedures A and B refuse a goniometer distance below this before any popup or detector step.
constexpr double kMinDistance = 1.0;  // m

// Results of the procedures.
constexpr int kTaken = 0;
constexpr int kDeclined = 1;
constexpr int kBadDistance = -1;
// Returned by the Commit callbacks; any other event returns 0, the same value as kTaken.
constexpr int kDetectorFailed = -2;

// Zeroed, so a failed read leaves defined values for the log line.
struct Reading {
    float mean = 0, sigma = 0, max = 0, min = 0;
};

int Handle(TessaryPanel p) { return GetPanelHandle(p); }

// v starts at 0, which the caller gets when GetCtrlVal writes nothing.
double Real(TessaryPanel p, int control) {
    double v = 0;
    ui::GetCtrlVal(Handle(p), control, &v);
    return v;
}

int Int(TessaryPanel p, int control) {
    int v = 0;
    ui::GetCtrlVal(Handle(p), control, &v);
    return v;
}

// Today's date and the time, "year-month-day  hh:mm:ss".
std::string DateAndTime() {
    char date[64] = "", time[64] = "";
    DateTodaysFormatted(date);
    // Cut at the first CR or LF, so date and time stay on one line.
    date[std::strcspn(date, "\r\n")] = '\0';
    TimeFormatted(time);
    return std::string(date) + "  " + time;
}

// The status panel shows the message while a step runs. Procedure B lets the
// message be drawn before the step starts.
class StatusMessage {
public:
    StatusMessage(const char* text, bool drawNow) {
        ui::SetCtrlVal(Handle(TessaryPanel::Status), STATUSPNL_STATUSMSG1, text);
        ui::DisplayPanel(Handle(TessaryPanel::Status));
        // Lets the panel paint before the blocking detector call that follows.
        if (drawNow) ui::ProcessSystemEvents();
    }
    // Hides the panel when the step's scope ends, on success and on early return alike.
    ~StatusMessage() { ui::HidePanel(Handle(TessaryPanel::Status)); }
    StatusMessage(const StatusMessage&) = delete;
    StatusMessage& operator=(const StatusMessage&) = delete;
};

// The steps every procedure takes with the detector. The command button that
// was to choose an auto range after the dark current holds no value: the
// range the head had is set back, and step R auto-ranges right after.
bool DarkCurrentStep(bool drawNow) {
    // The wait cursor outlives the status message: locals are destroyed in reverse order.
    WaitCursor wait;
    StatusMessage status("Please wait.. Collecting Dark Current", drawNow);
    // Only a result above 0 counts as success.
    return DetrixCollectDarkCurrent(1, 0) > 0;
}

bool AutoRangeStep(bool drawNow) {
    WaitCursor wait;
    StatusMessage status("Please wait.. Auto Ranging", drawNow);
    return DetrixDoAutoRange() >= kDetrixLowestRange;
}

// Range correction and dark subtraction on, the shutter opened for the
// readings only; a negative mean counts as no light. The driver's result.
int ReadingStep(const char* message, bool drawNow, Reading* r) {
    WaitCursor wait;
    StatusMessage status(message, drawNow);
    // The sample count is the detector panel's setting at the time of each reading.
    const int samples = Int(TessaryPanel::Detector, DetrixPNL_SAMPLES);
    const int rc =
        DetectorCall([&] { return DetrixReadADCStats(samples, 1, 1, 1, &r->mean, &r->sigma, &r->max, &r->min); });
    // Only after a successful read: a mean of -3 sets mean, max and min to 0 and keeps sigma.
    if (rc == 1 && r->mean < 0) r->mean = r->max = r->min = 0;
    return rc;
}

void SetPageText(TessaryPanel page, int control, const std::string& text) {
    ui::ResetTextBox(Handle(page), control, text.c_str());
}

void SetPageReal(TessaryPanel page, int control, double value) { ui::SetCtrlVal(Handle(page), control, value); }

GonioPosition ProcedureBPosition() {
    const TessaryPanel page = TessaryPanel::CalProcBPage;
    // Each angle is read as a double and narrowed to float, in alpha, beta1, beta2, epsilon order.
    return GonioPosition{static_cast<float>(Real(page, TPROCB_ALPHA)), static_cast<float>(Real(page, TPROCB_BETA1)),
                         static_cast<float>(Real(page, TPROCB_BETA2)), static_cast<float>(Real(page, TPROCB_EPSILON))};
}

// Axes 1 to 3 to the position; each failed move is reported and the next one
// still made.
void MoveRotaryAxes(GonioPosition* p, int geometry, int unit, bool report) {
    // Alpha is not moved here; the procedures move it with MoveOAPand5thAxis first.
    for (int axis = 1; axis <= 3; ++axis) {
        const int rc = MoveMotor(axis, p, 0, geometry, unit);
        // With report false a failed move is silent; in both cases the procedure carries on.
        if (rc != 1 && report) MessagePopupf("Error Moving Motor", "Error occured moving motor %d (%d)", axis, rc);
    }
}

bool DistanceAccepted(double distance) {
    // 1.0 is accepted; 0.99 shows the error popup and the caller returns kBadDistance.
    if (distance >= kMinDistance) return true;
    ui::MessagePopup(kDistanceTitle, kDistanceText);
    return false;
}

}  // namespace

int CalProcedureA(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    // The button calls this for each event; only Commit runs the procedure.
    if (event != ui::event::Commit) return 0;
    DebugLog_Addf(kDetrixLogSource, __LINE__, "Entering CalProcedureA");
    const double distance = Real(TessaryPanel::Gonio, GONIOPANEL_OAPDISTANCE);
    if (!DistanceAccepted(distance)) return kBadDistance;
    if (!ui::ConfirmPopup("Procedure A", kFieldApertureText)) return kDeclined;

    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixCollectDarkCurrent");
    // Each step's failure ends the procedure before the page is filled.
    if (!DarkCurrentStep(false)) return kDetectorFailed;
    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixDoAutoRange");
    if (!AutoRangeStep(false)) return kDetectorFailed;
    Reading r;
    const int rc = ReadingStep("Please wait.. Reading", false, &r);
    DebugLog_Addf(kDetrixLogSource, __LINE__,
                  "DetrixReadADCStats Shutter 1 Rng Correction 1 Bkgnd Subtract 1 Mean %f  Sigma %f  Max %f  Min %f "
                  "return %d  Current Range %d",
                  static_cast<double>(r.mean), static_cast<double>(r.sigma), static_cast<double>(r.max),
                  static_cast<double>(r.min), rc, DetectorCall([] { return DetrixGetRange(); }));
    // The log line is written before this check, so a failed read is logged too, with whatever r
    // then holds.
    if (rc != 1) return kDetectorFailed;

    const TessaryPanel page = TessaryPanel::CalProcAPage;
    // The page is filled first, then the completion popup, then ProcedureASave with this
    // callback's own arguments.
    SetPageText(page, TPROCA_CALDATE, DateAndTime());
    SetPageReal(page, TPROCA_MEASUREDVALUE, r.mean);
    SetPageReal(page, TPROCA_CALDISTANCE, distance);
    ui::MessagePopup(kCompleteTitle, kCompleteText);
    ProcedureASave(panel, control, event, callbackData, eventData1, eventData2);
    DebugLog_Addf(kDetrixLogSource, __LINE__, "Storing Mean of %f and Distance of %f", static_cast<double>(r.mean),
                  distance);
    return kTaken;
}

int CalProcedureB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    if (event != ui::event::Commit) return 0;
    const double distance = Real(TessaryPanel::Gonio, GONIOPANEL_OAPDISTANCE);
    // Read before the distance check; used by both alpha moves and the final homing.
    const int unitsSystem = Int(TessaryPanel::Setup, SETUPPANEL_UNITS);
    if (!DistanceAccepted(distance)) return kBadDistance;
    if (!ui::ConfirmPopup("Procedure B", kFieldApertureText)) return kDeclined;
    if (!ui::ConfirmPopup("Procedure B", "Please remove samples from Goniometer to allow for background zero."))
        return kDeclined;

    // The background at the calibration position, without the sample.
    GonioPosition p = ProcedureBPosition();
    // Geometry from the setup panel, unit from the Procedure B page; both go to every rotary move
    // and the homing.
    const int geometry = Int(TessaryPanel::Setup, SETUPPANEL_GEOMETRY);
    const int unit = Int(TessaryPanel::CalProcBPage, TPROCB_MEASUREUNIT);
    MoveOAPand5thAxis(p.alpha, unitsSystem);
    MoveRotaryAxes(&p, geometry, unit, true);
    // Auto ranging is skipped when the dark current fails.
    if (!DarkCurrentStep(true) || !AutoRangeStep(true)) return kDetectorFailed;
    Reading background;
    if (ReadingStep("Please wait.. Background", true, &background) != 1) return kDetectorFailed;

    // Home, where the operator puts the sample back.
    GonioPosition home{0, g_Measurement.geometry == 0 && unit == kUnitRL ? 90.0f : 0.0f, 0, 0};
    // Beta1 of the home position is 90 only when g_Measurement's geometry is 0 and the unit is
    // kUnitRL; otherwise all four angles are 0.
    MoveRotaryAxes(&home, geometry, unit, true);
    if (!ui::ConfirmPopup("Procedure B", "Please place sample back.")) return kDeclined;

    // Read again from the page, so values changed while the sample was out take effect.
    p = ProcedureBPosition();
    MoveOAPand5thAxis(p.alpha, unitsSystem);
    // This second move reports no errors.
    MoveRotaryAxes(&p, geometry, unit, false);
    // No new dark current: the one taken before the background reading serves this reading too.
    if (!AutoRangeStep(true)) return kDetectorFailed;
    Reading sample;
    if (ReadingStep("Please wait.. Reading", true, &sample) != 1) return kDetectorFailed;
    // Not clamped: a background above the sample gives a negative value.
    const float measured = sample.mean - background.mean;

    const TessaryPanel page = TessaryPanel::CalProcBPage;
    SetPageText(page, TPROCB_CALDATE, DateAndTime());
    // E.g. sample mean 120.5 and background mean 20.5 store 100.0.
    SetPageReal(page, TPROCB_MEASUREDVALUE, measured);
    SetPageReal(page, TPROCB_CALDISTANCE, distance);
    // With kUnitRA only the popup is skipped; ProcedureBSave and the homing still run.
    if (unit != kUnitRA) ui::MessagePopup(kCompleteTitle, kCompleteText);
    ProcedureBSave(panel, control, event, callbackData, eventData1, eventData2);
    // Reached only on success; a failure or refusal earlier leaves the axes where they stopped.
    Goniometer_5thAxis_AllHome(geometry, unit, unitsSystem);
    return kTaken;
}

int CalHeadlamp(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    if (event != ui::event::Commit) return 0;
    // Unlike Procedures A and B there is no distance check and no motor move.
    if (!ui::ConfirmPopup("Headlamp",
                          "\nPlace the Headlamp on the Goniometer, and allow the headlamp \nto warm-up for at least 10 "
                          "minutes. Ensure the appropriate \nlamp standard has been entered.  \n\nAre you ready to "
                          "continue?"))
        return kDeclined;
    // The log entries here follow each step, so a failed step returns without its entry.
    if (!DarkCurrentStep(false)) return kDetectorFailed;
    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixCollectDarkCurrent");
    if (!AutoRangeStep(false)) return kDetectorFailed;
    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixDoAutoRange");
    Reading r;
    const int rc = ReadingStep("Please wait.. Reading", false, &r);
    DebugLog_Addf(kDetrixLogSource, __LINE__, "DetrixReadADCStats %f %f %f %f", static_cast<double>(r.mean),
                  static_cast<double>(r.sigma), static_cast<double>(r.max), static_cast<double>(r.min));
    if (rc != 1) return kDetectorFailed;

    const TessaryPanel page = TessaryPanel::CalHeadlampPage;
    SetPageText(page, THEADLAMP_CALDATE, DateAndTime());
    // Only the date and the mean are stored; this page gets no distance.
    SetPageReal(page, THEADLAMP_CALMSRDVALUE, r.mean);
    ui::MessagePopup(kCompleteTitle, kCompleteText);
    HeadLampSave(panel, control, event, callbackData, eventData1, eventData2);
    return kTaken;
}

// ColorCorrDone hides the panel this shows.
void ColorCorrectionInput(int, int, void*, int) { ui::DisplayPanel(Handle(TessaryPanel::ColorCorrection)); }

int ColorCorrDone(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::HidePanel(Handle(TessaryPanel::ColorCorrection));
    return 0;
}
