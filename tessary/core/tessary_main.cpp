/*
 * Runs the program from start to exit. TessaryMain starts the user-interface layer and routes the
 * libraries' message boxes to its popups. It then initialises the modules and loads the start-up
 * panels from the kLoads table in a fixed order through the replaceable g_Loader, reads the
 * settings, shows the panels and runs g_EventLoop; afterwards it ends the thread pool and restores
 * the earlier message sink. Cleanup raises the shutting-down flag, takes instruments off line,
 * saves settings and panel state, ends the pool before discarding panels, and quits the event
 * loop. The three flags here are read elsewhere through ShuttingDown, AdvancedUser and
 * GoniometerManualMode.
 */
#include "tessary_main.h"

#include <sys/stat.h>

#include <cstdio>
#include <iterator>

#include "analysis_settings.h"
#include "angle_systems.h"
#include "detrix_detector.h"
#include "detrix_detector_interface.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_setup.h"
#include "measurement_history_interface.h"
#include "nvis/nvis_analysis.h"
#include "platform/ui/controls.h"
#include "platform/ui/thread_pool.h"
#include "platform/ui/ui.h"
#include "platform/win/crt_rand.h"
#include "platform/win/message_box.h"
#include "spexar_pexa.h"
#include "spexarinterface.h"
#include "tessary_calibration.h"
#include "tessary_common.h"
#include "tessary_loadsystemsettings.h"
#include "tessary_macro.h"
#include "tessary_main_panel.h"
#include "tessary_measurement.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

// Set to 1 by Cleanup as its first step and never cleared here.
int g_ShuttingDown = 0;
int g_AdvancedUser = 0;
// Copied from the set-up panel's switch by CheckGUIManualMode; 0 shows the goniometer buttons.
int g_GoniometerManualMode = 0;

constexpr const char kMainFile[] = "Tessary UserInterface.uir";
constexpr const char kDetectorFile[] = "Detrix Detector Interface.uir";
constexpr const char kSpexarFile[] = "SpexarInterface.uir";
// The program panel's state, with the start counter, in the working folder.
constexpr const char kProgramPanelState[] = "Tessary.pan";
constexpr int kRandomSeed = 100;
constexpr const char kPanelLoadError[] = "Panel Load Error";

// Start-up's panel loads in their order: what a failing load does is ending
// start-up without a message, ending it after a popup, or nothing (the handle
// keeps the negative result).
enum class PanelLoadFailure { Silent, Report, Unchecked };
// One row of the start-up table: which resource of which file fills which panel slot, and how a
// failed load is treated.
struct StartupPanelLoad {
    const char* file;
    int resource;
    TessaryPanel handle;
    PanelLoadFailure failure;
    const char* title;  // of the popup of a reported failure
    const char* text;
};
using F = PanelLoadFailure;
using P = TessaryPanel;
// TessaryMain loads these by index, so the order of the rows must match the Load enum below.
constexpr StartupPanelLoad kLoads[] = {
    {kMainFile, PANEL, P::Main, F::Silent, nullptr, nullptr},
    {kMainFile, SETUPPANEL, P::Setup, F::Report, kPanelLoadError, "Error occured attempting to load settings panel??"},
    {kMainFile, CALPANEL, P::Cal, F::Report, kPanelLoadError, "Error occured attempting to load Calibration panel??"},
    {kMainFile, GONIOPANEL, P::Gonio, F::Report, kPanelLoadError,
     "Error occured attempting to load Goniometer Setup panel??"},
    {kMainFile, PROGRAMPNL, P::Program, F::Silent, nullptr, nullptr},
    {kDetectorFile, DetrixPNL, P::Detector, F::Report, kPanelLoadError, "Error occured loading Detrix Panel"},
    {kMainFile, PNLANALYS, P::AnalysisView, F::Unchecked, nullptr, nullptr},
    {kMainFile, STATUSPNL, P::Status, F::Unchecked, nullptr, nullptr},
    // The fifth axis's panel is loaded twice; the second handle is kept.
    {kMainFile, OAP5THAXIS, P::FifthAxis, F::Report, "OAP5thAxis Panel Load", "Unable to Load OAP 5th Axis Panel?"},
    {kMainFile, OAP5THAXIS, P::FifthAxis, F::Report, kPanelLoadError, "Error occured loading OAP5th Axis Text Panel"},
    // A second instance of the spectroradiometer's collection panel replaces its handle.
    {kSpexarFile, PNLMSRCOLL, P::Collection, F::Report, kPanelLoadError,
     "Error occured attempting to load Spexar Measurement Collection panel??"},
    {kMainFile, DEBUGPANEL, P::Debug, F::Unchecked, nullptr, nullptr},
    {kDetectorFile, COLORPNL, P::ColorCorrection, F::Report, kPanelLoadError,
     "Error occured loading Detrix Color Correction Panel"},
};
// Indices into kLoads, in their order.
enum Load : int {
    kLoadMain, kLoadSetup, kLoadCal, kLoadGonio, kLoadProgram, kLoadDetector, kLoadAnalysisView, kLoadStatus,
    kLoadFifthAxis, kLoadFifthAxisAgain, kLoadCollection, kLoadDebug, kLoadColorCorrection, kLoadCount,
};
// Keeps the enum and the table the same length: a row added without an index fails to compile.
static_assert(kLoadCount == std::size(kLoads));

