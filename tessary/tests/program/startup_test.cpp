// Starts of the program, each in a process of its own: the panels it loads and
// in which order, what each failing load does, the first-start offer of the
// default folders, the macro named on the main panel, the sensor's panel, the
// advanced and manual-mode display rules, and the menus and small panels.
#include <filesystem>
#include <fstream>

#include "cie1931_diagram.h"
#include "platform/win/crt_rand.h"
#include "platform/win/message_box.h"
#include "detrix_detector_interface.h"
#include "program_fixture.h"
#include "spexarinterface.h"
#include "tessary_measurement.h"
#include "workspace/workspace_main.h"

namespace {

namespace fs = std::filesystem;
using program_test::Answer;
using program_test::Attribute;
using program_test::Int;
using program_test::Line0;
using program_test::PanelVisible;
using program_test::Popup;
using program_test::Popups;
using TP = TessaryPanel;

// File names start-up passes to the loader; the expected list below is compared entry by entry
// against these and the resource ids.
constexpr const char kMain[] = "Tessary UserInterface.uir";
constexpr const char kDetector[] = "Detrix Detector Interface.uir";
constexpr const char kSpexar[] = "SpexarInterface.uir";

// Every load through start-up's loader, and one of them made to fail.
struct Load {
    // The file as the loader received it, kept as a string so entries stay valid after the call
    // returns.
    std::string file;
    int resource;
    // The defaulted equality compares file then resource, so EXPECT_EQ on two vectors of Load
    // checks both the order and the count of loads.
    bool operator==(const Load&) const = default;
};
// Every load request in call order; a load's position here is the index that g_FailingLoad and
// FailingLoadCase::index refer to.
std::vector<Load> g_Loads;
// Parallel to g_Loads: the handle returned for each load, holding ui::kErrPanelFile at the failing
// position.
std::vector<int> g_Handles;
// -1 matches no index, so by default every load goes through to ui::LoadPanel.
int g_FailingLoad = -1;

// The index is taken before the push, so the first load is 0. At the failing index ui::LoadPanel
// is never called and the error code is returned instead; otherwise the request is forwarded
// unchanged.
int RecordingLoader(int parent, const char* file, int resource) {
    const int index = static_cast<int>(g_Loads.size());
    g_Loads.push_back({file, resource});
    const int handle = index == g_FailingLoad ? ui::kErrPanelFile : ui::LoadPanel(parent, file, resource);
    g_Handles.push_back(handle);
    return handle;
}

// Start-up tests that record every panel load. The recorder and its globals are reset in each
// SetUp.
class Startup : public program_test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        // A second test in the same process is skipped by the base SetUp; returning here leaves
        // the loader unset for it.
        if (IsSkipped()) return;
        g_Loads.clear();
        g_Handles.clear();
        g_FailingLoad = -1;
        // Installed after the base SetUp and before Start, so TessaryMain's first load already
        // goes through it. The base TearDown puts the loader back to nullptr.
        TessaryMainSetPanelLoader(RecordingLoader);
    }
};

