// The main menu bar, the buttons of the main panel and of the set-up panel,
// and the small panels of the main module (debug, status, About).
#include <cstdio>
#include <string>

#include "analysis_settings.h"
#include "cie1931_diagram.h"
#include "detrix_detector_interface.h"
#include "platform/ui/ui.h"
#include "spectral_data_files.h"
#include "spexarinterface.h"
#include "tessary_common.h"
#include "tessary_goniometer.h"
#include "tessary_macro.h"
#include "tessary_main.h"
#include "tessary_main_panel.h"
#include "tessary_measurement.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "tessary_version.h"
#include "workspace/workspace_main.h"

namespace {

// The About panel is loaded from this resource file each time HelpAbout runs.
constexpr const char kMainFile[] = "Tessary UserInterface.uir";

// Every callback below acts only on the commit event. Any other event returns 0 and does nothing.
bool Committed(int event) { return event == ui::event::Commit; }

// Handles are looked up on each call, not cached.
int Main() { return GetPanelHandle(TessaryPanel::Main); }
int Setup() { return GetPanelHandle(TessaryPanel::Setup); }

// Line 0 of a set-up box, or the program's folder when the box is empty.
std::string FolderOrProgram(int control) {
    std::string folder = TextBoxFirstLine(Setup(), control);
    // When the box's first line is empty, the program's project folder is used instead, so a
    // dialog never starts from an empty path.
    if (folder.empty()) {
        char dir[kMaxPathName] = "";
        __GetProjectDir(dir);
        folder = dir;
    }
    return folder;
}

// The main panel's macro boxes from the measurement's macro, then a full refresh.
void ShowMacro() {
    const MacroRecord& macro = g_Measurement.macro;
    // The three boxes are written before the refresh because RefreshMainPanel reads
    // PANEL_MEASURECALTOUSE to judge the calibration flag.
    ui::SetCtrlVal(Main(), PANEL_MACROLENGTH, macro.count);
    ui::SetCtrlVal(Main(), PANEL_MACROUNIT, macro.unit);
    ui::SetCtrlVal(Main(), PANEL_MEASURECALTOUSE, macro.calibration);
    RefreshMainPanel(1);
}

// Reads the macro whose file name the record holds; a failure is reported and
// empties the name and the main panel's box. True when it was read.
bool ReadMeasurementMacro() {
    MacroRecord& macro = g_Measurement.macro;
    // A ReadMacroFile result of 1 or more is success; 0 or a negative result is failure.
    if (ReadMacroFile(&macro) >= 1) return true;
    ui::MessagePopup("Invalid Macro File", "Error Loading Macro File.  File name will be cleared.");
    // Setting the first character to zero makes the record's name an empty string. The count and
    // unit are not touched here.
    macro.fileName[0] = '\0';
    ui::ResetTextBox(Main(), PANEL_MACROFILENAME, "");
    return false;
}

void SetMacroFileName(const std::string& path) {
    MacroRecord& macro = g_Measurement.macro;
    // snprintf cuts a path that is longer than the record's buffer and always terminates it.
    std::snprintf(macro.fileName, sizeof macro.fileName, "%s", path.c_str());
}

// A folder dialog that starts in the folder a box names and puts the choice into it.
void SelectFolderInto(int control, const std::string& start, const char* title) {
    std::string folder;
    // A dialog result of 1 is a chosen folder. On any other result the box keeps its text.
    if (ui::DirSelectPopup(start.c_str(), title, true, true, &folder) == 1) ui::ResetTextBox(Setup(), control, folder.c_str());
}

// Shared body of the four Clear buttons on the set-up panel.
int ClearBox(int event, int control) {
    if (Committed(event)) ui::ResetTextBox(Setup(), control, "");
    return 0;
}

}  // namespace

// ---- main menu bar -------------------------------------------------------------------

void Exit(int, int, void*, int) { Cleanup(); }

void AnalysisSetup(int, int, void*, int) { AnalysisSetup_ShowPanel(); }

void SetupMain(int, int, void*, int) { ui::DisplayPanel(Setup()); }

void CIEDiagram(int, int, void*, int) { CIEDiagramShow(0, 0, 0); }

