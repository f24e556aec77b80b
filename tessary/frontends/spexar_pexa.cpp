// The spectroradiometer's panels, the program's copy of the unit's record,
// on and off line, the integration time, the settings and detector
// information panels, and the simulated unit's record.
#include "spexar_pexa.h"

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "spexar_pexa_panels.h"
#include "spexarinterface.h"
#include "tessary_panels.h"

// Static storage starts every record zeroed, so pointCount is 0 and UpdateNorvikGraph draws
// nothing from a record until a scan fills it.
ScanRecord g_ScanRecords[kScanRecords];
// CurrentScan indexes g_ScanRecords with this directly, so it must stay within 0..kScanRecords -
// 1.
int g_ActiveRegion = 0;
// Value-initialised, so onLine starts at 0 and the first NorvikRefreshGUI shows the off-line
// state.
KvDACQUnitSettings g_SensorSettings{};
int g_SimulateSpectrometer = 0;
int g_InternalMode = 0;
// Cleared by ViewNorvikPanel, NorvikDone, NorvikExit and going off line; while it is 0,
// NorvikRefreshGUI puts the continuous button's label back to "Continuous".
int g_ContinuousScanRunning = 0;
int g_SpectrumPlotted = 0;
int g_DemoGaussian = 0;
int g_DemoGaussianCentre = 0;
double g_DemoGaussianAmplitude = 0.0;
int g_StrayLightMatrixLarge = 0;
// Cleared whole each time a real unit goes on line, before any check, so even a failed attempt
// loses the learned background.
KvDACQBackgroundRecord g_LearnedBackground{};
double g_ScanStartTime = 0.0;
double g_ScanEndTime = 0.0;

namespace {

// Every panel this file loads comes from this one resource file.
constexpr const char* kPanelFile = "SpexarInterface.uir";
// Set as the array's active length both for the simulated unit and after a real unit's port opens.
constexpr int kActiveLength = 1024;
// Handed to KvDACQSetPCTimeout just before the port is opened.
constexpr int kPcTimeoutMs = 10000;
// Restored integration times below this are not sent at on-line.
constexpr double kLeastRestoredTimeMs = 10.0;

// Loads one panel into its handle; a failure with a message is reported and
// ends the loading (a panel without one is not tested). `least` is the
// smallest handle that counts as loaded.
bool LoadInto(TessaryPanel handle, int resource, const char* failure, int least = 0) {
    // A non-positive result is stored as handle 0, so later "handle > 0" tests treat that panel as
    // not loaded.
    const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, resource);
    SetPanelHandle(handle, panel > 0 ? panel : 0);
    // Panel 0 passes with least 0 but fails with least 1; a negative result fails either way. With
    // a null failure message the result is never tested and loading always goes on.
    if (panel >= least || !failure) return true;
    ui::MessagePopup("Panel Load Error", failure);
    return false;
}

}  // namespace