TEST_F(Startup, LoadsItsPanelsInOrderShowsTheMainPanelAndExitsWithZero) {
    QuietStart();
    const int result = Start([&] {
        EXPECT_TRUE(Popups().empty());
        // Thirteen loads. OAP5THAXIS is loaded twice, at positions 8 and 9, and the collection
        // panel at position 10 comes from the Spexar file.
        const std::vector<Load> expected = {
            {kMain, PANEL},      {kMain, SETUPPANEL}, {kMain, CALPANEL},       {kMain, GONIOPANEL},
            {kMain, PROGRAMPNL}, {kDetector, DetrixPNL}, {kMain, PNLANALYS},   {kMain, STATUSPNL},
            {kMain, OAP5THAXIS}, {kMain, OAP5THAXIS},    {kSpexar, PNLMSRCOLL}, {kMain, DEBUGPANEL},
            {kDetector, COLORPNL}};
        EXPECT_EQ(g_Loads, expected);
        ASSERT_EQ(g_Handles.size(), expected.size());
        // The second fifth-axis and collection panels are the ones kept.
        EXPECT_EQ(GetPanelHandle(TP::FifthAxis), g_Handles[9]);
        // Two separate loads give two different handles, so the handle from position 8 is not the
        // one kept.
        EXPECT_NE(g_Handles[8], g_Handles[9]);
        EXPECT_EQ(GetPanelHandle(TP::Collection), g_Handles[10]);
        EXPECT_EQ(PanelVisible(TP::Main), 1);
        EXPECT_EQ(PanelVisible(TP::Program), 0);
        // Int reads -12345 when the read fails, so 1 shows the control was both read and set.
        EXPECT_EQ(Int(TP::Program, PROGRAMPNL_PROGRAMSTART), 1);
        EXPECT_EQ(AdvancedUser(), 1);
        EXPECT_EQ(ShuttingDown(), 0);
    });
    // 0 is TessaryMain's result after the default File > Exit ending.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(reachedEventLoop_);
    // ShuttingDown is 0 inside the event loop and 1 once the program has exited.
    EXPECT_EQ(ShuttingDown(), 1);
    // Each panel's handle is back to 0 after the exit. The streamed enum value names the panel if
    // a check fails.
    for (const TP p : {TP::Debug, TP::Main, TP::Cal, TP::Setup, TP::Spectro, TP::Gonio, TP::FifthAxis,
                       TP::ColorCorrection, TP::Program, TP::Detector})
        EXPECT_EQ(GetPanelHandle(p), 0) << static_cast<int>(p);
    // Both files are present in the working folder once the run has ended.
    EXPECT_TRUE(fs::exists("TessarySettings.txt"));
    EXPECT_TRUE(fs::exists("Tessary.pan"));
}

// Each load of start-up failing in turn: what the operator is told, and
// whether the program goes on.
struct FailingLoadCase {
    // Position in g_Loads at which RecordingLoader returns the error code.
    int index;
    // True when TessaryMain returns -1 and never reaches the event loop.
    bool stops;
    Popup popup;  // empty title: none
};

// GoogleTest prints a case with this in failure messages; only the index is shown.
void PrintTo(const FailingLoadCase& c, std::ostream* os) { *os << "load " << c.index; }

// Derives from Startup, so the recording loader is installed before each case.
class FailingLoad : public Startup, public ::testing::WithParamInterface<FailingLoadCase> {};

TEST_P(FailingLoad, StopsWithItsPopupOrGoesOn) {
    const FailingLoadCase& c = GetParam();
    QuietStart();
    g_FailingLoad = c.index;
    // One scripted answer, 1, for the single popup. No answer is queued when no popup is expected.
    if (!c.popup.first.empty()) Answer({1});
    const int result = Start();
    // Stops the case if start-up never reached the failing load, since the checks below would then
    // mean nothing.
    ASSERT_GT(g_Loads.size(), static_cast<size_t>(c.index));
    std::vector<Popup> expected;
    if (!c.popup.first.empty()) expected.push_back(c.popup);
    // Compared with an empty or a one-element vector, so exactly that popup must appear and no
    // other.
    EXPECT_EQ(Popups(), expected);
    EXPECT_EQ(result, c.stops ? -1 : 0);
    EXPECT_EQ(reachedEventLoop_, !c.stops);
    // Nothing is loaded after a load that stops start-up.
    if (c.stops) {
        // For example, failing load 5 (the detector panel) leaves six entries, 0 to 5.
        EXPECT_EQ(g_Loads.size(), static_cast<size_t>(c.index + 1));
    }
}

