// The refresh of the spectroradiometer's panel, its graph read back plot by
// plot, the scan information, and the views that hand the scan on.
#include <cmath>
#include <cstdio>

#include "kvmath/unit_types.h"
#include "nvis/nvis_interface.h"
#include "reports/measurement_collection.h"
#include "spexar_fixture.h"

namespace spexar_test {
namespace {

class SpexarDisplay : public SpexarTest {
protected:
    static ui::PlotData Plot(int handle) {
        ui::PlotData data;
        // Each handle read must return 0, so a handle not on the graph fails the test.
        EXPECT_EQ(ui::GetPlotData(Spectro(), NorvikPANEL_GRAPH, handle, &data), 0);
        return data;
    }
    static std::vector<int> Plots() {
        std::vector<int> handles;
        ui::GetGraphPlotHandles(Spectro(), NorvikPANEL_GRAPH, &handles);
        return handles;
    }
    static std::string Axis(ui::Attr attr) {
        std::string name;
        ui::GetCtrlAttribute(Spectro(), NorvikPANEL_GRAPH, attr, &name);
        return name;
    }
    static std::string Text(int panel, int control) {
        std::string s;
        ui::GetCtrlVal(panel, control, &s);
        return s;
    }
    // A scan of 380-780 nm in 1 nm steps, wavelength-calibrated, peaking at 580 nm.
    static ScanRecord& Scan380To780() {
        ScanRecord& r = CurrentScan();
        for (int i = 0; i <= 400; ++i) {
            r.wavelength[i] = 380.0f + i;
            // A bell of height 1000 on a base of 10, peaking at i = 200 (580 nm); at i = 250 (630
            // nm) it is 10 + 1000·e⁻¹ ≈ 378.
            r.value[i] = 10.0f + 1000.0f * std::exp(-std::pow((i - 200) / 50.0, 2));
        }
        r.pointCount = 401;
        r.startWl = 380.0f;
        r.endWl = 780.0f;
        // Wavelength calibration on and the display window set to the scan's full span, so the
        // graph draws all 401 points.
        ui::SetCtrlVal(Cali(), NorvikSETCALI_APPLYWLCAL, 1);
        ui::SetCtrlVal(Spectro(), NorvikPANEL_LOWWLDISPLAY, 380.0);
        ui::SetCtrlVal(Spectro(), NorvikPANEL_HIGHWLDISPLAY, 780.0);
        return r;
    }
};

TEST_F(SpexarDisplay, ARefreshBeforeThePanelIsLoadedDoesNothing) {
    const int spectro = Spectro();
    // A zero handle stands for a panel not yet loaded; neither call may touch anything, and the
    // restored panel still shows its initial label.
    SetPanelHandle(TessaryPanel::Spectro, 0);
    NorvikRefreshGUI();
    UpdateNorvikGraph();
    SetPanelHandle(TessaryPanel::Spectro, spectro);
    EXPECT_EQ(Label(spectro, NorvikPANEL_ONOFFLINE), "__Put On-Line");
}

// Two simulation states times two line states times sixteen flag sets: 64 refreshes, each checked
// control by control.
TEST_F(SpexarDisplay, TheRefreshAsATruthTable) {
    sim::board::Board* board = AddStationBoard();
    ui::SetCtrlVal(Cali(), NorvikSETCALI_Norvik_WLCAL_START, 350.4f);
    // The crossover limits follow this range: 351 is the first whole nanometre above 350.4, and
    // 1200 lies above 1014.7.
    ui::SetCtrlVal(Cali(), NorvikSETCALI_Norvik_WLCAL_END, 1014.7f);
    for (const bool simulated : {false, true})
        for (const bool onLine : {false, true}) {
            // Each pass starts off line with the communication closed, so one case's state never
            // carries into the next.
            KvDACQCloseComm();
            g_SensorSettings.onLine = 0;
            Simulate(simulated ? 1 : 0);
            if (onLine) {
                // Pressing returns 1 when simulating and 0 when it opened the emulated board.
                ASSERT_EQ(PressOnOffLine(), simulated ? 1 : 0);
            }
            // The emulated board is open only on line without simulation.
            ASSERT_EQ(board->IsOpen(), onLine && !simulated);
            for (int flags = 0; flags < 16; ++flags) {
                // The four switches come from the bits of flags: 13 = 0b1101 gives b 1, x 0, wl 1,
                // plotted 1.
                const int b = flags & 1, x = flags >> 1 & 1, wl = flags >> 2 & 1, plotted = flags >> 3 & 1;
                SCOPED_TRACE(testing::Message() << "simulated " << simulated << " on line " << onLine << " b " << b
                                                << " x " << x << " wl " << wl << " plotted " << plotted);
                ui::SetCtrlVal(Acq(), NorvikSETCONF_BKGNDSUBTRACT, b);
                ui::SetCtrlVal(Acq(), NorvikSETCONF_EXTERNALTRIGGERCAPABL, x);
                ui::SetCtrlVal(Cali(), NorvikSETCALI_APPLYWLCAL, wl);
                // Both are set again each pass because the refresh rewrites them: the
                // prior-background box is cleared on line with subtraction, and the crossover is
                // moved to 1500.
                ui::SetCtrlVal(Spectro(), NorvikPANEL_USEPRIORBACKGROUND, 1);
                ui::SetCtrlVal(Filter(), NorvikSETFILT_WLTOGGLEPOSITION, 1200);
                g_SpectrumPlotted = plotted;
                NorvikRefreshGUI();
                EXPECT_EQ(Label(Spectro(), NorvikPANEL_ONOFFLINE), onLine ? "__Take Off-Line" : "__Put On-Line");
                for (int control : {NorvikPANEL_Norvik_SCAN, NorvikPANEL_Norvik_AUTOET,
                                    NorvikPANEL_Norvik_CONTINUOUSSCAN, NorvikPANEL_SHUTTER})
                    EXPECT_EQ(Dimmed(Spectro(), control), onLine ? 0 : 1) << control;
                EXPECT_EQ(Dimmed(GetPanelHandle(TessaryPanel::Collection), PNLMSRCOLL_DATACOLLECT), onLine ? 0 : 1);
                // Dimmed off line, and usable again on line.
                EXPECT_EQ(Dimmed(Spectro(), NorvikPANEL_SHUTTERDIGPORT2), onLine ? 0 : 1);
                EXPECT_EQ(Dimmed(GetPanelHandle(TessaryPanel::Dre), DREPNL_PERFORMSCAN), onLine ? 0 : 1);
                int visible = -1;
                ui::GetCtrlAttribute(Spectro(), NorvikPANEL_EXTERNALTRIGGER, ui::Attr::Visible, &visible);
                // Visibility follows the trigger capability whether on line or not; dimming is
                // checked only when visible.
                EXPECT_EQ(visible, x);
                if (x) {
                    EXPECT_EQ(Dimmed(Spectro(), NorvikPANEL_EXTERNALTRIGGER), onLine ? 0 : 1);
                }
                EXPECT_EQ(MenuDimmed(MENUNorvik_CALIBRATION), onLine ? 0 : 1);
                // Amplitude calibration needs both on line and wavelength calibration.
                EXPECT_EQ(MenuDimmed(MENUNorvik_CALIBRATION_CALAMPLITUDE), onLine && wl ? 0 : 1);
                EXPECT_EQ(MenuDimmed(MENUNorvik_FILE_SAVE), plotted ? 0 : 1);
                EXPECT_EQ(MenuDimmed(MENUNorvik_FILE_SAVEEXTENDED), plotted ? 0 : 1);
                EXPECT_EQ(MenuDimmed(MENUNorvik_CALIBRATION_BACKGROUNDSCAN), 0);
                EXPECT_EQ(Dimmed(Spectro(), NorvikPANEL_USEPRIORBACKGROUND), 0);
                // Using the prior background is turned off only on line with background
                // subtraction.
                EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_USEPRIORBACKGROUND), onLine && b ? 0 : 1);
                // ResetModule left the learned record empty, so this box stays dimmed.
                EXPECT_EQ(Dimmed(Spectro(), NorvikPANEL_USELEARNEDBACKKGROUND), 1) << "nothing learned";
                // The crossover: above the calibrated end it becomes 1500.
                EXPECT_EQ(IntVal(Filter(), NorvikSETFILT_WLTOGGLEPOSITION), 1500);
                int minimum = 0, maximum = 0;
                ui::GetCtrlAttribute(Filter(), NorvikSETFILT_WLTOGGLEPOSITION, ui::Attr::MaxValue, &maximum);
                EXPECT_EQ(maximum, 1500);
                if (wl) {
                    ui::GetCtrlAttribute(Filter(), NorvikSETFILT_WLTOGGLEPOSITION, ui::Attr::MinValue, &minimum);
                    EXPECT_EQ(minimum, 351);
                    ui::SetCtrlVal(Filter(), NorvikSETFILT_WLTOGGLEPOSITION, 600);
                    NorvikRefreshGUI();
                    // A value inside the calibrated range is kept as set, unlike the 1200 above.
                    EXPECT_EQ(IntVal(Filter(), NorvikSETFILT_WLTOGGLEPOSITION), 600) << "inside the table's range";
                }
                EXPECT_EQ(Dimmed(Filter(), NorvikSETFILT_WLTOGGLEPOSITION), 0);
            }
        }
}

