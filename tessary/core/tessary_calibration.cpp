/*
 * Manages three calibrations (headlamp, procedure A and procedure B) on the tab pages of the
 * calibration panel. One table of control ids and texts, indexed by calibration type, drives them.
 * A file is read whole, parsed into a CalibrationRecord and copied onto its page. From then on the
 * page controls are the only store: saving builds a record back from them, and each apply function
 * reads its factors from them on every call. CalPanelInitialize must run before anything else,
 * because it records the page handles that every other function looks up.
 */
#include "tessary_calibration.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "detector/detrix.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "platform/win/regular_file.h"
#include "settings_lines.h"
#include "spectral_data_files.h"
#include "angle_systems.h"
#include "tessary_common.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

constexpr const char* kLogSource = "Tessary Calibration";
// A measured or standard value below this cannot scale a reading.
constexpr double kSmallestValue = 1e-15;
// Shortest calibration distance Procedure A's check and application accept.
constexpr double kProcedureAMinDistance = 0.01;  // m
// Procedure B's application refuses a shorter distance, so its check does too.
constexpr double kProcedureBMinDistance = 0.1;  // m
// Smallest sample area Procedure A's RA and RL results may be divided by.
constexpr double kProcedureAMinArea = 1e-10;    // m^2
// Applies both to the area stored on the page and to the sample area passed in.
constexpr double kProcedureBMinArea = 0.0001;   // m^2
// pi / 180.
constexpr double kDegreesToRadians = 0.017453292519943295;
// Below this the cosine of a viewing angle is taken as 0: RL at 90 degrees.
constexpr double kSmallestCosine = 1e-6;
// Marks a result the operation could not compute.
constexpr float kUnusableResult = 900000.0f;

// One calibration page: its controls (0 where the type has none), its files
// and its messages.
struct CalPage {
    TessaryPanel page;
    int fileName;  // the page's file-name box
    int path;      // the full path's box on the calibration panel
    int date, description, standardId;
    int standardValue, measuredValue, distance, sampleArea, measureUnit;
    int alpha, beta1, beta2, epsilon;
    int recalibrate;
    // loadSpec filters the load dialog, and saveSpec sets the save dialog's file types.
    const char* loadSpec;
    const char* saveSpec;
    const char* defaultName;
    const char* saveTitle;
    const char* loadErrorTitle;
    const char* loadErrorText;
    // Shown when a file named on the panel fails to load at start-up.
    const char* startupErrorText;
};

// Entries follow the type numbers: headlamp, A, B. Each is indexed by its type and also by its tab
// index in CalPanelInitialize, so type, entry and tab must share one order.
constexpr CalPage kPages[] = {
    {TessaryPanel::CalHeadlampPage,
     THEADLAMP_HEADLAMPCALFILESHORT,
     CALPANEL_HEADLAMPCALFILE,
     THEADLAMP_CALDATE,
     THEADLAMP_CALDESCRIPTION,
     THEADLAMP_CALSTDID,
     THEADLAMP_CALSTDVALUE,
     THEADLAMP_CALMSRDVALUE,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     THEADLAMP_RECALIBRATEHEADLAMP,
     "*.clh",
     "*.clH",
     "HeadlampCal.clH",
     "Save Headlamp Calibration File",
     "Calibration File Load Error",
     "Error occured loading calibration file",
     "Error occured loading Headlamp calibration file. Please perform another Headlamp Calibration."},
    {TessaryPanel::CalProcAPage,
     TPROCA_PROCEDUREACALFLSHORT,
     CALPANEL_PROCEDUREACALFL,
     TPROCA_CALDATE,
     TPROCA_CALDESCRIPTION,
     TPROCA_CALSTDID,
     0,
     TPROCA_MEASUREDVALUE,
     TPROCA_CALDISTANCE,
     0,
     0,
     0,
     0,
     0,
     0,
     TPROCA_RECALIBRATEPROCEDUREA,
     "*.clA",
     "*.clA",
     "ProcedureACal.clA",
     "Save Procedure A Calibration File",
     "Error Loading Cal File",
     "Error occured loading calibration file?",
     "Error occured loading Procedure A calibration file. Please perform another Procedure A Calibration."},
    {TessaryPanel::CalProcBPage,
     TPROCB_PROCEDUREBCALFLSHORT,
     CALPANEL_PROCEDUREBCALFL,
     TPROCB_CALDATE,
     TPROCB_CALDESCRIPTION,
     TPROCB_CALSTDID,
     TPROCB_STANDARDVALUE,
     TPROCB_MEASUREDVALUE,
     TPROCB_CALDISTANCE,
     TPROCB_SAMPLEAREA,
     TPROCB_MEASUREUNIT,
     TPROCB_ALPHA,
     TPROCB_BETA1,
     TPROCB_BETA2,
     TPROCB_EPSILON,
     TPROCB_PROCBRECALIBRATE,
     "*.clB",
     "*.clB",
     "ProcedureBCal.clB",
     "Save Procedure B Calibration File",
     "Error Loading Cal File",
     "Error occured loading calibration file?",
     "Error occured loading Procedure B calibration file. Please perform another Procedure B Calibration."},
};

