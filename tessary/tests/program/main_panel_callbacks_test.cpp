// The main panel's and the set-up panel's buttons: choosing, clearing and
// editing the macro, the connect button in spectroradiometer mode, the
// background choice, the clears and the folder dialogs.
#include "panels_on_peers.h"
#include "tessary_macro.h"

namespace {

using program_test::Popup;
using program_test::Popups;
using TP = TessaryPanel;

// Calls the main and set-up panels' callbacks directly and checks the boxes, the global
// measurement record and the popups they leave.
class MainPanelButtons : public PanelsWithDetectorHead {
protected:
    // Sends a Commit event to the callback, with the panel handle looked up from its TessaryPanel
    // name.
    int Press(int (*callback)(int, int, int, void*, int, int), TP panel, int control) {
        return callback(H(panel), control, ui::event::Commit, nullptr, 0, 0);
    }
    // The fifth line sets the calibration to use and the sixth the macro unit; each point line
    // varies only its second field. For example, 4 points gives 0, 10, 20, 30, and the test reads
    // back cal 1 and unit 2. With 0 points the file is not accepted as a macro.
    std::string MacroFile(const char* name, int points) {
        const std::string path = folder_.path() + "/" + name;
        std::string text = "Tessary\r\nchosen\r\n\r\n\r\n1\r\n2\r\n";
        for (int i = 0; i < points; ++i) text += "0.2, " + std::to_string(10 * i) + ", 0, 0, 0\r\n";
        WriteFile(path, text);
        return path;
    }
    const Popup kInvalid = {"Invalid Macro File", "Error Loading Macro File.  File name will be cleared."};
};

TEST_F(MainPanelButtons, ChoosingAMacro) {
    // Both instruments are brought on line first, because Start is only undimmed when the station
    // is on line and a macro has points.
    IndexerOnLine();
    ASSERT_EQ(OpenClose(), 0);
    const std::string good = MacroFile("good.csv", 4);
    // Queues the file dialog's answer as this path.
    Expect(good);
    Press(MacroSelectFile, TP::Main, PANEL_MACROSELECTFILE);
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILENAME), good);
    EXPECT_EQ(Int(TP::Main, PANEL_MACROLENGTH), 4);
    EXPECT_EQ(Int(TP::Main, PANEL_MACROUNIT), 2);
    EXPECT_EQ(Int(TP::Main, PANEL_MEASURECALTOUSE), 1);
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILESHORTNAME), "good.csv");
    EXPECT_EQ(Attribute(TP::Main, PANEL_MEASURESTART, ui::Attr::Dimmed), 0);

    // A cancelled dialog keeps the macro.
    ui::AppendPopupAnswer({0, "", {}});
    // The cancelled answer returns an empty path, which the callback ignores.
    Press(MacroSelectFile, TP::Main, PANEL_MACROSELECTFILE);
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILENAME), good);
    EXPECT_EQ(g_Measurement.macro.count, 4);

    // A file that is not a macro: reported, the box emptied.
    const std::string bad = MacroFile("bad.csv", 0);
    Expect(bad);
    Expect();
    Press(MacroSelectFile, TP::Main, PANEL_MACROSELECTFILE);
    // The log has not been cleared since the first choice, so the two earlier dialogs come before
    // this choice's dialog and the popup.
    ASSERT_EQ(Popups().size(), 4u);  // three dialogs, then the popup
    EXPECT_EQ(Popups()[3], kInvalid);
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILENAME), "");
    // The global record's name is cleared along with the box.
    EXPECT_STREQ(g_Measurement.macro.fileName, "");
    EXPECT_EQ(Int(TP::Main, PANEL_MACROLENGTH), 0);
    EXPECT_EQ(Attribute(TP::Main, PANEL_MEASURESTART, ui::Attr::Dimmed), 1);
}

TEST_F(MainPanelButtons, ClearingAndEditingTheMacro) {
    const std::string path = MacroFile("edit.csv", 3);
    Set(TP::Main, PANEL_MACROFILENAME, path.c_str());
    // Editing loads the named file into both the editor's record and the main panel's macro.
    Press(MacroFileEdit, TP::Main, PANEL_MACROEDITFILE);
    EXPECT_GT(MacroEditorPanel(), 0);
    EXPECT_EQ(MacroEditorRecord()->count, 3);
    EXPECT_EQ(g_Measurement.macro.count, 3);
    EXPECT_EQ(Int(TP::Main, PANEL_MACROLENGTH), 3);
    EXPECT_TRUE(Popups().empty());

    // Clearing also resets the unit to 0, not only the name and the count.
    Press(MacroSelectFileClear, TP::Main, PANEL_MACROSELECTFILECLEAR);
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILENAME), "");
    EXPECT_EQ(g_Measurement.macro.count, 0);
    EXPECT_STREQ(g_Measurement.macro.fileName, "");
    EXPECT_EQ(Int(TP::Main, PANEL_MACROUNIT), 0);

    // Editing a name that reads no macro.
    Set(TP::Main, PANEL_MACROFILENAME, (folder_.path() + "/none.csv").c_str());
    // Accounts for the one "Invalid Macro File" popup.
    Expect();
    Press(MacroFileEdit, TP::Main, PANEL_MACROEDITFILE);
    EXPECT_EQ(Popups(), std::vector<Popup>{kInvalid});
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILENAME), "");
}

