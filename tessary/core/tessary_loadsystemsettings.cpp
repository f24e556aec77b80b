/*
 * Loads and saves the program's settings text file by walking one constant table, kRows, where
 * each row pairs a printf format ending in a "; key" with a Read kind and the panel control or
 * file-scope variable it belongs to. Compile-time code checks every format against its kind and
 * builds the key arrays from the table. LoadSystemSettings matches each file line to a row through
 * kKeys and hands it to ApplyRow, which sets a control, sets a global, or loads calibration data.
 * SaveSystemSettings walks kRows in order, and WriteRowValue reads each value back out. The NVIS
 * values live only in file-scope globals, filled by loading and read through the Retrieve
 * functions.
 */
#include "tessary_loadsystemsettings.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "detrix_detector.h"
#include "detrix_detector_interface.h"
#include "goniometer/tessary_goniometer.h"
#include "kvmath/detector.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "platform/win/regular_file.h"
#include "settings_lines.h"
#include "settings_spectral_file.h"
#include "spexar_pexa.h"
#include "spexarinterface.h"
#include "tessaryled_straylight.h"
#include "tessary_common.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "tessary_version.h"

namespace {

// Both LoadSystemSettings and SaveSystemSettings open this same name, so a saved file is the one
// the next load reads.
constexpr const char* kSettingsFile = "TessarySettings.txt";
// Written by SaveSystemSettings as the frame tail after the last row.
constexpr const char* kClosingText = "Any value removed from this file will be defaulted to the program default value";
// A Goniometer RL home offset beyond this many degrees is taken as 0.
constexpr float kLargestRlOffset = 5.0f;

// The NVIS Setup values are kept here rather than in controls. They start at 0, ApplyRow changes
// them through the ModuleValue rows' pointers, and WriteRowValue writes them back. Being in an
// unnamed namespace, nothing outside this file reaches them except through the Retrieve functions.
int g_ClipNegatives = 0;
int g_NvisRedistributeNegatives = 0;
int g_ScaleWlRegionEnabled = 0;
float g_ScaleWlRegionMin = 0;  // nm
float g_ScaleWlRegionMax = 0;  // nm
// Its row writes it with %.10f, so a small factor keeps ten decimals in the file. The two
// wavelength limits use plain %f, which gives six.
float g_ScaleWlRegionFactor = 0;

// How a row is read and written.
enum class Read {
    Section,  // a section title, written before its rows
    // Read with SettingsLineInt and written with %d from an int fetched from the control.
    Int,
    Float,  // rounded to single precision
    // Read with SettingsLineDouble and written from a double control value, so it keeps full
    // precision, unlike Float.
    Double,
    Text,             // written always, empty or not
    OptionalText,     // left out while the box holds no line
    RlOffset,         // Float, 0 beyond kLargestRlOffset
    ColourFactor,     // written as the colour correction gives it
    Polynomial,       // the wavelength polynomial and its table
    SpectralFile,     // a spectral calibration file with its name and header boxes
    StrayLightFile,   // the stray-light matrix with its name box
    IntegrationTime,  // written from the integration time, read into the last one saved
    // Reads and writes the int that Row::intValue points at, instead of a control.
    ModuleInt,
    // Reads and writes the float that Row::floatValue points at; the float is widened to double
    // for %f when written.
    ModuleFloat,
    Debug,  // read only: switches the goniometer's command dump on
};

// Rows of module values and "; Debug" name no panel.
constexpr TessaryPanel kNoPanel = TessaryPanel::Count;
// Names one control as a panel plus a control id. Handle turns the panel into the handle the ui
// calls need, giving 0 for kNoPanel.
struct Target {
    // The default kNoPanel marks a Target as unused, as in module rows and in name or header slots
    // a kind does not fill.
    TessaryPanel panel = kNoPanel;
    int control = 0;
};

// One setting: how it is formatted, how it is read and written, and where its value lives. Only
// the fields a kind uses are set. The makers below rely on the defaults for the rest by leaving
// them out.
struct Row {
    const char* format;  // value format, blanks and key, as written; a section's title
    // Selects the branch taken in ApplyRow, WriteRowValue and ConversionOf, and must agree with
    // the format's conversion letter, which RowIsSound checks.
    Read read;
    Target target{};
    Target name{};    // files: the file-name box; integration time: the box written from
    Target header{};  // spectral files: the header box
    int colour = 0;   // colour factors: 1 white .. 7 red
    // Set only for ModuleInt and ModuleFloat rows, where it points at one of the file-scope
    // globals. ApplyRow and WriteRowValue dereference it directly, so these kinds need it
    // non-null.
    int* intValue = nullptr;
    float* floatValue = nullptr;
};

// Each maker places its arguments in the right Row fields, so the table reads as one row per call.
// A Section leaves target at kNoPanel, and its title is what gets written.
constexpr Row Section(const char* title) { return {title, Read::Section}; }
constexpr Row Setting(const char* format, Read read, Target target) { return {format, read, target}; }
// Every colour factor targets the ColorCorrection panel on load. colour selects which value
// ColorCorrectionGetValue returns on save.
constexpr Row ColourFactor(const char* format, int control, int colour) {
    return {format, Read::ColourFactor, {TessaryPanel::ColorCorrection, control}, {}, {}, colour};
}
// path becomes target, the box both read and written. name and header are only filled on load, by
// parseStrSpectralFileToTextBoxes.
constexpr Row SpectralFile(const char* format, Target path, Target name, Target header) {
    return {format, Read::SpectralFile, path, name, header};
}
constexpr Row StrayLightFile(const char* format, Target path, Target name) {
    return {format, Read::StrayLightFile, path, name};
}
// saved becomes target and current becomes name. Loading therefore sets the saved box, while
// saving first copies current into saved.
constexpr Row IntegrationTime(const char* format, Target saved, Target current) {
    return {format, Read::IntegrationTime, saved, current};
}
// The overloads pick ModuleInt or ModuleFloat by pointer type, so the kind matches the variable it
// points at.
constexpr Row ModuleValue(const char* format, int* value) { return {format, Read::ModuleInt, {}, {}, {}, 0, value}; }
constexpr Row ModuleValue(const char* format, float* value) {
    return {format, Read::ModuleFloat, {}, {}, {}, 0, nullptr, value};
}

// Order matters here. SaveSystemSettings writes rows in this order, and kKeys and kWrittenKeys
// index rows by position. A new row's format must hold one conversion matching its kind, then one
// to five blanks, then "; ", or the static_assert below fails. Adding or removing a Section also
// means changing the count of 12 in TableIsSound.
constexpr Row kRows[] = {
    Section("; ---------      Tessary Front Panel      --------"),
    Setting("%s   ; Tessary Measurement Macro File", Read::Text, {TessaryPanel::Main, PANEL_MACROFILENAME}),
    Setting("%.2f   ; Tessary Front Panel Measure Delay", Read::Float, {TessaryPanel::Main, PANEL_MEASUREDELAY_SEC}),
    Setting("%.5f ; Tessary Front Panel Measure Sample Area", Read::Float, {TessaryPanel::Main, PANEL_SAMPLEAREA}),
    Setting("%d   ; Tessary Front Panel Measure Color", Read::Int, {TessaryPanel::Main, PANEL_COLOR}),
    Setting("%s   ; Tessary Front Panel Measurement Description", Read::Text,
            {TessaryPanel::Main, PANEL_MSRDESCRIPTION}),
    Setting("%s   ; Tessary Front Panel Measurement File Prefix", Read::Text,
            {TessaryPanel::Main, PANEL_FILESAVEPREFIX}),
    Setting("%d   ; Tessary Front Panel Background Subtract Mode", Read::Int,
            {TessaryPanel::Main, PANEL_BACKGROUNDSUBTRACT}),
    Setting("%d   ; Tessary Front Panel Apply Power to UUT", Read::Int, {TessaryPanel::Main, PANEL_APPLYPOWERTOUUT}),
    Section("; ---------   Tessary Default Settings    --------"),
    Setting("%s   ; Tessary Default Settings Data Path", Read::OptionalText,
            {TessaryPanel::Setup, SETUPPANEL_DATAPATH}),
    Setting("%s   ; Tessary Default Settings Macro Path", Read::OptionalText,
            {TessaryPanel::Setup, SETUPPANEL_MACROPATH}),
    Setting("%s   ; Tessary Default Settings Calibration Path", Read::OptionalText,
            {TessaryPanel::Setup, SETUPPANEL_CALIBRATIONPATH}),
    Setting("%d   ; Tessary Default Settings Auto Save Spectral Scan", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_AUTOSAVESPECTRALSCAN}),
    Setting("%s   ; Tessary Default Settings Spectral File Prefix", Read::OptionalText,
            {TessaryPanel::Setup, SETUPPANEL_SPECTRALPATHPREFIX}),
    Setting("%d   ; Tessary Default Settings Auto Save Macro Summary", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_AUTOSAVEMACROSCANS}),
    Setting("%d   ; Tessary Append Macro Summary", Read::Int, {TessaryPanel::Setup, SETUPPANEL_APPENDMACROSUMMARY}),
    Setting("%s   ; Tessary Default Settings Excel Path", Read::OptionalText,
            {TessaryPanel::Setup, SETUPPANEL_EXCELPATH}),
    Setting("%d   ; Tessary Excel Open after Macro Completion", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_EXCELOPENAFTERMEASURE}),
    Setting("%d   ; Tessary Default Settings Simulate Detector", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_SIMULATEDETECTOR}),
    Setting("%d   ; Tessary Default Settings Simulate Goniometer", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_GONIOMETERDEMOMODE}),
    Setting("%d   ; Tessary Default Settings Simulate OAP 5th Axis", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_OAP5THAXISDEMOMODE}),
    Setting("%d   ; Tessary Default Settings Sensor", Read::Int, {TessaryPanel::Setup, SETUPPANEL_SENSOR}),
    Setting("%d   ; Tessary Geoniometer Manual Mode", Read::Int, {TessaryPanel::Setup, SETUPPANEL_GONIOMETERMANMODE}),
    Setting("%d   ; Tessary Default Settings Geometry", Read::Int, {TessaryPanel::Setup, SETUPPANEL_GEOMETRY}),
    Setting("%d   ; Tessary Default Settings Units", Read::Int, {TessaryPanel::Setup, SETUPPANEL_UNITS}),
    Setting("%d   ; Tessary Default Settings Delay After Power Applied", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_DELAYAFTERPOWERAPPLY}),
    Setting("%d   ; Tessary Default Settings Delay After Power Off", Read::Int,
            {TessaryPanel::Setup, SETUPPANEL_DELAYAFTERPOWEROFF}),
    Section("; ---------    Calibration - Headlamp     --------"),
    Setting("%s   ; Headlamp Calibration File", Read::Text, {TessaryPanel::Cal, CALPANEL_HEADLAMPCALFILE}),
    Setting("%s   ; Headlamp Calibration Description", Read::Text,
            {TessaryPanel::CalHeadlampPage, THEADLAMP_CALDESCRIPTION}),
    Setting("%s   ; Headlamp Calibration Date", Read::Text, {TessaryPanel::CalHeadlampPage, THEADLAMP_CALDATE}),
    Setting("%s   ; Headlamp Calibration Standard ID", Read::Text, {TessaryPanel::CalHeadlampPage, THEADLAMP_CALSTDID}),
    Setting("%.4f ; Headlamp Calibration Standard Value", Read::Float,
            {TessaryPanel::CalHeadlampPage, THEADLAMP_CALSTDVALUE}),
    Setting("%.6f ; Headlamp Calibration Measured Value", Read::Float,
            {TessaryPanel::CalHeadlampPage, THEADLAMP_CALMSRDVALUE}),
    Section("; ---------    Calibration - Procedure A   --------"),
    Setting("%s   ; Procedure A Calibration File", Read::Text, {TessaryPanel::Cal, CALPANEL_PROCEDUREACALFL}),
    Setting("%s   ; Procedure A Calibration Description", Read::Text,
            {TessaryPanel::CalProcAPage, TPROCA_CALDESCRIPTION}),
    Setting("%s   ; Procedure A Calibration Date", Read::Text, {TessaryPanel::CalProcAPage, TPROCA_CALDATE}),
    Setting("%s   ; Procedure A Calibration Standard ID", Read::Text, {TessaryPanel::CalProcAPage, TPROCA_CALSTDID}),
    Setting("%.4f ; Procedure A Calibration Distance", Read::Float, {TessaryPanel::CalProcAPage, TPROCA_CALDISTANCE}),
    Setting("%.6f ; Procedure A Calibration Measured Value", Read::Float,
            {TessaryPanel::CalProcAPage, TPROCA_MEASUREDVALUE}),
    Section("; ---------    Calibration - Procedure B   --------"),
    Setting("%s   ; Procedure B Calibration File", Read::Text, {TessaryPanel::Cal, CALPANEL_PROCEDUREBCALFL}),
    Setting("%s   ; Procedure B Calibration Description", Read::Text,
            {TessaryPanel::CalProcBPage, TPROCB_CALDESCRIPTION}),
    Setting("%s   ; Procedure B Calibration Date", Read::Text, {TessaryPanel::CalProcBPage, TPROCB_CALDATE}),
    Setting("%s   ; Procedure B Calibration Standard ID", Read::Text, {TessaryPanel::CalProcBPage, TPROCB_CALSTDID}),
    Setting("%d   ; Procedure B Calibration Type", Read::Int, {TessaryPanel::CalProcBPage, TPROCB_MEASUREUNIT}),
    Setting("%.5f ; Procedure B Calibration Sample Area", Read::Float, {TessaryPanel::CalProcBPage, TPROCB_SAMPLEAREA}),
    Setting("%.4f ; Procedure B Calibration Standard Value", Read::Float,
            {TessaryPanel::CalProcBPage, TPROCB_STANDARDVALUE}),
    Setting("%.4f ; Procedure B Calibration Distance", Read::Float, {TessaryPanel::CalProcBPage, TPROCB_CALDISTANCE}),
    Setting("%.6f ; Procedure B Calibration Measured Value", Read::Float,
            {TessaryPanel::CalProcBPage, TPROCB_MEASUREDVALUE}),
    Setting("%.3f ; Procedure B Calibration Alpha Angle", Read::Float, {TessaryPanel::CalProcBPage, TPROCB_ALPHA}),
    Setting("%.3f ; Procedure B Calibration Beta 1 Angle", Read::Float, {TessaryPanel::CalProcBPage, TPROCB_BETA1}),
    Setting("%.3f ; Procedure B Calibration Beta 2 Angle", Read::Float, {TessaryPanel::CalProcBPage, TPROCB_BETA2}),
    Setting("%.3f ; Procedure B Calibration Epsilon Angle", Read::Float, {TessaryPanel::CalProcBPage, TPROCB_EPSILON}),
    Section("; ---------     Detrix Panel Settings    --------"),
    Setting("%d   ; Detrix COM Port", Read::Int, {TessaryPanel::Detector, DetrixPNL_COMPORT}),
    Setting("%d   ; Detrix Samples", Read::Int, {TessaryPanel::Detector, DetrixPNL_SAMPLES}),
    Setting("%d   ; Detrix Calibration", Read::Int, {TessaryPanel::Detector, DetrixPNL_CALIBRATION}),
    Setting("%d   ; Detrix Unit", Read::Int, {TessaryPanel::Detector, DetrixPNL_UNIT}),
    Setting("%.5f ; Detrix Sample Area", Read::Float, {TessaryPanel::Detector, DetrixPNL_SAMPLEAREA}),
    Setting("%d   ; Detrix Shutter Position", Read::Int, {TessaryPanel::Detector, DetrixPNL_SHUTTERPOSITION}),
    Setting("%d   ; Detrix ADC Range Corrected Data", Read::Int, {TessaryPanel::Detector, DetrixPNL_ADCCORRECTEDDATA}),
    Setting("%d   ; Detrix Dark Current Subtract", Read::Int, {TessaryPanel::Detector, DetrixPNL_DARKCURRENTSUBTRACT}),
    Setting("%d   ; Detrix Background Subtract", Read::Int, {TessaryPanel::Detector, DetrixPNL_SUBTRACTBACKGROUND}),
    Setting("%d   ; Detrix Auto Range Before Measurement", Read::Int,
            {TessaryPanel::Detector, DetrixPNL_AUTORANGEBEFOREMSR}),
    Section("; ---------Detrix Color Correction Values--------"),
    ColourFactor("%.4f  ; Detrix Color Correction (White)", COLORPNL_COLORCORR_WHITE, 1),
    ColourFactor("%.4f  ; Detrix Color Correction (Blue)", COLORPNL_COLORCORR_BLUE, 2),
    ColourFactor("%.4f  ; Detrix Color Correction (Green)", COLORPNL_COLORCORR_GREEN, 3),
    ColourFactor("%.4f  ; Detrix Color Correction (Yellow)", COLORPNL_COLORCORR_YELLOW, 4),
    ColourFactor("%.4f  ; Detrix Color Correction (Orange)", COLORPNL_COLORCORR_ORANGE, 5),
    ColourFactor("%.4f  ; Detrix Color Correction (Brown)", COLORPNL_COLORCORR_BROWN, 6),
    ColourFactor("%.4f  ; Detrix Color Correction (Red)", COLORPNL_COLORCORR_RED, 7),
    Section("; ---------        NVIS Setup           --------"),
    ModuleValue("%d    ; Spexar Clip Negatives", &g_ClipNegatives),
    ModuleValue("%d    ; Spexar NVIS Redistribute Negative Values", &g_NvisRedistributeNegatives),
    ModuleValue("%d    ; Spexar Perform Scale WL Region", &g_ScaleWlRegionEnabled),
    ModuleValue("%f    ; Spexar Scale WL Region WL Minimum", &g_ScaleWlRegionMin),
    ModuleValue("%f    ; Spexar Scale WL Region WL Maximum", &g_ScaleWlRegionMax),
    ModuleValue("%.10f    ; Spexar Scale WL Region Scale Factor", &g_ScaleWlRegionFactor),
    Section("; ---------        Spexar Setup           --------"),
    Setting("%d   ; Spexar Simulate", Read::Int, {TessaryPanel::SpectroAcqPage, NorvikSETCONF_SIMULATEPexa}),
    Setting("%d    ; Spexar Device ID", Read::Int, {TessaryPanel::SpectroAcqPage, NorvikSETCONF_DEVICE_ID}),
    Setting("%d    ; Spexar Auto IT Maximum Counts", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_AUTOETCOUNTS}),
    Setting("%d    ; Spexar Shutter Delay (ms)", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_SHUTTERDELAY_MS}),
    Setting("%s    ; Spexar Wavelength Polynomial Coefficients", Read::Polynomial,
            {TessaryPanel::SpectroConfigPage, NorvikSETCALI_WLCALTABLE}),
    Setting("%d    ; Spexar Apply Wavelength Calibration", Read::Int,
            {TessaryPanel::SpectroConfigPage, NorvikSETCALI_APPLYWLCAL}),
    Setting("%d    ; Spexar Maximum Integration Time (sec)", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_MAXINTEGRATETIME_S}),
    Setting("%d    ; Spexar Defective Pixel Substitution", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_PIXELSUBSTITUTION}),
    Setting("%d    ; Spexar Median Filter Width for Edge Pixels", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_MEDIANFILTERWIDTHEDGE}),
    Setting("%d    ; Spexar Averages", Read::Int, {TessaryPanel::SpectroAcqPage, NorvikSETCONF_AVERAGES}),
    Setting("%d    ; Spexar Auto IT Each Scan", Read::Int, {TessaryPanel::SpectroAcqPage, NorvikSETCONF_AUTOINTTIME}),
    Setting("%d    ; Spexar Auto IT Pixel Offset", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_AUTOITTWOREGIONOFFSET}),
    Setting("%d    ; Spexar Background Subtract", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_BKGNDSUBTRACT}),
    Setting("%f    ; Spexar Maximum Residual Background", Read::Float,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_MAXIMUMRESIDUALBKGND}),
    Setting("%d    ; Spexar Integration Time Compensation", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_INTEGRATIONTIMECOMP}),
    Setting("%d    ; Spexar External Trigger Enabled", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_EXTERNALTRIGGERCAPABL}),
    Setting("%d    ; Spexar External Trigger Timeout", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_EXTTRIGTIMEOUTFACTOR}),
    Setting("%d    ; Spexar Apply Box Car Filter", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_BOXCARFILTER}),
    Setting("%d    ; Spexar Box Car Filter Width", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_BOXCARFILTERWIDTH}),
    Setting("%d    ; Spexar Apply Broadband Filter", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_BROADBANDNOISEFILTER}),
    Setting("%d    ; Spexar Broadband Filter Width", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_BROADBANDFILTERWIDTH}),
    Setting("%d    ; Spexar Apply Bandlimited Filter", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_BANDLIMITEDNOISEFILTE}),
    Setting("%d    ; Spexar Bandlimited Filter Width", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_BANDLIMTFILTERWIDTH}),
    Setting("%d    ; Spexar Apply Spectral Band Limit", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_SPECTRALBANDLIMIT}),
    Setting("%d    ; Spexar Spectral Band Limit Start Wavelength", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_SPECTRALBANDSTARTWL}),
    Setting("%d    ; Spexar Spectral Band Limit End Wavelength", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_SPECTRALBANDENDWL}),
    Setting("%d    ; Spexar Measurement Condition", Read::Int,
            {TessaryPanel::SpectroAcqPage, NorvikSETCONF_MEASUREMENTCONDITION}),
    SpectralFile("%s    ; Spexar Calibration File", {TessaryPanel::SpectroSettings, NorvikSETPN_CALFILEFULLPATH},
                 {TessaryPanel::SpectroConfigPage, NorvikSETCALI_CALFILE},
                 {TessaryPanel::SpectroConfigPage, NorvikSETCALI_CALIBRATIONHEADER}),
    SpectralFile("%s    ; Spexar Upper Calibration File",
                 {TessaryPanel::SpectroSettings, NorvikSETPN_CALFILEFULLPATH_2},
                 {TessaryPanel::SpectroSettings, NorvikSETPN_CALFILE_2},
                 {TessaryPanel::SpectroSettings, NorvikSETPN_CALIBRATIONHEADER_2}),
    SpectralFile("%s    ; Spexar Log Calibration File", {TessaryPanel::SpectroSettings, NorvikSETPN_LOGFILEFULLPATH},
                 {TessaryPanel::SpectroConfigPage, NorvikSETCALI_LOGFILE},
                 {TessaryPanel::SpectroConfigPage, NorvikSETCALI_LOGFILEHEADER}),
    StrayLightFile("%s    ; Spexar Stray Light Compensation File",
                   {TessaryPanel::SpectroSettings, NorvikSETPN_STRAYFILEFULLPATH},
                   {TessaryPanel::SpectroConfigPage, NorvikSETCALI_STRAYLIGHTFILE}),
    Setting("%d   ; Wavelength Toggle for Dual Scans", Read::Int,
            {TessaryPanel::SpectroFilterPage, NorvikSETFILT_WLTOGGLEPOSITION}),
    Setting("%d    ; Spexar Log Filter in Use", Read::Int,
            {TessaryPanel::SpectroConfigPage, NorvikSETCALI_LOGFILTERINUSE}),
    Setting("%d    ; Spexar Log Filter Use Always", Read::Int,
            {TessaryPanel::SpectroConfigPage, NorvikSETCALI_LOGFILTERINALWAYS}),
    Setting("%d    ; Spexar Save Specified WL Data Range", Read::Int,
            {TessaryPanel::SpectroConfigPage, NorvikSETCALI_SETLOCKWLREGION}),
    Setting("%.1f  ; Spexar Specified WL Data Range Low", Read::Float,
            {TessaryPanel::SpectroConfigPage, NorvikSETCALI_WLSAVEREGIONLOW}),
    Setting("%.1f  ; Spexar Specified WL Data Range High", Read::Float,
            {TessaryPanel::SpectroConfigPage, NorvikSETCALI_WLSAVEREGIONHIGH}),
    Setting("%f     ; Spexar Display Wavelength Low", Read::Double, {TessaryPanel::Spectro, NorvikPANEL_LOWWLDISPLAY}),
    Setting("%f     ; Spexar Display Wavelength High", Read::Double,
            {TessaryPanel::Spectro, NorvikPANEL_HIGHWLDISPLAY}),
    IntegrationTime("%f     ; Spexar Current Integration Time", {TessaryPanel::Spectro, NorvikPANEL_LASTINTTIMESAVED},
                    {TessaryPanel::Spectro, NorvikPANEL_INTEGRATIONTIME}),
    Section("; ---------     Spexar Measurement Collection   --------"),
    Setting("%d    ; Spexar Measurement Collection Size", Read::Int,
            {TessaryPanel::Collection, PNLMSRCOLL_COLLECTIONSIZE}),
    Setting("%d    ; Spexar Measurement Collection Delay", Read::Int,
            {TessaryPanel::Collection, PNLMSRCOLL_COLLECTIONDELAY}),
    Setting("%d    ; Spexar Measurement Collection Auto Save Spectral Files", Read::Int,
            {TessaryPanel::Collection, PNLMSRCOLL_AUTOSAVESPECTRALFILES}),
    Setting("%s    ; Spexar Measurement Collection Spectral File Prefix", Read::Text,
            {TessaryPanel::Collection, PNLMSRCOLL_FILEPREFIX}),
    Setting("%d    ; Spexar Measurement Collection Suppress GUI Update", Read::Int,
            {TessaryPanel::Collection, PNLMSRCOLL_SUPPRESSGUIUPDATE}),
    Setting("%d    ; Spexar Measurement Collection Auto IT First Scan", Read::Int,
            {TessaryPanel::Collection, PNLMSRCOLL_AUTOITFIRSTSCAN}),
    Section("; ---------     Spexar Defective Pixels   --------"),
    Setting("%d   ; Spexar Defective Pixel 01", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_1}),
    Setting("%d   ; Spexar Defective Pixel 02", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_2}),
    Setting("%d   ; Spexar Defective Pixel 03", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_3}),
    Setting("%d   ; Spexar Defective Pixel 04", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_4}),
    Setting("%d   ; Spexar Defective Pixel 05", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_5}),
    Setting("%d   ; Spexar Defective Pixel 06", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_6}),
    Setting("%d   ; Spexar Defective Pixel 07", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_7}),
    Setting("%d   ; Spexar Defective Pixel 08", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_8}),
    Setting("%d   ; Spexar Defective Pixel 09", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_9}),
    Setting("%d   ; Spexar Defective Pixel 10", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_10}),
    Setting("%d   ; Spexar Defective Pixel 11", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_11}),
    Setting("%d   ; Spexar Defective Pixel 12", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_12}),
    Setting("%d   ; Spexar Defective Pixel 13", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_13}),
    Setting("%d   ; Spexar Defective Pixel 14", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_14}),
    Setting("%d   ; Spexar Defective Pixel 15", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_15}),
    Setting("%d   ; Spexar Defective Pixel 16", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_16}),
    Setting("%d   ; Spexar Defective Pixel 17", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_17}),
    Setting("%d   ; Spexar Defective Pixel 18", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_18}),
    Setting("%d   ; Spexar Defective Pixel 19", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_19}),
    Setting("%d   ; Spexar Defective Pixel 20", Read::Int, {TessaryPanel::DefectivePixel, DEFPIXPNL_PIXEL_20}),
    Section("; ---------    Goniometer Settings    -----------"),
    Setting("%d   ; Goniometer Setup COM Port", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_GONIOCOMPORT}),
    Setting("%d   ; Goniometer Alpha Motor Disabled", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_ALPHAMOTORENABLED}),
    Setting("%d   ; Goniometer Alpha Speed", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_SPEEDALPHA}),
    Setting("%d   ; Goniometer Beta1 Motor Disabled", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_BETA1MOTORENABLED}),
    Setting("%d   ; Goniometer Beta1 Speed", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_SPEEDBETA1}),
    Setting("%d   ; Goniometer Beta2 Motor Disabled", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_BETA2MOTORENABLED}),
    Setting("%d   ; Goniometer Beta2 Speed", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_SPEEDBETA2}),
    Setting("%d   ; Goniometer Epsilon Motor Disabled", Read::Int,
            {TessaryPanel::Gonio, GONIOPANEL_EPSILONMOTORENABLED}),
    Setting("%d   ; Goniometer Epsilon Speed", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_SPEEDEPSILON}),
    Setting("%.4f   ; Goniometer Setup OAP Minimum Height", Read::Float,
            {TessaryPanel::Gonio, GONIOPANEL_OAPMINHEIGHT}),
    Setting("%.4f   ; Goniometer Setup OAP Maximum Height", Read::Float,
            {TessaryPanel::Gonio, GONIOPANEL_OAPMAXHEIGHT}),
    Setting("%.4f   ; Goniometer Setup OAP Distance", Read::Float, {TessaryPanel::Gonio, GONIOPANEL_OAPDISTANCE}),
    Setting("%.1f   ; Goniometer Setup OAP Virtual Home Offset", Read::Float,
            {TessaryPanel::Gonio, GONIOPANEL_OAPVIRTUALHOMEOFFSET}),
    Setting("%.3f   ; Goniometer Setup OAP Offset (Degrees)", Read::Float,
            {TessaryPanel::Gonio, GONIOPANEL_OAPOFFSETANGLEDEG}),
    Setting("%.4f   ; Goniometer Setup Beta 1 RL Home Offset", Read::RlOffset,
            {TessaryPanel::Gonio, GONIOPANEL_BETA1RLOFFSET}),
    Setting("%d     ; Goniometer Setup No OAP Lower Limit Switch", Read::Int,
            {TessaryPanel::Gonio, GONIOPANEL_NOOAPLOWERLIMITSWITCH}),
    Setting("%d   ; Goniometer OAP 5th Axis Available", Read::Int, {TessaryPanel::Gonio, GONIOPANEL_OAP5THAXISAVAIL}),
    Setting("%d   ; Goniometer Setup OAP 5th Axis COM Port", Read::Int,
            {TessaryPanel::Gonio, GONIOPANEL_GONIOOAP5THCOMPORT}),
    Setting("%d   ; Goniometer Setup OAP 5th Axis Virtual Home Offset", Read::Int,
            {TessaryPanel::Gonio, GONIOPANEL_OAP5THVIRTHOMEOFFSET}),
    Setting("%d   ; Goniometer Setup OAP 5th Axis Motor Speed", Read::Int,
            {TessaryPanel::Gonio, GONIOPANEL_MOTORSPEED}),
    Setting("%d   ; Goniometer Setup OAP 5th Axis Home Motor Speed", Read::Int,
            {TessaryPanel::Gonio, GONIOPANEL_HOMERATE}),
    {"; Debug", Read::Debug},
};
// Counts every row, sections and the Debug row included; it sizes kKeys.
constexpr size_t kRowCount = std::size(kRows);