// The public entry points use this before indexing kPages. The private helpers take their type
// only from constants.
bool KnownType(int type) { return type >= kCalHeadlamp && type <= kCalProcedureB; }

int PageHandle(const CalPage& p) { return GetPanelHandle(p.page); }
int CalPanel() { return GetPanelHandle(TessaryPanel::Cal); }

// RealOf does not skip control 0, so callers pass only controls their page type has.
float RealOf(int panel, int control) {
    float value = 0.0f;
    ui::GetCtrlVal(panel, control, &value);
    return value;
}

// Control 0 is skipped, which lets one routine serve pages that lack some fields.
void SetReal(int panel, int control, float value) {
    if (control > 0) ui::SetCtrlVal(panel, control, static_cast<double>(value));
}

void SetText(int panel, int control, const std::string& text) {
    if (control > 0) ui::ResetTextBox(panel, control, text.c_str());
}

std::string FileNameOf(const std::string& path) {
    char name[kMaxFileName] = "";
    FileNameFromFullPath(path.c_str(), name);
    return name;
}

// The file of a calibration now stands on the panel.
void ShowFile(const CalPage& p, const std::string& path) {
    SetText(CalPanel(), p.path, path);
    SetText(PageHandle(p), p.fileName, FileNameOf(path));
}

// The calibration panel's path box is what start-up reloads from. Emptying it also keeps the
// calibration from being reloaded, because paths of one character or fewer are skipped.
void ForgetFile(const CalPage& p) {
    SetText(CalPanel(), p.path, "");
    SetText(PageHandle(p), p.fileName, "");
}

// Fields whose control is 0 keep CalibrationRecord's own initial values.
CalibrationRecord PageRecord(const CalPage& p) {
    const int page = PageHandle(p);
    CalibrationRecord r;
    r.date = TextBoxFirstLine(page, p.date);
    r.description = TextBoxFirstLine(page, p.description);
    r.standardId = TextBoxFirstLine(page, p.standardId);
    if (p.standardValue) r.standardValue = RealOf(page, p.standardValue);
    if (p.measuredValue) r.measuredValue = RealOf(page, p.measuredValue);
    if (p.distance) r.distance = RealOf(page, p.distance);
    if (p.sampleArea) r.sampleArea = RealOf(page, p.sampleArea);
    if (p.measureUnit) ui::GetCtrlVal(page, p.measureUnit, &r.measureUnit);
    // Only Procedure B has the four angle controls, so a non-zero alpha means the other three
    // exist too.
    if (p.alpha) {
        r.alpha = RealOf(page, p.alpha);
        r.beta1 = RealOf(page, p.beta1);
        r.beta2 = RealOf(page, p.beta2);
        r.epsilon = RealOf(page, p.epsilon);
    }
    // Geometry is saved only with Procedure B and comes from the set-up panel, not from the page.
    if (p.page == TessaryPanel::CalProcBPage)
        ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_GEOMETRY, &r.geometry);
    return r;
}

// The file's geometry is not put back: the set-up panel's stays.
void PutRecord(const CalPage& p, const CalibrationRecord& r) {
    const int page = PageHandle(p);
    SetText(page, p.date, r.date);
    SetText(page, p.description, r.description);
    SetText(page, p.standardId, r.standardId);
    SetReal(page, p.standardValue, r.standardValue);
    SetReal(page, p.measuredValue, r.measuredValue);
    SetReal(page, p.distance, r.distance);
    SetReal(page, p.sampleArea, r.sampleArea);
    if (p.measureUnit) ui::SetCtrlVal(page, p.measureUnit, r.measureUnit);
    SetReal(page, p.alpha, r.alpha);
    SetReal(page, p.beta1, r.beta1);
    SetReal(page, p.beta2, r.beta2);
    SetReal(page, p.epsilon, r.epsilon);
}