constexpr const char kPanelLoadError[] = "Panel Load Error";
// Loads 6, 7 and 11 fail silently and start-up goes on; loads 0 and 4 stop it without a popup. The
// name generator gives the cases the names Load0 to Load12.
INSTANTIATE_TEST_SUITE_P(
    EveryLoad, FailingLoad,
    ::testing::Values(
        FailingLoadCase{0, true, {}},
        FailingLoadCase{1, true, {kPanelLoadError, "Error occured attempting to load settings panel??"}},
        FailingLoadCase{2, true, {kPanelLoadError, "Error occured attempting to load Calibration panel??"}},
        FailingLoadCase{3, true, {kPanelLoadError, "Error occured attempting to load Goniometer Setup panel??"}},
        FailingLoadCase{4, true, {}},
        FailingLoadCase{5, true, {kPanelLoadError, "Error occured loading Detrix Panel"}},
        FailingLoadCase{6, false, {}},
        FailingLoadCase{7, false, {}},
        FailingLoadCase{8, true, {"OAP5thAxis Panel Load", "Unable to Load OAP 5th Axis Panel?"}},
        FailingLoadCase{9, true, {kPanelLoadError, "Error occured loading OAP5th Axis Text Panel"}},
        FailingLoadCase{10, true,
                        {kPanelLoadError, "Error occured attempting to load Spexar Measurement Collection panel??"}},
        FailingLoadCase{11, false, {}},
        FailingLoadCase{12, true, {kPanelLoadError, "Error occured loading Detrix Color Correction Panel"}}),
    [](const auto& info) { return "Load" + std::to_string(info.param.index); });

// The libraries' message boxes become the user interface's popups while the
// program runs; the random generator starts from the seed 100.
TEST_F(Startup, LibraryMessageBoxesArePopupsAndTheGeneratorIsSeeded) {
    QuietStart();
    EXPECT_EQ(Start([] {
                  // The first value after srand(100): bits 16..30 of 100 * 214013 + 2531011.
                  EXPECT_EQ(win::rand(), static_cast<int>(((100u * 214013u + 2531011u) >> 16) & 0x7FFF));
                  // The answers are used in order. 1 makes the OK box return IDOK, 0 makes the
                  // Yes/No box return IDNO, and 1 makes the OK/Cancel box return IDOK.
                  Answer({1, 0, 1});
                  EXPECT_EQ(win::MessageBoxA(nullptr, "Scan failed", "Driver Application Error :", win::MB_OK),
                            win::IDOK);
                  EXPECT_EQ(win::MessageBoxA(nullptr, "Display error codes continuous ?", "Driver Application Error :",
                                             win::MB_YESNO | win::MB_ICONQUESTION),
                            win::IDNO);
                  EXPECT_EQ(win::MessageBoxA(nullptr, "Go on?", "Question", win::MB_OKCANCEL), win::IDOK);
                  // The log keeps each popup's kind, title and text. The OK box is logged as a
                  // Message, and both two-button boxes as a Confirm.
                  const auto& log = ui::PopupLog();
                  ASSERT_EQ(log.size(), 3u);
                  EXPECT_EQ(log[0].kind, ui::PopupKind::Message);
                  EXPECT_EQ(log[0].title, "Driver Application Error :");
                  EXPECT_EQ(log[0].text, "Scan failed");
                  EXPECT_EQ(log[1].kind, ui::PopupKind::Confirm);
                  EXPECT_EQ(log[2].kind, ui::PopupKind::Confirm);
              }),
              0);
    // After the program the boxes are no longer its popups.
    EXPECT_EQ(win::MessageBoxA(nullptr, "late", "After", win::MB_OK), win::IDOK);
    // The size is still 3, so the box shown after Start returned was not added to the log.
    EXPECT_EQ(ui::PopupLog().size(), 3u);
}

// ---- the first start ------------------------------------------------------------------

class FirstStart : public program_test::ProgramRun {
protected:
    // Creates only the named folders, plus a settings file with manual mode off. Whether the offer
    // appears then depends only on which folders are missing.
    void Folders(std::initializer_list<const char*> present) {
        for (const char* name : present) fs::create_directories(folder_.Program() + "/" + name);
        program_test::WriteSettings({{"0", "Tessary Geoniometer Manual Mode"}});
    }
    std::string Path(const char* name) const { return folder_.Program() + "/" + name; }
    // The offer popup expected by the tests below, where one or more of the three folders is
    // missing.
    const Popup kOffer = {"Install Default Directories",
                          "Would you like the default subdirectories to be installed at this time?"};
};