int DefaultEventLoop() { return ui::RunUserInterface(); }

// Both can be replaced through the setters below; a null argument restores these defaults.
TessaryPanelLoader g_Loader = ui::LoadPanel;
TessaryEventLoop g_EventLoop = DefaultEventLoop;

// One load of the table; false when start-up must end.
bool LoadStartupPanel(Load which) {
    // The handle is stored before the check, so a failed load leaves its negative result in the
    // slot. A result of 0 also counts as a failure, because the test is > 0. Example: if the Setup
    // load returns -3, the slot holds -3, the popup is shown and false is returned, so TessaryMain
    // returns -1.
    const StartupPanelLoad& load = kLoads[which];
    const int handle = g_Loader(g_PanelParent, load.file, load.resource);
    SetPanelHandle(load.handle, handle);
    if (handle > 0 || load.failure == F::Unchecked) return true;
    if (load.failure == F::Report) ui::MessagePopup(load.title, load.text);
    return false;
}

// The libraries' message boxes as popups of the user-interface layer: a box
// with one button is a message, one with two or more a question whose Yes is
// the box's first button and No its second.
class UserInterfaceMessageSink : public win::MessageSink {
public:
    // Only the low four bits of the box type pick the button set. For MB_YESNO, a confirm answered
    // 1 gives IDYES and anything else gives IDNO. A type matching no row, such as a single OK
    // button, becomes a plain message and returns IDOK.
    int Show(const win::MessageBoxRequest& box) override {
        struct Answers {
            unsigned buttons;
            int yes, no;
        };
        static constexpr Answers kQuestions[] = {
            {win::MB_OKCANCEL, win::IDOK, win::IDCANCEL},     {win::MB_ABORTRETRYIGNORE, win::IDABORT, win::IDRETRY},
            {win::MB_YESNOCANCEL, win::IDYES, win::IDNO},     {win::MB_YESNO, win::IDYES, win::IDNO},
            {win::MB_RETRYCANCEL, win::IDRETRY, win::IDCANCEL},
        };
        for (const Answers& q : kQuestions)
            if ((box.type & 0xFu) == q.buttons)
                return ui::ConfirmPopup(box.caption.c_str(), box.text.c_str()) == 1 ? q.yes : q.no;
        ui::MessagePopup(box.caption.c_str(), box.text.c_str());
        return win::IDOK;
    }
    // The user-interface layer has no sound.
    void Beep(unsigned) override {}
};

