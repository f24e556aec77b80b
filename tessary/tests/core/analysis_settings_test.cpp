/*
 * Tests for the analysis setup panel and its file panel, run against a scripted UI in a fresh test
 * folder with a stepped clock at a fixed time. The panels load their values from
 * AnalysisSettings.txt in the working folder, and they save to it when Done is pressed or when the
 * save call is made. A loaded selection is read back into an AnalysisSelection. The tests cover
 * the round trip through the file, how lines are parsed, the weighting and calibration file boxes,
 * the close button, and the power-supply options being switched off. TearDown closes the panels,
 * so each test loads them anew.
 */
#include "analysis_settings.h"

#include "analysissettings.h"
#include "settings_lines.h"
#include "settings_spectral_file.h"
#include "tessary_userinterface.h"

#include "platform/ui/script.h"
#include "platform/ui/ui.h"

#include "scripted_ui.h"
#include "test_clock.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// TESSARY_TEST_DATA is the folder of expected files; the saved settings are compared byte for byte
// with the one named here.
std::string Fixture(const char* name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

class AnalysisSettings : public ::testing::Test {
protected:
    void SetUp() override { StartScriptedPopups(); }
    void TearDown() override {
        AnalysisSetup_ClosePanel();
        StopScriptedPopups();
    }
    // This handle is 0 until the panel is loaded, as NothingToReadBeforeThePanelIsLoaded checks.
    static int settings() { return returnAnalysisSetupPanelHandle(); }
    static int Int(int control) {
        // The value starts at -12345, so a read that writes nothing shows as that value rather
        // than as a plausible 0 or 1.
        int v = -12345;
        ui::GetCtrlVal(settings(), control, &v);
        return v;
    }
    static int Attribute(int panel, int control, ui::Attr attr) {
        int v = -12345;
        ui::GetCtrlAttribute(panel, control, attr, &v);
        return v;
    }
    static int PanelVisible() {
        int v = -12345;
        ui::GetPanelAttribute(settings(), ui::Attr::Visible, &v);
        return v;
    }
    static std::string Line0(int panel, int control) {
        std::string s;
        ui::GetTextBoxLine(panel, control, 0, &s);
        return s;
    }
    static int Lines(int panel, int control) {
        // The count starts at -1, and the file panel search depends on that: a panel without the
        // control leaves -1, and a real box reports 0 or more lines.
        int n = -1;
        ui::GetNumTextBoxLines(panel, control, &n);
        return n;
    }
    // The file panel: the control ids of both panels are distinct, so the
    // file panel is found as the one that holds R15FILE.
    static int filePanel() {
        // Only the seven handles after the settings panel are tried, and 0 comes back when none of
        // them holds the R15 box.
        for (int h = settings() + 1; h < settings() + 8; ++h)
            if (Lines(h, FILESETPNL_R15FILE) >= 0) return h;
        return 0;
    }

    TestFolder folder_;
    SteppedClock clock_{2026, 3, 4, 12, 0, 0};
};

// Loading with no file keeps the panel's own values and writes nothing. After the controls are
// set, Done must produce exactly the fixture file. Reloading must then give back every value
// through AnalysisSetup_GetPanelSettings.
TEST_F(AnalysisSettings, RoundTripThroughTheFile) {
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);  // no file yet: the panel's own values
    EXPECT_FALSE(fs::exists("AnalysisSettings.txt"));
    ui::SetCtrlVal(settings(), SETANALPNL_CRI_EXTENDED, 1);
    ui::SetCtrlVal(settings(), SETANALPNL_DOMINANTWLILLUMINANT, 6);
    ui::SetCtrlVal(settings(), SETANALPNL_DWLCUSTILLUM_X, 0.3127);
    ui::SetCtrlVal(settings(), SETANALPNL_DWLCUSTILLUM_Y, 0.329);
    ui::SetCtrlVal(settings(), SETANALPNL_INTEGRATIONTIME, 1);
    ui::SetCtrlVal(settings(), SETANALPNL_SDCM, 1);
    ui::SetCtrlVal(filePanel(), FILESETPNL_R15FILE_FULLPATH, "/data/cri/r15 weights.csv");
    ui::DisplayPanel(settings());
    ASSERT_EQ(ui::OperateCtrl(settings(), SETANALPNL_ANALSETUPDONE, 0), 0);
    EXPECT_EQ(ReadFile("AnalysisSettings.txt"), ReadFile(Fixture("AnalysisSettings.txt")));
    EXPECT_EQ(PanelVisible(), 0) << "Done hides the panel";

    AnalysisSetup_ClosePanel();
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    AnalysisSelection sel;
    // Every byte is filled with 0x7F, so a field the reader leaves alone still reads 0x7F7F7F7F.
    // The checks further down use this to tell filled fields from untouched ones.
    std::memset(&sel, 0x7F, sizeof sel);
    ASSERT_EQ(AnalysisSetup_GetPanelSettings(&sel), 1);
    EXPECT_EQ(sel.criExtended, 1);
    EXPECT_EQ(sel.dominantWlIlluminant, 6);
    // These fields were not set above, so they read back as the values the file was saved with.
    EXPECT_EQ(sel.weightingIlluminant, 4);
    EXPECT_FLOAT_EQ(sel.customWhiteX, 0.3127f);
    EXPECT_FLOAT_EQ(sel.customWhiteY, 0.329f);
    EXPECT_EQ(sel.integrationTime, 1);
    EXPECT_EQ(sel.sdcm, 1);
    EXPECT_EQ(sel.cie1931Deg2, 1);
    EXPECT_EQ(sel.centroidWavelength, 0);
    EXPECT_STREQ(sel.r15File, "/data/cri/r15 weights.csv");
    // The short box shows only the file name part of the full path, including its space.
    EXPECT_EQ(Line0(filePanel(), FILESETPNL_R15FILE), "r15 weights.csv");
    // Not filled by the panel reader; an empty R16 box leaves its path alone.
    EXPECT_EQ(sel.reserved, 0x7F7F7F7F);
    EXPECT_EQ(sel.r16File[0], 0x7F);
    // Written again, the file is the same.
    ASSERT_EQ(AnalysisSetup_SaveSettings(), 1);
    EXPECT_EQ(ReadFile("AnalysisSettings.txt"), ReadFile(Fixture("AnalysisSettings.txt")));
}