TEST_F(FirstStart, AllThreeFoldersPresentNoOffer) {
    Folders({"Data", "Macros", "Calibration"});
    EXPECT_EQ(Start([] {
                  EXPECT_TRUE(Popups().empty());
                  EXPECT_EQ(Int(TP::Program, PROGRAMPNL_PROGRAMSTART), 1);
                  // With no offer the data path box stays empty.
                  EXPECT_EQ(Line0(TP::Setup, SETUPPANEL_DATAPATH), "");
              }),
              0);
}

TEST_F(FirstStart, YesCreatesTheMissingFolderAndFillsTheThreeBoxes) {
    Folders({"Data", "Calibration"});
    // 1 accepts the offer.
    Answer({1});
    EXPECT_EQ(Start([&] {
                  EXPECT_EQ(Popups(), std::vector<Popup>{kOffer});
                  // Only Macros was missing. Accepting creates it and also fills the boxes of the
                  // two folders that already existed.
                  EXPECT_TRUE(fs::is_directory(Path("Macros")));
                  EXPECT_EQ(Line0(TP::Setup, SETUPPANEL_DATAPATH), Path("Data"));
                  EXPECT_EQ(Line0(TP::Setup, SETUPPANEL_MACROPATH), Path("Macros"));
                  EXPECT_EQ(Line0(TP::Setup, SETUPPANEL_CALIBRATIONPATH), Path("Calibration"));
                  EXPECT_EQ(Int(TP::Program, PROGRAMPNL_PROGRAMSTART), 1);
              }),
              0);
}

TEST_F(FirstStart, NoCreatesNothingAndTheCounterStillGrows) {
    Folders({"Macros"});
    // 0 declines the offer.
    Answer({0});
    EXPECT_EQ(Start([&] {
                  EXPECT_EQ(Popups(), std::vector<Popup>{kOffer});
                  // Declining creates nothing. The macro box stays empty even though that folder
                  // exists.
                  EXPECT_FALSE(fs::exists(Path("Data")));
                  EXPECT_FALSE(fs::exists(Path("Calibration")));
                  EXPECT_EQ(Line0(TP::Setup, SETUPPANEL_MACROPATH), "");
                  // The start control reads 1 whichever answer was given.
                  EXPECT_EQ(Int(TP::Program, PROGRAMPNL_PROGRAMSTART), 1);
              }),
              0);
}

// A start-up whose settings cannot be read says so and goes on with the
// panels' own values; the offer follows.
TEST_F(FirstStart, WithoutASettingsFileStartUpGoesOn) {
    // The first answer dismisses the settings error popup. The second accepts the offer, which
    // then creates all three folders, since none were made beforehand.
    Answer({1, 1});
    EXPECT_EQ(Start([&] {
                  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error Loading System Settings",
                                                           "Error occured loading system settings.  Please verify "
                                                           "all settings"},
                                                          kOffer}));
                  for (const char* name : {"Data", "Macros", "Calibration"}) EXPECT_TRUE(fs::is_directory(Path(name)));
              }),
              0);
}

// ---- what the settings choose ------------------------------------------------------------

class MacroAtStart : public program_test::ProgramRun, public ::testing::WithParamInterface<const char*> {};

// A macro name that points to a missing or malformed file.
TEST_P(MacroAtStart, ABadMacroIsReportedAndItsNameCleared) {
    // The macro lives in the test folder, not in the program folder QuietStart fills.
    const std::string path = folder_.path() + "/macro.csv";
    // "missing" writes no file; "malformed" writes a header and a line but no point rows.
    if (std::string(GetParam()) == "malformed") WriteFile(path, "Tessary\r\nno points here\r\n");
    QuietStart({{path, "Tessary Measurement Macro File"}});
    // One answer for the single Invalid Macro File popup.
    Answer({1});
    EXPECT_EQ(Start([&] {
                  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Invalid Macro File",
                                                           "Error Loading Macro File.  File name will be cleared."}}));
                  EXPECT_EQ(Line0(TP::Main, PANEL_MACROFILENAME), "");
                  // Besides the text box, the measurement's macro name and point count are both
                  // cleared.
                  EXPECT_STREQ(g_Measurement.macro.fileName, "");
                  EXPECT_EQ(g_Measurement.macro.count, 0);
              }),
              0);
}
INSTANTIATE_TEST_SUITE_P(Files, MacroAtStart, ::testing::Values("missing", "malformed"));