// Steps 25 of start-up and of the panel's got-focus check: the macro named on
// the main panel, or the popup and an empty name.
void ReloadMacroNamedOnPanel() {
    const int main = GetPanelHandle(TessaryPanel::Main);
    int lines = 0;
    // A box that cannot be read or has no lines leaves the macro record untouched.
    if (ui::GetNumTextBoxLines(main, PANEL_MACROFILENAME, &lines) < 0 || lines < 1) return;
    MacroRecord& macro = g_Measurement.macro;
    // snprintf cuts the name to the record's buffer and always terminates it.
    std::snprintf(macro.fileName, sizeof macro.fileName, "%s", TextBoxFirstLine(main, PANEL_MACROFILENAME).c_str());
    // A result of 1 or more is success; anything lower clears the name in both the record and the
    // box.
    if (ReadMacroFile(&macro) >= 1) return;
    ui::MessagePopup("Invalid Macro File", "Error Loading Macro File.  File name will be cleared.");
    macro.fileName[0] = '\0';
    ui::ResetTextBox(main, PANEL_MACROFILENAME, "");
}

// The control is both hidden and dimmed, so it can be neither seen nor operated.
void SetHiddenAndDimmed(int panel, int control) {
    ui::SetCtrlAttribute(panel, control, ui::Attr::Visible, 0);
    ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, 1);
}

// stat also succeeds for a plain file, so a file with a folder's name counts as present.
bool Exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

// These are parallel arrays: the path of folder i goes into set-up box i.
constexpr const char* kDefaultFolders[] = {"Data", "Macros", "Calibration"};
constexpr int kDefaultFolderBoxes[] = {SETUPPANEL_DATAPATH, SETUPPANEL_MACROPATH, SETUPPANEL_CALIBRATIONPATH};

}  // namespace

void TessaryMainSetPanelLoader(TessaryPanelLoader loader) { g_Loader = loader ? loader : ui::LoadPanel; }
void TessaryMainSetEventLoop(TessaryEventLoop loop) { g_EventLoop = loop ? loop : DefaultEventLoop; }

int ShuttingDown() { return g_ShuttingDown; }
int AdvancedUser() { return g_AdvancedUser; }
int GoniometerManualMode() { return g_GoniometerManualMode; }

int TessaryMain(int argc, char** argv) {
    // A failure here returns before any sink is installed, so there is nothing to restore.
    if (ui::InitUserInterface(argc, argv) < 0) return -1;
    // Static, so the object handed to the message layer outlives this call.
    static UserInterfaceMessageSink sink;
    win::MessageSink* const previousSink = win::SetMessageSink(&sink);
    // Running start-up inside a lambda sends every early return of -1 through the restore of the
    // sink below.
    const int result = [] {
        win::srand(kRandomSeed);
        Spexar_LoadPanels();
        IndexerInitializeVariables();
        InitializeMeasurementVariables(&g_Measurement);
        KvDACQInitSettings();
        Norvik_WavelengthCalibrationInitialize();
        DetrixInitVariables();

        // Short-circuit evaluation skips the later loads after the first failure.
        if (!LoadStartupPanel(kLoadMain) || !LoadStartupPanel(kLoadSetup) || !LoadStartupPanel(kLoadCal)) return -1;
        CalPanelInitialize();
        if (!LoadStartupPanel(kLoadGonio)) return -1;
        const int main = GetPanelHandle(TessaryPanel::Main);
        InitializePanel();
        GoniometerSetMinMaxAngles(main, PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2,
                                  PANEL_GONIOMETERAXIS3);
        if (!LoadStartupPanel(kLoadProgram)) return -1;
        // The spectroradiometer panel is not in kLoads; its two test switches are cleared before
        // it can be shown.
        const int spectro = GetPanelHandle(TessaryPanel::Spectro);
        ui::SetCtrlVal(spectro, NorvikPANEL_WLCALTEST, 0);
        ui::SetCtrlVal(spectro, NorvikPANEL_FLATSCANTEST, 0);
        if (!LoadStartupPanel(kLoadDetector)) return -1;
        DetrixLoadInterfacePanel();
        AnalysisSetup_LoadPanel(g_PanelParent);
        // The results are ignored; Unchecked rows always return true.
        LoadStartupPanel(kLoadAnalysisView);
        LoadStartupPanel(kLoadStatus);
        // Both loads must succeed, and the second handle overwrites the first in the FifthAxis
        // slot.
        if (!LoadStartupPanel(kLoadFifthAxis) || !LoadStartupPanel(kLoadFifthAxisAgain)) return -1;
        NVIS_InitializePanel(g_PanelParent);
        ui::DeleteGraphPlot(spectro, NorvikPANEL_GRAPH, -1, ui::kDrawImmediate);
        NorvikRefreshGUI();
        UpdateNorvikGraph();
        if (!LoadStartupPanel(kLoadCollection)) return -1;
        LoadStartupPanel(kLoadDebug);
        if (!LoadStartupPanel(kLoadColorCorrection)) return -1;

        // A settings failure is reported, but start-up carries on.
        if (LoadSystemSettings() < 1)
            ui::MessagePopup("Error Loading System Settings",
                             "Error occured loading system settings.  Please verify all settings");
        LoadPhotoreceptorCalibrationFiles();
        int sensor = 0;
        ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_SENSOR, &sensor);
        // A sensor value of 0 shows the detector's panel; any other value shows the
        // spectroradiometer's panel.
        if (sensor == 0)
            DetrixDisplayInterfacePanel();
        else
            ui::DisplayPanel(spectro);
        ui::DisplayPanel(main);
        // Runs unconditionally, so the advanced controls start hidden.
        AdvancedUserOptions();
        // Runs after the program panel is loaded, because that panel holds the start counter.
        ProgramFirstStart();
        GoniometerUpdateOAPValues();
        NVIS_InitializePanel(g_PanelParent);
        MeasurementHistory_LoadPanel(g_PanelParent);
        ReloadMacroNamedOnPanel();
        const int spectroMenu = ui::GetPanelMenuBar(spectro);
        ui::SetMenuBarAttribute(spectroMenu, MENUNorvik_VIEW_STRAYLIGHT, ui::Attr::Dimmed, 1);
        ui::SetMenuBarAttribute(spectroMenu, MENUNorvik_VIEW_ANALYSIS, ui::Attr::Dimmed, 1);
        RefreshMainPanel(1);
        CheckGUIManualMode();
        // Blocks until the user interface quits, which Cleanup brings about; its return value is
        // not used.
        g_EventLoop();
        // However the loop ended, no pool thread outlives what it touches.
        ui::EndThreadPool();
        return 0;
    }();
    // The previous sink comes back after success and failure alike.
    win::SetMessageSink(previousSink);
    return result;
}