TEST_F(AnalysisSettings, KeysThatAreMissingLeaveThePanelsValues) {
    // The file holds only the CRI key. CRI takes the file's 0, and every other control keeps the
    // panel's value, for example CCT 1 and illuminant 4.
    WriteFile("AnalysisSettings.txt", "0   ; Scan Analysis View CRI\r\n");
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    EXPECT_EQ(Int(SETANALPNL_CRI), 0);
    EXPECT_EQ(Int(SETANALPNL_CCT), 1);
    EXPECT_EQ(Int(SETANALPNL_DATETIME), 1);
    EXPECT_EQ(Int(SETANALPNL_DOMINANTWLILLUMINANT), 4);
    EXPECT_EQ(Int(SETANALPNL_CRI_EXTENDED), 0);
}

TEST_F(AnalysisSettings, LinesAsAnOperatorMayHaveEditedThem) {
    // Each line is a value, then the key after "; ". Trailing notes after the key, LF-only line
    // ends and a path with spaces are all accepted. The value 3.9 goes into an integer control as
    // 3. The x value is stored through a float, so it reads back as 0.31f widened. No R16 line
    // means the R16 box stays empty.
    WriteFile("AnalysisSettings.txt",
              "0   ; Scan Analysis View CCT   (switched off for the lamp series)\n"
              "3.9 ; Scan Analysis Dominant Wavelength Illuminant\n"
              "/data/cri/sample 15.csv        ; Scan Analysis Extended CRI R15 Weighting File\r\n"
              "0.31 ; Scan Analysis Dominant Wavelength Custom Illuminant x  note\n");
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    EXPECT_EQ(Int(SETANALPNL_CCT), 0);
    EXPECT_EQ(Int(SETANALPNL_DOMINANTWLILLUMINANT), 3);
    EXPECT_EQ(Line0(filePanel(), FILESETPNL_R15FILE_FULLPATH), "/data/cri/sample 15.csv");
    EXPECT_EQ(Line0(filePanel(), FILESETPNL_R15FILE), "sample 15.csv");
    double x = 0;
    ui::GetCtrlVal(settings(), SETANALPNL_DWLCUSTILLUM_X, &x);
    EXPECT_DOUBLE_EQ(x, static_cast<double>(0.31f));
    EXPECT_EQ(Lines(filePanel(), FILESETPNL_R16FILE_FULLPATH), 0);
}