// ---- the table's own checks, at compile time --------------------------------------

constexpr size_t KeyAt(const char* format) {
    // Returns the index of the first ';', where the key starts. For "%.4f ; Headlamp Calibration
    // Standard Value" that is 5. A format with no ';' gives its own length, which yields an empty
    // key.
    size_t i = 0;
    while (format[i] && format[i] != ';') ++i;
    return i;
}

// The conversion a kind is written with.
constexpr char ConversionOf(Read read) {
    // Maps a kind to the conversion its format must use. Section and Debug fall to 0 because they
    // carry no conversion.
    switch (read) {
        case Read::Int:
        case Read::ModuleInt:
            return 'd';
        case Read::Float:
        case Read::Double:
        case Read::RlOffset:
        case Read::ColourFactor:
        case Read::IntegrationTime:
        case Read::ModuleFloat:
            // ColourFactor, IntegrationTime and ModuleFloat values all reach WriteRow as doubles,
            // so their formats must use f as well.
            return 'f';
        case Read::Text:
        case Read::OptionalText:
        case Read::Polynomial:
        case Read::SpectralFile:
        case Read::StrayLightFile:
            return 's';
        default:
            return 0;
    }
}

// A written row: one conversion of its kind, one to five blanks, then "; "
// and the key's words without a conversion.
constexpr bool RowIsSound(const Row& r) {
    // Section and Debug rows are only a title or a key, so they need merely start with ';' to give
    // a key at index 0.
    if (r.read == Read::Section || r.read == Read::Debug) return r.format[0] == ';';
    const char* f = r.format;
    size_t i = 0;
    // Walks the format as '%', an optional '.' with digits, then the conversion letter. For
    // example, "%.10f    ; Spexar ..." passes '%', '.', "10" and 'f', then counts four blanks.
    if (f[i++] != '%') return false;
    if (f[i] == '.') {
        ++i;
        while (f[i] >= '0' && f[i] <= '9') ++i;
        // A precision is accepted only for f conversions, so "%.2d" or "%.3s" fails here.
        if (ConversionOf(r.read) != 'f') return false;
    }
    if (f[i++] != ConversionOf(r.read)) return false;
    size_t blanks = 0;
    while (f[i] == ' ') ++i, ++blanks;
    // Rejects zero blanks, more than five, and a key not starting with "; ". So "%d;Key" fails on
    // blanks, and "%d      ; Key" with six blanks fails on the limit.
    if (blanks < 1 || blanks > 5 || f[i] != ';' || f[i + 1] != ' ') return false;
    // A second '%' in the key would become a conversion with no argument in WriteRow, so any '%'
    // from the ';' on fails the row.
    for (; f[i]; ++i)
        if (f[i] == '%') return false;
    return true;
}