// Procedure B's angle boxes are labelled for the current angle system.
void LabelProcedureBAngles() {
    const int page = GetPanelHandle(TessaryPanel::CalProcBPage);
    // Skipped until CalPanelInitialize has recorded the page's handle.
    if (page > 0) UpdateGeometryLabels(page, TPROCB_ALPHA, TPROCB_BETA1, TPROCB_BETA2, TPROCB_EPSILON);
}

// Formats up to five doubles. A format with fewer conversions ignores the extra arguments, and
// text past 255 characters is cut off.
void LogValues(int line, const char* format, double a, double b = 0, double c = 0, double d = 0, double e = 0) {
    char text[256];
    {
        // The guard is scoped to the formatting alone and ends before DebugLog_Add.
        win::NumericLocaleGuard guard;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, sizeof text, format, a, b, c, d, e);
#pragma GCC diagnostic pop
    }
    DebugLog_Add(kLogSource, line, text);
}

// Returns 0 in every case, as the control callbacks do.
int SelectFile(int type) {
    const CalPage& p = kPages[type];
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    char name[kMaxFileName] = "";
    // Cancelling the dialog, or naming a file that does not exist, changes nothing.
    if (!SelectCalFile(p.loadSpec, path, name)) return 0;
    if (CalFileLoad(path, type) == 1) {
        ShowFile(p, path);
    } else {
        // On a failed load only the file-name boxes are emptied. CalFileLoad has not touched the
        // page, so the values of the previous calibration remain.
        ForgetFile(p);
        ui::MessagePopup(p.loadErrorTitle, p.loadErrorText);
    }
    return 0;
}

// The folder comes from the set-up panel, and the page's current file name is the default. For
// example, an empty headlamp box offers "HeadlampCal.clH".
int SaveCalibration(int type) {
    const CalPage& p = kPages[type];
    const std::string folder = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_CALIBRATIONPATH);
    std::string name = TextBoxFirstLine(PageHandle(p), p.fileName);
    if (name.empty()) name = p.defaultName;
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    // Any dialog result other than 1 means no name was chosen, and nothing is written.
    if (SaveFileSelect(folder.c_str(), name.c_str(), p.saveSpec, p.saveTitle, path) != 1) return 0;
    if (CalibrationWriteFile(path, type) != 1) {
        ui::MessagePopup("Save File Error", "Error occured attempting to save calibration file?");
        return 0;
    }
    ShowFile(p, path);
    return 0;
}

bool Committed(int event) { return event == ui::event::Commit; }

}  // namespace

// ---- the panel ------------------------------------------------------------------

void CalPanelInitialize(void) {
    // Tab i is stored as kPages[i].page. This must happen before the label and file steps, which
    // look up these handles.
    const int cal = CalPanel();
    for (int i = 0; i < 3; ++i) {
        int page = 0;
        ui::GetPanelHandleFromTabPage(cal, CALPANEL_CALTAB, i, &page);
        SetPanelHandle(kPages[i].page, page);
    }
    LabelProcedureBAngles();
    // For A and B only the file names are shown here, taken from the stored paths. Their values
    // are loaded later by LoadPhotoreceptorCalibrationFiles.
    for (int type : {kCalProcedureA, kCalProcedureB}) {
        const CalPage& p = kPages[type];
        SetText(PageHandle(p), p.fileName, FileNameOf(TextBoxFirstLine(cal, p.path)));
    }
    const CalPage& headlamp = kPages[kCalHeadlamp];
    const std::string path = TextBoxFirstLine(cal, headlamp.path);
    // The headlamp file is loaded now. A failure, including an empty path, clears the whole
    // headlamp page.
    if (CalFileLoad(path.c_str(), kCalHeadlamp) == 1)
        SetText(PageHandle(headlamp), headlamp.fileName, FileNameOf(path));
    else
        CalPanelClear(kCalHeadlamp);
}

void CalibrationMenu(int, int, void*, int) {
    // The recalibrate buttons stay usable only while DetrixGetOnLine returns 1. Any other result
    // dims them.
    const int dimmed = DetrixGetOnLine() == 1 ? 0 : 1;
    for (const CalPage& p : kPages) ui::SetCtrlAttribute(PageHandle(p), p.recalibrate, ui::Attr::Dimmed, dimmed);
    ui::DisplayPanel(CalPanel());
}