TEST_F(Startup, AGoodMacroIsReloaded) {
    const std::string path = folder_.path() + "/macro.csv";
    // Three point rows follow the header lines. The test expects a count of 3 and a unit of 2 from
    // this file.
    WriteFile(path, "Tessary\r\nthree points\r\n\r\n\r\n1\r\n2\r\n"
                    "0.2, 5, 0, 0, 0\r\n0.2, 10, 0, 0, 0\r\n0.2, 15, 0, 0, 0\r\n");
    QuietStart({{path, "Tessary Measurement Macro File"}});
    EXPECT_EQ(Start([&] {
                  EXPECT_TRUE(Popups().empty());
                  EXPECT_EQ(Line0(TP::Main, PANEL_MACROFILENAME), path);
                  EXPECT_EQ(g_Measurement.macro.count, 3);
                  EXPECT_EQ(g_Measurement.macro.unit, 2);
                  // The short-name box holds only the file name, without its folder.
                  EXPECT_EQ(Line0(TP::Main, PANEL_MACROFILESHORTNAME), "macro.csv");
              }),
              0);
}

class SensorAtStart : public program_test::ProgramRun, public ::testing::WithParamInterface<int> {};

TEST_P(SensorAtStart, ShowsTheChosenInstrumentsPanel) {
    const int sensor = GetParam();
    // The sensor setting is written under its settings key, so start-up picks the instrument panel
    // from it.
    QuietStart({{std::to_string(sensor), "Tessary Default Settings Sensor"}});
    EXPECT_EQ(Start([&] {
                  EXPECT_TRUE(Popups().empty());
                  // Exactly one instrument panel is visible: the detector for 0, the
                  // spectroradiometer for 1.
                  EXPECT_EQ(PanelVisible(TP::Detector), sensor == 0 ? 1 : 0);
                  EXPECT_EQ(PanelVisible(TP::Spectro), sensor == 0 ? 0 : 1);
                  EXPECT_EQ(PanelVisible(TP::Main), 1);
                  // The connect button reads as the chosen instrument's own.
                  std::string label;
                  ui::GetCtrlAttribute(GetPanelHandle(TP::Main), PANEL_DETECTORCONNECT, ui::Attr::LabelText, &label);
                  // The main panel's connect button label follows the same choice.
                  EXPECT_EQ(label, sensor == 0 ? "Connect Detector" : "__Put On-Line");
              }),
              0);
}
// Only the two sensor values 0 and 1 are covered.
INSTANTIATE_TEST_SUITE_P(Sensors, SensorAtStart, ::testing::Values(0, 1));