TEST_F(SpexarDisplay, ALearnedBackgroundAt14Point3MsSurvivesARefreshAt14Point3AndGoesAt14Point4) {
    Simulate(1);
    ASSERT_EQ(PressOnOffLine(), 1);
    // The learned record is set directly rather than learned by a scan.
    g_LearnedBackground.learned = 1;
    g_LearnedBackground.integrationTimeMs = 14.3f;
    ui::SetCtrlVal(Spectro(), NorvikPANEL_INTEGRATIONTIME, 14.3);
    ui::SetCtrlVal(Spectro(), NorvikPANEL_USELEARNEDBACKKGROUND, 1);
    NorvikRefreshGUI();
    EXPECT_EQ(g_LearnedBackground.learned, 1);
    EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_USELEARNEDBACKKGROUND), 1);
    EXPECT_EQ(Dimmed(Spectro(), NorvikPANEL_USELEARNEDBACKKGROUND), 0);
    ui::SetCtrlVal(Spectro(), NorvikPANEL_INTEGRATIONTIME, 14.4);
    NorvikRefreshGUI();
    // A different integration time drops the learned record, unchecks its box and dims it.
    EXPECT_EQ(g_LearnedBackground.learned, 0);
    EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_USELEARNEDBACKKGROUND), 0);
    EXPECT_EQ(Dimmed(Spectro(), NorvikPANEL_USELEARNEDBACKKGROUND), 1);
}