void Cleanup() {
    // Raised first, so refreshes triggered during the exit touch no panel.
    g_ShuttingDown = 1;
    DetrixOffLine();
    KvDACQCloseComm();
    // The indexer's port stays open: the process ends next.
    OAP5thAxisTerminate();
    OAP5thAxisPutOffLine();
    // A save failure is reported, and the exit carries on.
    if (SaveSystemSettings() < 1) ui::MessagePopup("System Settings Not Saved", "Error Saving System Settings");
    DetrixCloseInterfacePanel();
    // The saved state carries the start counter that ProgramFirstStart raised.
    ui::SavePanelState(GetPanelHandle(TessaryPanel::Program), kProgramPanelState, 0);
    AnalysisSetup_ClosePanel();
    // Functions on the thread pool end, their interface calls served, before
    // the panels they may touch go.
    ui::EndThreadPool();
    // Each listed slot is reset to 0 after its discard, so later lookups find no handle.
    constexpr TessaryPanel kDiscarded[] = {
        P::Debug,           P::Main,           P::Cal,      P::Setup,          P::Spectro,   P::SpectroSettings,
        P::SpectroHardware, P::DefectivePixel, P::Gonio,    P::FifthAxis,      P::ColorCorrection, P::Program,
    };
    for (const TessaryPanel panel : kDiscarded) {
        ui::DiscardPanel(GetPanelHandle(panel));
        SetPanelHandle(panel, 0);
    }
    // Ends the event loop that TessaryMain is blocked in.
    ui::QuitUserInterface(0);
}

