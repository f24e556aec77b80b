/*
 * Loads the spectroradiometer's panels from one resource file and records each panel's handle. It
 * holds the program-wide sensor record, simulation switch and wavelength polynomial. It moves
 * polynomial coefficients between a caller's array and the one-column table on the calibration
 * page. Spexar_LoadPanels must run first: the table reader takes its page handle from the settings
 * panel's tab pages, which only the loader records. The remaining functions return fixed values or
 * do nothing.
 */
#include "spexar_pexa.h"

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "spexarinterface.h"
#include "tessary_panels.h"

// Value-initialised, so every field of the record starts at zero.
SpectroUnitSettings g_SensorSettings{};
int g_SimulateSpectrometer = 0;
double g_WavelengthPoly[kWavelengthPolyTerms] = {};
int g_WavelengthPolyCount = 0;

namespace {

constexpr const char* kPanelFile = "SpexarInterface.uir";
constexpr int kDefaultActiveLength = 1024;

// Loads one panel into its handle; a failure with a message is reported and
// ends the loading (a panel without one is not tested).
bool LoadInto(TessaryPanel handle, int resource, const char* failure) {
    // A result of 0 or below counts as a failure and stores handle 0, so GetPanelHandle reports 0
    // for a panel that did not load.
    const int panel = ui::LoadPanel(0, kPanelFile, resource);
    SetPanelHandle(handle, panel > 0 ? panel : 0);
    // A null message makes the panel optional: its failure returns true and loading goes on.
    if (panel > 0 || !failure) return true;
    ui::MessagePopup("Panel Load Error", failure);
    return false;
}

}  // namespace

void Spexar_LoadPanels(void) {
    // A Spectro handle above 0 means an earlier call succeeded. A failed Spectro load stores 0, so
    // the next call tries again.
    if (GetPanelHandle(TessaryPanel::Spectro) > 0) return;
    if (!LoadInto(TessaryPanel::Spectro, NorvikPANEL, "Error occured attempting to load Spexar panel??")) return;
    if (!LoadInto(TessaryPanel::Collection, PNLMSRCOLL,
                  "Error occured attempting to load Spexar Measurement Collection panel??"))
        return;
    const int spectro = GetPanelHandle(TessaryPanel::Spectro);
    // Both test switches are put back to 0 on every successful load, after the collection panel
    // has loaded.
    ui::SetCtrlVal(spectro, NorvikPANEL_WLCALTEST, 0);
    ui::SetCtrlVal(spectro, NorvikPANEL_FLATSCANTEST, 0);
    if (!LoadInto(TessaryPanel::SpectroSettings, NorvikSETPN,
                  "Error occured attempting to load Spexar Settings panel?"))
        return;
    // Without a message, a hardware panel that fails leaves handle 0 and the settings pages and
    // the defective-pixel panel are still set up.
    LoadInto(TessaryPanel::SpectroHardware, NorvikHDWPNL, nullptr);
    // The pages in tab order: configuration, calibration, filters.
    constexpr TessaryPanel kPages[] = {TessaryPanel::SpectroAcqPage, TessaryPanel::SpectroConfigPage,
                                       TessaryPanel::SpectroFilterPage};
    // Tab index i of the settings panel is stored under kPages[i], so the array order must match
    // the tab order.
    for (int i = 0; i < 3; ++i) {
        int page = 0;
        ui::GetPanelHandleFromTabPage(GetPanelHandle(TessaryPanel::SpectroSettings), NorvikSETPN_NorvikSETTAB, i,
                                      &page);
        SetPanelHandle(kPages[i], page);
    }
    LoadInto(TessaryPanel::DefectivePixel, DEFPIXPNL,
             "Error occured attempting to load Norvik Defective Pixel panel??");
}

int Spexar_ActiveLength(void) { return kDefaultActiveLength; }

void Norvik_WavelengthCalibrationInitialize(void) {
    // Count 0 marks the polynomial as having no valid coefficients until the table is read.
    for (double& c : g_WavelengthPoly) c = 0.0;
    g_WavelengthPolyCount = 0;
}

// The table is taken from `panel`, while the reader always uses the calibration page. Callers must
// pass that page for the two to meet.
void Norvik_UpdateWavelengthCalibrationTable(int panel, const double* coefficients, int count) {
    const int table = NorvikSETCALI_WLCALTABLE;
    // All rows and all columns are removed, then one numeric column is added, so the table ends
    // with exactly one column even when count is 0 or below.
    ui::DeleteTableRows(panel, table, 1, -1);
    int columns = 0;
    if (ui::GetNumTableColumns(panel, table, &columns) >= 0 && columns > 0)
        ui::DeleteTableColumns(panel, table, 1, columns);
    ui::InsertTableColumns(panel, table, -1, 1, ui::kCellNumeric);
    if (count <= 0) return;
    ui::InsertTableRows(panel, table, -1, count);
    // Coefficient i goes to row i+1 of column 1: with count 5, rows 1..5 hold c0..c4.
    for (int i = 0; i < count; ++i) ui::SetTableCellVal(panel, table, ui::Point{1, i + 1}, coefficients[i]);
}

void Norvik_GetWavelengthCalibrationTable(double* coefficients, int* count, int checkRows) {
    const int page = GetPanelHandle(TessaryPanel::SpectroConfigPage);
    if (checkRows > 0) {
        int rows = 0;
        // The call's status is not checked. If it reports nothing, rows stays 0 and the result is
        // an empty table.
        ui::GetNumTableRows(page, NorvikSETCALI_WLCALTABLE, &rows);
        if (rows <= 0) {
            *count = 0;
            return;
        }
    }
    *count = kWavelengthPolyTerms;
    for (int i = 0; i < kWavelengthPolyTerms; ++i)
        ui::GetTableCellVal(page, NorvikSETCALI_WLCALTABLE, ui::Point{1, i + 1}, &coefficients[i]);
}

void NorvikRefreshGUI(void) {}
void UpdateNorvikGraph(void) {}

int KvDACQInitSettings(void) { return 1; }
int KvDACQCloseComm(void) { return 1; }