TEST_F(AnalysisSettings, EmptyWeightingBoxesWriteNoWeightingLine) {
    // The R16 path from the file fills the box, and the clear button empties it. With both
    // weighting boxes empty, saving writes no weighting line, while the other keys are still
    // written with CRLF endings.
    WriteFile("AnalysisSettings.txt", "/old/r16.csv  ; Scan Analysis Extended CRI R16 Weighting File\n");
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    ASSERT_EQ(Line0(filePanel(), FILESETPNL_R16FILE), "r16.csv");
    ui::DisplayPanel(filePanel());
    ASSERT_EQ(ui::OperateCtrl(filePanel(), FILESETPNL_R16CLEARFILE, 0), 0);
    EXPECT_EQ(Lines(filePanel(), FILESETPNL_R16FILE), 0);
    ASSERT_EQ(AnalysisSetup_SaveSettings(), 1);
    const std::string file = ReadFile("AnalysisSettings.txt");
    EXPECT_EQ(file.find("Weighting File"), std::string::npos) << file;
    EXPECT_NE(file.find("1   ; Scan Analysis View CRI\r\n"), std::string::npos);
}

TEST_F(AnalysisSettings, CloseButtonOnlyUnderAParent) {
    // Loaded with parent 0, the close button is hidden. Under a parent it is shown, and pressing
    // it hides the panel without writing the settings file.
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    EXPECT_EQ(Attribute(settings(), SETANALPNL_CLOSEX, ui::Attr::Visible), 0);
    AnalysisSetup_ClosePanel();

    const int parent = ui::LoadPanel(0, "Tessary UserInterface.uir", PANEL);
    ASSERT_GT(parent, 0);
    ASSERT_EQ(AnalysisSetup_LoadPanel(parent), 1);
    EXPECT_EQ(Attribute(settings(), SETANALPNL_CLOSEX, ui::Attr::Visible), 1);
    ui::DisplayPanel(parent);
    ui::DisplayPanel(settings());
    ASSERT_EQ(ui::OperateCtrl(settings(), SETANALPNL_CLOSEX, 0), 0);
    EXPECT_EQ(PanelVisible(), 0);
    EXPECT_FALSE(fs::exists("AnalysisSettings.txt"));
    AnalysisSetup_ClosePanel();
    ui::DiscardPanel(parent);
}

TEST_F(AnalysisSettings, NothingToReadBeforeThePanelIsLoaded) {
    // Before any load, the reader returns -1 and leaves every byte of the selection as it was.
    AnalysisSelection sel;
    std::memset(&sel, 0x5A, sizeof sel);
    const AnalysisSelection before = sel;
    EXPECT_EQ(AnalysisSetup_GetPanelSettings(&sel), -1);
    EXPECT_EQ(std::memcmp(&sel, &before, sizeof sel), 0);
    EXPECT_EQ(returnAnalysisSetupPanelHandle(), 0);
}