TEST_F(SpexarDisplay, AScanOfFourPointsDrawsNothingButClearsTheAnnotationsAndStatistics) {
    const double x[] = {1, 2}, y[] = {1, 2};
    // A plot drawn beforehand; the update below must leave it in place.
    const int kept = ui::PlotXY(Spectro(), NorvikPANEL_GRAPH, x, y, 2, ui::PlotStyle{});
    ui::AddGraphAnnotation(Spectro(), NorvikPANEL_GRAPH, 1, 1, "old");
    ui::SetCtrlVal(Spectro(), NorvikPANEL_STATMIN, 5.0);
    ui::SetCtrlVal(Spectro(), NorvikPANEL_STATMAX, 7.0);
    // Four points are treated as nothing to draw.
    CurrentScan().pointCount = 4;
    UpdateNorvikGraph();
    // Only the earlier plot remains: the graph is not cleared, though annotations and statistics
    // are.
    EXPECT_EQ(Plots(), std::vector<int>{kept});
    int annotations = -1;
    ui::GetNumAnnotations(Spectro(), NorvikPANEL_GRAPH, &annotations);
    EXPECT_EQ(annotations, 0);
    EXPECT_EQ(DoubleVal(Spectro(), NorvikPANEL_STATMIN), 0.0);
    EXPECT_EQ(DoubleVal(Spectro(), NorvikPANEL_STATMAX), 0.0);
    EXPECT_EQ(g_SpectrumPlotted, 0);
}

TEST_F(SpexarDisplay, ASplitScanDrawsTheBlueSpectrumAndARedCrossoverLine) {
    ScanRecord& r = Scan380To780();
    ui::SetCtrlVal(Filter(), NorvikSETFILT_APPLYSPLITSCAN, 1);
    // The crossover at 550 nm lies inside the 380-780 nm scan.
    ui::SetCtrlVal(Filter(), NorvikSETFILT_WLTOGGLEPOSITION, 550);
    UpdateNorvikGraph();
    const std::vector<int> plots = Plots();
    ASSERT_EQ(plots.size(), 2u);
    const ui::PlotData spectrum = Plot(plots[0]);
    EXPECT_EQ(spectrum.x.size(), 401u);
    EXPECT_EQ(spectrum.x.front(), 380.0);
    // Index 200 is the 580 nm peak, drawn unchanged.
    EXPECT_EQ(spectrum.y[200], r.value[200]);
    EXPECT_EQ(spectrum.style.color, 0x0000FF);
    EXPECT_EQ(spectrum.style.lineStyle, ui::kSolid);
    EXPECT_EQ(spectrum.style.lineWidth, 1);
    const ui::PlotData line = Plot(plots[1]);
    EXPECT_EQ(line.x, (std::vector<double>{550, 550}));
    const double minimum = *std::min_element(r.value, r.value + 401);
    const double maximum = *std::max_element(r.value, r.value + 401);
    // The line spans the scan's range: about 10 at the ends up to 1010 at the peak.
    EXPECT_EQ(line.y, (std::vector<double>{minimum, maximum}));
    EXPECT_EQ(line.style.color, 0xFF0000);
    // With the split, the crossover line's handle is the one kept as the spectrum plot.
    EXPECT_EQ(g_SpectrumPlot, plots[1]);
    EXPECT_EQ(g_SpectrumPlotted, 1);
    // Without the split only the spectrum, and its handle.
    ui::SetCtrlVal(Filter(), NorvikSETFILT_APPLYSPLITSCAN, 0);
    UpdateNorvikGraph();
    ASSERT_EQ(Plots().size(), 1u);
    EXPECT_EQ(g_SpectrumPlot, Plots()[0]);
}

