// The spectroradiometer's main panel kept in step with the unit, the graph of
// the current scan or of the learned background, the scan information, and
// the views and menu items that hand the current scan on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_settings.h"
#include "cie1931_diagram.h"
#include "kvmath/unit_types.h"
#include "measurement_history_interface.h"
#include "nvis/nvis_interface.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "reports/measurement_collection.h"
#include "reports/report_generator.h"
#include "spexar_pexa.h"
#include "spexar_pexa_panels.h"
#include "spexarinterface.h"
#include "tessary_main_panel.h"
#include "workspace/workspace_main.h"

// NVISshowAnalysis hands this to the report generator; after a crossover line is drawn it holds
// that line's handle, not the spectrum's.
int g_SpectrumPlot = 0;
DataView g_SpectroDataView{};

namespace {

constexpr int kLedOn = 0x00FF00;
constexpr int kLedOff = 0xFF0000;
constexpr int kSpectrumColour = 0x0000FF;
constexpr int kCrossoverColour = 0xFF0000;
// The graph draws only 5..4096 points; outside that range it returns before deleting, so the
// previous plot stays shown.
constexpr int kFewestPoints = 5;
constexpr int kMostPoints = 4096;
// Both the crossover box's maximum and the value it is reset to.
constexpr int kCrossoverLimit = 1500;  // nm
// The window is widened to this many nm when low and high are closer than that.
constexpr double kNarrowestWindowNm = 25.0;

int Int(int panel, int control) {
    int v = 0;
    ui::GetCtrlVal(panel, control, &v);
    return v;
}
double Double(int panel, int control) {
    double v = 0.0;
    ui::GetCtrlVal(panel, control, &v);
    return v;
}
void Dim(int panel, int control, bool dimmed) { ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, dimmed ? 1 : 0); }

// The NVIS interface panel's controls, only while that window exists.
void NvisAttribute(int control, ui::Attr attr, int value) {
    // A handle below 1 means the NVIS window does not exist, and the call is skipped.
    if (g_NvisInterfacePanel >= 1) ui::SetCtrlAttribute(g_NvisInterfacePanel, control, attr, value);
}
void NvisLabel(const char* label) {
    if (g_NvisInterfacePanel >= 1)
        ui::SetCtrlAttribute(g_NvisInterfacePanel, kNvisOnOffLine, ui::Attr::LabelText, label);
}

// Scan, auto, continuous, shutter, data collection and the NVIS DRE and scan buttons share one
// dimmed state, so no path to a scan stays open off line.
void DimScanControls(bool dimmed) {
    const int spectro = SpectroPanel();
    for (int control : {NorvikPANEL_Norvik_SCAN, NorvikPANEL_Norvik_AUTOET, NorvikPANEL_Norvik_CONTINUOUSSCAN,
                        NorvikPANEL_SHUTTER})
        Dim(spectro, control, dimmed);
    Dim(GetPanelHandle(TessaryPanel::Collection), PNLMSRCOLL_DATACOLLECT, dimmed);
    NvisAttribute(kNvisPerformDre, ui::Attr::Dimmed, dimmed ? 1 : 0);
    NvisAttribute(kNvisScan, ui::Attr::Dimmed, dimmed ? 1 : 0);
}