TEST_F(Startup, AdvancedControlsStayHiddenWhateverTheFlag) {
    QuietStart();
    EXPECT_EQ(Start([] {
                  // The debug controls are both hidden and dimmed, not just hidden.
                  for (const int control : {PANEL_DEBUG, PANEL_DEBUGCOMDUMP}) {
                      EXPECT_EQ(Attribute(TP::Main, control, ui::Attr::Visible), 0);
                      EXPECT_EQ(Attribute(TP::Main, control, ui::Attr::Dimmed), 1);
                  }
                  for (const int control : {NorvikPANEL_SHUTTER, NorvikPANEL_ELAPSEDTIME, NorvikPANEL_SHUTTERLOCK,
                                            NorvikPANEL_FLATSCANTEST, NorvikPANEL_WLCALTEST})
                      EXPECT_EQ(Attribute(TP::Spectro, control, ui::Attr::Visible), 0) << control;
                  // The fifth-axis setup item on the main menu bar is dimmed.
                  const int menu = ui::GetPanelMenuBar(GetPanelHandle(TP::Main));
                  int dimmed = 0;
                  ui::GetMenuBarAttribute(menu, MAINMENU_SETUP_OAP5THAXIS, ui::Attr::Dimmed, &dimmed);
                  EXPECT_EQ(dimmed, 1);
                  EXPECT_EQ(AdvancedUser(), 1);
                  // Inverted, then set again by the hiding it calls.
                  AdvancedSettings(menu, 0, nullptr, 0);
                  // The flag ends at 1 again, and the debug control is still hidden.
                  EXPECT_EQ(AdvancedUser(), 1);
                  EXPECT_EQ(Attribute(TP::Main, PANEL_DEBUG, ui::Attr::Visible), 0);
                  // The spectroradiometer menu's two items stay dimmed.
                  const int spectroMenu = ui::GetPanelMenuBar(GetPanelHandle(TP::Spectro));
                  // The dimmed value is read afresh for each item, reusing the same variable.
                  for (const int item : {MENUNorvik_VIEW_STRAYLIGHT, MENUNorvik_VIEW_ANALYSIS}) {
                      ui::GetMenuBarAttribute(spectroMenu, item, ui::Attr::Dimmed, &dimmed);
                      EXPECT_EQ(dimmed, 1) << item;
                  }
              }),
              0);
}

TEST_F(Startup, ManualModeHidesTheGoniometerButtonsAndShowsItsLabel) {
    QuietStart({{"1", "Tessary Geoniometer Manual Mode"}});
    // Ten main-panel controls whose visibility follows manual mode.
    const int buttons[] = {PANEL_HOME0,        PANEL_HOME1,        PANEL_HOME2,        PANEL_HOME3,
                           PANEL_ZEROINDEXER0, PANEL_ZEROINDEXER1, PANEL_ZEROINDEXER2, PANEL_ZEROINDEXER3,
                           PANEL_GONIOMETERONLINE, PANEL_TEXTMSG_2};
    EXPECT_EQ(Start([&] {
                  EXPECT_EQ(GoniometerManualMode(), 1);
                  for (const int control : buttons) EXPECT_EQ(Attribute(TP::Main, control, ui::Attr::Visible), 0);
                  EXPECT_EQ(Attribute(TP::Main, PANEL_TEXTMSG_3, ui::Attr::Visible), 1);
                  // Switched off on the set-up panel: at once back.
                  ui::OperateCtrl(GetPanelHandle(TP::Setup), SETUPPANEL_GONIOMETERMANMODE, 0);
                  EXPECT_EQ(GoniometerManualMode(), 0);
                  // The ten controls are visible again and the manual-mode label is hidden, with
                  // no further call needed.
                  for (const int control : buttons) EXPECT_EQ(Attribute(TP::Main, control, ui::Attr::Visible), 1);
                  EXPECT_EQ(Attribute(TP::Main, PANEL_TEXTMSG_3, ui::Attr::Visible), 0);
              }),
              0);
}

