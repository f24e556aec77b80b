// The measurement engine with the real drivers on the goniometer's and the
// detector head's peers (pseudo-terminals in this process), the process clock
// and the goniometer peers running the same factor faster than real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "detector/detrix.h"
#include "detector_head/detector_head.h"
#include "detrix_detector.h"
#include "detrix_detector_interface.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_peers/fifth_axis_peer.h"
#include "goniometer_peers/indexer_peer.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/win/time_source.h"
#include "scripted_ui.h"
#include "settings_panels.h"
#include "sim/com_port.h"
#include "spectral_scan.h"
#include "tessary_common.h"
#include "tessary_main_panel.h"
#include "tessary_goniometer.h"
#include "tessary_macro.h"
#include "tessary_measurement.h"
#include "tessary_measurement_engine.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "test_clock.h"
#include "test_folder.h"
#include "workspace.h"
#include "workspace/workspace_main.h"

namespace {

using Popup = std::pair<std::string, std::string>;

// One speed factor for the fixture's clock and for the indexer, fifth-axis and detector-head
// peers, so their timing agrees; changing it in one place alone would put them out of step.
constexpr uint32_t kScale = 20;
// Each port number is used twice in SetUp: mapped to a peer's path with sim::MapComPort and
// written into the panel control the drivers read, so both uses must name the same number.
constexpr int kIndexerPort = 3;
constexpr int kStepperPort = 12;
constexpr int kDetectorPort = 13;
constexpr double kLight = 2e-5;  // volts at the head's input
constexpr float kStandard = 2.0f, kMeasured = 4.0f;  // headlamp factor 0.5

// Turns the UI's popup records into (title, text) pairs, which EXPECT_EQ can compare and print.
std::vector<Popup> Popups() {
    std::vector<Popup> out;
    for (const auto& p : ui::PopupLog()) out.emplace_back(p.title, p.text);
    return out;
}
// True if any logged popup carries this title, whatever its position or how many others were
// shown.
bool Shown(const std::string& title) {
    const auto p = Popups();
    return std::any_of(p.begin(), p.end(), [&](const Popup& x) { return x.first == title; });
}
// Queues one scripted answer per button, taken by the popups in the order they appear; for example
// {1, 1, 0} answers three popups in turn.
void Answer(std::initializer_list<int> buttons) {
    for (const int b : buttons) ui::AppendPopupAnswer({b, {}, {}});
}
// Splits on '\n' only, so a trailing '\r' stays on each line; callers match rows by their prefix,
// where that does not matter. A file that cannot be opened gives an empty vector.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each test gets the goniometer, fifth axis and detector head online through their real drivers,
// with a three-point macro loaded and the indexer's record and the popup log both cleared.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripted UI must run before any panel is loaded; after a fatal failure the rest of
        // SetUp is skipped.
        StartScriptedUserInterface();
        if (HasFatalFailure()) return;
        IndexerInitializeVariables();
        ASSERT_TRUE(LoadSettingsPanels());
        // Loads the fifth-axis and status panels from the resource file and registers their
        // handles, so the engine's GetPanelHandle lookups find them.
        for (const auto& [which, id] : {std::pair{TessaryPanel::FifthAxis, OAP5THAXIS},
                                        std::pair{TessaryPanel::Status, STATUSPNL}}) {
            const int handle = ui::LoadPanel(0, "Tessary UserInterface.uir", id);
            ASSERT_GT(handle, 0);
            SetPanelHandle(which, handle);
        }
        main = GetPanelHandle(TessaryPanel::Main);
        setup = GetPanelHandle(TessaryPanel::Setup);
        gonio = GetPanelHandle(TessaryPanel::Gonio);
        detector = GetPanelHandle(TessaryPanel::Detector);
        // Resets the shared g_Measurement record, so nothing from an earlier test carries into
        // this one.
        InitializeMeasurementVariables(&g_Measurement);

