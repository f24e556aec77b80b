/*
 * Keeps the measurement-history panel and its trend and binning-results panels, and fills the
 * history table one scan analysis at a time. The first entry into an empty table fixes the column
 * set: either the normal set, chosen by the analysis settings panel and the scan's unit, or the
 * fixed vemor set of tristimulus and L*a*b* columns. The statistics table gets the same headings.
 * Each later entry appends one row of text cells and then refreshes statistics, column widths and
 * the trend graph. Every cell is stored as formatted text and read back through
 * MeasurementHistory_CellNumber for statistics, the trend plot and the binning test.
 */
#include "measurement_history_interface.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kvmath/array_math.h"
#include "kvmath/unit_types.h"
#include "measurementhistory.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "settings_lines.h"
#include "spectral_data_files.h"
#include "tessary_language.h"
#include "tessary_panels.h"

namespace {

// The history, trend and bin-results panels are all loaded from this one file.
constexpr const char kPanelFile[] = "MeasurementHistory.uir";
// Rows of the statistics table, in the order that MeasurementHistory_ComputeStatistics writes its
// stats array.
constexpr int kStatRows = 6;
// Starting width of each new column, until MeasurementHistory_Fit or an autofit changes it.
constexpr int kHeadingWidth = 20;
// Every value cell of both tables is justified alike.
constexpr int kValueJustify = ui::kRight;
constexpr int kWhite = 0xFFFFFF;

// Packs a colour as 0xRRGGBB; for example Rgb(144, 238, 144) gives 0x90EE90.
constexpr int Rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

// Panel handles are 0 until loaded; every guard checks for a value below 1.
int g_HistoryPanel = 0;
int g_TrendPanel = 0;
int g_BinResultsPanel = 0;
HistoryColours g_Colours{};
// Counts headings added to the history table; MeasurementHistory_Fit and the vemor column fit
// depend on it. MeasurementHistory_ClearLog resets it for either table.
int g_HistoryColumnCount = 0;
// Copied from the panel's vemor switch only in MeasurementHistory_Init, so flipping the switch
// changes rows only after the table next starts empty.
int g_HistoryVemorMode = 0;
AnalysisSelection g_HistorySelection{};
// Plot buffers, so the trend can hold at most kTrendMaxPoints rows.
float g_TrendX[kTrendMaxPoints];
float g_TrendY[kTrendMaxPoints];

// What a column of the history table holds. Quantities that belong to one
// unit carry the unit of the heading: a row of another unit writes 0 there.
enum class Quantity {
  RowNumber, IntCounts, UnitIntegral, Photometric,
  Cie2x, Cie2y, Cie10x, Cie10y, TristX, TristY, TristZ, UPrime, VPrime,
  LuvL, LuvU, LuvV, LabL, LabA, LabB,
  DominantWl, PeakWl, Photons, Cct, Duv, Voltage, Current, Cri, Purity, Fwhm,
};

// One history column: its heading, what it holds, the unit it is bound to (-1 when none) and the
// decimals passed to MeasurementHistory_formattedString.
struct HistoryColumn {
  std::string label;
  Quantity quantity;
  int unit;  // of UnitIntegral, Photometric and IntCounts
  int decimals;
};

// The column set of the history table, as built by its first entry.
std::vector<HistoryColumn> g_HistoryColumns;

// Columns that one switch of the selection adds, in the order of the set.
struct SwitchColumns {
  // Member of AnalysisSelection whose nonzero value adds this group; it is null in the vemor
  // groups, which are appended without a check.
  int32_t AnalysisSelection::*selected;
  // Only the first count entries of labels and quantities are used.
  const char *labels[3];
  Quantity quantities[3];
  int count;
};

// The order of this table is the left-to-right order of the selected columns.
constexpr SwitchColumns kNormalSwitches[] = {
    {&AnalysisSelection::cie1931Deg2, {"CIE 2\xB0 x", "CIE 2\xB0 y"}, {Quantity::Cie2x, Quantity::Cie2y}, 2},
    {&AnalysisSelection::cie1931Deg10, {"CIE 10\xB0 x", "CIE 10\xB0 y"}, {Quantity::Cie10x, Quantity::Cie10y}, 2},
    {&AnalysisSelection::tristimulusXYZ,
     {"Trist  X", "Trist  Y", "Trist  Z"},
     {Quantity::TristX, Quantity::TristY, Quantity::TristZ},
     3},
    {&AnalysisSelection::cie1976Ucs, {"CIE1976  u'", "CIE1976  v'"}, {Quantity::UPrime, Quantity::VPrime}, 2},
    {&AnalysisSelection::cie1976Luv, {"L*     ", "u*     ", "v*     "}, {Quantity::LuvL, Quantity::LuvU, Quantity::LuvV}, 3},
    {&AnalysisSelection::cie1976Lab, {"L*     ", "a*     ", "b*     "}, {Quantity::LabL, Quantity::LabA, Quantity::LabB}, 3},
    {&AnalysisSelection::dominantWavelength, {"Dom WL"}, {Quantity::DominantWl}, 1},
    {&AnalysisSelection::peakWavelength, {"Peak WL"}, {Quantity::PeakWl}, 1},
    {&AnalysisSelection::photonFlux, {"Photons"}, {Quantity::Photons}, 1},
    {&AnalysisSelection::cct, {"..CCT.."}, {Quantity::Cct}, 1},
    {&AnalysisSelection::duv, {"..Duv.."}, {Quantity::Duv}, 1},
    {&AnalysisSelection::powerSupplyVoltage, {"Voltage"}, {Quantity::Voltage}, 1},
    {&AnalysisSelection::powerSupplyCurrent, {"Current"}, {Quantity::Current}, 1},
    {&AnalysisSelection::cri, {"CRI"}, {Quantity::Cri}, 1},
    {&AnalysisSelection::colorPurity, {"Color Purity"}, {Quantity::Purity}, 1},
    {&AnalysisSelection::fwhm, {"FWHM"}, {Quantity::Fwhm}, 1},
};

constexpr SwitchColumns kVemorColumns = {
    nullptr, {"Trist  X", "Trist  Y", "Trist  Z"}, {Quantity::TristX, Quantity::TristY, Quantity::TristZ}, 3};
constexpr SwitchColumns kVemorLab = {
    nullptr, {"L*     ", "a*     ", "b*     "}, {Quantity::LabL, Quantity::LabA, Quantity::LabB}, 3};

// True for any unit whose constant lies from UNIT_IRRADIANCE to UNIT_REFLECTANCE, inclusive.
bool Photometric(int unit) { return unit >= UNIT_IRRADIANCE && unit <= UNIT_REFLECTANCE; }

// Radiant flux gets its own mW heading because UnitIntegral scales that unit by 1/1000; a null
// library name gives an empty heading.
std::string UnitHeading(int unit) {
  if (unit == UNIT_RADIANT_FLUX) return "Radiant Flux (mW)";
  const char *name = GetIntegratedUnitName(unit);
  return name ? name : "";
}

std::string PhotometricHeading(int unit) {
  const char *name = GetIntegratedUnitNamePhotometricYaxis(unit);
  return name ? name : "";
}

// Group columns are not tied to a unit and show 4 decimals.
void Append(std::vector<HistoryColumn> *set, const SwitchColumns &group) {
  for (int i = 0; i < group.count; ++i) set->push_back({group.labels[i], group.quantities[i], -1, 4});
}

// Column 1 always holds the row number with 0 decimals. A counts scan gets only an Int Counts
// column, whatever the selection. For example, an irradiance scan with L*a*b* and CCT selected
// gives row, unit integral, photometric, L*, a*, b* and ..CCT.., which is seven columns.
std::vector<HistoryColumn> NormalSet(int unit, const AnalysisSelection &selection) {
  std::vector<HistoryColumn> set = {{"", Quantity::RowNumber, -1, 0}};
  if (unit == UNIT_COUNTS) {
    set.push_back({"Int Counts", Quantity::IntCounts, UNIT_COUNTS, 4});
    return set;
  }
  if (Photometric(unit)) {
    set.push_back({UnitHeading(unit), Quantity::UnitIntegral, unit, 4});
    set.push_back({PhotometricHeading(unit), Quantity::Photometric, unit, 4});
  }
  for (const auto &group : kNormalSwitches)
    if (selection.*group.selected) Append(&set, group);
  return set;
}

// A photometric unit gives seven columns (row, X, Y, Z, L*, a*, b*), a counts scan gives two, and
// any other unit gives only the row column.
std::vector<HistoryColumn> VemorSet(int unit) {
  std::vector<HistoryColumn> set = {{"", Quantity::RowNumber, -1, 0}};
  if (unit == UNIT_COUNTS) {
    set.push_back({"Int Counts", Quantity::IntCounts, UNIT_COUNTS, 4});
  } else if (Photometric(unit)) {
    Append(&set, kVemorColumns);
    Append(&set, kVemorLab);
  }
  return set;
}

double UnitIntegral(int unit, const ScanAnalysis &a) {
  switch (unit) {
    case UNIT_IRRADIANCE: return a.irradianceIntegral;
    case UNIT_RADIANT_FLUX: return a.integral / 1000.0f;  // µW to mW
    case UNIT_RADIANCE: return a.radianceIntegral;
    default: return a.integral;
  }
}

// The array indices pick the lux and footlambert entries that the case comments name; units not
// listed give 0.
double PhotometricValue(int unit, const ScanAnalysis &a) {
  switch (unit) {
    case UNIT_IRRADIANCE: return a.illuminance[1];  // lux
    case UNIT_RADIANT_INTENSITY:
    case UNIT_RADIANT_FLUX: return a.photometricTotal;
    case UNIT_RADIANCE: return a.luminance[5];  // footlambert
    default: return 0;
  }
}

// A unit-bound column yields 0 when this scan's unit differs from the unit fixed by the first
// entry. For example, a radiance scan in an irradiance history writes 0 to both unit columns.
double Value(const HistoryColumn &column, int row, const ScanAnalysis &a) {
  switch (column.quantity) {
    case Quantity::RowNumber: return row;
    case Quantity::IntCounts: return a.unitType == UNIT_COUNTS ? a.integral : 0;
    case Quantity::UnitIntegral: return a.unitType == column.unit ? UnitIntegral(column.unit, a) : 0;
    case Quantity::Photometric: return a.unitType == column.unit ? PhotometricValue(column.unit, a) : 0;
    case Quantity::Cie2x: return a.xyz[0];
    case Quantity::Cie2y: return a.xyz[1];
    case Quantity::Cie10x: return a.xyz10[0];
    case Quantity::Cie10y: return a.xyz10[1];
    case Quantity::TristX: return a.XYZ[0];
    case Quantity::TristY: return a.XYZ[1];
    case Quantity::TristZ: return a.XYZ[2];
    case Quantity::UPrime: return a.uvPrime[0];
    case Quantity::VPrime: return a.uvPrime[1];
    case Quantity::LuvL: return a.Luv[0];
    case Quantity::LuvU: return a.Luv[1];
    case Quantity::LuvV: return a.Luv[2];
    case Quantity::LabL: return a.Lab[0];
    case Quantity::LabA: return a.Lab[1];
    case Quantity::LabB: return a.Lab[2];
    case Quantity::DominantWl: return a.dominantWavelength;
    case Quantity::PeakWl: return a.fittedPeakWavelength;
    case Quantity::Photons: return a.photonValue;
    case Quantity::Cct: return a.cct.cct;
    case Quantity::Duv: return a.cct.signedDistance;
    case Quantity::Voltage:
    case Quantity::Current: return 0;
    case Quantity::Cri: return a.cri.Ra;
    case Quantity::Purity: return a.purity;
    case Quantity::Fwhm: return a.fwhm;
  }
  return 0;
}

// A failed query counts as an empty table.
int Rows(int panel, int table) {
  int rows = 0;
  if (ui::GetNumTableRows(panel, table, &rows) < 0) return 0;
  return rows;
}

int Columns(int panel, int table) {
  int columns = 0;
  if (ui::GetNumTableColumns(panel, table, &columns) < 0) return 0;
  return columns;
}

// Both tables receive the same headings, so statistics column c describes history column c. Only
// the history set is kept, because AddRow reads it.
void BuildSet(int table, std::vector<HistoryColumn> set) {
  for (const auto &column : set) MeasurementHistory_AddColumnHeading(table, column.label.c_str());
  if (table == MSRHISTPNL_HISTORYTABLE) g_HistoryColumns = std::move(set);
}

// One row of either set; the set itself was frozen by the table's first entry.
void AddRow(const ScanAnalysis *analysis, bool vemor) {
  if (g_HistoryPanel < 1 || !analysis) return;
  int update = 0, autoFit = 0;
  ui::GetCtrlVal(g_HistoryPanel, MSRHISTPNL_UPDATEHISTORY, &update);
  if (update == 0) return;
  ui::GetCtrlVal(g_HistoryPanel, MSRHISTPNL_AUTOFIT, &autoFit);
  ui::InsertTableRows(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, -1, 1);
  const int row = Rows(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE);
  const int columns = Columns(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE);
  if (columns < 1) return;
  for (size_t c = 0; c < g_HistoryColumns.size(); ++c) {
    const HistoryColumn &column = g_HistoryColumns[c];
    // g_HistoryColumns index c maps to table column c + 1.
    MeasurementHistory_FormatCell(MSRHISTPNL_HISTORYTABLE, static_cast<int>(c) + 1, row, Value(column, row, *analysis),
                                  column.decimals, kValueJustify);
  }
  // In vemor mode only the last column is refitted, and the whole new row is selected and given a
  // white background. The rect is given as top, left, height, width.
  if (vemor) {
    ui::FitTableColumnWidth(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, g_HistoryColumnCount);
    ui::FitTableRowHeight(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, row);
    const ui::Rect whole{row, 1, 1, columns};
    ui::SetTableSelection(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, whole);
    ui::SetTableCellRangeAttribute(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, whole, ui::Attr::TextBgColor, kWhite);
  }
  // Statistics, optional autofit and trend all follow every added row, in that order.
  MeasurementHistory_ComputeStatistics();
  if (autoFit == 1) MeasurementHistory_Fit();
  Trend_UpdateGraph();
}

enum class SaveResult { Saved, NothingSaved, Failed };

// Writes the heading line as row 0, then each row's cell text joined by commas without quoting and
// ended with CRLF. For example, 2 rows of 3 columns give 3 lines. An empty table or a cancelled
// dialog counts as NothingSaved, not Failed.
SaveResult SaveTable(int table) {
  const int rows = Rows(g_HistoryPanel, table), columns = Columns(g_HistoryPanel, table);
  if (rows < 1 || columns < 2) {
    ui::MessagePopup("Insufficient data to save", "There is no data to save?");
    return SaveResult::NothingSaved;
  }
  char path[SPECTRAL_FILE_PATH_CHARS] = "";
  // Any result other than 1, or an empty path, is treated as a cancel.
  if (SaveFileSelect("", "MeasurementHistory.csv", "*.csv", "Save Measurement History", path) != 1 || !path[0])
    return SaveResult::NothingSaved;
  // Written beside an older file of that name, which is replaced only once
  // the whole table is written.
  SettingsFileWriter writer(path);
  std::FILE *file = writer.file();
  // Reports the error and yields Failed, for both a failed open and a failed commit.
  const auto failed = [] {
    ui::MessagePopup("Error opening file", "Error occurred attempting to open file to write data?");
    return SaveResult::Failed;
  };
  if (!file) return failed();
  std::string text;
  for (int row = 0; row <= rows; ++row) {
    std::string line;
    for (int column = 1; column <= columns; ++column) {
      text.clear();
      if (row == 0)
        ui::GetTableColumnAttribute(g_HistoryPanel, table, column, ui::Attr::LabelText, &text);
      else
        ui::GetTableCellVal(g_HistoryPanel, table, {column, row}, &text);
      if (column > 1) line += ',';
      line += text;
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
  }
  return writer.Commit() ? SaveResult::Saved : failed();
}

// Empties both tables and the binning results. The operator is first offered
// to save the history; after Yes the tables are emptied only once the file is
// written, and the question comes again when the save was cancelled or failed.
void EmptyFullHistory() {
  // ConfirmPopup returns 1 for Yes; No leaves the loop and clears without saving.
  while (ui::ConfirmPopup("Maximum Table Length Reached",
                          "Maximum table length has been reached -- Yes to Save or No to Clear.") == 1) {
    if (SaveTable(MSRHISTPNL_HISTORYTABLE) == SaveResult::Saved) break;
  }
  MeasurementHistory_ClearLog(MSRHISTPNL_HISTORYTABLE);
  MeasurementHistory_ClearLog(MSRHISTPNL_STATSTABLE);
  Binning_Cleanup();
}

}  // namespace

// ---- panels ----------------------------------------------------------------------------
int MeasurementHistory_LoadPanel(int parent) {
  int handle = 0;
  // Language_LoadUserInterface writes the handle, and a value below 1 marks the load as failed.
  Language_LoadUserInterface(parent, kPanelFile, MSRHISTPNL, &handle);
  g_HistoryPanel = handle;
  if (g_HistoryPanel < 1) {
    ui::MessagePopup("Panel Load Error", "Error occurred loading MeasurementHistory.uir.");
    return -1;
  }
  // The new tables are empty; panels of an earlier load are replaced, not left behind.
  g_HistoryColumns.clear();
  g_HistoryColumnCount = 0;
  if (g_TrendPanel > 0) ui::DiscardPanel(g_TrendPanel);
  if (g_BinResultsPanel > 0) ui::DiscardPanel(g_BinResultsPanel);
  g_TrendPanel = 0;
  g_BinResultsPanel = 0;
  Language_LoadUserInterface(parent, kPanelFile, HISTTREND, &g_TrendPanel);
  Language_LoadUserInterface(parent, kPanelFile, BINVEMORPNL, &g_BinResultsPanel);
  Binning_LabelResultsPanel(g_BinResultsPanel);
  // The fields get these colours in HistoryColours declaration order; binning and the statistics
  // colouring read them back by name.
  g_Colours = {Rgb(144, 238, 144), Rgb(238, 144, 0), Rgb(255, 255, 0), Rgb(173, 255, 47)};
  return 1;
}

int MeasurementHistory_ShowPanel() {
  // Loads on first show; it returns 1 even when that load fails.
  if (g_HistoryPanel < 1) MeasurementHistory_LoadPanel(g_PanelParent);
  if (g_HistoryPanel > 0) ui::DisplayPanel(g_HistoryPanel);
  return 1;
}

int MeasurementHistory_HidePanel() {
  if (g_HistoryPanel > 0) ui::HidePanel(g_HistoryPanel);
  return 1;
}

// Hides rather than discards, so the tables survive until shown again.
int MeasurementHistoryClose(int panel, int, int event, void *, int, int) {
  if (event == ui::event::Commit) ui::HidePanel(panel);
  return 0;
}

// Discards only the history panel; the trend and results panels stay until the next
// MeasurementHistory_LoadPanel discards them.
int MeasurementHistory_ClosePanel() {
  if (g_HistoryPanel > 0) ui::DiscardPanel(g_HistoryPanel);
  g_HistoryPanel = 0;
  return 1;
}

int MeasurementHistory_PanelHandle() { return g_HistoryPanel; }
int MeasurementHistory_TrendPanelHandle() { return g_TrendPanel; }
int MeasurementHistory_BinResultsPanelHandle() { return g_BinResultsPanel; }
const HistoryColours &MeasurementHistory_Colours() { return g_Colours; }
int MeasurementHistory_ColumnCount() { return g_HistoryColumnCount; }
int MeasurementHistory_VemorMode() { return g_HistoryVemorMode; }
const AnalysisSelection &MeasurementHistory_Selection() { return g_HistorySelection; }

// ---- rows ------------------------------------------------------------------------------
void MeasurementHistory_AddEntry(const ScanAnalysis *analysis) {
  if (g_HistoryPanel < 1 || !analysis) return;
  int rows = Rows(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE);
  if (rows >= kHistoryMaxRows) {
    EmptyFullHistory();
    rows = 0;
  }
  if (rows < 1) {
    MeasurementHistory_ClearLog(MSRHISTPNL_HISTORYTABLE);
    MeasurementHistory_ClearLog(MSRHISTPNL_STATSTABLE);
    MeasurementHistory_Init(MSRHISTPNL_HISTORYTABLE, analysis);
    MeasurementHistory_Init(MSRHISTPNL_STATSTABLE, analysis);
    MeasurementHistory_InitStatTable();
  }
  // Chooses by the mode captured at Init, not by the switch's current state.
  if (g_HistoryVemorMode != 0)
    MeasurementHistory_Vemor_AddEntry(analysis);
  else
    MeasurementHistory_Normal_AddEntry(analysis);
}

// A count of -1 removes all rows and columns from index 1 onward.
void MeasurementHistory_ClearLog(int table) {
  ui::DeleteTableRows(g_HistoryPanel, table, 1, -1);
  ui::DeleteTableColumns(g_HistoryPanel, table, 1, -1);
  if (table == MSRHISTPNL_HISTORYTABLE) g_HistoryColumns.clear();
  g_HistoryColumnCount = 0;
}

// Both Init calls made by an entry read the same switch, so the history and statistics tables get
// matching sets.
void MeasurementHistory_Init(int table, const ScanAnalysis *analysis) {
  int vemor = 0;
  ui::GetCtrlVal(g_HistoryPanel, MSRHISTPNL_VEMORMODE, &vemor);
  g_HistoryVemorMode = vemor;
  if (vemor == 0)
    MeasurementHistory_Normal_Init(table, analysis);
  else
    MeasurementHistory_Vemor_Init(table, analysis);
}

void MeasurementHistory_Normal_Init(int table, const ScanAnalysis *analysis) {
  // Mode 0 takes the selection from the analysis set-up panel; the vemor set ignores that panel.
  MeasurementHistory_AnalysisToShow(0, &g_HistorySelection);
  if (analysis) BuildSet(table, NormalSet(analysis->unitType, g_HistorySelection));
}

void MeasurementHistory_Vemor_Init(int table, const ScanAnalysis *analysis) {
  MeasurementHistory_AnalysisToShow(1, &g_HistorySelection);
  if (analysis) BuildSet(table, VemorSet(analysis->unitType));
}

// Names go in column 1, the row-number column, so each statistic lines up with the data columns to
// its right.
void MeasurementHistory_InitStatTable() {
  static constexpr const char *kNames[kStatRows] = {"Mean", "Median", "Std Dev", "Max", "Min", "Range"};
  ui::InsertTableRows(g_HistoryPanel, MSRHISTPNL_STATSTABLE, -1, kStatRows);
  for (int row = 1; row <= kStatRows; ++row)
    ui::SetTableCellVal(g_HistoryPanel, MSRHISTPNL_STATSTABLE, {1, row}, kNames[row - 1]);
}

void MeasurementHistory_Normal_AddEntry(const ScanAnalysis *analysis) { AddRow(analysis, false); }
void MeasurementHistory_Vemor_AddEntry(const ScanAnalysis *analysis) { AddRow(analysis, true); }

// fixedSet 0 reads the set-up panel; 1 gives only L*a*b* and XYZ. Any other value leaves *out
// untouched.
void MeasurementHistory_AnalysisToShow(int fixedSet, AnalysisSelection *out) {
  if (!out) return;
  if (fixedSet == 0) {
    AnalysisSetup_GetPanelSettings(out);
  } else if (fixedSet == 1) {
    *out = AnalysisSelection{};
    out->cie1976Lab = 1;
    out->tristimulusXYZ = 1;
  }
}

// Appends a string column as read-only with the standard width; if the insert fails, nothing is
// counted.
void MeasurementHistory_AddColumnHeading(int table, const char *label) {
  if (ui::InsertTableColumns(g_HistoryPanel, table, -1, 1, ui::kCellString) < 0) return;
  const int column = Columns(g_HistoryPanel, table);
  ui::SetTableColumnAttribute(g_HistoryPanel, table, column, ui::Attr::LabelText, label ? label : "");
  ui::SetTableColumnAttribute(g_HistoryPanel, table, column, ui::Attr::CellMode, ui::kIndicator);
  ui::SetTableColumnAttribute(g_HistoryPanel, table, column, ui::Attr::ColumnWidth, kHeadingWidth);
  if (table == MSRHISTPNL_HISTORYTABLE) ++g_HistoryColumnCount;
}

// Cells outside the current table are skipped without an error.
void MeasurementHistory_FormatCell(int table, int column, int row, double value, int decimals, int justification) {
  if (Rows(g_HistoryPanel, table) < row || Columns(g_HistoryPanel, table) < column) return;
  const ui::Point cell{column, row};
  ui::SetTableCellVal(g_HistoryPanel, table, cell, MeasurementHistory_formattedString(value, decimals).c_str());
  ui::SetTableCellAttribute(g_HistoryPanel, table, cell, ui::Attr::CellMode, ui::kIndicator);
  ui::SetTableCellAttribute(g_HistoryPanel, table, cell, ui::Attr::Justify, justification);
}

// Decimals outside 0..6 fall back to 4. Exponent form is used when 1e-12 < |v| < 1e-5 or |v| >
// 1e10. For example, 0.000003 with 4 decimals gives 3.0000e-06, while 12.5 gives 12.5000 and 0
// gives 0.0000.
std::string MeasurementHistory_formattedString(double value, int decimals) {
  if (decimals < 0 || decimals > 6) decimals = 4;
  const double magnitude = value < 0 ? -value : value;
  const bool exponent = (magnitude > 1e-12 && magnitude < 1e-5) || magnitude > 1e10;
  char text[400];
  // The locale guard spans the snprintf call, the only step here whose output depends on the
  // numeric locale.
  win::NumericLocaleGuard c;
  std::snprintf(text, sizeof text, exponent ? "%.*e" : "%.*f", decimals, value);
  return text;
}

// Returns 0 when the cell can't be read or holds no number. Leading spaces, tabs and one '+' are
// skipped because from_chars rejects them, and trailing text is ignored. For example, " +1.5e3"
// gives 1500, and "ERROR" gives 0.
double MeasurementHistory_CellNumber(int panel, int table, int column, int row) {
  std::string text;
  if (ui::GetTableCellVal(panel, table, {column, row}, &text) < 0) return 0;
  const char *first = text.c_str(), *last = first + text.size();
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  if (first < last && *first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  (void)end;
  return error == std::errc() ? value : 0;
}

// ---- statistics, fitting, trend ----------------------------------------------------------
int MeasurementHistory_ComputeStatistics() {
  // An empty history clears the statistics table's rows and columns. Otherwise, each data column
  // from 2 on is re-read from text and its six stats are written into the same column of the
  // statistics table.
  const int rows = Rows(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE);
  const int columns = Columns(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE);
  if (rows < 1 || columns < 2) {
    MeasurementHistory_ClearLog(MSRHISTPNL_STATSTABLE);
    return 1;
  }
  std::vector<float> values(rows);
  for (int column = 2; column <= columns; ++column) {
    for (int row = 1; row <= rows; ++row)
      values[row - 1] = static_cast<float>(
          MeasurementHistory_CellNumber(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, column, row));
    SpectralMoments moments{};
    float min = 0, max = 0, range = 0, median = 0;
    MomentsPlus2(values.data(), rows, &moments, &min, &max, &range, &median);
    const float stats[kStatRows] = {moments.mean, median, moments.standardDeviation, max, min, range};
    for (int row = 1; row <= kStatRows; ++row)
      MeasurementHistory_FormatCell(MSRHISTPNL_STATSTABLE, column, row, stats[row - 1], 4, kValueJustify);
  }
  return 1;
}

// Each column gets 1.2 times the wider of its two fitted widths in the two tables. For example,
// fitted widths of 50 and 60 give 72.
void MeasurementHistory_Fit() {
  for (int column = 1; column <= g_HistoryColumnCount; ++column) {
    int history = 0, stats = 0;
    ui::FitTableColumnWidth(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, column);
    ui::FitTableColumnWidth(g_HistoryPanel, MSRHISTPNL_STATSTABLE, column);
    ui::GetActualColumnWidth(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, column, &history);
    ui::GetActualColumnWidth(g_HistoryPanel, MSRHISTPNL_STATSTABLE, column, &stats);
    const int width = static_cast<int>(1.2 * std::max(history, stats));
    ui::SetTableColumnAttribute(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, column, ui::Attr::ColumnWidth, width);
    ui::SetTableColumnAttribute(g_HistoryPanel, MSRHISTPNL_STATSTABLE, column, ui::Attr::ColumnWidth, width);
  }
}

// An empty plot ring is filled and read again. Item i plots history column i + 2, because
// Trend_LoadPlotList lists columns from 2. Histories longer than the buffers leave the old graph
// in place.
void Trend_UpdateGraph() {
  int index = -1;
  ui::GetCtrlIndex(g_TrendPanel, HISTTREND_PLOTRING, &index);
  if (index < 0) {
    Trend_LoadPlotList();
    index = -1;
    ui::GetCtrlIndex(g_TrendPanel, HISTTREND_PLOTRING, &index);
    if (index < 0) return;
  }
  const int rows = Rows(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE);
  if (rows < 1 || rows > kTrendMaxPoints) return;
  for (int i = 1; i <= rows; ++i) {
    g_TrendX[i - 1] = static_cast<float>(i);
    g_TrendY[i - 1] =
        static_cast<float>(MeasurementHistory_CellNumber(g_HistoryPanel, MSRHISTPNL_HISTORYTABLE, index + 2, i));
  }
  // All plots are deleted with deferred drawing, so the graph redraws once, at ProcessDrawEvents,
  // after the new plot is added.
  ui::DeleteGraphPlot(g_TrendPanel, HISTTREND_GRAPH, -1, ui::kDrawDeferred);
  ui::PlotStyle style;
  style.color = Rgb(0, 0, 255);
  style.lineStyle = ui::kSolid;
  style.marker = ui::kSquare;
  style.markerEvery = 1;
  ui::PlotXY(g_TrendPanel, HISTTREND_GRAPH, g_TrendX, g_TrendY, rows, style);
  ui::ProcessDrawEvents();
}

// Only a failed write gives -1; an empty table or a cancelled dialog still gives 1.
int MeasurementHistory_SaveMeasurementToFile(int table) {
  return SaveTable(table) == SaveResult::Failed ? -1 : 1;
}