void Spexar_LoadPanels(void) {
    // A loaded main panel ends the call, so the panels are loaded only once and a partial load is
    // never retried.
    if (SpectroPanel() > 0) return;
    if (!LoadInto(TessaryPanel::Spectro, NorvikPANEL, "Error occured attempting to load Spexar panel??")) return;
    if (!LoadInto(TessaryPanel::Dre, DREPNL, "Error occured attempting to load Dynamic Range Extension panel.", 1))
        return;
    // Only internal mode undims the four DRE parameter controls; otherwise they keep the state the
    // resource file gives them.
    if (g_InternalMode == 1)
        for (int control : {DREPNL_SETDREPARAMS, DREPNL_DREPARAMETERS, DREPNL_MINIT, DREPNL_MAXIT})
            ui::SetCtrlAttribute(GetPanelHandle(TessaryPanel::Dre), control, ui::Attr::Dimmed, 0);
    if (!LoadInto(TessaryPanel::DreCal, CALDRE,
                  "Error occured while attmempting to load DRE Calibration panel for the Spexar", 1))
        return;
    if (!LoadInto(TessaryPanel::Collection, PNLMSRCOLL,
                  "Error occured attempting to load Spexar Measurement Collection panel??"))
        return;
    if (!LoadInto(TessaryPanel::Internal, INTPNL, "Error occured attempting to load Spexar Internal panel??")) return;
    // Both test boxes start cleared; NorvikDemoMeasure reads WLCALTEST to choose the built-in
    // sample spectrum.
    ui::SetCtrlVal(SpectroPanel(), NorvikPANEL_WLCALTEST, 0);
    ui::SetCtrlVal(SpectroPanel(), NorvikPANEL_FLATSCANTEST, 0);
    if (!LoadInto(TessaryPanel::SpectroSettings, NorvikSETPN, "Error occured attempting to load Spexar Settings panel?"))
        return;
    // No message is given, so a failed hardware panel neither stops the loading nor is reported.
    LoadInto(TessaryPanel::SpectroHardware, NorvikHDWPNL, nullptr);
    // The pages in tab order: configuration, calibration, filters.
    constexpr TessaryPanel kPages[] = {TessaryPanel::SpectroAcqPage, TessaryPanel::SpectroConfigPage,
                                       TessaryPanel::SpectroFilterPage};
    // The settings panel must already be loaded, since the three pages come from its tab control;
    // tab index i goes to kPages[i].
    for (int i = 0; i < 3; ++i) {
        int page = 0;
        ui::GetPanelHandleFromTabPage(SettingsPanel(), NorvikSETPN_NorvikSETTAB, i, &page);
        SetPanelHandle(kPages[i], page);
    }
    if (!LoadInto(TessaryPanel::DefectivePixel, DEFPIXPNL,
                  "Error occured attempting to load Norvik Defective Pixel panel??"))
        return;
    // The last two panels are not checked; a failure only leaves their handle 0.
    LoadInto(TessaryPanel::ScanInfo, SCANINFO, nullptr);
    LoadInto(TessaryPanel::Camera, CAMERPANEL, nullptr);
}

// Each commit flips between on and off line; the simulate box is read first, so its state picks
// which branch runs.
int Norvik_OnOffLine(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    const int spectro = SpectroPanel();
    ui::GetCtrlVal(AcqPage(), NorvikSETCONF_SIMULATEPexa, &g_SimulateSpectrometer);
    // In simulation onLine is simply flipped; the only call that reaches a unit closes one left
    // open.
    if (g_SimulateSpectrometer == 1) {
        PrintButtons(0);
        if (g_SensorSettings.onLine == 0) {
            // A real unit left open when simulation was ticked is closed
            // before its record is cleared, or its handle would be lost.
            if (KvDACQOnLine() == 1) KvDACQCloseComm();
            KvDACQInitSettings();
            KvDACQSetArrayActiveLength(kActiveLength);
            ui::SetCtrlVal(spectro, NorvikPANEL_SHUTTER, 0);
            g_SensorSettings.onLine = 1;
            double restored = 0.0;
            // The saved time is copied into the box without the 10 ms floor used for a real unit;
            // the refresh then copies it into the demo record.
            ui::GetCtrlVal(spectro, NorvikPANEL_LASTINTTIMESAVED, &restored);
            ui::SetCtrlVal(spectro, NorvikPANEL_INTEGRATIONTIME, restored);
        } else {
            g_SensorSettings.onLine = 0;
        }
        NorvikRefreshGUI();
        // Simulation returns 1, the real path 0 on success and a negative code on failure.
        return 1;
    }

    // The wait cursor stays up until the function returns.
    const WaitCursor wait;
    // onLine is not set on this path; NorvikRefreshGUI re-reads the record from the sensor
    // interface, and the panel follows that record.
    if (g_SensorSettings.onLine != 0) {
        KvDACQCloseComm();
        g_ContinuousScanRunning = 0;
    } else {
        KvDACQInitSettings();
        int id = 0;
        double restored = 0.0;
        ui::GetCtrlVal(AcqPage(), NorvikSETCONF_DEVICE_ID, &id);
        ui::GetCtrlVal(spectro, NorvikPANEL_LASTINTTIMESAVED, &restored);
        g_LearnedBackground = KvDACQBackgroundRecord{};
        // Failures before the port opens return -1 without refreshing the panel.
        if (KvDACQSetDeviceID(id) != 1) {
            ui::MessagePopup("Pexa Device ID in Setup is Invalid.  Please verify", "Invalid Pexa Device ID");
            return -1;
        }
        if (KvDACQSetDllId(0, id) != 1) {
            ui::MessagePopup("Pexa Device ID or DLL in Setup is Invalid.  Please verify", "Invalid ID");
            return -1;
        }
        KvDACQSetPCTimeout(kPcTimeoutMs);
        // No re-initialisation: the id and time-out just set stay in force.
        const int opened = KvDACQOpenComm(0);
        // The shutter box is cleared whether or not the port opened.
        ui::SetCtrlVal(spectro, NorvikPANEL_SHUTTER, 0);
        if (opened != 1) {
            ui::MessagePopup("Sensor Communications Error",
                             "Error occured attempting to establish communications with Sensor");
            return -1;
        }
        KvDACQSetArrayActiveLength(kActiveLength);
        const ScanRecord& r = CurrentScan();
        // Only when both in-use and always are 1 does the filter go in; in-use 1 with always 0
        // puts it out.
        NorvikLogFilter(r.logFilterInUse == 1 && r.logFilterAlways == 1 ? 1 : 0);
        // A failure here closes the port again and returns -2, so the caller sees a unit that is
        // off line.
        if (KvDACQSetHardwareFlash2(1) != 1) {
            ui::MessagePopup("Sensor Communications Error", "Error occured attempting to set for external trigger");
            // A failed on-line leaves the unit off line.
            KvDACQCloseComm();
            return -2;
        }
        // For example, a saved 5.0 ms leaves the unit's own time and the box untouched, while
        // 250.0 is sent and the box shows the time the unit returns.
        if (restored >= kLeastRestoredTimeMs) {
            const float applied = KvDACQSetIntegrationTime(static_cast<float>(restored));
            ui::SetCtrlVal(spectro, NorvikPANEL_INTEGRATIONTIME, static_cast<double>(applied));
        }
    }
    // PrintButtons(0) undims the NVIS report and print buttons.
    PrintButtons(0);
    NorvikRefreshGUI();
    return 0;
}