        // The indexer and stepper peers are pseudo-terminals opened through their slave paths; the
        // head peer is opened by its own path.
        sim::MapComPort(kIndexerPort, indexer.SlavePath());
        sim::MapComPort(kStepperPort, stepper.SlavePath());
        sim::MapComPort(kDetectorPort, head.Path());
        // With noise off, the head's reading is steady enough for the tests' 1e-3 relative
        // tolerance.
        head.SetNoise(false);
        head.SetLight(kLight);
        ui::SetCtrlVal(gonio, GONIOPANEL_GONIOCOMPORT, kIndexerPort);
        ui::SetCtrlVal(gonio, GONIOPANEL_GONIOOAP5THCOMPORT, kStepperPort);
        ui::SetCtrlVal(gonio, GONIOPANEL_OAP5THAXISAVAIL, 1);
        for (const int ring : {GONIOPANEL_SPEEDALPHA, GONIOPANEL_SPEEDBETA1, GONIOPANEL_SPEEDBETA2,
                               GONIOPANEL_SPEEDEPSILON})
            ui::SetCtrlVal(gonio, ring, 1);
        // Two samples per reading, with corrected ADC data, dark-current subtraction and
        // auto-range before each measurement.
        ui::SetCtrlVal(detector, DetrixPNL_COMPORT, kDetectorPort);
        ui::SetCtrlVal(detector, DetrixPNL_SAMPLES, 2);
        ui::SetCtrlVal(detector, DetrixPNL_ADCCORRECTEDDATA, 1);
        ui::SetCtrlVal(detector, DetrixPNL_DARKCURRENTSUBTRACT, 1);
        ui::SetCtrlVal(detector, DetrixPNL_AUTORANGEBEFOREMSR, 1);
        // The calibration page's standard and measured values set the headlamp factor, kStandard /
        // kMeasured, which Expected() uses.
        ui::SetCtrlVal(GetPanelHandle(TessaryPanel::CalHeadlampPage), THEADLAMP_CALSTDVALUE,
                       static_cast<double>(kStandard));
        ui::SetCtrlVal(GetPanelHandle(TessaryPanel::CalHeadlampPage), THEADLAMP_CALMSRDVALUE,
                       static_cast<double>(kMeasured));
        // Summaries and macro files go into the test's own temporary folder.
        ui::SetCtrlVal(setup, SETUPPANEL_DATAPATH, folder.path().c_str());
        // Sensor 0 measures with the detector head; the spectral tests switch to 1 and use a scan
        // double instead.
        ui::SetCtrlVal(setup, SETUPPANEL_SENSOR, 0);
        ui::SetCtrlVal(setup, SETUPPANEL_AUTOSAVEMACROSCANS, 1);
        // A fresh summary per run; the test with the unwritable summary turns appending on.
        ui::SetCtrlVal(setup, SETUPPANEL_APPENDMACROSUMMARY, 0);
        ui::SetCtrlVal(setup, SETUPPANEL_DELAYAFTERPOWERAPPLY, 1);
        ui::SetCtrlVal(setup, SETUPPANEL_DELAYAFTERPOWEROFF, 1);
        // The summary test's path "Run_MacroSummary.csv" begins with this prefix.
        ui::SetCtrlVal(main, PANEL_FILESAVEPREFIX, "Run");
        // With power applied to the unit, the indexer hears the OUT(1) commands that PowerSequence
        // collects.
        ui::SetCtrlVal(main, PANEL_APPLYPOWERTOUUT, 1);
        // Half a second is below the three-second point at which the delay panel shows a
        // countdown, so each point's delay here is a plain wait.
        ui::SetCtrlVal(main, PANEL_MEASUREDELAY_SEC, 0.5);

        // The callback returns 0 once the goniometer is online.
        ASSERT_EQ(GoniometerOnLine(main, PANEL_GONIOMETERONLINE, ui::event::Commit, nullptr, 0, 0), 0);
        ASSERT_EQ(OAP5thAxisGetOnLine(), 1);
        // The detector's callback returns nothing useful here, so the test asks DetrixGetOnLine
        // afterwards.
        DetrixOpenCloseComm(detector, DetrixPNL_OPENCLOSECOMM, ui::event::Commit, nullptr, 0, 0);
        ASSERT_EQ(DetrixGetOnLine(), 1);
        // Three points with first values 0.2, 1.0 and 0.5 and second values 0, 5 and 10; the
        // summary rows and the status line are matched against these.
        SetMacro({{0.2f, 0, 0, 0}, {1.0f, 5, 0, 0}, {0.5f, 10, 0, 0}});
        // Clears what the connection steps sent, so PowerSequence sees only the run's commands.
        indexer.ClearRecord();
        ui::ClearPopupLog();
    }
    // Takes the instruments offline, then discards every registered panel and zeroes its handle,
    // so the next SetUp loads fresh panels instead of reusing stale handles.
    void TearDown() override {
        DetrixOffLine();
        IndexerCloseComm();
        OAP5thAxisPutOffLine();
        IndexerInitializeVariables();
        for (int p = 0; p < static_cast<int>(TessaryPanel::Count); ++p) {
            const auto which = static_cast<TessaryPanel>(p);
            if (GetPanelHandle(which) > 0) ui::DiscardPanel(GetPanelHandle(which));
            SetPanelHandle(which, 0);
        }
        StopScriptedUserInterface();
    }
    // Each point gets a background of 0, so any nonzero background a test finds was collected
    // during its own run.
    void SetMacro(const std::vector<GonioPosition>& points) {
        MacroRecord& m = g_Measurement.macro;
        m.count = static_cast<int>(points.size());
        for (size_t i = 0; i < points.size(); ++i) m.points[i] = MacroPoint{points[i], 0};
    }
    // ExecuteMeasurement runs only while running is set and stops when stopRequest is set, so both
    // are reset before each run; its return code passes straight through (1 on success).
    int Start() {
        g_Measurement.running = 1;
        g_Measurement.stopRequest = 0;
        return ExecuteMeasurement(0);
    }
    // The power commands the indexer heard: each "OUT(1)=v" with the motor
    // selected before it.
    std::vector<std::string> PowerSequence() const {
        std::vector<std::string> out;
        std::string selected;
        for (const auto& c : indexer.Commands()) {
            // A command starting with "<" selects a motor; it is remembered so each OUT command is
            // reported with its selector, e.g. "<4\r" + "OUT(1)=1\r".
            if (c.rfind("<", 0) == 0) selected = c;
            if (c.rfind("OUT(", 0) == 0) out.push_back(selected + c);
        }
        return out;
    }
    // A failure's message popups, each acknowledged; the log keeps them.
    static void AcceptFailurePopups() { ui::SetUnansweredPopupHandler([](const ui::PopupRecord&) {}); }
    // The reading the head gives, headlamp-calibrated: the range cancels.
    static double Expected() { return kStandard / kMeasured * kLight / (20.0 / 16777216.0); }

    // Members are built in declaration order and destroyed in reverse, so the peers are torn down
    // before the clock and the folder.
    TestFolder folder;
    win::FastTimeSource clock{kScale};
    goniometer_peers::IndexerPeer indexer{kScale};
    goniometer_peers::FifthAxisPeer stepper{kScale};
    sim::DetectorHead head{sim::DetectorHead::Options{kScale, "", nullptr}};
    int main = 0, setup = 0, gonio = 0, detector = 0;
};