// Requires every row to pass RowIsSound, the table to open with a Section, and exactly 12 Section
// rows.
constexpr bool TableIsSound() {
    size_t sections = 0;
    for (const Row& r : kRows) {
        if (!RowIsSound(r)) return false;
        sections += r.read == Read::Section;
    }
    return sections == 12 && kRows[0].read == Read::Section;
}
// Checked at compile time, so a malformed row stops the build rather than writing a bad line.
static_assert(TableIsSound(), "a row of the settings table does not match its kind");

// Every row's key (a section's is empty, so nothing matches it), and the
// keys that are written.
constexpr std::array<const char*, kRowCount> kKeys = [] {
    // Each key points into its row's own format, from the ';' on. So "%d   ; Detrix Samples" gives
    // "; Detrix Samples", and the Debug row's whole format "; Debug" is its key.
    std::array<const char*, kRowCount> keys{};
    for (size_t i = 0; i < kRowCount; ++i)
        keys[i] = kRows[i].read == Read::Section ? "" : kRows[i].format + KeyAt(kRows[i].format);
    return keys;
}();
// Counts the rows SaveSystemSettings writes a line for: every row except Sections and Debug.
constexpr size_t kWrittenCount = [] {
    size_t n = 0;
    for (const Row& r : kRows) n += r.read != Read::Section && r.read != Read::Debug;
    return n;
}();
// Keys of written rows in table order, as SystemSettingsKeys hands them out. n ends at
// kWrittenCount because both loops test the same condition.
constexpr std::array<const char*, kWrittenCount> kWrittenKeys = [] {
    std::array<const char*, kWrittenCount> keys{};
    size_t n = 0;
    for (size_t i = 0; i < kRowCount; ++i)
        if (kRows[i].read != Read::Section && kRows[i].read != Read::Debug) keys[n++] = kKeys[i];
    return keys;
}();