int NorvikIntegrationTime(int, int, int event, void*, int, int) {
    // Ignored while off line; in simulation the new value only goes into the record.
    if (event != ui::event::Commit || g_SensorSettings.onLine == 0) return 0;
    const WaitCursor wait;
    const int spectro = SpectroPanel();
    double value = 0.0;
    ui::GetCtrlVal(spectro, NorvikPANEL_INTEGRATIONTIME, &value);
    if (g_SimulateSpectrometer == 1) {
        g_SensorSettings.integrationTimeMs = value;
    } else if (KvDACQSetIntegrationTime(static_cast<float>(value)) != 0.0f) {
        float current = 0.0f, maximum = 0.0f, minimum = 0.0f;
        KvDACQGetIntegrationTime(&current, &maximum, &minimum);
        ui::SetCtrlVal(spectro, NorvikPANEL_INTEGRATIONTIME, static_cast<double>(current));
    } else {
        ui::MessagePopup("Error Setting Integration Time", "Error occured setting integration time");
    }
    NorvikRefreshGUI();
    return 0;
}

// Stops continuous scanning and marks nothing plotted, so the next refresh dims the save menu
// items until a new plot is drawn.
void ViewNorvikPanel(int, int, void*, int) {
    g_ContinuousScanRunning = 0;
    g_SpectrumPlotted = 0;
    ui::GetCtrlVal(AcqPage(), NorvikSETCONF_SIMULATEPexa, &g_SimulateSpectrometer);
    ui::SetCtrlAttribute(SpectroPanel(), NorvikPANEL_NDCAMERA, ui::Attr::Visible, 0);
    ui::DisplayPanel(SpectroPanel());
}

int NorvikDone(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    g_ContinuousScanRunning = 0;
    // Every plot on the graph is deleted immediately before the panel hides.
    ui::DeleteGraphPlot(SpectroPanel(), NorvikPANEL_GRAPH, -1, ui::kDrawImmediate);
    ui::HidePanel(SpectroPanel());
    return 0;
}

int CloseSpexarX(int panel, int control, int event, void* data, int e1, int e2) {
    if (event != ui::event::Commit) return 0;
    NorvikDone(panel, control, event, data, e1, e2);
    // Also resets the ND camera box to 0, which ViewNorvikPanel hides again on the next showing.
    ui::SetCtrlVal(SpectroPanel(), NorvikPANEL_NDCAMERA, 0);
    return 0;
}

void NorvikExit(int, int, void*, int) {
    if (g_ContinuousScanRunning) g_ContinuousScanRunning = 0;
    ui::HidePanel(SpectroPanel());
}

