// "WorkspaceSettings.txt": each group's layout, the other group's lines kept
// by either writer, the readers' conversions, a missing or unwritable file.
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "workspace/workspace_settings.h"
#include "workspace_fixture.h"

namespace {

// The writers' date line, which changes every day.
std::string WithoutDate(const std::string& text) {
    // Any line of three slash-separated digit runs with "; " before it and CRLF on both sides
    // becomes "; DATE", so written files can be compared with golden files that hold the same
    // placeholder; a date elsewhere in the text is left as it is.
    return std::regex_replace(text, std::regex("\r\n; [0-9]+/[0-9]+/[0-9]+\r\n"), "\r\n; DATE\r\n");
}
// Expected file contents, read from the test-data folder named by TESSARY_WORKSPACE_TEST_DATA.
std::string Golden(const char* name) { return ReadFile(std::string(TESSARY_WORKSPACE_TEST_DATA) + "/" + name); }

class WorkspaceSettings : public WorkspaceTest {
protected:
    // Each test starts with one workspace window open; the analysis panel handle is read only
    // after Open, and the last test repeats both steps after a fresh set-up.
    void SetUp() override {
        WorkspaceTest::SetUp();
        window = Open();
        analysis = g_WorkspaceAnalysisPanel;
    }
    // Arguments follow the analysis setup panel: illuminant choice, custom white x and y,
    // weighting illuminant, band-limit switch, then the band's start and end wavelengths.
    void SetAnalysis(int dwl, double x, double y, int weighting, int band, int start, int end) {
        ui::SetCtrlVal(analysis, ANALSETPNL_DOMINANTWLILLUMINANT, dwl);
        ui::SetCtrlVal(analysis, ANALSETPNL_DWLCUSTILLUM_X, x);
        ui::SetCtrlVal(analysis, ANALSETPNL_DWLCUSTILLUM_Y, y);
        ui::SetCtrlVal(analysis, ANALSETPNL_REFLECTANCTWEIGHTILL, weighting);
        ui::SetCtrlVal(analysis, ANALSETPNL_SPECTRALBANDLIMIT, band);
        ui::SetCtrlVal(analysis, ANALSETPNL_SPECTRALBANDSTARTWL, start);
        ui::SetCtrlVal(analysis, ANALSETPNL_SPECTRALBANDENDWL, end);
    }
    // The graph group of the settings: the window's low and high display wavelengths.
    void SetRange(double low, double high) {
        ui::SetCtrlVal(window, WORKPNL_LOWWLDISPLAY, low);
        ui::SetCtrlVal(window, WORKPNL_HIGHWLDISPLAY, high);
    }
    // Starting at -1 means a read that leaves the variable untouched shows up as -1 rather than as
    // an accidental match.
    int Int(int panel, int control) const {
        int v = -1;
        ui::GetCtrlVal(panel, control, &v);
        return v;
    }
    float Float(int panel, int control) const {
        float v = -1;
        ui::GetCtrlVal(panel, control, &v);
        return v;
    }
    // The settings file as it now is on disk, with its date line replaced by WithoutDate.
    std::string Written() const { return WithoutDate(ReadFile(kWorkspaceSettingsFile)); }
    // Panel handles filled in by SetUp; 0 until then.
    int window = 0, analysis = 0;
};

// WorkspaceSaveSettings writes the analysis group and Workspace_SaveSettings the graph group;
// removing the file between them makes the second write start from nothing, so each golden file
// holds one group only.
TEST_F(WorkspaceSettings, EachGroupWrittenAloneHasItsLayout) {
    SetAnalysis(6, 0.3127, 0.329, 1, 1, 400, 700);
    ASSERT_EQ(WorkspaceSaveSettings(), 1);
    EXPECT_EQ(Written(), Golden("analysis_only.txt"));
    std::remove(kWorkspaceSettingsFile);
    SetRange(380, 780.5);
    ASSERT_EQ(Workspace_SaveSettings(), 1);
    EXPECT_EQ(Written(), Golden("graph_only.txt"));
}

// Analysis is written first, then graph: the graph writer must copy the analysis lines through,
// and the later analysis write with new values must copy the graph lines through.
TEST_F(WorkspaceSettings, EitherWriterKeepsTheOtherGroup) {
    SetAnalysis(6, 0.3127, 0.329, 1, 1, 400, 700);
    SetRange(380, 780.5);
    ASSERT_EQ(WorkspaceSaveSettings(), 1);
    ASSERT_EQ(Workspace_SaveSettings(), 1);
    EXPECT_EQ(Written(), Golden("graph_then_kept_analysis.txt"));
    SetAnalysis(2, 0.4, 0.41, 5, 0, 390, 760);
    ASSERT_EQ(WorkspaceSaveSettings(), 1);
    EXPECT_EQ(Written(), Golden("analysis_then_kept_graph.txt"));

    // Both readers find their keys.
    SetAnalysis(0, 0, 0, 0, 1, 0, 0);
    // Every control is moved off the saved values first, so the checks below pass only if the
    // loads restore illuminant 2, white 0.4 and 0.41, weighting 5, no band limit, 390 to 760 nm
    // and the graph's 380 to 780.5.
    SetRange(150, 2400);
    ASSERT_EQ(WorkspaceLoadSettings(), 1);
    ASSERT_EQ(Workspace_LoadSetting(), 1);
    EXPECT_EQ(Int(analysis, ANALSETPNL_DOMINANTWLILLUMINANT), 2);
    EXPECT_EQ(Float(analysis, ANALSETPNL_DWLCUSTILLUM_X), 0.4f);
    EXPECT_EQ(Float(analysis, ANALSETPNL_DWLCUSTILLUM_Y), 0.41f);
    EXPECT_EQ(Int(analysis, ANALSETPNL_REFLECTANCTWEIGHTILL), 5);
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDLIMIT), 0);
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDSTARTWL), 390);
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDENDWL), 760);
    EXPECT_EQ(Float(window, WORKPNL_LOWWLDISPLAY), 380.0f);
    EXPECT_EQ(Float(window, WORKPNL_HIGHWLDISPLAY), 780.5f);
}