int CalDone(int, int, int event, void*, int, int) {
    if (Committed(event)) ui::HidePanel(CalPanel());
    return 0;
}

int CalTabCallback(int, int, int event, void*, int, int) {
    // Relabelling on each tab change and each time the panel gains focus picks up a change of
    // angle system made elsewhere.
    if (Committed(event)) LabelProcedureBAngles();
    return 0;
}

int CalPanelCallback(int, int event, void*, int, int) {
    if (event == ui::event::GotFocus) LabelProcedureBAngles();
    return 0;
}

// An unknown type is ignored. Text boxes and values are blanked, and the measure unit keeps its
// setting.
void CalPanelClear(int which) {
    if (!KnownType(which)) return;
    const CalPage& p = kPages[which];
    const int page = PageHandle(p);
    ForgetFile(p);
    for (int control : {p.date, p.description, p.standardId}) SetText(page, control, "");
    for (int control :
         {p.standardValue, p.measuredValue, p.distance, p.sampleArea, p.alpha, p.beta1, p.beta2, p.epsilon})
        SetReal(page, control, 0.0f);
}

int HeadLampClearFile(int, int, int event, void*, int, int) {
    if (Committed(event)) CalPanelClear(kCalHeadlamp);
    return 0;
}

int ProcedureAClearFile(int, int, int event, void*, int, int) {
    if (Committed(event)) CalPanelClear(kCalProcedureA);
    return 0;
}

int ProcedureBClearFile(int, int, int event, void*, int, int) {
    if (Committed(event)) CalPanelClear(kCalProcedureB);
    return 0;
}

// These six callbacks act only on Commit and always return 0.
int HeadlampSelectFile(int, int, int event, void*, int, int) { return Committed(event) ? SelectFile(kCalHeadlamp) : 0; }

int ProcedureASelectFile(int, int, int event, void*, int, int) {
    return Committed(event) ? SelectFile(kCalProcedureA) : 0;
}

int ProcedureBSelectFile(int, int, int event, void*, int, int) {
    return Committed(event) ? SelectFile(kCalProcedureB) : 0;
}

int HeadLampSave(int, int, int event, void*, int, int) { return Committed(event) ? SaveCalibration(kCalHeadlamp) : 0; }

int ProcedureASave(int, int, int event, void*, int, int) {
    return Committed(event) ? SaveCalibration(kCalProcedureA) : 0;
}

int ProcedureBSave(int, int, int event, void*, int, int) {
    return Committed(event) ? SaveCalibration(kCalProcedureB) : 0;
}

// ---- the files --------------------------------------------------------------------

int SelectCalFile(const char* fileSpec, char* pathOut, char* fileNameOut) {
    const std::string folder = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_CALIBRATIONPATH);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    // Only an existing file counts. A new name typed into the dialog returns 0.
    if (LoadFileSelect(folder.c_str(), fileSpec, fileSpec, "Load Calibration File", path) != ui::kExistingFile)
        return 0;
    // pathOut must hold SPECTRAL_FILE_PATH_CHARS characters, and fileNameOut must have room for
    // the name FileNameFromFullPath writes.
    if (pathOut) std::snprintf(pathOut, SPECTRAL_FILE_PATH_CHARS, "%s", path);
    if (fileNameOut) FileNameFromFullPath(path, fileNameOut);
    return 1;
}

int CalFileLoad(const char* path, int type) {
    // An unknown type returns 1 without opening anything.
    if (!KnownType(type)) return 1;
    if (!path || std::strlen(path) < 3) return -1;
    std::FILE* file = win::OpenRegularFile(path, "rb");
    if (!file) return -1;
    // Enough bytes for every line the reader takes: each is at most a piece
    // and its line break.
    std::string bytes(kCalibrationFileLines * (kCalibrationLineChars + 2), '\0');
    // The string shrinks to the bytes actually read. Anything past the buffer is never read.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // The whole file is read before the page is touched: a file that stops
    // part-way or holds an unusable value leaves the calibration as it was.
    CalibrationRecord record;
    // A parse failure returns -1 before any control changes.
    if (ParseCalibrationLines(type, SplitCalibrationLines(bytes), &record) != 1) return -1;
    const CalPage& p = kPages[type];
    PutRecord(p, record);
    // For the headlamp, the callers show the name: SelectFile, and CalPanelInitialize only when
    // the load succeeds.
    if (type != kCalHeadlamp) ShowFile(p, path);
    return 1;
}