// ---- reading ----------------------------------------------------------------------

int Handle(Target t) { return t.panel == kNoPanel ? 0 : GetPanelHandle(t.panel); }

// Parses comma-separated coefficients into g_WavelengthPoly and their count into
// g_WavelengthPolyCount. It then pushes the table to the config page and shows the wavelengths at
// the first and last active pixel.
void ReadPolynomial(const std::string& value) {
    // Runs before parsing. Entries past the parsed count are not written by the loop below, so
    // they keep what they held after this call.
    Norvik_WavelengthCalibrationInitialize();
    // One value at the head, then one after each comma; the table holds five.
    size_t at = 0;
    int count = 0;
    // Example: "1.5,2.5,3.5" reads 1.5 at 0, finds ',' at 3 and reads 2.5 at 4, then finds ',' at
    // 7 and reads 3.5 at 8. The next find returns npos, so count ends at 3. An empty value still
    // reads once, so count is at least 1. Values past kWavelengthPolyTerms are ignored.
    while (count < kWavelengthPolyTerms) {
        g_WavelengthPoly[count++] = SettingsLineDouble(value.c_str() + at);
        at = value.find(',', at);
        if (at == std::string::npos) break;
        ++at;
    }
    g_WavelengthPolyCount = count;
    const int page = GetPanelHandle(TessaryPanel::SpectroConfigPage);
    // Passes all kWavelengthPolyTerms entries, not just the parsed count.
    Norvik_UpdateWavelengthCalibrationTable(page, g_WavelengthPoly, kWavelengthPolyTerms);
    // The order is one less than the number of coefficients read, so three coefficients give order
    // 2.
    const int order = g_WavelengthPolyCount - 1;
    const float first = static_cast<float>(WavelengthForPixelFromPolyCal(g_WavelengthPoly, order, 0));
    // Pixel 0 and the active length minus one bound the active array, so the two boxes show its
    // wavelength span.
    const float last =
        static_cast<float>(WavelengthForPixelFromPolyCal(g_WavelengthPoly, order, KvDACQGetArrayActiveLength() - 1));
    // The values pass through float first, so the boxes show single precision.
    ui::SetCtrlVal(page, NorvikSETCALI_Norvik_WLCAL_START, static_cast<double>(first));
    ui::SetCtrlVal(page, NorvikSETCALI_Norvik_WLCAL_END, static_cast<double>(last));
}

