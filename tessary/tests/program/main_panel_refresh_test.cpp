// The main panel's refresh as a table of program states and the attributes
// they give, with the detector head on its peer and the indexer in its demo
// mode; and the panel's got-focus check on a clock of the test's own.
#include "panels_on_peers.h"
#include "tessary_macro.h"

namespace {

using program_test::Popup;
using program_test::Popups;
using TP = TessaryPanel;

// Checks what RefreshMainPanel leaves in the main panel's attributes for given program states; the
// argument 1 asks for a full refresh and 0 for a partial one.
class MainPanelRefresh : public PanelsWithDetectorHead {
protected:
    int Dimmed(int control) { return Attribute(TP::Main, control, ui::Attr::Dimmed); }
    // Starts at -1, as in the fixture's other attribute readers.
    int MenuDimmed(int item) {
        int dimmed = -1;
        ui::GetMenuBarAttribute(ui::GetPanelMenuBar(H(TP::Main)), item, ui::Attr::Dimmed, &dimmed);
        return dimmed;
    }
    void DetectorOnLine() { ASSERT_EQ(OpenClose(), 0); }
    // A Procedure B calibration measured for `unit` (0 RI, 1 RA, 2 RL).
    void ProcedureB(int unit) {
        // A nonzero measured value makes the calibration usable; TheCalibrationFlagAndMeasurePoint
        // later sets it to 0 to make the calibration fail.
        const TP page = TP::CalProcBPage;
        Set(page, TPROCB_MEASUREUNIT, unit);
        Set(page, TPROCB_SAMPLEAREA, 0.01);
        Set(page, TPROCB_STANDARDVALUE, 100.0);
        Set(page, TPROCB_CALDISTANCE, 15.0);
        Set(page, TPROCB_MEASUREDVALUE, 2.5);
        // Choosing 2 selects the Procedure B calibration that was just filled in.
        Set(TP::Main, PANEL_MEASURECALTOUSE, 2);
    }
};

// Start is undimmed only with the detector on line, the indexer on line or manual mode on, and at
// least one macro point.
TEST_F(MainPanelRefresh, StartNeedsTheStationOnLineAndAMacroWithPoints) {
    const struct {
        const char* state;
        bool detector, indexer, manual;
        int points;
        int startDimmed;
    } cases[] = {
        {"detector off line, indexer on line", false, true, false, 3, 1},
        {"manual mode, detector on line, no indexer", true, false, true, 3, 0},
        {"detector on line, no indexer, no manual mode", true, false, false, 3, 1},
        {"both on line, empty macro", true, true, false, 0, 1},
        {"both on line, three points", true, true, false, 3, 0},
    };
    // Each case starts from the state the previous case left, so the detector is toggled only when
    // it differs, and the indexer is opened only if it is off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        if (c.detector != (DetrixGetOnLine() == 1)) OpenClose();
        if (c.indexer && !IndexerOnLineStatus()) IndexerOnLine();
        if (!c.indexer) IndexerCloseComm();
        Set(TP::Setup, SETUPPANEL_GONIOMETERMANMODE, c.manual ? 1 : 0);
        // The checkbox is applied by CheckGUIManualMode; setting it alone does not change the
        // mode.
        CheckGUIManualMode();
        g_Measurement.macro.count = c.points;
        RefreshMainPanel(1);
        EXPECT_EQ(Dimmed(PANEL_MEASURESTART), c.startDimmed);
        EXPECT_EQ(Label(TP::Main, PANEL_GONIOMETERONLINE), c.indexer ? "Disconnect Goniometer" : "Connect Goniometer");
    }
    EXPECT_TRUE(Popups().empty());
}