TEST_F(SpexarDisplay, TheWindowPlotsFromTheLastPointBelowItsStartToTheLastWithinItsEnd) {
    Scan380To780();
    ui::SetCtrlVal(Spectro(), NorvikPANEL_LOWWLDISPLAY, 400.0);
    ui::SetCtrlVal(Spectro(), NorvikPANEL_HIGHWLDISPLAY, 700.0);
    UpdateNorvikGraph();
    const ui::PlotData spectrum = Plot(g_SpectrumPlot);
    ASSERT_FALSE(spectrum.x.empty());
    // The first point drawn is the last one below the window's start: 399 nm for a start of 400.
    EXPECT_EQ(spectrum.x.front(), 399.0);
    EXPECT_EQ(spectrum.x.back(), 700.0);
    // 399 to 700 nm in 1 nm steps is 302 points.
    EXPECT_EQ(spectrum.x.size(), 302u);
    // A window narrower than 25 nm is widened and written back.
    ui::SetCtrlVal(Spectro(), NorvikPANEL_HIGHWLDISPLAY, 410.0);
    UpdateNorvikGraph();
    // 400 to 410 nm is only 10 nm wide, so the end becomes 400 + 25 = 425.
    EXPECT_EQ(DoubleVal(Spectro(), NorvikPANEL_HIGHWLDISPLAY), 425.0);
}

TEST_F(SpexarDisplay, TheAxisNamesFollowTheUnitAndAnUnknownUnitNamesNone) {
    Scan380To780();
    for (int unit : {0, 1, 4}) {
        CurrentScan().analysis.unitType = unit;
        UpdateNorvikGraph();
        char expected[256];
        // The y axis reads as the unit name with its y-axis name in brackets.
        std::snprintf(expected, sizeof expected, "%s (%s)", GetUnitName(unit), GetUnitNameYaxis(unit));
        EXPECT_EQ(Axis(ui::Attr::YName), expected) << unit;
        EXPECT_EQ(Axis(ui::Attr::XName), SpectralAnalysis_GetXAxisLabel(1));
    }
    CurrentScan().analysis.unitType = 9;
    UpdateNorvikGraph();
    // Unit 9 has no name, so the y axis is left blank.
    EXPECT_EQ(Axis(ui::Attr::YName), "");
    CurrentScan().saturated = 1;
    ui::SetCtrlVal(Spectro(), NorvikPANEL_PLOTWHAT, 0);
    UpdateNorvikGraph();
    // A saturated scan shown with plot choice 0 raises this warning.
    EXPECT_EQ(Text(Spectro(), NorvikPANEL_AUTOITWARNING_3), "Possible Saturation");
}

TEST_F(SpexarDisplay, TheDiagnosticPlotsReadTheLearnedRecordWithinItsSize) {
    // Means of 1000 + i and a sigma of 2 make each plotted point identifiable.
    for (int i = 0; i < KVDACQ_MAX_PIXELS; ++i) {
        g_LearnedBackground.mean[i] = 1000 + i;
        g_LearnedBackground.sigma[i] = 2;
    }
    ui::SetCtrlVal(Spectro(), NorvikPANEL_PLOTWHAT, 1);
    KvDACQSetArrayActiveLength(4);
    UpdateNorvikGraph();
    // An active length of 4 plots nothing at all.
    EXPECT_TRUE(Plots().empty());
    KvDACQSetArrayActiveLength(4096);
    UpdateNorvikGraph();
    ASSERT_EQ(Plots().size(), 1u);
    const ui::PlotData mean = Plot(Plots()[0]);
    EXPECT_EQ(mean.x.size(), 2048u);
    EXPECT_EQ(mean.x.front(), 1.0);
    // Though 4096 is asked, 2048 points are drawn, from pixel 1; the last is mean[2047] = 3047.
    EXPECT_EQ(mean.y.back(), 1000.0 + 2047);
    EXPECT_EQ(Axis(ui::Attr::XName), "Pixel");
    EXPECT_EQ(Axis(ui::Attr::YName), "Counts (1/pixel)");
    ui::SetCtrlVal(Spectro(), NorvikPANEL_PLOTWHAT, 2);
    KvDACQSetArrayActiveLength(1024);
    UpdateNorvikGraph();
    // Plot choice 2 draws the sigma: 1024 values of 2.
    EXPECT_EQ(Plot(g_SpectrumPlot).y, std::vector<double>(1024, 2.0));
}