// Shows the path and its file name, then loads the stray-light matrix. If the load fails, both
// boxes are cleared and an error popup appears.
void ReadStrayLightFile(const Row& r, const std::string& path) {
    char name[kMaxFileName] = "";
    FileNameFromFullPath(path.c_str(), name);
    ui::ResetTextBox(Handle(r.name), r.name.control, name);
    ui::ResetTextBox(Handle(r.target), r.target.control, path.c_str());
    // A path of three characters or fewer stays in the boxes with no load attempt, so an empty row
    // raises no error. A return of 1 from StrayLightInitialize is taken as success and leaves the
    // boxes filled.
    if (path.size() <= 3 || StrayLightInitialize(path.c_str()) == 1) return;
    ui::ResetTextBox(Handle(r.name), r.name.control, "");
    ui::ResetTextBox(Handle(r.target), r.target.control, "");
    ui::MessagePopup("Error Loading Stray Light File", "Error occured loading Stray Light File");
}

// Applies one matched line to its row's destination. keyAt, as MatchSettingsKey sets it, bounds
// the value part of line for the text and polynomial kinds.
void ApplyRow(const Row& r, const char* line, size_t keyAt) {
    // Computed for every kind. For module and Debug rows, target is kNoPanel, so this is 0 and
    // goes unused.
    const int panel = Handle(r.target);
    switch (r.read) {
        case Read::Int:
            ui::SetCtrlVal(panel, r.target.control, SettingsLineInt(line));
            break;
        case Read::Float:
        case Read::ColourFactor:
            // Parsed as float and then widened, so "0.123456789" shows as the nearest float rather
            // than the nearest double.
            ui::SetCtrlVal(panel, r.target.control, static_cast<double>(SettingsLineFloat(line)));
            break;
        case Read::RlOffset: {
            float offset = SettingsLineFloat(line);
            // Example: 6.2 or -5.5 becomes 0. But 4.9 and -5.0 are kept, because the test is
            // strictly greater than kLargestRlOffset.
            if (std::fabs(offset) > kLargestRlOffset) offset = 0.0f;
            ui::SetCtrlVal(panel, r.target.control, static_cast<double>(offset));
            break;
        }
        case Read::Double:
        case Read::IntegrationTime:
            // For IntegrationTime, target is the last-saved box, so loading restores that box and
            // leaves the current integration time control alone.
            ui::SetCtrlVal(panel, r.target.control, SettingsLineDouble(line));
            break;
        case Read::Text:
        case Read::OptionalText:
            ui::ResetTextBox(panel, r.target.control, SettingsLineText(line, keyAt).c_str());
            break;
        case Read::Polynomial:
            // Only the first keyAt characters of the line are parsed, so the key text never feeds
            // a coefficient.
            ReadPolynomial(std::string(line, keyAt));
            break;
        case Read::SpectralFile:
            // Receives the name, path and header boxes plus the whole line and the row's key,
            // which is the same text kKeys holds for this row.
            parseStrSpectralFileToTextBoxes({Handle(r.name), r.name.control}, {panel, r.target.control},
                                            {Handle(r.header), r.header.control}, line, r.format + KeyAt(r.format));
            break;
        case Read::StrayLightFile:
            ReadStrayLightFile(r, SettingsLineText(line, keyAt));
            break;
        // Writes straight into the global through the row's pointer, so nothing on screen changes.
        case Read::ModuleInt:
            *r.intValue = SettingsLineInt(line);
            break;
        case Read::ModuleFloat:
            *r.floatValue = SettingsLineFloat(line);
            break;
        case Read::Debug:
            // Any line matching the Debug key calls SetSendCommToFile(1). A file written by
            // SaveSystemSettings never holds that line.
            SetSendCommToFile(1);
            break;
        case Read::Section:
            break;
    }
}