void RefreshOnLine() {
    const int spectro = SpectroPanel();
    ui::SetCtrlAttribute(spectro, NorvikPANEL_ONOFFLINE, ui::Attr::LabelText, "__Take Off-Line");
    NvisLabel("Take Off-Line");
    DimScanControls(false);
    Dim(spectro, NorvikPANEL_EXTERNALTRIGGER, false);
    // Without this the line switch, dimmed by the first refresh off line,
    // could never be used again.
    Dim(spectro, NorvikPANEL_SHUTTERDIGPORT2, false);
    Dim(GetPanelHandle(TessaryPanel::Dre), DREPNL_PERFORMSCAN, false);
    ScanRecord& r = CurrentScan();
    // The record's log-filter flags follow the calibration page on every on-line refresh, and
    // logFilterIn follows digital output 2 as the unit reports it.
    ui::GetCtrlVal(CaliPage(), NorvikSETCALI_LOGFILTERINUSE, &r.logFilterInUse);
    ui::GetCtrlVal(CaliPage(), NorvikSETCALI_LOGFILTERINALWAYS, &r.logFilterAlways);
    r.logFilterIn = KvDACQGetDigitalOutput2();
    ui::SetCtrlVal(spectro, NorvikPANEL_SHUTTERDIGPORT2, r.logFilterIn);
    ui::SetCtrlVal(spectro, NorvikPANEL_LOGFILTER, r.logFilterIn);
    // The learned time is a float: compared in the record's precision, a time
    // such as 14.3 ms stays equal to itself.
    const float time = static_cast<float>(Double(spectro, NorvikPANEL_INTEGRATIONTIME));
    // For example, box 14.3 against learned 14.3f is equal and keeps the background; a box changed
    // to 20 unticks the box and clears learned.
    if (time != g_LearnedBackground.integrationTimeMs) {
        ui::SetCtrlVal(spectro, NorvikPANEL_USELEARNEDBACKKGROUND, 0);
        g_LearnedBackground.learned = 0;
    }
    // The use-learned box can be used only while a learned background matches the current time.
    Dim(spectro, NorvikPANEL_USELEARNEDBACKKGROUND, g_LearnedBackground.learned != 1);
}

void RefreshOffLine(int externalTrigger) {
    const int spectro = SpectroPanel();
    // Off line always unticks and dims use-learned, but leaves the learned flag as it was.
    ui::SetCtrlVal(spectro, NorvikPANEL_USELEARNEDBACKKGROUND, 0);
    Dim(spectro, NorvikPANEL_USELEARNEDBACKKGROUND, true);
    CurrentScan().logFilterIn = 0;
    ui::SetCtrlAttribute(spectro, NorvikPANEL_ONOFFLINE, ui::Attr::LabelText, "__Put On-Line");
    NvisLabel("Put On-Line");
    DimScanControls(true);
    // The DRE panel is loaded here if it is not yet loaded, so the dimming below has a handle; a
    // failed load is stored as 0.
    if (GetPanelHandle(TessaryPanel::Dre) < 1)
        SetPanelHandle(TessaryPanel::Dre, std::max(0, ui::LoadPanel(g_PanelParent, "SpexarInterface.uir", DREPNL)));
    Dim(GetPanelHandle(TessaryPanel::Dre), DREPNL_PERFORMSCAN, true);
    ui::SetCtrlVal(spectro, NorvikPANEL_SHUTTERDIGPORT2, 0);
    Dim(spectro, NorvikPANEL_SHUTTERDIGPORT2, true);
    // Only dimmed here; RefreshOnLine undims it.
    if (externalTrigger) Dim(spectro, NorvikPANEL_EXTERNALTRIGGER, true);
}

void RefreshMenus(bool onLine) {
    const int bar = ui::GetPanelMenuBar(SpectroPanel());
    const int calibrated = Int(CaliPage(), NorvikSETCALI_APPLYWLCAL);
    // Calibration needs the unit on line, amplitude calibration also needs APPLYWLCAL, and both
    // save items need a scan on the graph.
    ui::SetMenuBarAttribute(bar, MENUNorvik_CALIBRATION, ui::Attr::Dimmed, onLine ? 0 : 1);
    ui::SetMenuBarAttribute(bar, MENUNorvik_CALIBRATION_CALAMPLITUDE, ui::Attr::Dimmed, onLine && calibrated ? 0 : 1);
    const int saved = g_SpectrumPlotted == 1 ? 0 : 1;
    ui::SetMenuBarAttribute(bar, MENUNorvik_FILE_SAVE, ui::Attr::Dimmed, saved);
    ui::SetMenuBarAttribute(bar, MENUNorvik_FILE_SAVEEXTENDED, ui::Attr::Dimmed, saved);
}