// The file mixes a bare LF ending with CRLF ones and pads numbers with spaces before the
// semicolon; each reader takes the number at the head of a line whose text names its key.
TEST_F(WorkspaceSettings, ReadersConvertTheHeadOfTheLine) {
    WriteFile(kWorkspaceSettingsFile,
              "0.3127 ; Workspace Analysis Custom Illuminant x\r\n"
              "0.329000   ; Workspace Analysis Custom Illuminant y\n"
              "380    ; Spectral Band Limit Start Wavelength\r\n"
              "779.9    ; Spectral Band Limit End Wavelength\r\n"
              "3 ; Scan Analysis Reflectanct/Transmittance Illuminant\r\n"
              "nonsense ; Workspace Analysis Default Illuminant (note)\r\n"
              "412.123456789    ; Graph Low Wavelength\r\n");
    // Every control starts away from the file's values; the band limit is set to 0 here and the
    // file has no line for it.
    SetAnalysis(4, 0.5, 0.5, 4, 0, 100, 100);
    ASSERT_EQ(WorkspaceLoadSettings(), 1);
    EXPECT_EQ(Float(analysis, ANALSETPNL_DWLCUSTILLUM_X), 0.3127f);
    EXPECT_EQ(Float(analysis, ANALSETPNL_DWLCUSTILLUM_Y), 0.329f);
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDSTARTWL), 380);
    // Written as 0.312700, read back as the same single-precision value.
    ASSERT_EQ(WorkspaceSaveSettings(), 1);
    // The saver writes x with six decimals and three spaces before the semicolon, with a line
    // before it, so the match needs CRLF on both sides.
    EXPECT_NE(ReadFile(kWorkspaceSettingsFile).find("\r\n0.312700   ; Workspace Analysis Custom Illuminant x\r\n"),
              std::string::npos);
    // x is overwritten so the reload below must bring 0.312700 back as 0.3127f.
    ui::SetCtrlVal(analysis, ANALSETPNL_DWLCUSTILLUM_X, 0.5);
    ASSERT_EQ(WorkspaceLoadSettings(), 1);
    EXPECT_EQ(Float(analysis, ANALSETPNL_DWLCUSTILLUM_X), 0.3127f);
    // 779.9 becomes 779: the integer control drops the fraction rather than rounding to 780.
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDENDWL), 779);
    EXPECT_EQ(Int(analysis, ANALSETPNL_REFLECTANCTWEIGHTILL), 3);
    // The head "nonsense" reads as 0, and the key still matches with "(note)" after it.
    EXPECT_EQ(Int(analysis, ANALSETPNL_DOMINANTWLILLUMINANT), 0);
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDLIMIT), 0);  // no line: kept
    ASSERT_EQ(Workspace_LoadSetting(), 1);
    // The graph reader keeps all a float can hold of 412.123456789; the high wavelength has no
    // line, so the value the window opened with stays.
    EXPECT_EQ(Float(window, WORKPNL_LOWWLDISPLAY), 412.123456789f);
    EXPECT_EQ(Float(window, WORKPNL_HIGHWLDISPLAY), 2400.0f);  // the panel's own
}