TEST_F(Engine, ThreePointsWithTheDetectorHead) {
    EXPECT_EQ(Start(), 1);
    // The streamed title is evaluated only if the expectation fails, when there is a first popup
    // to print.
    EXPECT_TRUE(Popups().empty()) << Popups().front().first;
    EXPECT_EQ(g_Measurement.pointsDone, 3);
    EXPECT_EQ(g_Measurement.running, 0);
    // Expected() traced: 2/4 × 2e-5 / (20 / 16777216) = 1e-5 × 838860.8 ≈ 8.3886, the value each
    // of the three readings must hit.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g_Measurement.readings[i].reading, Expected(), Expected() * 1e-3) << i;
    // The unit is switched on before each point and off once at the end.
    const std::string on = "<4\rOUT(1)=1\r", off = "<4\rOUT(1)=0\r";
    EXPECT_EQ(PowerSequence(), (std::vector<std::string>{on, on, on, off}));
    EXPECT_FALSE(indexer.Output(3, 1));
    // The peer's transcript annotates its commands; one power-on note per point.
    const auto transcript = indexer.Transcript();
    EXPECT_EQ(std::count_if(transcript.begin(), transcript.end(),
                            [](const std::string& l) { return l.find("(unit under test power on)") != std::string::npos; }),
              3);
    // The run leaves the head's shutter closed.
    EXPECT_FALSE(head.ShutterOpen());
    // The summary: its header, then one row per point.
    const auto lines = Lines(g_Measurement.summaryPath);
    ASSERT_GE(lines.size(), 3u);
    int rows = 0;
    // A row counts if it starts with one of the macro's first values printed with four decimals.
    for (const auto& l : lines) rows += l.rfind("0.2000", 0) == 0 || l.rfind("1.0000", 0) == 0 || l.rfind("0.5000", 0) == 0;
    EXPECT_EQ(rows, 3);
    // The status box, newest first.
    std::string status;
    // The newest status line comes first: the third point, with its three position values.
    ui::GetCtrlVal(main, PANEL_MEASUREMENTSTATS, &status);
    EXPECT_EQ(status.rfind("Measure 3 (0.500,10.000,0.000,  0)", 0), 0u) << status;
}

TEST_F(Engine, AnEmptyMacroWritesTheHeaderClosesTheShutterAndParks) {
    SetMacro({});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(g_Measurement.pointsDone, 0);
    EXPECT_FALSE(head.ShutterOpen());
    EXPECT_FALSE(Lines(g_Measurement.summaryPath).empty());
    // An empty macro powers nothing on; at most a single final off command may be sent.
    EXPECT_TRUE(PowerSequence().size() <= 1u);
}

TEST_F(Engine, FailuresEndTheRunWithTheirPopupAndTheUnitOff) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* popup;
    };
    // Each case breaks one peer, runs the macro and expects the named popup; the run must end
    // before any point is done.
    const Case cases[] = {
        {"indexer silent", [this] { indexer.SetSilent(true); }, "Goniometer Error"},
        {"head silent on ADC", [this] { head.SetUnanswered("ADC"); }, "Photoreceptor Error"},
    };
    // Failure popups have no queued answers, so they are acknowledged and stay in the log for
    // Shown.
    AcceptFailurePopups();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        // Cleared per case, so Shown sees only this case's popups.
        ui::ClearPopupLog();
        EXPECT_EQ(Start(), kMeasureRunFailed);
        EXPECT_TRUE(Shown(c.popup));
        EXPECT_EQ(g_Measurement.pointsDone, 0);
        EXPECT_EQ(g_Measurement.running, 0);
        // Both faults are cleared after every case, so the next case starts with working peers.
        indexer.SetSilent(false);
        head.SetUnanswered(std::nullopt);
    }
    // After both failed runs, the unit's output on the indexer is off.
    EXPECT_FALSE(indexer.Output(3, 1));
}

