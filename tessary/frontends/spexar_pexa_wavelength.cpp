// The wavelength polynomial and its table on the calibration page.
#include "spexar_pexa.h"

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "spexarinterface.h"
#include "tessary_panels.h"

// Norvik_WavelengthCalibrationInitialize zeroes these coefficients and sets the count to 0.
double g_WavelengthPoly[kWavelengthPolyTerms] = {};
int g_WavelengthPolyCount = 0;

void Norvik_WavelengthCalibrationInitialize(void) {
    for (double& c : g_WavelengthPoly) c = 0.0;
    g_WavelengthPolyCount = 0;
}

// Rebuilds the table as one numeric column holding coefficient i in row i+1, so a count of 3 gives
// rows 1 to 3. A count of 0 or less leaves one empty column.
void Norvik_UpdateWavelengthCalibrationTable(int panel, const double* coefficients, int count) {
    const int table = NorvikSETCALI_WLCALTABLE;
    ui::DeleteTableRows(panel, table, 1, -1);
    int columns = 0;
    if (ui::GetNumTableColumns(panel, table, &columns) >= 0 && columns > 0)
        ui::DeleteTableColumns(panel, table, 1, columns);
    ui::InsertTableColumns(panel, table, -1, 1, ui::kCellNumeric);
    if (count <= 0) return;
    ui::InsertTableRows(panel, table, -1, count);
    for (int i = 0; i < count; ++i) ui::SetTableCellVal(panel, table, ui::Point{1, i + 1}, coefficients[i]);
}

// With checkRows positive, an empty table gives a count of 0 and leaves coefficients untouched.
// Otherwise kWavelengthPolyTerms cells are read, so coefficients must have room for that many.
void Norvik_GetWavelengthCalibrationTable(double* coefficients, int* count, int checkRows) {
    const int page = GetPanelHandle(TessaryPanel::SpectroConfigPage);
    if (checkRows > 0) {
        int rows = 0;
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