int CalibrationWriteFile(const char* path, int type) {
    // An unknown type writes an empty file.
    const std::string bytes = KnownType(type) ? FormatCalibrationFile(type, PageRecord(kPages[type])) : "";
    SettingsFileWriter writer(path);
    if (!writer.file()) return -1;
    if (std::fwrite(bytes.data(), 1, bytes.size(), writer.file()) != bytes.size()) return -1;
    // 1 only when every byte was written and the writer commits. An open failure or a short write
    // returns -1 before Commit.
    return writer.Commit() ? 1 : -1;
}

int LoadPhotoreceptorCalibrationFiles(void) {
    // Procedure A, then B, then the headlamp. The headlamp was also loaded by CalPanelInitialize,
    // so here it is read a second time.
    for (int type : {kCalProcedureA, kCalProcedureB, kCalHeadlamp}) {
        const CalPage& p = kPages[type];
        const std::string path = TextBoxFirstLine(CalPanel(), p.path);
        // A path of one character or fewer means no file and is skipped without a message.
        if (path.size() <= 1) continue;
        if (CalFileLoad(path.c_str(), type) == 1) continue;
        ui::MessagePopup("Error Loading Cal File", p.startupErrorText);
        ForgetFile(p);
    }
    // Always 1. Failures are reported only through the pop-up and the forgotten file name.
    return 1;
}

// ---- check and application ----------------------------------------------------------

int CalibrationFileValid(int type) {
    // Result codes: -1 for a measured value, distance or headlamp standard too small; -2 for
    // Procedure B's sample area or standard too small; -3 for a unit differing from the main
    // panel's. An unknown type counts as valid.
    if (!KnownType(type)) return 1;
    const CalPage& p = kPages[type];
    const int page = PageHandle(p);
    const double measured = RealOf(page, p.measuredValue);
    if (type == kCalHeadlamp)
        return measured < kSmallestValue || RealOf(page, p.standardValue) < kSmallestValue ? -1 : 1;
    const double distance = RealOf(page, p.distance);
    if (type == kCalProcedureA) return measured < kSmallestValue || distance < kProcedureAMinDistance ? -1 : 1;
    // Procedure B needs at least 0.1 m where A accepts 0.01 m, so a 0.05 m distance passes A and
    // fails B.
    if (measured < kSmallestValue || distance < kProcedureBMinDistance) return -1;
    if (RealOf(page, p.sampleArea) < kProcedureBMinArea || RealOf(page, p.standardValue) < kSmallestValue) return -2;
    int unit = 0, mainUnit = 0;
    ui::GetCtrlVal(page, p.measureUnit, &unit);
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Main), PANEL_MACROUNIT, &mainUnit);
    // The page's unit must equal the main panel's macro unit, compared as integers.
    return unit != mainUnit ? -3 : 1;
}

// Result = standard / measured × reading. With standard 100, measured 50 and reading 2 the result
// is 4. On -1 the result is left unset.
int CalibrationApplyHeadlamp(float reading, float* result) {
    const CalPage& p = kPages[kCalHeadlamp];
    const float s = RealOf(PageHandle(p), p.standardValue);
    const float m = RealOf(PageHandle(p), p.measuredValue);
    if (m < kSmallestValue || s < kSmallestValue) return -1;
    *result = s / m * reading;
    return 1;
}

// Result = reading / measured × distance² × colorCorrection. For RA or RL it is then divided by
// sampleArea, and for RL also divided by the cosine of viewAngle and multiplied by 1000. Example:
// reading 2, measured 4, distance 10 and correction 1 give 50. RA with area 0.5 gives 100, and RL
// at 60° (cosine 0.5) gives 200000.
int CalibrationApplyProcedureA(int mode, float viewAngle, float sampleArea, float colorCorrection, float reading,
                               float* result) {
    *result = kUnusableResult;
    const CalPage& p = kPages[kCalProcedureA];
    const float m = RealOf(PageHandle(p), p.measuredValue);
    const float d = RealOf(PageHandle(p), p.distance);
    if (m < kSmallestValue || d < kProcedureAMinDistance) return -1;
    *result = reading / m * (d * d);
    // The first log records the value before colour correction.
    LogValues(__LINE__, "CalibrationApplyProcedureA (%f %f %f %f %f)", *result, reading, m, d, colorCorrection);
    *result = *result * colorCorrection;
    if (mode == kUnitRA || mode == kUnitRL) {
        if (sampleArea < kProcedureAMinArea) return -2;
        *result = *result / sampleArea;
        LogValues(__LINE__, "CalibrationApplyProcedureA RA (%f %f)", *result, sampleArea);
    }
    if (mode == kUnitRL) {
        const double cosine = std::cos(viewAngle * kDegreesToRadians);
        // Viewing angles near 90° give a cosine close to 0 and are refused rather than divided by.
        if (std::fabs(cosine) < kSmallestCosine) {
            *result = kUnusableResult;
            return -3;
        }
        *result = static_cast<float>(*result / cosine);
        LogValues(__LINE__, "CalibrationApplyProcedureA RL (%f %f)", *result, viewAngle);
        *result = *result * 1000.0f;  // cd to mcd
        LogValues(__LINE__, "CalibrationApplyProcedureA RL (%f)", *result);
    }
    return 1;
}