TEST_F(Engine, AReadingThatTimedOutIsNoMeasurement) {
    head.SetUnanswered("ADC");
    AcceptFailurePopups();
    // reading starts at -1 so the test can tell whether the failed call wrote into it.
    float reading = -1, sigma = 0, max = 0, min = 0, snr = -1;
    EXPECT_EQ(PhotoreceptorMeasurement(0, 2, 0, 1, 1, 0, 0, 1.0f, 0, 0, 0, &reading, &sigma, &max, &min, &snr),
              kPhotoreceptorReadFailed);
    EXPECT_EQ(reading, -1.0f) << "nothing stored";
    ASSERT_FALSE(Popups().empty());
    EXPECT_EQ(Popups().front().first, "Photoreceptor Read Error");
    EXPECT_EQ(Popups().front().second.rfind("Error occured reading the detector head (", 0), 0u);
}

TEST_F(Engine, ASinglePointFillsReadingAndSnrOrKeepsThemOnFailure) {
    ui::SetCtrlVal(main, PANEL_BACKGROUNDSUBTRACT, 1);  // stored background 0: snr 100000
    // Goes through the panel callback, as a button press would, so the panel's boxes are filled.
    MeasurePoint(main, PANEL_MEASUREPOINT, ui::event::Commit, nullptr, 0, 0);
    EXPECT_TRUE(Popups().empty());
    double reading = 0, snr = 0;
    ui::GetCtrlVal(main, PANEL_READING, &reading);
    ui::GetCtrlVal(main, PANEL_SNR, &snr);
    EXPECT_NEAR(reading, Expected(), Expected() * 1e-3);
    EXPECT_EQ(snr, 100000.0);
    EXPECT_EQ(g_Measurement.pointsDone, 1);
    // Once it is over the panel says so, without waiting for its window to be activated.
    auto expectIdle = [&](const char* when) {
        std::string status, start;
        double progress = -1;
        ui::GetCtrlVal(main, PANEL_MEASUREMENTSTATUS, &status);
        ui::GetCtrlAttribute(main, PANEL_MEASURESTART, ui::Attr::LabelText, &start);
        ui::GetCtrlVal(main, PANEL_MEASUREMENTPROGRESS, &progress);
        EXPECT_EQ(status, "Paused") << when;
        EXPECT_EQ(start, "Start Measurement") << when;
        EXPECT_EQ(progress, 0) << when;
    };
    expectIdle("after a point");

    head.SetUnanswered("ADC");
    AcceptFailurePopups();
    MeasurePoint(main, PANEL_MEASUREPOINT, ui::event::Commit, nullptr, 0, 0);
    // The failed point adds a generic error popup last, and the reading box keeps its old value.
    EXPECT_EQ(Popups().back(), (Popup{"Error", "Single Point Measurement Error"}));
    ui::GetCtrlVal(main, PANEL_READING, &reading);
    EXPECT_NEAR(reading, Expected(), Expected() * 1e-3) << "the box keeps the last good reading";
    expectIdle("after a failed point");
    // The head's range could not be read: no error code shown as a range.
    head.SetUnanswered("RNG");
    // With the range query unanswered, the range box shows "?" rather than an error code.
    RefreshMainPanel(1);
    std::string range;
    ui::GetCtrlVal(main, PANEL_DETECTORRANGE, &range);
    EXPECT_EQ(range, "?");
    head.SetUnanswered(std::nullopt);
}