void WorkspaceCallback(int, int, void*, int) {
    AnalysisSelection selection{};
    AnalysisSetup_GetPanelSettings(&selection);
    WorkspaceSetDefaultDirectory(nullptr);
    WorkspaceDisplayPanel(nullptr);
}

void HelpAbout(int, int, void*, int) {
    // The panel is loaded again on every menu selection and shown as a modal popup; AboutDone
    // takes it down.
    const int about = ui::LoadPanel(g_PanelParent, kMainFile, ABOUTPANEL);
    // A negative handle is the load's error result.
    if (about < 0) {
        ui::MessagePopup("Error loading About Panel", "Unexpected error occured attempting to load About panel?");
        return;
    }
    ui::SetCtrlVal(about, ABOUTPANEL_ABOUTVERSION, kProgramVersionText);
    ui::InstallPopup(about);
}

int AboutDone(int, int, int event, void*, int, int) {
    if (Committed(event)) ui::RemovePopup(1);
    return 0;
}

// ---- main panel ----------------------------------------------------------------------

int Done(int, int, int event, void*, int, int) {
    // Same effect as the Exit menu item: Cleanup on commit.
    if (Committed(event)) Cleanup();
    return 0;
}

int MacroSelectFile(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    // The dialog starts in the set-up panel's macro folder, or in the program folder when that box
    // is empty.
    const std::string folder = FolderOrProgram(SETUPPANEL_MACROPATH);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    // A result of 1 means a file was chosen. The name is stored first because ReadMeasurementMacro
    // reads the file that the record names.
    if (LoadFileSelect(folder.c_str(), "*.csv", "*.csv", "Macro", path) == 1) {
        SetMacroFileName(path);
        // The file box gets the path only after a successful read; on failure ReadMeasurementMacro
        // has already emptied it.
        if (ReadMeasurementMacro()) ui::ResetTextBox(Main(), PANEL_MACROFILENAME, path);
    }
    // This runs whether or not a file was picked, so a cancelled dialog still redraws the boxes
    // from the record as it stands.
    ShowMacro();
    GoniometerUpdatePosition(1);
    return 0;
}

int MacroSelectFileClear(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    MacroRecord& macro = g_Measurement.macro;
    macro.fileName[0] = '\0';
    // A count of 0 keeps Start dimmed, because RefreshMainPanel requires a macro count of at least
    // 1.
    macro.count = 0;
    ui::ResetTextBox(Main(), PANEL_MACROFILENAME, "");
    ui::SetCtrlVal(Main(), PANEL_MACROUNIT, 0);
    RefreshMainPanel(1);
    return 0;
}

int MacroFileEdit(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    // The typed name is taken from the box's first line and handed to MacroFileLoadExternal, then
    // read into the record. A failed read clears both the name and the box.
    SetMacroFileName(TextBoxFirstLine(Main(), PANEL_MACROFILENAME));
    MacroFileLoadExternal(g_Measurement.macro.fileName);
    ReadMeasurementMacro();
    ShowMacro();
    return 0;
}

int MacroUnitChange(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    RefreshMainPanel(1);
    // After the refresh, the positions of all four axes (0 to 3) are updated.
    for (int axis = 0; axis < 4; ++axis) GoniometerUpdatePosition(axis);
    return 0;
}

int CalibrationToUse(int, int, int event, void*, int, int) {
    if (Committed(event)) RefreshMainPanel(1);
    return 0;
}

int DetectorConnect(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    int sensor = 0;
    // The sensor value picks the instrument: 0 is the detector head, 1 the spectroradiometer. Any
    // other value connects nothing but still refreshes the panel.
    ui::GetCtrlVal(Setup(), SETUPPANEL_SENSOR, &sensor);
    // The instrument's own button callback, as its commit with no panel or control.
    if (sensor == 0)
        DetrixOpenCloseComm(0, 0, ui::event::Commit, nullptr, 0, 0);
    else if (sensor == 1)
        Norvik_OnOffLine(0, 0, ui::event::Commit, nullptr, 0, 0);
    RefreshMainPanel(1);
    return 0;
}

int BackgroundSubtract(int panel, int control, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    int mode = 0;
    // Mode 1 subtracts the backgrounds already stored in the macro, while mode 2 has
    // ExecuteMeasurement collect fresh ones first. So only mode 1 warns.
    ui::GetCtrlVal(panel, control, &mode);
    if (mode == 1)
        ui::MessagePopup("Background Check",
                         "It is recommended you review the stored background values before proceeding!");
    return 0;
}