// A file written by one group's saver alone: the other group's loader still returns 1 and leaves
// its controls as they are, checked in both directions.
TEST_F(WorkspaceSettings, AFileWithOneGroupLeavesTheOtherControls) {
    SetRange(380, 780.5);
    ASSERT_EQ(Workspace_SaveSettings(), 1);
    SetAnalysis(1, 0.25, 0.35, 2, 1, 420, 680);
    ASSERT_EQ(WorkspaceLoadSettings(), 1);
    EXPECT_EQ(Int(analysis, ANALSETPNL_DOMINANTWLILLUMINANT), 1);
    EXPECT_EQ(Float(analysis, ANALSETPNL_DWLCUSTILLUM_X), 0.25f);
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDENDWL), 680);

    ASSERT_EQ(WorkspaceSaveSettings(), 1);
    // Saving on the existing file and again after removing it leaves a file holding the analysis
    // group alone.
    std::remove(kWorkspaceSettingsFile);
    ASSERT_EQ(WorkspaceSaveSettings(), 1);
    SetRange(200, 300);
    // With no graph lines in the file, the range 200 to 300 set just before stays.
    ASSERT_EQ(Workspace_LoadSetting(), 1);
    EXPECT_EQ(Float(window, WORKPNL_LOWWLDISPLAY), 200.0f);
    EXPECT_EQ(Float(window, WORKPNL_HIGHWLDISPLAY), 300.0f);
}

// Failure cases: each load and save returns -1, the controls keep their values, and no popup is
// raised.
TEST_F(WorkspaceSettings, AMissingFileAndAFolderThatCannotBeWritten) {
    SetAnalysis(1, 0.25, 0.35, 2, 1, 420, 680);
    SetRange(200, 300);
    // With no settings file yet, both loads return -1 and the controls keep 1 and 200.
    EXPECT_EQ(WorkspaceLoadSettings(), -1);
    EXPECT_EQ(Workspace_LoadSetting(), -1);
    EXPECT_EQ(Int(analysis, ANALSETPNL_DOMINANTWLILLUMINANT), 1);
    EXPECT_EQ(Float(window, WORKPNL_LOWWLDISPLAY), 200.0f);

    // A file that cannot be replaced.
    std::filesystem::create_directory(kWorkspaceSettingsFile);
    // A directory under the file's name can be replaced by neither saver and read by no loader;
    // the directory itself must survive.
    EXPECT_EQ(WorkspaceSaveSettings(), -1);
    EXPECT_EQ(Workspace_SaveSettings(), -1);
    EXPECT_TRUE(std::filesystem::is_directory(kWorkspaceSettingsFile));
    EXPECT_EQ(WorkspaceLoadSettings(), -1);
    std::filesystem::remove(kWorkspaceSettingsFile);

    // A working folder that is gone: nothing can be created in it.
    const auto here = std::filesystem::current_path();
    // The folder is created, entered and then deleted, so the process's working folder no longer
    // exists and a save into it fails.
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(here / "gone");
    EXPECT_EQ(WorkspaceSaveSettings(), -1);
    EXPECT_EQ(Workspace_SaveSettings(), -1);
    std::filesystem::current_path(here);

    // A working folder without write permission keeps the old file (only a
    // user other than root is kept out).
    ASSERT_EQ(WorkspaceSaveSettings(), 1);
    const std::string before = ReadFile(kWorkspaceSettingsFile);
    SetAnalysis(3, 0.5, 0.5, 3, 0, 500, 600);
    // Mode 0500 takes write permission off the working folder; both results are stored and 0700 is
    // restored before any check, so a failing expectation cannot leave the folder locked.
    ASSERT_EQ(chmod(".", 0500), 0);
    const int analysisResult = WorkspaceSaveSettings();
    const int graphResult = Workspace_SaveSettings();
    chmod(".", 0700);
    // Root ignores the folder's mode and its saves may succeed, so the unchanged file and the -1
    // results are checked only for other users.
    if (geteuid() != 0) {
        EXPECT_EQ(ReadFile(kWorkspaceSettingsFile), before);
        EXPECT_EQ(analysisResult, -1);
        EXPECT_EQ(graphResult, -1);
    }
    // None of the failures above may open a popup.
    EXPECT_TRUE(popup_test::Popups().empty());
}