TEST_F(Engine, BackgroundRetakeWithAutoRangeOffAsksFirstThenCollects) {
    ui::SetCtrlVal(main, PANEL_BACKGROUNDSUBTRACT, 2);
    ui::SetCtrlVal(detector, DetrixPNL_AUTORANGEBEFOREMSR, 0);
    // The first Yes answers the auto-range warning, the second agrees to collect, and No to
    // "Completed" makes the run return kMeasureBackgroundNotConfirmed.
    Answer({1, 1, 0});  // the range popup, Yes to collect, No to "Completed"
    EXPECT_EQ(Start(), kMeasureBackgroundNotConfirmed);
    const auto p = Popups();
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[0].first, "Background Subtract");
    EXPECT_EQ(p[0].second, "Range Correction and Auto Range Must be enabled for Background Subtract.");
    EXPECT_EQ(p[1].first, "Background Subtract");
    EXPECT_EQ(p[2].first, "Background Subtract Completed");
    int autoRange = 0;
    ui::GetCtrlVal(detector, DetrixPNL_AUTORANGEBEFOREMSR, &autoRange);
    // The warning turned auto-range back on in the detector panel.
    EXPECT_EQ(autoRange, 1);
    // The backgrounds were stored before the question: the shutter was open,
    // so each is the reading in counts.
    for (int i = 0; i < 3; ++i) EXPECT_GT(g_Measurement.macro.points[i].background, 0.0f) << i;

    // Review lists them in its "Bkgnd" column.
    EXPECT_EQ(BackgroundViewDetail(main, PANEL_BACKGROUNDVIEW, ui::event::Commit, nullptr, 0, 0), 0);
    // The review callback created this table panel, so its handle is registered only now.
    const int table = GetPanelHandle(TessaryPanel::Background);
    ASSERT_GT(table, 0);
    std::string label;
    ui::GetTableColumnAttribute(table, BKGNDPNL_BKGNDDATA, 5, ui::Attr::LabelText, &label);
    EXPECT_EQ(label, "Bkgnd");
    for (int i = 0; i < 3; ++i) {
        double shown = 0;
        // Table rows are 1-based, so point i sits in row i + 1 of column 5.
        ui::GetTableCellVal(table, BKGNDPNL_BKGNDDATA, ui::Point{5, i + 1}, &shown);
        EXPECT_EQ(shown, static_cast<double>(g_Measurement.macro.points[i].background)) << i;
    }
}

// The backgrounds of a Retake run go into the macro's file when the operator
// asks; a macro file that cannot be written (its name taken by a folder) is
// reported, and what stands there stays.
TEST_F(Engine, SavingTheCollectedBackgroundsWritesTheMacroOrSaysItCannot) {
    ui::SetCtrlVal(main, PANEL_BACKGROUNDSUBTRACT, 2);
    const std::string macro = folder.path() + "/grid.csv";
    // Bounded copy into the record's fixed buffer; the file name tells the save where to write.
    std::snprintf(g_Measurement.macro.fileName, sizeof g_Measurement.macro.fileName, "%s", macro.c_str());
    // Yes to collect, Yes to continue after collecting, Yes to save the backgrounds into the macro
    // file.
    Answer({1, 1, 1});  // collect, continue after collecting, save
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Popups().back().first, "Save Background Subtract");
    // A separate record, so reading the file back does not overwrite g_Measurement.macro, which it
    // is compared against.
    auto saved = std::make_unique<MacroRecord>();
    std::snprintf(saved->fileName, sizeof saved->fileName, "%s", macro.c_str());
    // ReadMacroFile returns the number of points it read.
    ASSERT_EQ(ReadMacroFile(saved.get()), 3);
    for (int i = 0; i < 3; ++i) {
        const float background = g_Measurement.macro.points[i].background;
        EXPECT_GT(background, 0.0f) << i;
        // A relative tolerance with a floor of 1, since the backgrounds pass through a text file.
        EXPECT_NEAR(saved->points[i].background, background, 1e-6f * std::max(1.0f, background)) << i;
    }

    // A folder now takes the macro file's name, so the second save must fail and leave the folder
    // in place.
    std::filesystem::remove(macro);
    std::filesystem::create_directory(macro);
    ui::ClearPopupLog();
    AcceptFailurePopups();
    Answer({1, 1, 1});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Popups().back(), (Popup{"File Write Error", "Error occured attempting to write macro file"}));
    EXPECT_TRUE(std::filesystem::is_directory(macro));
}

// A summary row that cannot be written (the summary's name taken by a folder)
// is reported once; the run measures every point.
TEST_F(Engine, ASummaryRowThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
    ui::SetCtrlVal(setup, SETUPPANEL_APPENDMACROSUMMARY, 1);
    // The name the run derives from the "Run" prefix, taken beforehand by a folder.
    const std::string taken = folder.path() + "/Run_MacroSummary.csv";
    std::filesystem::create_directory(taken);
    std::snprintf(g_Measurement.summaryPath, sizeof g_Measurement.summaryPath, "%s", taken.c_str());
    AcceptFailurePopups();
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(g_Measurement.pointsDone, 3);
    const auto popups = Popups();
    const Popup notSaved{"File Save Error", "Error occurred attempting to save macro summary.  No data will be saved"};
    // Exactly one popup with this text, and the count by title shows no second save error under
    // another text.
    EXPECT_EQ(std::count(popups.begin(), popups.end(), notSaved), 1);
    EXPECT_EQ(std::count_if(popups.begin(), popups.end(), [](const Popup& p) { return p.first == "File Save Error"; }),
              1);
    EXPECT_TRUE(std::filesystem::is_directory(taken));
}