TEST_F(MainPanelRefresh, TheCalibrationFlagAndMeasurePoint) {
    DetectorOnLine();
    const struct {
        int calibrationUnit, macroUnit;
        const char* flag;
        int measurePointDimmed;
    } cases[] = {
        {1, 1, ".", 0},
        {0, 1, "Invalid Calibration - Units Do Not Match (RI/RA/RL/Lamp)", 1},
        {2, 0, "Invalid Calibration - Units Do Not Match (RI/RA/RL/Lamp)", 1},
    };
    for (const auto& c : cases) {
        ProcedureB(c.calibrationUnit);
        Set(TP::Main, PANEL_MACROUNIT, c.macroUnit);
        // A partial refresh is enough to update the flag and the Measure Point button.
        RefreshMainPanel(0);
        EXPECT_EQ(Value(TP::Main, PANEL_VALIDCALIBRATIONFLAG), c.flag) << c.calibrationUnit;
        EXPECT_EQ(Dimmed(PANEL_MEASUREPOINT), c.measurePointDimmed) << c.calibrationUnit;
    }
    // Values the calibration cannot use.
    Set(TP::CalProcBPage, TPROCB_MEASUREDVALUE, 0.0);
    RefreshMainPanel(0);
    EXPECT_EQ(Value(TP::Main, PANEL_VALIDCALIBRATIONFLAG), "Invalid Calibration - Measurement Macro will fail");
    EXPECT_EQ(Dimmed(PANEL_MEASUREPOINT), 1);
    // The colour box only in a full refresh.
    EXPECT_EQ(Dimmed(PANEL_COLOR), 1);
    RefreshMainPanel(1);
    EXPECT_EQ(Dimmed(PANEL_COLOR), 0);
}

TEST_F(MainPanelRefresh, TheMeasurementDisplayRunningAndIdle) {
    // Progress is pointsDone / count: 2 / 4 gives 0.5.
    g_Measurement.macro.count = 4;
    g_Measurement.running = 1;
    g_Measurement.pointsDone = 2;
    // The start is set 5 s in the past; the 100 s upper bound leaves room for a slow test run.
    g_MeasurementStartTime = win::MonotonicSeconds() - 5.0;
    RefreshMainPanel(0);
    EXPECT_EQ(Label(TP::Main, PANEL_MEASURESTART), "Stop Measurement");
    EXPECT_EQ(Value(TP::Main, PANEL_MEASUREMENTSTATUS), "Measuring");
    EXPECT_EQ(Int(TP::Main, PANEL_MEASUREMENTNUMBER), 2);
    EXPECT_DOUBLE_EQ(Double(TP::Main, PANEL_MEASUREMENTPROGRESS), 0.5);
    const double duration = std::stod(Value(TP::Main, PANEL_MEASUREMENTDURATION));
    EXPECT_GE(duration, 5.0);
    EXPECT_LT(duration, 100.0);
    // With no points, progress shows 0 instead of dividing by zero.
    g_Measurement.macro.count = 0;
    RefreshMainPanel(0);
    EXPECT_EQ(Double(TP::Main, PANEL_MEASUREMENTPROGRESS), 0.0);

    // Idle, the run shows "Paused", zero progress and "." for its duration.
    g_Measurement.running = 0;
    RefreshMainPanel(0);
    EXPECT_EQ(Label(TP::Main, PANEL_MEASURESTART), "Start Measurement");
    EXPECT_EQ(Value(TP::Main, PANEL_MEASUREMENTSTATUS), "Paused");
    EXPECT_EQ(Double(TP::Main, PANEL_MEASUREMENTPROGRESS), 0.0);
    EXPECT_EQ(Value(TP::Main, PANEL_MEASUREMENTDURATION), ".");
}