// The hardware panel shows the record as NorvikRefreshGUI last filled it; nothing is re-read from
// the unit here.
void NorvikSettings(int, int, void*, int) {
    ui::DisplayPanel(SettingsPanel());
    const int hw = GetPanelHandle(TessaryPanel::SpectroHardware);
    const KvDACQUnitSettings& s = g_SensorSettings;
    ui::SetCtrlVal(hw, NorvikHDWPNL_INTERFACETYPE, s.configuration.interfaceType);
    ui::SetCtrlVal(hw, NorvikHDWPNL_FRONTEND, s.configuration.frontEndType);
    ui::SetCtrlVal(hw, NorvikHDWPNL_FPANUMBER, s.configuration.channelCount);
    ui::SetCtrlVal(hw, NorvikHDWPNL_FPALENGTH, KvDACQGetArrayActiveLength());
    ui::SetCtrlVal(hw, NorvikHDWPNL_FPAROWS, static_cast<int>(s.sensorParams.sensorRows));
    ui::SetCtrlVal(hw, NorvikHDWPNL_FPAMININTEGTIME, s.minIntegrationTimeMs);
    ui::SetCtrlVal(hw, NorvikHDWPNL_FPAMAXINTEGTIME, s.maxIntegrationTimeMs);
    ui::SetCtrlVal(hw, NorvikHDWPNL_FPARESOLUTION, s.maxIntensity);
    CheckWLtoggleInSetup();
}

int NorvikSetupDone(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    ui::HidePanel(SettingsPanel());
    NorvikRefreshGUI();
    return 0;
}

int NorvikSeeHardwareConfig(int, int, int event, void*, int, int) {
    // Shown as a popup; NorvikHardwareDone removes it with RemovePopup(0).
    if (event == ui::event::Commit) ui::InstallPopup(GetPanelHandle(TessaryPanel::SpectroHardware));
    return 0;
}

int NorvikHardwareDone(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::RemovePopup(0);
    return 0;
}

// Only shows a message; the id itself is read from the set-up page when the unit goes on line.
int Norvik_Device_ID(int, int, int event, void*, int, int) {
    // Not checked here: the sensor interface refuses ids outside 1..9 at on-line.
    if (event == ui::event::Commit)
        ui::MessagePopup("Pexa ID Changed",
                         "The Pexa Device ID can range only from 1 to 4.  After changing the Device ID, recycle the "
                         "power on the Pexa and restart software package.");
    return 0;
}

int InternalDone(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::HidePanel(GetPanelHandle(TessaryPanel::Internal));
    return 0;
}

// Hides whichever panel raised the event.
int InternalReportDone(int panel, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::HidePanel(panel);
    return 0;
}

void CheckWLtoggleInSetup(void) {
    const int page = CaliPage();
    // With a split scan, both boxes are dimmed and forced to 0; without one, they are only
    // undimmed and keep their values.
    const bool split = Spexar_splitWLscan() >= 1;
    for (int control : {NorvikSETCALI_LOGFILTERINUSE, NorvikSETCALI_LOGFILTERINALWAYS}) {
        ui::SetCtrlAttribute(page, control, ui::Attr::Dimmed, split ? 1 : 0);
        if (split) ui::SetCtrlVal(page, control, 0);
    }
}

// Called by every NorvikRefreshGUI in simulation, so the fields set here replace what a real unit
// left in the record; averages and integration time come from the panels.
void UpdateInternalSettingsForDemoMode(void) {
    KvDACQUnitSettings& s = g_SensorSettings;
    s.interfaceId = 1;
    ui::GetCtrlVal(AcqPage(), NorvikSETCONF_AVERAGES, &s.averages);
    ui::GetCtrlVal(SpectroPanel(), NorvikPANEL_INTEGRATIONTIME, &s.integrationTimeMs);
    s.workMode = 3;
    s.channels = 1;
    s.configuration = QuorrelActualConfiguration{};
    s.configuration.interfaceType = 6;
    s.configuration.mark = 0;
    s.configuration.frontEndType = 2;
    s.configuration.multiplexerType = 0;
    s.configuration.channelCount = 1;
    s.configuration.sensorCode[0] = 2;
    // The configuration reports 1044 pixels, while the record length is set separately as the
    // active length.
    s.configuration.pixelCount[0] = 1044;
    s.sensorParams.sensorRows = 1;
    // Becomes the integration box's minimum at the next refresh.
    s.minIntegrationTimeMs = 14.0;
    s.maxIntegrationTimeMs = 520000.0;
    s.minIntensity = 0;
    // The full scale the demo spectra scale to: 0.85 × 65535 gives 55704 counts at the peak.
    s.maxIntensity = 65535;
}