TEST_F(Engine, AStopDuringALongDelayAsksAfterThePoint) {
    // A ten-second delay per point gives the stop request time to arrive during the first point.
    ui::SetCtrlVal(main, PANEL_MEASUREDELAY_SEC, 10.0);
    ui::SetCtrlVal(main, PANEL_APPLYPOWERTOUUT, 0);
    // An answer of 0 continues and the run measures all three points with result 1; an answer of 1
    // stops after the first point and the run returns kMeasureRunFailed.
    for (const int yes : {0, 1}) {
        SCOPED_TRACE(yes);
        ui::ClearPopupLog();
        Answer({yes});
        g_Measurement.running = 1;
        g_Measurement.stopRequest = 0;
        // Presses Stop after 100 ms of real time, while ExecuteMeasurement is still inside the
        // first point's delay.
        std::thread press([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            g_Measurement.stopRequest = 1;
        });
        const int rc = ExecuteMeasurement(0);
        press.join();
        ASSERT_FALSE(Popups().empty());
        EXPECT_EQ(Popups().front().first, "Stop Measurement");
        EXPECT_EQ(Popups().size(), 1u) << "no error popup";
        // The point under way when Stop came is finished before the question.
        EXPECT_EQ(g_Measurement.pointsDone, yes ? 1 : 3);
        EXPECT_EQ(rc, yes ? kMeasureRunFailed : 1);
    }
}

TEST_F(Engine, ShortDelaysArePlainWaitsLongOnesShowThePanel) {
    ui::SetCtrlVal(main, PANEL_APPLYPOWERTOUUT, 0);
    SetMacro({{0.2f, 0, 0, 0}});
    // 2.5 s stays a plain wait; 3.0 s shows the delay panel's countdown.
    for (const double d : {2.5, 3.0}) {
        SCOPED_TRACE(d);
        ui::SetCtrlVal(main, PANEL_MEASUREDELAY_SEC, d);
        // The box is blanked before each run, so text left from the previous run is not counted;
        // the panel may not exist yet on the first pass.
        if (GetPanelHandle(TessaryPanel::Delay) > 0) ui::SetCtrlVal(GetPanelHandle(TessaryPanel::Delay), DELAYPANEL_REMAININGDELAY, "");
        EXPECT_EQ(Start(), 1);
        std::string shown;
        ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Delay), DELAYPANEL_REMAININGDELAY, &shown);
        EXPECT_EQ(shown.empty(), d < 3) << shown;
        if (d >= 3) {
            EXPECT_EQ(shown.rfind("Delay Remaining ", 0), 0u);
        }
    }
}

TEST_F(Engine, AutoRangeAndDarkCurrentCollection) {
    ASSERT_EQ(DetrixSetRange(10), 1);
    EXPECT_EQ(DetrixDoAutoRange(), 5);  // 2e-5 V: 2 V at range 5
    int range = 0;
    ui::GetCtrlVal(detector, DetrixPNL_RANGE, &range);
    EXPECT_EQ(range, 5);

    ASSERT_EQ(DetrixSetRange(7), 1);
    // The dump must be on for the log checks; calling the same function again switches it back
    // off.
    if (!DebugDumpEnabled()) DebugDumpEnable(0, 0, nullptr, 0);
    ASSERT_EQ(DebugDumpEnabled(), 1);
    const int dumping = 1;
    const std::string log = DebugLogPath();
    // Collecting dark current steps through the ranges and then restores the range that was set
    // before.
    EXPECT_EQ(DetrixCollectDarkCurrent(1, 0), 1);
    EXPECT_EQ(DetrixGetRange(), 7) << "the range of before";
    EXPECT_LT(DetrixDarkCurrentElapsedTime(), 300);
    if (dumping) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        size_t markers = 0, ranges = 0;
        for (size_t at = 0; (at = s.find("=== ACCUMULATED DARK CURRENT DUMP ===", at)) != std::string::npos; ++at)
            ++markers;
        for (size_t at = 0; (at = s.find("DetrixAccumulateDarkCurrent Range ", at)) != std::string::npos; ++at)
            ++ranges;
        // The dump's marker and per-range lines are counted in the debug log written during the
        // collection.
        EXPECT_EQ(markers, 2u);
        EXPECT_EQ(ranges, 8u);
    }
    if (dumping) DebugDumpEnable(0, 0, nullptr, 0);

    head.SetUnanswered("ADC");
    AcceptFailurePopups();
    ui::ClearPopupLog();
    // With the ADC query unanswered, auto-range stays at a low range and reports its own popup.
    EXPECT_LE(DetrixDoAutoRange(), 2);
    EXPECT_TRUE(Shown("Auto Range Error"));
    EXPECT_EQ(DetrixCollectDarkCurrent(1, 0), -1);
    EXPECT_TRUE(Shown("Dark Current Error"));
}

// The spectroradiometer's scan as a test double: a flat spectrum, or a failure.
int g_ScansLeft = 0;
int FlatScan(int, int, int, int) {
    // Post-decrement: with 3 left, three calls succeed and the fourth returns -1.
    if (g_ScansLeft-- <= 0) return -1;
    // Fills the active region's record with 401 points from 380 to 780, each of value 1.
    ScanRecord& r = g_ScanRecords[g_ActiveRegion];
    r.pointCount = 401;
    for (int i = 0; i < 401; ++i) {
        r.wavelength[i] = 380.0f + static_cast<float>(i);
        r.value[i] = 1.0f;
    }
    return 1;
}