// The setup panel opens from the View menu; its OK hides it and shows the window's apply-band
// control, while g_WorkspaceDwlIlluminant keeps 4 until a window next opens. Closing the window
// must save both groups.
TEST_F(WorkspaceSettings, ClosingAWindowAfterTheSetUpKeepsBothGroups) {
    const int menu = ui::GetPanelMenuBar(window);
    ui::ChooseMenuItem(menu, WORKMENU_VIEW_ANALYSISSETUP);
    int visible = 0;
    ui::GetPanelAttribute(analysis, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    SetAnalysis(5, 0.31, 0.32, 6, 1, 410, 690);
    ui::SendCtrlEvent(analysis, ANALSETPNL_WORSKPACEANALSETUPOK, ui::event::Commit, 0, 0);
    ui::GetPanelAttribute(analysis, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    int shown = 0;
    ui::GetCtrlAttribute(window, WORKPNL_APPLYSPECTRALBAND, ui::Attr::Visible, &shown);
    EXPECT_EQ(shown, 1);
    // The illuminant and white reach analyses only when a window next opens.
    EXPECT_EQ(g_WorkspaceDwlIlluminant, 4);
    SetRange(390, 710);
    // Closing writes the analysis setup (illuminant 5, band start 410) and this window's range 390
    // to 710.
    ui::SendCtrlEvent(window, WORKPNL_CLOSEX, ui::event::Commit, 0, 0);

    SetAnalysis(0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(WorkspaceLoadSettings(), 1);
    EXPECT_EQ(Int(analysis, ANALSETPNL_DOMINANTWLILLUMINANT), 5);
    EXPECT_EQ(Int(analysis, ANALSETPNL_SPECTRALBANDSTARTWL), 410);
    // Opening a window is what copies illuminant 5 and white x 0.31 into the globals; the new
    // window also loads 390 to 710.
    const int next = Open();
    EXPECT_EQ(g_WorkspaceDwlIlluminant, 5);
    EXPECT_EQ(g_WorkspaceCustomWhiteX, 0.31f);
    EXPECT_EQ(Float(next, WORKPNL_LOWWLDISPLAY), 390.0f);
    EXPECT_EQ(Float(next, WORKPNL_HIGHWLDISPLAY), 710.0f);
}

// With a second window opened after it, closing the first must write the first's 400 to 500, not
// 600 to 700, in six-decimal form with four spaces before the semicolon.
TEST_F(WorkspaceSettings, AWindowClosedWhileAnotherIsCurrentWritesItsOwnRange) {
    SetRange(400, 500);
    const int other = Open();
    ui::SetCtrlVal(other, WORKPNL_LOWWLDISPLAY, 600.0);
    ui::SetCtrlVal(other, WORKPNL_HIGHWLDISPLAY, 700.0);
    ui::SendCtrlEvent(window, WORKPNL_CLOSEX, ui::event::Commit, 0, 0);
    const std::string written = ReadFile(kWorkspaceSettingsFile);
    EXPECT_NE(written.find("400.000000    ; Graph Low Wavelength\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("500.000000    ; Graph High Wavelength\r\n"), std::string::npos);
}

TEST_F(WorkspaceSettings, TheFirstWindowReadsTheAnalysisGroupOnce) {
    // The file has to exist before the first window opens, so the fixture is torn down and set up
    // again and the file written in between.
    TearDown();
    WorkspaceTest::SetUp();
    WriteFile(kWorkspaceSettingsFile,
              "2   ; Workspace Analysis Default Illuminant\r\n"
              "1    ; Apply Spectral Band Limit\r\n"
              "420.000000    ; Graph Low Wavelength\r\n");
    // The first Open reads both groups: illuminant 2 reaches the panel and the global, white x
    // stays 0.3333 because the file has no line for it, and the band-limit line shows the apply
    // control.
    window = Open();
    analysis = g_WorkspaceAnalysisPanel;
    EXPECT_EQ(Int(analysis, ANALSETPNL_DOMINANTWLILLUMINANT), 2);
    EXPECT_EQ(g_WorkspaceDwlIlluminant, 2);
    EXPECT_EQ(g_WorkspaceCustomWhiteX, 0.3333f);
    EXPECT_EQ(Float(window, WORKPNL_LOWWLDISPLAY), 420.0f);
    int shown = 0;
    ui::GetCtrlAttribute(window, WORKPNL_APPLYSPECTRALBAND, ui::Attr::Visible, &shown);
    EXPECT_EQ(shown, 1);
    // The second Open rereads only the graph group: the panel keeps illuminant 2 while the new
    // window gets 430.
    WriteFile(kWorkspaceSettingsFile,
              "3   ; Workspace Analysis Default Illuminant\r\n"
              "430.000000    ; Graph Low Wavelength\r\n");
    const int second = Open();
    EXPECT_EQ(Int(analysis, ANALSETPNL_DOMINANTWLILLUMINANT), 2);
    EXPECT_EQ(Float(second, WORKPNL_LOWWLDISPLAY), 430.0f);
}

}  // namespace