TEST_F(AnalysisSettings, ShowingThePanelSwitchesThePowerSupplyOptionsOff) {
    // The current and delay check boxes are switched on and a control is made visible first.
    // Showing the panel must then hide and dim every power-supply control, clear both values and
    // set the time label, so the selection reads current 0.
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    ui::SetCtrlVal(settings(), SETANALPNL_CURRENT, 1);
    ui::SetCtrlVal(settings(), SETANALPNL_CHK2400ITPLUSDELAY, 1);
    ui::SetCtrlAttribute(settings(), SETANALPNL_CURRENT, ui::Attr::Visible, 1);
    EXPECT_EQ(AnalysisSetup_ShowPanel(), 1);
    for (int control : {SETANALPNL_PWRGROUP, SETANALPNL_LABELPWRGROUP, SETANALPNL_CURRENT, SETANALPNL_VOLTAGE,
                        SETANALPNL_POWERSUPPLYWATTS, SETANALPNL_POWERSUPPLYVTHD, SETANALPNL_POWERSUPPLYPF,
                        SETANALPNL_POWERSUPPLYITHD, SETANALPNL_CHK2400ITPLUSDELAY, SETANALPNL_LBLTOTALTIME,
                        SETANALPNL_LBLTOTALTIME2}) {
        EXPECT_EQ(Attribute(settings(), control, ui::Attr::Visible), 0) << control;
        EXPECT_EQ(Attribute(settings(), control, ui::Attr::Dimmed), 1) << control;
    }
    EXPECT_EQ(Int(SETANALPNL_CURRENT), 0);
    EXPECT_EQ(Int(SETANALPNL_CHK2400ITPLUSDELAY), 0);
    std::string label;
    ui::GetCtrlVal(settings(), SETANALPNL_LBLTOTALTIME, &label);
    EXPECT_EQ(label, "Total Device On Time");
    EXPECT_EQ(PanelVisible(), 1);
    AnalysisSelection sel{};
    AnalysisSetup_GetPanelSettings(&sel);
    EXPECT_EQ(sel.powerSupplyCurrent, 0);
}

TEST_F(AnalysisSettings, ShowLoadsThePanelsWhenNeeded) {
    // Show loads the panels itself when none is loaded, reads the file (FWHM comes out 0) and
    // loads them with no parent, so the close button stays hidden.
    WriteFile("AnalysisSettings.txt", "0   ; Scan Analysis View FWHM\n");
    EXPECT_EQ(AnalysisSetup_ShowPanel(), 1);
    EXPECT_GT(settings(), 0);
    EXPECT_EQ(Int(SETANALPNL_FWHM), 0);
    EXPECT_EQ(Attribute(settings(), SETANALPNL_CLOSEX, ui::Attr::Visible), 0);
}

TEST_F(AnalysisSettings, WeightingFilesChosenInADialog) {
    // The answers are used in order. A path to a file that does not exist leaves the boxes empty,
    // the existing file fills both R15 boxes, and a cancel leaves R16 empty. Log entries 1 and 2
    // are the second R15 dialog and the R16 dialog.
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    const std::string chosen = folder_.path() + "/own r15.csv";
    WriteFile(chosen, "400, 1\n");
    ui::AppendPopupAnswer({1, "", {folder_.path() + "/missing.csv"}});
    ui::AppendPopupAnswer({1, "", {chosen}});
    ui::AppendPopupAnswer({0, "", {}});
    ui::DisplayPanel(filePanel());
    ui::OperateCtrl(filePanel(), FILESETPNL_R15SELECTFILE, 0);  // not an existing file
    EXPECT_EQ(Lines(filePanel(), FILESETPNL_R15FILE_FULLPATH), 0);
    ui::OperateCtrl(filePanel(), FILESETPNL_R15SELECTFILE, 0);
    EXPECT_EQ(Line0(filePanel(), FILESETPNL_R15FILE_FULLPATH), chosen);
    EXPECT_EQ(Line0(filePanel(), FILESETPNL_R15FILE), "own r15.csv");
    ui::OperateCtrl(filePanel(), FILESETPNL_R16SELECTFILE, 0);  // cancelled
    EXPECT_EQ(Lines(filePanel(), FILESETPNL_R16FILE_FULLPATH), 0);
    const auto& log = ui::PopupLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].title, "Select CRI R15 Weighting File");
    EXPECT_EQ(log[2].title, "Select CRI R16 Weighting File");
    EXPECT_EQ(log[1].text, folder_.Program());  // started in the program's folder
}