TEST_F(Engine, SpectroradiometerPointsSwitchTheUnitOffBetweenPoints) {
    ui::SetCtrlVal(setup, SETUPPANEL_SENSOR, 1);
    ui::SetCtrlVal(setup, SETUPPANEL_AUTOSAVEMACROSCANS, 0);
    // The double replaces the spectroradiometer's scan until it is reset to nullptr at the end.
    SetSpectralScanForTesting(FlatScan);
    g_ScansLeft = 3;
    EXPECT_EQ(Start(), 1);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(g_Measurement.pointsDone, 3);
    EXPECT_EQ(g_Measurement.analysis[2].valid, 1);
    const std::string on = "<4\rOUT(1)=1\r", off = "<4\rOUT(1)=0\r";
    // With the spectroradiometer, the unit is powered on and off around every point.
    EXPECT_EQ(PowerSequence(), (std::vector<std::string>{on, off, on, off, on, off}));

    // A scan that fails ends the run, the unit off.
    indexer.ClearRecord();
    // One scan succeeds and the second fails, so one point is done and the failing point still
    // ends with the unit off.
    g_ScansLeft = 1;
    AcceptFailurePopups();
    EXPECT_EQ(Start(), kMeasureRunFailed);
    EXPECT_TRUE(Shown("Pexa Error"));
    EXPECT_EQ(g_Measurement.pointsDone, 1);
    EXPECT_EQ(PowerSequence(), (std::vector<std::string>{on, off, on, off}));
    SetSpectralScanForTesting(nullptr);
}

// Between two points the operator makes another workspace window current:
// the double switches to the window its point names before it scans.
int g_PointWindows[3] = {0, 1, 0};
int SwitchingScan(int mode, int point, int inUse, int always) {
    // Points 0 and 2 name window 0 and point 1 names window 1, set before the scan as an
    // operator's click would be.
    if (point >= 0 && point < 3) g_WorkspaceWindow = g_PointWindows[point];
    const int rc = FlatScan(mode, point, inUse, always);
    ScanRecord& r = g_ScanRecords[g_ActiveRegion];
    // The timestamp's last digit is the point's index, so the headers show which point went where.
    std::snprintf(r.timestamp, sizeof r.timestamp, "12/17/2026 10:00:0%d", point);
    // These fields are set to values off the data; the workspace is expected to record 380 from
    // the data itself.
    r.startWl = 380.37f;
    r.endWl = 780.37f;
    return rc;
}

TEST_F(Engine, EverySpectralPointGoesToTheWorkspaceWindowCurrentThen) {
    ui::SetCtrlVal(setup, SETUPPANEL_SENSOR, 1);
    ui::SetCtrlVal(setup, SETUPPANEL_AUTOSAVEMACROSCANS, 0);
    // Opens two workspace windows, slots 0 and 1.
    WorkspaceDisplayPanel(nullptr);
    WorkspaceDisplayPanel(nullptr);
    for (const int slot : {0, 1}) ui::SetCtrlVal(g_WorkspacePanels[slot], WORKPNL_ALWAYSGETDATA, 1);
    SetSpectralScanForTesting(SwitchingScan);
    g_ScansLeft = 3;
    EXPECT_EQ(Start(), 1);
    EXPECT_TRUE(Popups().empty());
    // Window 0 holds points 0 and 2 and window 1 holds point 1.
    ASSERT_EQ(g_WorkspaceFileCount[0], 2);
    ASSERT_EQ(g_WorkspaceFileCount[1], 1);
    EXPECT_STREQ(g_Workspace[0][0].spectrum.header, "Spectral Scan 12/17/2026 10:00:00");
    EXPECT_STREQ(g_Workspace[1][0].spectrum.header, "Spectral Scan 12/17/2026 10:00:01");
    EXPECT_STREQ(g_Workspace[0][1].spectrum.header, "Spectral Scan 12/17/2026 10:00:02");
    EXPECT_EQ(g_Workspace[0][1].spectrum.startWavelength, 380.0f);
    EXPECT_EQ(g_Workspace[0][1].spectrum.pointCount, 401.0f);
    EXPECT_EQ(g_Workspace[0][1].analysis.valid, 1);

    // A window that does not ask for every scan gets none; a failed scan is
    // handed to no window.
    ui::SetCtrlVal(g_WorkspacePanels[1], WORKPNL_ALWAYSGETDATA, 0);
    g_ScansLeft = 3;
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(g_WorkspaceFileCount[0], 4);
    EXPECT_EQ(g_WorkspaceFileCount[1], 1);
    // With no scans left, the first scan fails and no window gains a file.
    g_ScansLeft = 0;
    AcceptFailurePopups();
    EXPECT_EQ(Start(), kMeasureRunFailed);
    EXPECT_EQ(g_WorkspaceFileCount[0], 4);
    SetSpectralScanForTesting(nullptr);
    WorkspaceShutdown();
    // These analysis panels are shared by the workspace windows; they are discarded here and their
    // handles zeroed.
    for (int* shared : {&g_WorkspaceAnalysisPanel, &g_WorkspaceStrayLightPanel}) {
        ui::DiscardPanel(*shared);
        *shared = 0;
    }
}