TEST_F(MainPanelRefresh, SpectroradiometerMode) {
    Set(TP::Setup, SETUPPANEL_SENSOR, 1);
    const struct {
        bool indexer, spectro;
        int menuDimmed;
    } cases[] = {{false, false, 1}, {true, false, 1}, {false, true, 1}, {true, true, 0}};
    for (const auto& c : cases) {
        if (c.indexer)
            IndexerOnLine();
        else
            IndexerCloseComm();
        g_SensorSettings.onLine = c.spectro ? 1 : 0;
        RefreshMainPanel(1);
        EXPECT_EQ(MenuDimmed(MAINMENU_MEASUREMENTS), c.menuDimmed) << c.indexer << c.spectro;
        EXPECT_EQ(Dimmed(PANEL_MEASUREPOINT), c.spectro ? 0 : 1);
    }
    g_SensorSettings.onLine = 0;
    // In this mode the calibration and colour controls stay dimmed.
    for (const int control : {PANEL_MEASURECALTOUSE, PANEL_MACROUNIT, PANEL_SAMPLEAREA, PANEL_VALIDCALIBRATIONFLAG,
                              PANEL_COLOR})
        EXPECT_EQ(Dimmed(control), 1) << control;
    // The main connect button takes its label from the spectroradiometer panel's on/off line
    // button.
    EXPECT_EQ(Label(TP::Main, PANEL_DETECTORCONNECT), Label(TP::Spectro, NorvikPANEL_ONOFFLINE));
    EXPECT_EQ(MenuDimmed(MAINMENU_VIEW_VIEWNorvik), 0);
}

TEST_F(MainPanelRefresh, ADisabledMotorStaysDimmedOnLine) {
    IndexerOnLine();
    Set(TP::Gonio, GONIOPANEL_BETA2MOTORENABLED, 1);  // checked: the motor is disabled
    RefreshMainPanel(1);
    const int boxes[] = {PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2, PANEL_GONIOMETERAXIS3};
    const int homes[] = {PANEL_HOME0, PANEL_HOME1, PANEL_HOME2, PANEL_HOME3};
    const int zeros[] = {PANEL_ZEROINDEXER0, PANEL_ZEROINDEXER1, PANEL_ZEROINDEXER2, PANEL_ZEROINDEXER3};
    // Only axis 2 is expected dimmed and made an indicator; the other three axes stay hot with
    // their home and zero buttons enabled.
    for (int axis = 0; axis < 4; ++axis) {
        const int off = axis == 2 ? 1 : 0;
        EXPECT_EQ(Dimmed(boxes[axis]), off) << axis;
        EXPECT_EQ(Attribute(TP::Main, boxes[axis], ui::Attr::CtrlMode), off ? ui::kIndicator : ui::kHot) << axis;
        EXPECT_EQ(Dimmed(homes[axis]), off) << axis;
        EXPECT_EQ(Dimmed(zeros[axis]), off) << axis;
    }
}

TEST_F(MainPanelRefresh, TheShutterBoxShowsAFailedQueryAsUnknown) {
    DetectorOnLine();
    RefreshMainPanel(0);
    EXPECT_EQ(Value(TP::Main, PANEL_SHUTTERPOSITION), "C");
    // The refresh shows what the head reports: "C" after connecting and "O" after opening the
    // shutter.
    ASSERT_EQ(DetrixSetShutter(1), 1);
    RefreshMainPanel(0);
    EXPECT_EQ(Value(TP::Main, PANEL_SHUTTERPOSITION), "O");
    head_.SetUnanswered("SHU");
    RefreshMainPanel(0);
    EXPECT_EQ(Value(TP::Main, PANEL_SHUTTERPOSITION), "?");
    // ShutterText maps an error code such as -4 to "?", so a failed query is never shown as open.
    EXPECT_EQ(std::string(ShutterText(-4)), "?");
}