TEST_F(AnalysisSettings, KeyTableReadsUnambiguously) {
    // An empty problem text means no key in the table can be read as another. The count, 31, fixes
    // the table's size.
    EXPECT_EQ(SettingsKeyTableProblem(AnalysisSetup_SettingsKeys()), "");
    EXPECT_EQ(AnalysisSetup_SettingsKeys().size(), 31u);
}

TEST_F(AnalysisSettings, CalibrationFileNamedOnASettingsLine) {
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    const int p = filePanel();
    constexpr const char* kKey = "; Spectro Calibration File";
    // The line is a full path, spaces, then the key, which is how a settings line names the
    // calibration file.
    const std::string good = Fixture("version2.spc") + "   " + kKey;
    // On success the name box gets the file name, the full path box gets the path, and the third
    // box is set to "Spectral Scan"; the return is 1.
    EXPECT_EQ(parseStrSpectralFileToTextBox(p, FILESETPNL_R15FILE, FILESETPNL_R15FILE_FULLPATH, FILESETPNL_R16FILE,
                                            good.c_str(), kKey),
              1);
    EXPECT_EQ(Line0(p, FILESETPNL_R15FILE), "version2.spc");
    EXPECT_EQ(Line0(p, FILESETPNL_R15FILE_FULLPATH), Fixture("version2.spc"));
    EXPECT_EQ(Line0(p, FILESETPNL_R16FILE), "Spectral Scan");

    // Too short a path, or no key: nothing changes.
    EXPECT_EQ(parseStrSpectralFileToTextBox(p, FILESETPNL_R15FILE, FILESETPNL_R15FILE_FULLPATH, FILESETPNL_R16FILE,
                                            "/a.sp   ; Spectro Calibration File", kKey),
              0);
    EXPECT_EQ(parseStrSpectralFileToTextBox(p, FILESETPNL_R15FILE, FILESETPNL_R15FILE_FULLPATH, FILESETPNL_R16FILE,
                                            good.c_str(), "; Other Key"),
              0);
    EXPECT_EQ(Line0(p, FILESETPNL_R15FILE), "version2.spc");

    // Not a calibration file: the popup, and the boxes emptied (id 0 skipped).
    ui::AppendPopupAnswer({});
    const std::string bad = folder_.path() + "/missing.cal   " + kKey;
    // Passing 0 for the full path box shows that a zero id is skipped: the full path box keeps the
    // earlier path, while the two other boxes are emptied.
    EXPECT_LT(parseStrSpectralFileToTextBox(p, FILESETPNL_R15FILE, 0, FILESETPNL_R16FILE, bad.c_str(), kKey), 1);
    ASSERT_FALSE(ui::PopupLog().empty());
    EXPECT_EQ(ui::PopupLog().back().title, "Invalid Calibration File");
    EXPECT_EQ(ui::PopupLog().back().text, "File selected is not a valid calibration file.");
    EXPECT_EQ(Lines(p, FILESETPNL_R15FILE), 0);
    EXPECT_EQ(Lines(p, FILESETPNL_R16FILE), 0);
    EXPECT_EQ(Line0(p, FILESETPNL_R15FILE_FULLPATH), Fixture("version2.spc"));
}

}  // namespace