// The menus and the small panels of the main module while the program runs.
TEST_F(Startup, MenusAndSmallPanels) {
    QuietStart();
    EXPECT_EQ(Start([&] {
                  const int main = GetPanelHandle(TP::Main);
                  const int menu = ui::GetPanelMenuBar(main);
                  // The setup item shows the set-up panel, and its Done button hides it again.
                  ui::ChooseMenuItem(menu, MAINMENU_SETUP_SETUPMAIN);
                  EXPECT_EQ(PanelVisible(TP::Setup), 1);
                  ui::SendCtrlEvent(GetPanelHandle(TP::Setup), SETUPPANEL_SETUPDONE, ui::event::Commit, 0, 0);
                  EXPECT_EQ(PanelVisible(TP::Setup), 0);

                  ui::ChooseMenuItem(menu, MAINMENU_HELP_HELPABOUT);
                  // The About panel is taken as the active panel, since choosing the item displays
                  // it.
                  const int about = ui::GetActivePanel();
                  std::string version;
                  ui::GetCtrlVal(about, ABOUTPANEL_ABOUTVERSION, &version);
                  EXPECT_EQ(version, "Ver 1.3.0.23 Jun  6 2019");
                  ui::SendCtrlEvent(about, ABOUTPANEL_ABOUTDONE, ui::event::Commit, 0, 0);
                  // Starts at -1; only the call's negative result is checked.
                  int modal = -1;
                  EXPECT_LT(ui::GetPanelAttribute(about, ui::Attr::Modal, &modal), 0);  // removed and discarded

                  ui::ChooseMenuItem(menu, MAINMENU_VIEW_CIEDIAGRAM);
                  EXPECT_GT(GetCIEDiagramHandle(), 0);

                  ui::ChooseMenuItem(menu, MAINMENU_VIEW_Workspace);
                  // The workspace panel is found through the window index, and must be a valid
                  // handle and visible.
                  const int workspace = g_WorkspacePanels[g_WorkspaceWindow];
                  EXPECT_GT(workspace, 0);
                  int shown = 0;
                  ui::GetPanelAttribute(workspace, ui::Attr::Visible, &shown);
                  EXPECT_EQ(shown, 1);
                  // The spectroradiometer panel is hidden first, so the View item is seen to
                  // display it again.
                  ui::HidePanel(GetPanelHandle(TP::Spectro));
                  ui::ChooseMenuItem(menu, MAINMENU_VIEW_VIEWNorvik);
                  EXPECT_EQ(PanelVisible(TP::Spectro), 1);
                  // Dimmed while the goniometer and the spectroradiometer are off line.
                  ui::ChooseMenuItem(menu, MAINMENU_MEASUREMENTS_MEASUREMENTNIGHTTIME);
                  EXPECT_TRUE(Popups().empty());
                  // The log is cleared here, so entries from the menu items above do not stay in
                  // it.
                  ui::ClearPopupLog();

                  // The status panel's Hide button hides it; the panel stays for later notices.
                  const int status = GetPanelHandle(TP::Status);
                  ui::DisplayPanel(status);
                  ui::SendCtrlEvent(status, STATUSPNL_HIDE, ui::event::Commit, 0, 0);
                  EXPECT_EQ(PanelVisible(TP::Status), 0);
                  // Setting a message on the hidden status panel still succeeds, so the panel
                  // stays loaded.
                  EXPECT_EQ(ui::SetCtrlVal(status, STATUSPNL_STATUSMSG1, "Please wait"), 0);

                  ui::DisplayPanel(GetPanelHandle(TP::Debug));
                  ui::SendCtrlEvent(GetPanelHandle(TP::Debug), DEBUGPANEL_DONE, ui::event::Commit, 0, 0);
                  EXPECT_EQ(PanelVisible(TP::Debug), 0);

                  // The main panel's close box does nothing.
                  ui::SendPanelEvent(main, ui::event::Close, 0, 0);
                  EXPECT_EQ(PanelVisible(TP::Main), 1);
                  EXPECT_EQ(ShuttingDown(), 0);

                  // One answer for each of the two popups that the geometry and units commits
                  // raise.
                  Answer({1, 1});
                  ui::SendCtrlEvent(GetPanelHandle(TP::Setup), SETUPPANEL_GEOMETRY, ui::event::Commit, 0, 0);
                  ui::SendCtrlEvent(GetPanelHandle(TP::Setup), SETUPPANEL_UNITS, ui::event::Commit, 0, 0);
                  // The popups come in the order of the two commits: geometry first, then units.
                  EXPECT_EQ(Popups(), (std::vector<Popup>{
                                          {"Geometry Change", "Please verify Macro Files match geometry selection."},
                                          {"*** WARNING ***",
                                           "Changing units will require recalibrating entire system."}}));
              }),
              0);
}

}  // namespace