TEST_F(MainPanelRefresh, LabelsBoxesAndTheFifthAxis) {
    // Units 1 gives the ft^2 label, and units 0 the m^2 label.
    Set(TP::Setup, SETUPPANEL_UNITS, 1);
    Set(TP::Gonio, GONIOPANEL_OAP5THAXISAVAIL, 1);
    Set(TP::Setup, SETUPPANEL_APPENDMACROSUMMARY, 1);
    Set(TP::Main, PANEL_MACROFILENAME, "/data/macros/grid.csv");
    std::strcpy(g_Measurement.summaryPath, "/data/run_MacroSummary.csv");
    // The trailing newline of the date is dropped, and date and time are joined by two spaces.
    std::strcpy(g_Measurement.macro.backgroundDate, "2024-03-05\n");
    std::strcpy(g_Measurement.macro.backgroundTime, "12:00:00");
    RefreshMainPanel(1);
    EXPECT_EQ(Label(TP::Main, PANEL_SAMPLEAREA), "Sample Area (ft^2)");
    EXPECT_EQ(Attribute(TP::Main, PANEL_OAP5THAXISVIRTUALOFF, ui::Attr::Visible), 1);
    // The new-data-file button and the summary file name show only while summaries are appended.
    EXPECT_EQ(Attribute(TP::Main, PANEL_BTNSTARTNEWDATAFILE, ui::Attr::Visible), 1);
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILESHORTNAME), "grid.csv");
    EXPECT_EQ(Text(TP::Main, PANEL_TXTDATAFILENAME), "/data/run_MacroSummary.csv");
    EXPECT_EQ(Value(TP::Main, PANEL_BKGNDSUBTIME), "2024-03-05  12:00:00");
    EXPECT_EQ(Int(TP::Main, PANEL_OAPSPECIALAXIS), 0);  // the fifth axis is off line

    Set(TP::Setup, SETUPPANEL_UNITS, 0);
    Set(TP::Gonio, GONIOPANEL_OAP5THAXISAVAIL, 0);
    Set(TP::Setup, SETUPPANEL_APPENDMACROSUMMARY, 0);
    // A partial refresh also updates these labels and visibilities.
    RefreshMainPanel(0);
    EXPECT_EQ(Label(TP::Main, PANEL_SAMPLEAREA), "Sample Area (m^2)");
    EXPECT_EQ(Attribute(TP::Main, PANEL_OAP5THAXISVIRTUALOFF, ui::Attr::Visible), 0);
    EXPECT_EQ(Attribute(TP::Main, PANEL_BTNSTARTNEWDATAFILE, ui::Attr::Visible), 0);
}

// ---- the got-focus check, on the stepped clock of the panels' fixture -------------------

class MainPanelFocus : public StationPanels {
protected:
    void SetUp() override {
        StationPanels::SetUp();
        // The measurement record is zeroed so that no macro or run carries over into the focus
        // checks.
        std::memset(&g_Measurement, 0, sizeof g_Measurement);
    }
    // The return value depends on the case: 0 when there is no macro, or when one was just read
    // from a file; 2 when a macro already in memory is shown again; 1 when a running measurement's
    // focus is refused or refreshed.
    int Focus() { return MainPanelLoad(H(TP::Main), ui::event::GotFocus, nullptr, 0, 0); }
    std::string SampleAreaLabel() {
        std::string label;
        ui::GetCtrlAttribute(H(TP::Main), PANEL_SAMPLEAREA, ui::Attr::LabelText, &label);
        return label;
    }
    // Same layout as the callbacks file's macro: here the fifth line is 2 (calibration to use) and
    // the sixth is 1 (unit).
    std::string Macro(int points) {
        const std::string path = folder_.path() + "/focus.csv";
        std::string text = "Tessary\r\nfocus\r\n\r\n\r\n2\r\n1\r\n";
        for (int i = 0; i < points; ++i) text += "0.2, " + std::to_string(5 * i) + ", 0, 0, 0\r\n";
        WriteFile(path, text);
        return path;
    }
};

