// One front-panel scan into a history of 1999 rows with every column of the
// normal set: the scan waits for the row, the statistics of every column over
// all rows and the fitting of every column.
#include <string>
#include <vector>

#include "analysis_settings.h"
#include "analysissettings.h"
#include "measurement_history_interface.h"
#include "measurementhistory.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

#include <benchmark/benchmark.h>

namespace {

// The sixteen analysis switches turned on before the history panel loads.
constexpr int kSwitches[] = {
    SETANALPNL_CRI,         SETANALPNL_CCT,          SETANALPNL_DUV,         SETANALPNL_PEAKWL,
    SETANALPNL_DOMINANTWL,  SETANALPNL_COLORPURITY,  SETANALPNL_FWHM,        SETANALPNL_CIE1931DEG2,
    SETANALPNL_CIE1931DEG10, SETANALPNL_CIE1976UCS,  SETANALPNL_CIE1976LUV,  SETANALPNL_CIE1976LAB,
    SETANALPNL_TRISTXYZ,    SETANALPNL_PHOTONFLUX,   SETANALPNL_CURRENT,     SETANALPNL_VOLTAGE};

// The seed is added to the integral, the illuminance and each XYZ, Lab and Luv component; every
// other field is fixed. So Scan(1) differs from Scan(0) only in those fields.
ScanAnalysis Scan(float seed) {
  ScanAnalysis a{};
  a.valid = 1;
  a.unitType = 1;
  a.irradianceIntegral = 11.5f + seed;
  a.illuminance[1] = 37.625f + seed;
  // For seed 0 these components are 10, 20 and 30.
  for (int i = 0; i < 3; ++i) a.XYZ[i] = a.Lab[i] = a.Luv[i] = 10.0f * (i + 1) + seed;
  a.xyz[0] = a.xyz10[0] = 0.3125f, a.xyz[1] = a.xyz10[1] = 0.3291f;
  a.uvPrime[0] = 0.1978f, a.uvPrime[1] = 0.4683f;
  a.dominantWavelength = 575.5f, a.fittedPeakWavelength = 601.25f, a.photonValue = 7.5e-7f;
  a.cct.cct = 6504.0f, a.cct.signedDistance = 0.0031f, a.cri.Ra = 95.5f, a.purity = 0.0625f, a.fwhm = 103.5f;
  return a;
}

void BM_AddEntryInto1999Rows(benchmark::State &state) {
  AnalysisSetup_LoadPanel(0);
  for (int control : kSwitches) ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), control, 1);
  MeasurementHistory_LoadPanel(0);
  const int panel = MeasurementHistory_PanelHandle();
  const ScanAnalysis first = Scan(0);
  // The first real entry fills row 1, and the cells of that row are the template for the filler
  // rows.
  MeasurementHistory_AddEntry(&first);
  int columns = 0;
  ui::GetNumTableColumns(panel, MSRHISTPNL_HISTORYTABLE, &columns);
  // Table cells are indexed from 1, so row[0] stays unused.
  std::vector<std::string> row(columns + 1);
  for (int c = 1; c <= columns; ++c) ui::GetTableCellVal(panel, MSRHISTPNL_HISTORYTABLE, {c, 1}, &row[c]);
  // The position -1 adds the 1998 rows at the end, which brings the table to 1999 rows.
  ui::InsertTableRows(panel, MSRHISTPNL_HISTORYTABLE, -1, 1998);
  for (int r = 2; r <= 1999; ++r) {
    // Column 1 of each filler row gets the row number; the other columns repeat row 1.
    ui::SetTableCellVal(panel, MSRHISTPNL_HISTORYTABLE, {1, r}, std::to_string(r).c_str());
    for (int c = 2; c <= columns; ++c) ui::SetTableCellVal(panel, MSRHISTPNL_HISTORYTABLE, {c, r}, row[c].c_str());
  }
  const ScanAnalysis next = Scan(1);
  for (auto _ : state) {
    // Each timed add becomes row 2000. The untimed delete removes it, so every iteration starts
    // from 1999 rows.
    MeasurementHistory_AddEntry(&next);
    state.PauseTiming();
    ui::DeleteTableRows(panel, MSRHISTPNL_HISTORYTABLE, 2000, 1);
    state.ResumeTiming();
  }
  state.counters["columns"] = columns;
  MeasurementHistory_ClosePanel();
  AnalysisSetup_ClosePanel();
}
BENCHMARK(BM_AddEntryInto1999Rows)->Unit(benchmark::kMillisecond);

}  // namespace