void RefreshCrossover() {
    const int filter = FilterPage();
    const int cali = CaliPage();
    Dim(filter, NorvikSETFILT_WLTOGGLEPOSITION, false);
    // With calibration the crossover may range from ceil(start) to 1500; for example, start 380.2
    // and end 1049.7 give a minimum of 381, and a toggle of 1100, above 1049, is reset to 1500.
    if (Int(cali, NorvikSETCALI_APPLYWLCAL)) {
        float start = 0.0f, end = 0.0f;
        ui::GetCtrlVal(cali, NorvikSETCALI_Norvik_WLCAL_START, &start);
        ui::GetCtrlVal(cali, NorvikSETCALI_Norvik_WLCAL_END, &end);
        ui::SetCtrlAttribute(filter, NorvikSETFILT_WLTOGGLEPOSITION, ui::Attr::MaxValue, kCrossoverLimit);
        ui::SetCtrlAttribute(filter, NorvikSETFILT_WLTOGGLEPOSITION, ui::Attr::MinValue, static_cast<int>(std::ceil(start)));
        if (Int(filter, NorvikSETFILT_WLTOGGLEPOSITION) > std::floor(end))
            ui::SetCtrlVal(filter, NorvikSETFILT_WLTOGGLEPOSITION, kCrossoverLimit);
    } else {
        // Without calibration the toggle is forced to 1500 on every refresh, and the minimum keeps
        // its last setting.
        ui::SetCtrlAttribute(filter, NorvikSETFILT_WLTOGGLEPOSITION, ui::Attr::MaxValue, kCrossoverLimit);
        ui::SetCtrlVal(filter, NorvikSETFILT_WLTOGGLEPOSITION, kCrossoverLimit);
    }
    Dim(filter, NorvikSETFILT_CROSSOVERMEDAPPLIED, false);
    Dim(filter, NorvikSETFILT_CROSSOVERMEDIANWIDTH, false);
}

}  // namespace

void NorvikRefreshGUI(void) {
    const int spectro = SpectroPanel();
    // Does nothing before the main panel is loaded.
    if (spectro < 1) return;
    ui::SetCtrlAttribute(spectro, NorvikPANEL_LOGFILTER, ui::Attr::OnColor, kLedOn);
    ui::SetCtrlAttribute(spectro, NorvikPANEL_LOGFILTER, ui::Attr::OffColor, kLedOff);
    const int background = Int(AcqPage(), NorvikSETCONF_BKGNDSUBTRACT);
    const int externalTrigger = Int(AcqPage(), NorvikSETCONF_EXTERNALTRIGGERCAPABL);

    // The record is rebuilt first, because everything below, onLine included, reads it.
    if (g_SimulateSpectrometer == 1)
        UpdateInternalSettingsForDemoMode();
    else
        KvDACQGetInternalSettings(0, &g_SensorSettings);

    if (g_ContinuousScanRunning == 0)
        ui::SetCtrlAttribute(spectro, NorvikPANEL_Norvik_CONTINUOUSSCAN, ui::Attr::LabelText, "Continuous");
    ui::SetCtrlAttribute(spectro, NorvikPANEL_EXTERNALTRIGGER, ui::Attr::Visible, externalTrigger ? 1 : 0);

    const bool onLine = g_SensorSettings.onLine != 0;
    if (onLine)
        RefreshOnLine();
    else
        RefreshOffLine(externalTrigger);

    // The box's minimum follows the record, for example 14 ms for the simulated unit.
    ui::SetCtrlAttribute(spectro, NorvikPANEL_INTEGRATIONTIME, ui::Attr::MinValue, g_SensorSettings.minIntegrationTimeMs);
    ui::SetCtrlVal(spectro, NorvikPANEL_INTEGRATIONTIME, g_SensorSettings.integrationTimeMs);

    RefreshMenus(onLine);

    ui::SetCtrlVal(spectro, NorvikPANEL_SHUTTER, KvDACQGetShutterPosition());
    ui::SetCtrlVal(spectro, NorvikPANEL_AUTOITWARNING, "");
    ui::SetCtrlVal(spectro, NorvikPANEL_AUTOITWARNING_2, "");

    const int bar = ui::GetPanelMenuBar(spectro);
    ui::SetMenuBarAttribute(bar, MENUNorvik_CALIBRATION_BACKGROUNDSCAN, ui::Attr::Dimmed, 0);
    Dim(spectro, NorvikPANEL_USEPRIORBACKGROUND, false);
    ui::SetCtrlAttribute(spectro, NorvikPANEL_USEPRIORBACKGROUND, ui::Attr::Visible, 1);
    // On line with background subtraction set, the prior-background box is unticked on every
    // refresh.
    if (onLine && background) ui::SetCtrlVal(spectro, NorvikPANEL_USEPRIORBACKGROUND, 0);

    RefreshCrossover();
    // Draws the changes before returning to the caller.
    ui::ProcessDrawEvents();
}