void AdvancedUserOptions() {
    // Set to 1 whatever its earlier value.
    g_AdvancedUser = 1;
    const int spectro = GetPanelHandle(TessaryPanel::Spectro);
    for (const int control : {NorvikPANEL_SHUTTER, NorvikPANEL_ELAPSEDTIME, NorvikPANEL_SHUTTERLOCK})
        SetHiddenAndDimmed(spectro, control);
    // The test switches are turned off before they are hidden, so no hidden test stays on.
    for (const int control : {NorvikPANEL_FLATSCANTEST, NorvikPANEL_WLCALTEST}) {
        ui::SetCtrlVal(spectro, control, 0);
        SetHiddenAndDimmed(spectro, control);
    }
    const int main = GetPanelHandle(TessaryPanel::Main);
    for (const int control : {PANEL_DEBUGCOMDUMP, PANEL_DEBUG}) SetHiddenAndDimmed(main, control);
    ui::SetMenuBarAttribute(ui::GetPanelMenuBar(main), MAINMENU_SETUP_OAP5THAXIS, ui::Attr::Dimmed, 1);
}

void AdvancedSettings(int, int, void*, int) {
    g_AdvancedUser = !g_AdvancedUser;
    AdvancedUserOptions();
}

void CheckGUIManualMode() {
    // Visible only without manual mode.
    constexpr int kGoniometerButtons[] = {
        PANEL_HOME0,        PANEL_HOME1,        PANEL_HOME2,        PANEL_HOME3,        PANEL_ZEROINDEXER0,
        PANEL_ZEROINDEXER1, PANEL_ZEROINDEXER2, PANEL_ZEROINDEXER3, PANEL_GONIOMETERONLINE, PANEL_TEXTMSG_2};
    // Reads straight into the shared flag, which GoniometerManualMode then reports.
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_GONIOMETERMANMODE, &g_GoniometerManualMode);
    const int main = GetPanelHandle(TessaryPanel::Main);
    for (const int control : kGoniometerButtons)
        ui::SetCtrlAttribute(main, control, ui::Attr::Visible, g_GoniometerManualMode == 0 ? 1 : 0);
    // The label appears only for exactly 1; any other non-zero value hides both the buttons and
    // the label.
    ui::SetCtrlAttribute(main, PANEL_TEXTMSG_3, ui::Attr::Visible, g_GoniometerManualMode == 1 ? 1 : 0);
}

int GonioMeterManMode(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) CheckGUIManualMode();
    return 0;
}

int ProgramFirstStart() {
    const int program = GetPanelHandle(TessaryPanel::Program);
    int starts = 0;
    ui::GetCtrlVal(program, PROGRAMPNL_PROGRAMSTART, &starts);
    // The offer appears only when the counter is 0 and a default folder is missing, and a confirm
    // answer of 1 accepts it. PathsExist is not consulted once the counter is non-zero.
    if (starts == 0 && PathsExist() != 1 &&
        ui::ConfirmPopup("Install Default Directories",
                         "Would you like the default subdirectories to be installed at this time?") == 1)
        ProgramStartFirstTime();
    // Raised whether or not the offer was shown or accepted; Cleanup saves it with the panel
    // state.
    ui::SetCtrlVal(program, PROGRAMPNL_PROGRAMSTART, starts + 1);
    return 1;
}

int PathsExist() {
    char path[kMaxPathName];
    // Stops at the first folder that is not found and returns CheckBuildPath's 0 for it.
    for (const char* name : kDefaultFolders)
        if (const int found = CheckBuildPath(name, path); found != 1) return found;
    return 1;
}

int CheckBuildPath(const char* name, char* pathOut) {
    char folder[kMaxPathName] = "";
    pathOut[0] = '\0';
    // When the module folder cannot be read, pathOut stays empty and the result is 0.
    if (__GetModuleDir(nullptr, folder) < 0) return 0;
    __MakePathname(folder, name, pathOut);
    return Exists(pathOut) ? 1 : 0;
}

int ProgramStartFirstTime() {
    const int setup = GetPanelHandle(TessaryPanel::Setup);
    for (size_t i = 0; i < std::size(kDefaultFolders); ++i) {
        char path[kMaxPathName];
        const bool existed = CheckBuildPath(kDefaultFolders[i], path) == 1;
        bool present = existed;
        // An empty path means the folder could not be resolved, so no creation is tried.
        if (!existed && path[0] != '\0') {
            const int made = __MakeDir(path);
            present = made == 0 || made == -9;  // -9: it exists already
        }
        // Only folders present after this step get their box written; a failed creation leaves its
        // box as it was.
        if (present) ui::ResetTextBox(setup, kDefaultFolderBoxes[i], path);
    }
    return 1;
}