TEST_F(MainPanelButtons, ConnectInSpectroradiometerModeLeavesItOffLine) {
    // Sensor 1 puts the connect button into spectroradiometer mode.
    Set(TP::Setup, SETUPPANEL_SENSOR, 1);
    Expect();
    Press(DetectorConnect, TP::Main, PANEL_DETECTORCONNECT);
    // No board is published: the spectroradiometer's on-line fails.
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0], (Popup{"Sensor Communications Error",
                                  "Error occured attempting to establish communications with Sensor"}));
    EXPECT_EQ(g_SensorSettings.onLine, 0);
    EXPECT_EQ(KvDACQOnLine(), 0);
    EXPECT_EQ(DetrixGetOnLine(), 0);
    // Even with a macro of 3 points, Start stays dimmed while nothing is on line.
    g_Measurement.macro.count = 3;
    RefreshMainPanel(1);
    EXPECT_EQ(Attribute(TP::Main, PANEL_MEASURESTART, ui::Attr::Dimmed), 1);
}

TEST_F(MainPanelButtons, BackgroundChoiceAndTheClears) {
    // Mode 1 comes last, and it is the only mode that pops "Background Check", so Expect is queued
    // only for it.
    for (const int mode : {0, 2, 1}) {
        Set(TP::Main, PANEL_BACKGROUNDSUBTRACT, mode);
        if (mode == 1) Expect();
        Press(BackgroundSubtract, TP::Main, PANEL_BACKGROUNDSUBTRACT);
    }
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Background Check", "It is recommended you review the stored background "
                                                                 "values before proceeding!"}}));

    Set(TP::Main, PANEL_MSRDESCRIPTION, "a sample");
    Press(MsrDescriptionClr, TP::Main, PANEL_MSRDESCRIPTIONCLEAR);
    EXPECT_EQ(Text(TP::Main, PANEL_MSRDESCRIPTION), "");
    Set(TP::Main, PANEL_MEASUREMENTSTATS, "Measure 1");
    Set(TP::Main, PANEL_MEASUREMENTNUMBER, 7);
    Press(ClearMeasureStats, TP::Main, PANEL_CLEARMEASURESTATUS);
    EXPECT_EQ(Text(TP::Main, PANEL_MEASUREMENTSTATS), "");
    EXPECT_EQ(Int(TP::Main, PANEL_MEASUREMENTNUMBER), 0);

    const struct {
        int (*clear)(int, int, int, void*, int, int);
        int button, box;
    } clears[] = {{DataPathClear, SETUPPANEL_DATAPATHCLEAR, SETUPPANEL_DATAPATH},
                  {MacroPathClear, SETUPPANEL_MACROPATHCLEAR, SETUPPANEL_MACROPATH},
                  {CalClearFile, SETUPPANEL_CALCLEARFILE, SETUPPANEL_CALIBRATIONPATH},
                  {ExcelClearPath, SETUPPANEL_EXCELCLEARPATH, SETUPPANEL_EXCELPATH}};
    for (const auto& c : clears) {
        Set(TP::Setup, c.box, "/some/folder");
        Press(c.clear, TP::Setup, c.button);
        // Each clear leaves its box with no lines at all.
        EXPECT_EQ(Lines(TP::Setup, c.box), 0) << c.box;
    }
}

TEST_F(MainPanelButtons, TheFolderDialogsFillTheirBoxes) {
    const struct {
        int (*select)(int, int, int, void*, int, int);
        int button, box;
        const char* title;
    } dialogs[] = {{DataPathSelect, SETUPPANEL_DATAPATHSELECT, SETUPPANEL_DATAPATH, "Select Data File Directory"},
                   {MacroPathSelect, SETUPPANEL_MACROPATHSELECT, SETUPPANEL_MACROPATH, "Select Macro File Directory"},
                   {CalibrationPathSelect, SETUPPANEL_CALIBRATIONPATHSELECT, SETUPPANEL_CALIBRATIONPATH,
                    "Select Calibration File Directory"},
                   {SelectExcelPath, SETUPPANEL_EXCELDIRPATH, SETUPPANEL_EXCELPATH, "Select Excel Directory"}};
    for (const auto& d : dialogs) {
        ui::ClearPopupLog();
        // The first, cancelled dialog must keep "/kept"; the second dialog picks the test folder.
        Set(TP::Setup, d.box, "/kept");
        ui::AppendPopupAnswer({0, "", {}});
        Press(d.select, TP::Setup, d.button);
        EXPECT_EQ(Text(TP::Setup, d.box), "/kept");
        Expect(folder_.path());
        Press(d.select, TP::Setup, d.button);
        EXPECT_EQ(Text(TP::Setup, d.box), folder_.path());
        // The log is cleared on each pass, so entry 1 is always the second, accepted dialog.
        ASSERT_EQ(ui::PopupLog().size(), 2u);
        EXPECT_EQ(ui::PopupLog()[1].kind, ui::PopupKind::DirSelect);
        EXPECT_EQ(ui::PopupLog()[1].title, d.title);
    }
}

}  // namespace