int Spexar_splitWLscan(void) {
    const int cali = CaliPage();
    float end = 0.0f;
    ui::GetCtrlVal(cali, NorvikSETCALI_Norvik_WLCAL_END, &end);
    const int toggle = Int(FilterPage(), NorvikSETFILT_WLTOGGLEPOSITION);
    // For example, end 1050 and toggle 1000 give 1049 > 1000, a split scan when both boxes are on;
    // the default toggle of 1500 gives 0.
    return Int(cali, NorvikSETCALI_APPLYWLCAL) && Int(FilterPage(), NorvikSETFILT_APPLYSPLITSCAN) && end - 1.0f > toggle
               ? 1
               : 0;
}

void NorvikDetermineWLRange(double* low, double* high) {
    const int spectro = SpectroPanel();
    double lo = Double(spectro, NorvikPANEL_LOWWLDISPLAY);
    double hi = Double(spectro, NorvikPANEL_HIGHWLDISPLAY);
    const ScanRecord& r = CurrentScan();
    // A record whose start or end is 0 passes the box values through unchanged.
    if (r.startWl != 0.0f && r.endWl != 0.0f) {
        const double wasLo = lo, wasHi = hi;
        // For example, low 500 and high 510 against a record of 380..1050 give high 525, and only
        // the high box is rewritten; 300..1100 is clipped to 380..1050 and both boxes are
        // rewritten.
        if (lo >= hi - kNarrowestWindowNm) hi = lo + kNarrowestWindowNm;
        lo = std::max(lo, static_cast<double>(r.startWl));
        hi = std::min(hi, static_cast<double>(r.endWl));
        if (lo != wasLo) ui::SetCtrlVal(spectro, NorvikPANEL_LOWWLDISPLAY, lo);
        if (hi != wasHi) ui::SetCtrlVal(spectro, NorvikPANEL_HIGHWLDISPLAY, hi);
    }
    *low = lo;
    *high = hi;
}