// ---- writing ----------------------------------------------------------------------

// One line with the row's own format (a constant of the table above).
void WriteRow(std::FILE* file, const char* format, ...) {
    // TextValue clips text values to kSettingsTextMax, leaving 256 characters for the conversion,
    // blanks and key. vsnprintf truncates anything longer.
    char text[kSettingsTextMax + 256];
    va_list args;
    va_start(args, format);
    {
        // Formatting runs inside this guard's scope, so numbers take the numeric locale it
        // selects. The guard ends before WriteSettingsLine runs.
        win::NumericLocaleGuard c;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // format is always a table constant checked by the static_assert, which is why the
        // non-literal-format warning is silenced only around this call.
        std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
    }
    // args is consumed once by vsnprintf, so it is ended here with no va_copy needed.
    va_end(args);
    WriteSettingsLine(file, "%s", text);
}

// Returns only the box's first line, clipped to kSettingsTextMax characters. A path 10 characters
// over the limit loses its last 10.
std::string TextValue(Target t) {
    std::string text = TextBoxFirstLine(Handle(t), t.control);
    if (text.size() > static_cast<size_t>(kSettingsTextMax)) text.resize(kSettingsTextMax);
    return text;
}

// True only when the line-count call succeeds, returning 0 or more, and the box has at least one
// line. A failed call counts as empty.
bool HoldsLine(Target t) {
    int lines = 0;
    return ui::GetNumTextBoxLines(Handle(t), t.control, &lines) >= 0 && lines > 0;
}