TEST_F(SpexarDisplay, TheScanInformationAndTheBackgroundPopup) {
    ScanRecord& r = CurrentScan();
    r.averages = 3;
    r.integrationTimeMs = 123.6;
    r.itCompensationApplied = 1;
    r.backgroundIntegrationTimeMs = 45.4;
    // 123.6 ms shows as 124, and below 45.4 ms as 45: whole milliseconds.
    NorvikScanInfoTextBoxUpdate();
    // The text box keeps its lines; the last line break ends the last one.
    EXPECT_EQ(Text(GetPanelHandle(TessaryPanel::ScanInfo), SCANINFO_INFOBOX) + "\n",
              "Averages          3\r\nIntegration Time  124 (ms)\r\nIntegration Time  Comp Applied 1\r\n");
    // Answers the single background popup with 1.
    popup_test::Answer({1});
    BackgroundScanInfo(0, 0, nullptr, 0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Background Scan Info", "Background Scan performed at 45 ms Integration Time"}}));
}

TEST_F(SpexarDisplay, TheViewsAndMenuItemsThatHandTheScanOn) {
    ScanRecord& r = Scan380To780();
    // Two listings in a row: the first one's arrays go (the address sanitizer
    // would report them).
    DataListing(0, 0, nullptr, 0);
    // The second listing replaces the first, whose arrays are released.
    DataListing(0, 0, nullptr, 0);
    EXPECT_EQ(g_SpectroDataView.count, 401);
    EXPECT_STREQ(g_SpectroDataView.title, "Data Listing");
    EXPECT_EQ(g_SpectroDataView.values[200], r.value[200]);
    // Closing releases the listing's arrays before TearDown reinitializes the view.
    DataViewClose(&g_SpectroDataView);

    // One answer for each of the three Not Available popups below.
    popup_test::Answer({1, 1, 1});
    ui::ClearPopupLog();
    NVISshowAnalysis(0, 0, nullptr, 0);
    PrintReport(0, 0, nullptr, 0);
    g_CollectionRunning = 0;
    g_CollectionStop = 1;
    g_StrayLightMatrixLarge = 1;
    // Not running, the call returns -1 and clears the stop request and the large stray-light
    // matrix flag.
    EXPECT_EQ(DataCollect(0, 0, ui::event::Commit, nullptr, 0, 0), -1);
    EXPECT_EQ(g_CollectionRunning, 0);
    EXPECT_EQ(g_CollectionStop, 0);
    EXPECT_EQ(g_StrayLightMatrixLarge, 0);
    const std::vector<Popup> popups = Popups();
    ASSERT_EQ(popups.size(), 3u);
    for (const Popup& p : popups) EXPECT_EQ(p.first, "Not Available");
    // The first popup, from the analysis view, names NVIS.
    EXPECT_NE(popups[0].second.find("NVIS"), std::string::npos);
    // A running collection is asked to stop.
    g_CollectionRunning = 1;
    // Running, it returns 0, marks the collection stopped and requests a stop.
    EXPECT_EQ(DataCollect(0, 0, ui::event::Commit, nullptr, 0, 0), 0);
    EXPECT_EQ(g_CollectionRunning, 0);
    EXPECT_EQ(g_CollectionStop, 1);
    // The Excel items change nothing.
    ui::ClearPopupLog();
    const int plots = static_cast<int>(Plots().size());
    ui::ChooseMenuItem(ui::GetPanelMenuBar(Spectro()), MENUNorvik_EXCEL_DATATOEXCEL);
    ui::ChooseMenuItem(ui::GetPanelMenuBar(Spectro()), MENUNorvik_EXCEL_PLOTTOEXCEL);
    EXPECT_TRUE(Popups().empty());
    // Neither Excel item raises a popup or changes the graph's plot count.
    EXPECT_EQ(static_cast<int>(Plots().size()), plots);
}

}  // namespace
}  // namespace spexar_test