TEST_F(MainPanelFocus, AtMostOneRefreshPerWholeSecond) {
    // A Commit event does nothing and returns 0; only GotFocus runs the check.
    EXPECT_EQ(MainPanelLoad(H(TP::Main), ui::event::Commit, nullptr, 0, 0), 0);
    EXPECT_EQ(Focus(), 0);
    EXPECT_EQ(SampleAreaLabel(), "Sample Area (m^2)");
    Set(TP::Setup, SETUPPANEL_UNITS, 1);
    g_Measurement.running = 1;
    // 900 ms after the last refresh is still within the same second, so the focus is refused and
    // the label is not updated.
    clock_.Advance(900);
    EXPECT_EQ(Focus(), 1);  // refused: no refresh
    EXPECT_EQ(SampleAreaLabel(), "Sample Area (m^2)");
    // At 1000 ms in total a whole second has passed, and the refresh applies the new units.
    clock_.Advance(100);
    EXPECT_EQ(Focus(), 1);  // running: a full refresh
    EXPECT_EQ(SampleAreaLabel(), "Sample Area (ft^2)");
}

TEST_F(MainPanelFocus, AFocusAfterMidnightIsNotRefused) {
    // The local clock starts half a second before midnight, so the next second falls on the
    // following day.
    SteppedClock lateEvening{2024, 3, 5, 23, 59, 59, 500};
    g_Measurement.running = 1;
    EXPECT_EQ(Focus(), 1);
    Set(TP::Setup, SETUPPANEL_UNITS, 1);
    // Although the time of day wraps back to zero, the focus is not taken as too soon.
    lateEvening.Advance(1000);  // 00:00:00.5 of the next day
    EXPECT_EQ(Focus(), 1);
    EXPECT_EQ(SampleAreaLabel(), "Sample Area (ft^2)");
    // A run across midnight shows its duration, never a negative one.
    g_MeasurementStartTime = win::MonotonicSeconds() - 2.0;
    RefreshMainPanel(0);
    std::string duration;
    ui::GetCtrlVal(H(TP::Main), PANEL_MEASUREMENTDURATION, &duration);
    // The duration is shown with six decimals: 2 s gives "2.000000".
    EXPECT_EQ(duration, "2.000000");
}

TEST_F(MainPanelFocus, TheMacroNamedOnThePanel) {
    // No name: nothing to load.
    EXPECT_EQ(Focus(), 0);
    // A macro file named on the panel is read and shown.
    const std::string path = Macro(3);
    Set(TP::Main, PANEL_MACROFILENAME, path.c_str());
    // Each focus is moved a whole second on, so the once-a-second check does not refuse it.
    clock_.Advance(1000);
    EXPECT_EQ(Focus(), 0);
    EXPECT_EQ(g_Measurement.macro.count, 3);
    EXPECT_EQ(Int(TP::Main, PANEL_MACROLENGTH), 3);
    EXPECT_EQ(Int(TP::Main, PANEL_MACROUNIT), 1);
    EXPECT_EQ(Int(TP::Main, PANEL_MEASURECALTOUSE), 2);
    // A macro in memory is shown again.
    Set(TP::Main, PANEL_MACROUNIT, 0);
    clock_.Advance(1000);
    EXPECT_EQ(Focus(), 2);
    EXPECT_EQ(Int(TP::Main, PANEL_MACROUNIT), 1);
    // A name that reads no macro: reported, cleared.
    g_Measurement.macro.count = 0;
    WriteFile(path, "Tessary\r\nno points\r\n");
    clock_.Advance(1000);
    Expect();
    EXPECT_EQ(Focus(), 0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Invalid Macro File",
                                             "Error Loading Macro File.  File name will be cleared."}}));
    EXPECT_EQ(Text(TP::Main, PANEL_MACROFILENAME), "");
    EXPECT_STREQ(g_Measurement.macro.fileName, "");
    // Clearing the macro also resets unit, calibration to use and length to 0.
    EXPECT_EQ(Int(TP::Main, PANEL_MACROUNIT), 0);
    EXPECT_EQ(Int(TP::Main, PANEL_MEASURECALTOUSE), 0);
    EXPECT_EQ(Int(TP::Main, PANEL_MACROLENGTH), 0);
}

}  // namespace