int MsrDescriptionClr(int, int, int event, void*, int, int) {
    if (Committed(event)) ui::ResetTextBox(Main(), PANEL_MSRDESCRIPTION, "");
    return 0;
}

int ClearMeasureStats(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    // Only the box and the number display are reset; g_Measurement.pointsDone is left as it is.
    ui::ResetTextBox(Main(), PANEL_MEASUREMENTSTATS, "");
    ui::SetCtrlVal(Main(), PANEL_MEASUREMENTNUMBER, 0);
    return 0;
}

int StartNewDataFile(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    // Only a refresh and event processing. Whether the next run starts a new summary file is
    // decided in ExecuteMeasurement.
    RefreshMainPanel(1);
    ui::ProcessSystemEvents();
    return 0;
}

int DebugPanel(int, int, int event, void*, int, int) {
    if (Committed(event)) ui::DisplayPanel(GetPanelHandle(TessaryPanel::Debug));
    return 0;
}

// ---- set-up panel ----------------------------------------------------------------------

int DataPathSelect(int, int, int event, void*, int, int) {
    // The dialog starts at the box's current folder, or at the program folder when the box is
    // empty.
    if (Committed(event))
        SelectFolderInto(SETUPPANEL_DATAPATH, FolderOrProgram(SETUPPANEL_DATAPATH), "Select Data File Directory");
    return 0;
}

int MacroPathSelect(int, int, int event, void*, int, int) {
    if (Committed(event))
        SelectFolderInto(SETUPPANEL_MACROPATH, FolderOrProgram(SETUPPANEL_MACROPATH), "Select Macro File Directory");
    return 0;
}

int CalibrationPathSelect(int, int, int event, void*, int, int) {
    if (Committed(event))
        SelectFolderInto(SETUPPANEL_CALIBRATIONPATH, FolderOrProgram(SETUPPANEL_CALIBRATIONPATH),
                         "Select Calibration File Directory");
    return 0;
}

int SelectExcelPath(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    char program[kMaxPathName] = "";
    // This box's dialog always starts from the program's folder, unlike the other three, which
    // start from their own contents.
    __GetProjectDir(program);
    SelectFolderInto(SETUPPANEL_EXCELPATH, program, "Select Excel Directory");
    return 0;
}

int DataPathClear(int, int, int event, void*, int, int) { return ClearBox(event, SETUPPANEL_DATAPATH); }
int MacroPathClear(int, int, int event, void*, int, int) { return ClearBox(event, SETUPPANEL_MACROPATH); }
int CalClearFile(int, int, int event, void*, int, int) { return ClearBox(event, SETUPPANEL_CALIBRATIONPATH); }
int ExcelClearPath(int, int, int event, void*, int, int) { return ClearBox(event, SETUPPANEL_EXCELPATH); }

int GeometryChange(int, int, int event, void*, int, int) {
    // Only a warning. The geometry itself is read from the set-up panel when a measurement starts.
    if (Committed(event)) ui::MessagePopup("Geometry Change", "Please verify Macro Files match geometry selection.");
    return 0;
}

int UnitsSetup(int, int, int event, void*, int, int) {
    if (Committed(event))
        ui::MessagePopup("*** WARNING ***", "Changing units will require recalibrating entire system.");
    return 0;
}

int SetupDone(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    // The panel is hidden and then fully refreshed, so units or sensor changes made on the set-up
    // panel show on the main panel.
    ui::HidePanel(Setup());
    RefreshMainPanel(1);
    return 0;
}

// ---- debug and status panels ------------------------------------------------------------

int DebugPanelDone(int, int, int event, void*, int, int) {
    if (Committed(event)) ui::HidePanel(GetPanelHandle(TessaryPanel::Debug));
    return 0;
}

// Hidden, not discarded: later status notices show the panel again.
int Hide(int panel, int, int event, void*, int, int) {
    // The handle is that of the panel that fired, so one callback hides whichever panel it is
    // attached to.
    if (Committed(event)) ui::HidePanel(panel);
    return 0;
}