// f = standard / measured × (measuring distance / calibration distance)², then result = f ×
// reading. Example: standard 10, measured 5, distances 30 and 15 give f = 8, and reading 3 gives
// 24. RA multiplies f by the page's area and divides by sampleArea: 0.01 and 0.02 turn 8 into 4.
// RL also multiplies by the calibration view's cosine and divides by viewAngle's cosine.
int CalibrationApplyProcedureB(int mode, float viewAngle, float sampleArea, float reading, float* result) {
    *result = kUnusableResult;
    const CalPage& p = kPages[kCalProcedureB];
    const int page = PageHandle(p);
    // The measuring distance is read from the gonio panel each call and is not checked against a
    // minimum.
    const float measuringDistance = RealOf(GetPanelHandle(TessaryPanel::Gonio), GONIOPANEL_OAPDISTANCE);
    const float m = RealOf(page, p.measuredValue);
    const float d = RealOf(page, p.distance);
    const float area = RealOf(page, p.sampleArea);
    const float standard = RealOf(page, p.standardValue);
    // The viewing angle of the calibration geometry, degrees.
    const float calibrationView = RealOf(page, p.beta1) - RealOf(page, p.alpha);
    // *result is written only at the end, so every failure leaves kUnusableResult.
    if (m < kSmallestValue || d < kProcedureBMinDistance) return -1;
    const float ratio = measuringDistance / d;
    float f = standard / m * (ratio * ratio);
    if (mode == kUnitRA || mode == kUnitRL) {
        if (area < kProcedureBMinArea || sampleArea < kProcedureBMinArea) return -2;
        const double cosine = std::cos(viewAngle * kDegreesToRadians);
        // The cosine is taken for RA as well but tested and used only for RL.
        if (mode == kUnitRL && std::fabs(cosine) < kSmallestCosine) return -3;
        f = f * area;
        // With beta1 30 and alpha 0 the factor is cos 30°, about 0.866.
        if (mode == kUnitRL) f = static_cast<float>(f * std::cos(calibrationView * kDegreesToRadians));
        f = f / sampleArea;
        if (mode == kUnitRL) f = static_cast<float>(f / cosine);
    }
    *result = f * reading;
    return 1;
}

// ---- names ------------------------------------------------------------------------

namespace {
// Three names for each unit: the full name and the short metric and English unit labels.
struct UnitNames {
    const char* full;
    const char* metric;
    const char* english;
};
// "\xB2": the superscript two.
constexpr UnitNames kUnitNames[] = {
    {"Luminous Intensity (RI)", "cd/lx", "cd/fc"},
    {"Retroreflection (RA)", "cd/lx*m\xB2", "cd/fc*ft\xB2"},
    {"Retroreflected Luminance (RL)", "mcd/m\xB2*lx", "mcd/ft\xB2*fc"},
    {"Illuminance", "lux", "lux"},
};
constexpr UnitNames kOtherUnit = {"Counts", "Counts", "Counts"};

const UnitNames& NamesOf(int type) {
    // Types 0..3 index the table. Any other value, such as -1 or 4, names "Counts".
    return type >= 0 && type < static_cast<int>(std::size(kUnitNames)) ? kUnitNames[type] : kOtherUnit;
}
}  // namespace

// Returns sprintf's character count. `out` must have room for the longest name, because its size
// is not checked.
int UnitFullName(int type, char* out) { return std::sprintf(out, "%s", NamesOf(type).full); }

int UnitName(int type, int english, char* out) {
    const UnitNames& n = NamesOf(type);
    // Any non-zero `english` selects the English label.
    return std::sprintf(out, "%s", english ? n.english : n.metric);
}