// Refreshes g_WavelengthPoly and its count from the calibration table, then joins the coefficients
// in %e form with commas, the shape ReadPolynomial splits. For example, {400, 0.5} becomes
// "4.000000e+02,5.000000e-01", and a count of 0 gives an empty string.
std::string PolynomialValue() {
    Norvik_GetWavelengthCalibrationTable(g_WavelengthPoly, &g_WavelengthPolyCount, 1);
    std::string value;
    // Held for the whole loop, so every snprintf uses the same numeric locale.
    win::NumericLocaleGuard c;
    for (int i = 0; i < g_WavelengthPolyCount; ++i) {
        char number[64];
        std::snprintf(number, sizeof number, "%e", g_WavelengthPoly[i]);
        if (i > 0) value += ',';
        value += number;
    }
    return value;
}

// Writes one row's current value, taken from its control, its global or the calibration source.
// Debug and an empty OptionalText add no line.
void WriteRowValue(std::FILE* file, const Row& r) {
    const int panel = Handle(r.target);
    switch (r.read) {
        case Read::Section:
            // Writes an empty line and then the title, so each section in the file is set off by a
            // blank line.
            WriteSettingsLine(file, "%s", "");
            WriteSettingsLine(file, "%s", r.format);
            break;
        case Read::Int: {
            int value = 0;
            // Read as int to match the %d that RowIsSound checked this row's format uses.
            ui::GetCtrlVal(panel, r.target.control, &value);
            WriteRow(file, r.format, value);
            break;
        }
        case Read::Float:
        case Read::RlOffset: {
            float value = 0;
            ui::GetCtrlVal(panel, r.target.control, &value);
            // Widened to double because %f consumes a double from the variadic arguments.
            WriteRow(file, r.format, static_cast<double>(value));
            break;
        }
        case Read::Double: {
            double value = 0;
            ui::GetCtrlVal(panel, r.target.control, &value);
            WriteRow(file, r.format, value);
            break;
        }
        case Read::IntegrationTime: {
            double value = 0;
            // Copies the current integration time (name) into the last-saved box (target), then
            // reads it back. The file and that box therefore hold the same value, as the control
            // stores it.
            ui::GetCtrlVal(Handle(r.name), r.name.control, &value);
            ui::SetCtrlVal(panel, r.target.control, value);
            ui::GetCtrlVal(panel, r.target.control, &value);
            WriteRow(file, r.format, value);
            break;
        }
        case Read::OptionalText:
            // An OptionalText box with no lines writes no row at all. On the next load no line
            // matches that key, so the control keeps its value.
            if (!HoldsLine(r.target)) break;
            [[fallthrough]];
        case Read::Text:
        case Read::SpectralFile:
        case Read::StrayLightFile:
            // File kinds write only the full path box. Their name and header boxes are filled from
            // this line on load.
            WriteRow(file, r.format, TextValue(r.target).c_str());
            break;
        case Read::ColourFactor:
            // Takes the value from the colour correction itself, not from the panel control that
            // loading sets.
            WriteRow(file, r.format, static_cast<double>(ColorCorrectionGetValue(r.colour, nullptr)));
            break;
        case Read::Polynomial:
            WriteRow(file, r.format, PolynomialValue().c_str());
            break;
        case Read::ModuleInt:
            // Writes the global the row points at, which holds what was last loaded or 0.
            WriteRow(file, r.format, *r.intValue);
            break;
        case Read::ModuleFloat:
            WriteRow(file, r.format, static_cast<double>(*r.floatValue));
            break;
        case Read::Debug:
            break;
    }
}

}  // namespace