void UpdateNorvikGraph(void) {
    const int spectro = SpectroPanel();
    if (spectro < 1) return;
    // Cleared first, so any early return leaves "nothing plotted" and the save items dim at the
    // next refresh.
    g_SpectrumPlotted = 0;
    ui::SetCtrlAttribute(spectro, NorvikPANEL_GRAPH, ui::Attr::YMapMode,
                         Int(spectro, NorvikPANEL_LOGGRAPH) ? ui::kLog : ui::kLinear);
    ui::SetCtrlAttribute(spectro, NorvikPANEL_GRAPH, ui::Attr::EnableZoomAndPan, Int(spectro, NorvikPANEL_PLOTZOOM));
    ui::SetCtrlVal(spectro, NorvikPANEL_AUTOITWARNING_3, "");
    ui::DeleteGraphAnnotation(spectro, NorvikPANEL_GRAPH, -1);
    ui::SetCtrlVal(spectro, NorvikPANEL_STATMIN, 0.0);
    ui::SetCtrlVal(spectro, NorvikPANEL_STATMAX, 0.0);
    const int plot = Int(spectro, NorvikPANEL_PLOTWHAT);
    const int toggle = Int(FilterPage(), NorvikSETFILT_WLTOGGLEPOSITION);
    const int split = Int(FilterPage(), NorvikSETFILT_APPLYSPLITSCAN);

    std::vector<double> x, y;
    ScanRecord& r = CurrentScan();
    bool crossoverPossible = false;
    float minimum = 0.0f, maximum = 0.0f;
    if (plot == 1 || plot == 2) {
        const int active = KvDACQGetArrayActiveLength();
        if (active < kFewestPoints || active > kMostPoints) return;
        // The learned record holds KVDACQ_MAX_PIXELS values a pixel array.
        const int n = std::min(active, KVDACQ_MAX_PIXELS);
        // PLOTWHAT 1 draws the learned background's mean and 2 its sigma, against pixel numbers
        // from 1.
        const double* values = plot == 1 ? g_LearnedBackground.mean : g_LearnedBackground.sigma;
        for (int i = 0; i < n; ++i) {
            x.push_back(i + 1);
            y.push_back(values[i]);
        }
        ui::SetCtrlAttribute(spectro, NorvikPANEL_GRAPH, ui::Attr::XName, "Pixel");
        ui::SetCtrlAttribute(spectro, NorvikPANEL_GRAPH, ui::Attr::YName, "Counts (1/pixel)");
    } else if (plot == 0) {
        // The real count is truncated, so 1024.0 gives 1024 points.
        const int count = static_cast<int>(r.pointCount);
        if (count < kFewestPoints || count > kMostPoints) return;
        // The calibration box is written into the record's flag, so changing the display changes
        // what the record claims.
        r.wavelengthCalibrated = Int(CaliPage(), NorvikSETCALI_APPLYWLCAL);
        int first = 0, last = count - 1;
        if (r.wavelengthCalibrated) {
            double lo = 0.0, hi = 0.0;
            NorvikDetermineWLRange(&lo, &hi);
            first = 0;
            last = -1;
            // For ascending wavelengths, first is the last point below low, so one point left of
            // the window is drawn, and last is the last point at or below high; with none at or
            // below high, last stays -1 and nothing is drawn.
            for (int i = 0; i < count; ++i) {
                if (r.wavelength[i] < lo) first = i;
                if (r.wavelength[i] <= hi) last = i;
            }
            // The extremes cover the whole record, not just the window, so the crossover line
            // spans the full range of values.
            minimum = *std::min_element(r.value, r.value + count);
            maximum = *std::max_element(r.value, r.value + count);
            crossoverPossible = true;
        }
        for (int i = first; i <= last; ++i) {
            x.push_back(r.wavelength[i]);
            y.push_back(r.value[i]);
        }
        ui::SetCtrlAttribute(spectro, NorvikPANEL_GRAPH, ui::Attr::XName,
                             SpectralAnalysis_GetXAxisLabel(r.wavelengthCalibrated));
        // A unit type the tables lack names no unit.
        const char* unit = GetUnitName(r.analysis.unitType);
        // Both names must exist or the Y axis gets an empty name.
        const char* yUnit = GetUnitNameYaxis(r.analysis.unitType);
        std::string yName;
        if (unit && yUnit) {
            char text[256];
            std::snprintf(text, sizeof text, "%s (%s)", unit, yUnit);
            yName = text;
        }
        ui::SetCtrlAttribute(spectro, NorvikPANEL_GRAPH, ui::Attr::YName, yName.c_str());
        // Minimum and maximum come from the sensor record's statistics, not from the scan record.
        ui::SetCtrlVal(spectro, NorvikPANEL_STATMIN, static_cast<double>(g_SensorSettings.spectrumStats.minimum));
        ui::SetCtrlVal(spectro, NorvikPANEL_STATMAX, static_cast<double>(g_SensorSettings.spectrumStats.maximum));
        if (r.saturated) ui::SetCtrlVal(spectro, NorvikPANEL_AUTOITWARNING_3, "Possible Saturation");
        ui::SetCtrlVal(spectro, NorvikPANEL_PLOTWHAT, 0);
    }

    // Deleted after the points are gathered; an empty gather leaves the graph blank with nothing
    // plotted.
    ui::DeleteGraphPlot(spectro, NorvikPANEL_GRAPH, -1, ui::kDrawImmediate);
    if (x.empty()) return;
    ui::PlotStyle blue;
    blue.color = kSpectrumColour;
    blue.lineStyle = ui::kSolid;
    blue.lineWidth = 1;
    const int plotted = static_cast<int>(x.size());
    g_SpectrumPlot = ui::PlotXY(spectro, NorvikPANEL_GRAPH, x.data(), y.data(), plotted, blue);
    // The red crossover line is drawn only for a calibrated scan with a spread of values, with the
    // split applied and the toggle strictly inside the plotted range.
    if (crossoverPossible && maximum > minimum && split == 1 && toggle > r.wavelength[0] &&
        toggle < r.wavelength[plotted - 1])
        g_SpectrumPlot = ui::PlotLine(spectro, NorvikPANEL_GRAPH, toggle, minimum, toggle, maximum, kCrossoverColour);

    g_SpectrumPlotted = 1;
    // Elapsed time in seconds between the front-panel scan's recorded start and end.
    ui::SetCtrlVal(spectro, NorvikPANEL_ELAPSEDTIME, g_ScanEndTime - g_ScanStartTime);
    NorvikScanInfoTextBoxUpdate();
    ui::ProcessDrawEvents();
}