TEST(MeasurementAnalysis, TheIntensityIsInCandelasInBothUnitSystems) {
    StartScriptedUserInterface();
    ASSERT_TRUE(LoadSettingsPanels());
    std::vector<float> wl, v;
    // A flat spectrum: 401 points from 380 to 780, each 1e-3.
    for (int i = 0; i <= 400; ++i) {
        wl.push_back(380.0f + static_cast<float>(i));
        v.push_back(1e-3f);
    }
    const float range[3] = {380, 780, 401};
    float intensity[2] = {};
    const float distance[2] = {9.0f, 9.0f / 0.3048f};  // the box holds at most 31
    for (int units = 0; units < 2; ++units) {
        ui::SetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_UNITS, units);
        g_Measurement.unitsSystem = units;
        ui::SetCtrlVal(GetPanelHandle(TessaryPanel::Gonio), GONIOPANEL_OAPDISTANCE,
                       static_cast<double>(distance[units]));
        ScanAnalysis out{};
        ASSERT_EQ(AnalyzeMeasurement(wl.data(), v.data(), range, &out, 0), 1);
        EXPECT_EQ(out.valid, 1);
        // A flat spectrum has no dominant wavelength, so it reads as 0.
        EXPECT_EQ(out.dominantWavelength, 0.0f);
        // The intensity is the illuminance times the square of the distance in metres (9 × 9),
        // whichever unit system the panel shows.
        EXPECT_NEAR(out.luminousIntensity, out.illuminance[1] * 9.0f * 9.0f, 1e-3f * out.luminousIntensity);
        intensity[units] = out.luminousIntensity;
    }
    EXPECT_GT(intensity[0], 0.0f);
    EXPECT_NEAR(intensity[1], intensity[0], 1e-4f * intensity[0]);
    g_Measurement.unitsSystem = 0;
    for (int p = 0; p < static_cast<int>(TessaryPanel::Count); ++p) {
        const auto which = static_cast<TessaryPanel>(p);
        if (GetPanelHandle(which) > 0) ui::DiscardPanel(GetPanelHandle(which));
        SetPanelHandle(which, 0);
    }
    StopScriptedUserInterface();
}

TEST(MeasurementDelay, ADelayAcrossMidnightEnds) {
    StartScriptedUserInterface();
    ASSERT_TRUE(LoadSettingsPanels());
    // 23:59:58 is 23 × 3600 + 59 × 60 + 58 = 86398 seconds after midnight, which gettime returns.
    SteppedClock clock(2026, 3, 1, 23, 59, 58);
    ui::SetCtrlVal(GetPanelHandle(TessaryPanel::Main), PANEL_MEASUREDELAY_SEC, 5.0);
    g_Measurement.running = 1;
    g_SkipDelay = 0;
    g_DelayStart = gettime();
    ASSERT_EQ(g_DelayStart, 86398);
    // Five seconds from 86398 passes midnight: 86398 + 5 − 86400 = 3, so the loop must end at 3 s
    // into the new day rather than wait for the time to reach 86403.
    delayLoop();
    g_Measurement.running = 0;
    // It ended after the five seconds, in the new day.
    EXPECT_LT(gettime(), 10);
    EXPECT_GE(gettime(), 3);
    std::string shown;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Delay), DELAYPANEL_REMAININGDELAY, &shown);
    // The last countdown value shown before the delay ended.
    EXPECT_EQ(shown, "Delay Remaining 1");
    for (int p = 0; p < static_cast<int>(TessaryPanel::Count); ++p) {
        const auto which = static_cast<TessaryPanel>(p);
        if (GetPanelHandle(which) > 0) ui::DiscardPanel(GetPanelHandle(which));
        SetPanelHandle(which, 0);
    }
    StopScriptedUserInterface();
}

TEST(MeasurementStatus, EveryTwentiethPointStartsANewBlockNewestFirst) {
    StartScriptedUserInterface();
    const int panel = ui::LoadPanel(0, "Tessary UserInterface.uir", PANEL);
    ASSERT_GT(panel, 0);
    // Indices 0, 20 and 40 start new blocks, so the last block holds points 41 to 45, newest
    // first.
    for (int i = 0; i < 45; ++i)
        MeasurementStatusLine(panel, PANEL_MEASUREMENTSTATS, i, ("point " + std::to_string(i + 1)).c_str());
    std::string text;
    ui::GetCtrlVal(panel, PANEL_MEASUREMENTSTATS, &text);
    EXPECT_EQ(text, "point 45\npoint 44\npoint 43\npoint 42\npoint 41");
    ui::DiscardPanel(panel);
    StopScriptedUserInterface();
}

}  // namespace