// Reads the file line by line and applies each line whose key matches a row, in file order. A key
// that appears twice therefore ends with its last value, and unmatched lines are skipped. Returns
// -1 when the file cannot be opened and 1 otherwise, even if no line matched.
int LoadSystemSettings(void) {
    std::FILE* file = win::OpenRegularFile(kSettingsFile, "rb");
    if (!file) return -1;
    std::string line;
    while (ReadSettingsLine(file, &line)) {
        size_t keyAt = 0;
        const int k = MatchSettingsKey(line.c_str(), kKeys, &keyAt);
        // k indexes kRows directly because kKeys was built in the same order.
        if (k >= 0) ApplyRow(kRows[k], line.c_str(), keyAt);
    }
    std::fclose(file);
    return 1;
}

// Writes the frame head, every row in table order and the closing text through a
// SettingsFileWriter. Returns 1 only when Commit succeeds, and -1 if the file cannot be opened or
// committed.
int SaveSystemSettings(void) {
    SettingsFileWriter writer(kSettingsFile);
    std::FILE* file = writer.file();
    if (!file) return -1;
    const std::string title = std::string("; ") + kProgramName + " Software Settings";
    // The version line follows the row shape: a value, a blank, "; " and a label.
    const std::string version = std::string(kProgramVersionText) + " ; SW Version";
    WriteSettingsFrameHead(file, title.c_str(), version.c_str());
    // Each row writes its own value. For IntegrationTime this also updates the last-saved box on
    // screen.
    for (const Row& r : kRows) WriteRowValue(file, r);
    WriteSettingsFrameTail(file, kClosingText);
    return writer.Commit() ? 1 : -1;
}

// Returns the Clip Negatives value as last loaded, or 0 if no loaded file has set it.
int RetrieveClipZerosFlag(void) { return g_ClipNegatives; }

// Returns the Redistribute Negative Values setting as last loaded, or 0 if no loaded file has set
// it.
int RetrieveNVISDistributeNegatives(void) { return g_NvisRedistributeNegatives; }

// Copies all four Scale WL Region values at once. Every pointer is written, so none may be null.
void retrieveScaleWlRegionVariables(int* enabled, float* minimum, float* maximum, float* factor) {
    *enabled = g_ScaleWlRegionEnabled;
    *minimum = g_ScaleWlRegionMin;
    *maximum = g_ScaleWlRegionMax;
    *factor = g_ScaleWlRegionFactor;
}

// Holds only the keys SaveSystemSettings writes, in file order; Section titles and the Debug key
// are left out.
std::span<const char* const> SystemSettingsKeys(void) { return kWrittenKeys; }