void NorvikUpdateAnalysis(int skip) {
    AnalysisSelection selection{};
    // The settings are read even when skip is nonzero; only the redraw and the CIE point are
    // skipped.
    AnalysisSetup_GetPanelSettings(&selection);
    if (skip != 0) return;
    UpdateNorvikGraph();
    const ScanRecord& r = CurrentScan();
    // Unit type 0 puts no point on the CIE diagram.
    if (r.analysis.unitType != 0) {
        CIEDiagramSetDefaultDominantWL(selection.dominantWlIlluminant);
        CIEDiagramPlotCIEPoint(r.analysis.xyz[0], r.analysis.xyz[1], 5, "");
        CIEDiagramDisplayAgain();
    }
}

void NorvikScanInfoTextBoxUpdate(void) {
    const int panel = GetPanelHandle(TessaryPanel::ScanInfo);
    // Only updated while the scan information panel is loaded.
    if (panel < 1) return;
    const ScanRecord& r = CurrentScan();
    char text[256];
    std::snprintf(text, sizeof text,
                  "Averages          %d\r\nIntegration Time  %.0f (ms)\r\nIntegration Time  Comp Applied %d\r\n",
                  r.averages, r.integrationTimeMs, r.itCompensationApplied);
    ui::SetCtrlVal(panel, SCANINFO_INFOBOX, text);
}

void PrintButtons(int dimmed) {
    if (g_NvisInterfacePanel < 1) return;
    NvisAttribute(kNvisOpenReportInputs, ui::Attr::Dimmed, dimmed);
    // Dimming leaves the print button to NVIS_CheckPrintButton, while undimming always enables it.
    if (dimmed != 0)
        NVIS_CheckPrintButton();
    else
        NvisAttribute(kNvisPrint, ui::Attr::Dimmed, 0);
}

int ScanInfo(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::DisplayPanel(GetPanelHandle(TessaryPanel::ScanInfo));
    return 0;
}

int ScanInfoDone(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::HidePanel(GetPanelHandle(TessaryPanel::ScanInfo));
    return 0;
}

void BackgroundScanInfo(int, int, void*, int) {
    MessagePopupf("Background Scan Info", "Background Scan performed at %.0f ms Integration Time",
                  CurrentScan().backgroundIntegrationTimeMs);
}

namespace {
// Every plot-setting callback below redraws the whole graph on commit.
int RedrawOnCommit(int event) {
    if (event == ui::event::Commit) UpdateNorvikGraph();
    return 0;
}
}  // namespace

int PlotWhat(int, int, int event, void*, int, int) { return RedrawOnCommit(event); }
int PlotZoom(int, int, int event, void*, int, int) { return RedrawOnCommit(event); }
int NorvikLowWLDisplay(int, int, int event, void*, int, int) { return RedrawOnCommit(event); }
int NorvikHighWLDisplay(int, int, int event, void*, int, int) { return RedrawOnCommit(event); }
int PlotType(int, int, int event, void*, int, int) { return RedrawOnCommit(event); }

int RedrawGraph(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    ui::DeleteGraphPlot(SpectroPanel(), NorvikPANEL_GRAPH, -1, ui::kDrawImmediate);
    ui::DeleteGraphAnnotation(SpectroPanel(), NorvikPANEL_GRAPH, -1);
    UpdateNorvikGraph();
    return 0;
}

int LogGraph(int panel, int control, int event, void* data, int e1, int e2) {
    if (event != ui::event::Commit) return 0;
    // The main panel is refreshed before the graph is redrawn.
    RefreshMainPanel(1);
    return RedrawGraph(panel, control, event, data, e1, e2);
}

int UsePowerSupply(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) NorvikRefreshGUI();
    return 0;
}

// Ignores every event.
int GraphCallback(int, int, int, void*, int, int) { return 0; }

void ViewAnalysis(int, int, void*, int) { ui::DisplayPanel(GetPanelHandle(TessaryPanel::AnalysisView)); }

int CloseScanAnalysis(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::HidePanel(GetPanelHandle(TessaryPanel::AnalysisView));
    return 0;
}

void NVISshowAnalysis(int, int, void*, int) {
    const ScanRecord& r = CurrentScan();
    // The plot handles are registered before the NVIS panel opens, so its report can find the
    // graph.
    ReportGeneratorSetSpectralPlotHandles(SpectroPanel(), NorvikPANEL_GRAPH, g_SpectrumPlot, NorvikPANEL_LOGGRAPH);
    NVIS_DisplayPanel(g_PanelParent, 1, r.timestamp, r.wavelength, r.value, static_cast<int>(r.pointCount),
                      &r.analysis, 1);
}

void PrintReport(int, int, void*, int) {
    MakeCameraCheckBoxVisable(0);
    AnalysisSelection selection{};
    AnalysisSetup_GetPanelSettings(&selection);
    ReportGeneratorSetSource(1);
    const ScanRecord& r = CurrentScan();
    // The three words of the selection from its third field on.
    int words[3];
    // A raw copy of 12 bytes from customWhiteX on, so those fields must stay laid out as three
    // consecutive ints in AnalysisSelection.
    std::memcpy(words, reinterpret_cast<const char*>(&selection) + offsetof(AnalysisSelection, customWhiteX),
                sizeof words);
    // The integration time is narrowed to float for the report.
    ReportGeneratorSetInput(r.timestamp, static_cast<float>(r.integrationTimeMs), 0.0f, r.wavelength, r.value,
                            static_cast<int>(r.pointCount), &r.analysis, selection.dominantWlIlluminant, words,
                            SpectroPanel(), NorvikPANEL_GRAPH);
    ReportGeneratorCollectUserInput(1, 1);
}

void DataListing(int, int, void*, int) {
    // The previous listing's window and arrays go before the new ones are made.
    DataViewClose(&g_SpectroDataView);
    DataViewInitialize(&g_SpectroDataView);
    std::snprintf(g_SpectroDataView.title, sizeof g_SpectroDataView.title, "%s", "Data Listing");
    const ScanRecord& r = CurrentScan();
    // pointCount is clamped to 0..4096, so a 5000.0 count lists 4096 points.
    const int count = std::clamp(static_cast<int>(r.pointCount), 0, kScanRecordPoints);
    g_SpectroDataView.count = count;
    // At least one element is allocated, so an empty record still gets arrays.
    g_SpectroDataView.wavelengths = static_cast<float*>(std::malloc(sizeof(float) * std::max(count, 1)));
    g_SpectroDataView.values = static_cast<float*>(std::malloc(sizeof(float) * std::max(count, 1)));
    // If either allocation fails, the listing is closed and not shown.
    if (!g_SpectroDataView.wavelengths || !g_SpectroDataView.values) {
        DataViewClose(&g_SpectroDataView);
        return;
    }
    std::copy(r.wavelength, r.wavelength + count, g_SpectroDataView.wavelengths);
    std::copy(r.value, r.value + count, g_SpectroDataView.values);
    DataViewerShow(&g_SpectroDataView);
}

void MeasurementHistory(int, int, void*, int) { MeasurementHistory_ShowPanel(); }

// Works as a toggle: a press during a collection sets the stop flag and returns, and a press when
// idle starts a new collection.
int DataCollect(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    ui::SetWaitCursor(0);
    // The large-matrix flag is cleared on every press, stop presses too.
    g_StrayLightMatrixLarge = 0;
    if (g_CollectionRunning) {
        g_CollectionRunning = 0;
        g_CollectionStop = 1;
        return 0;
    }
    g_CollectionRunning = 1;
    g_CollectionStop = 0;
    MeasurementCollectionClearVariables();
    // A failed start resets both flags and returns -1.
    if (MeasurementCollectionPerform() != 1) {
        g_CollectionRunning = 0;
        g_CollectionStop = 0;
        return -1;
    }
    return 0;
}

void SendDataToExcel(int, int, void*, int) {}
void AddPlotToWorksheet(int, int, void*, int) {}
void WorkspaceView(int, int, void*, int) { WorkspaceDisplayPanel(nullptr); }
void View_NVISInterface(int, int, void*, int) {}
void NorvikUpdateTimeStamp(void) {}
