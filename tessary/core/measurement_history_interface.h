#pragma once
// The measurement history: every front-panel scan's analysis as one row of a
// table of the chosen results, six statistics of every column, the trend of
// one column against the row number, comma-separated files of either table,
// and the nine-point binning test of the Vemor column set.
#include <string>

#include "analysis_settings.h"
#include "scan_analysis.h"

inline constexpr int kHistoryMaxRows = 2000;
inline constexpr int kTrendMaxPoints = 100;

// ---- panels and module state ----------------------------------------------------
// Loads the history, trend and binning-results panels under `parent`; 1, or
// -1 when the history panel does not load.
int MeasurementHistory_LoadPanel(int parent);
// Loads the panels when the history panel is not loaded, then shows it; 1.
int MeasurementHistory_ShowPanel();
int MeasurementHistory_HidePanel();
// Discards the history panel; 1.
int MeasurementHistory_ClosePanel();
// Handles of the three panels, 0 (or below) while not loaded. Other modules
// switch MSRHISTPNL_UPDATEHISTORY through the history panel's handle.
int MeasurementHistory_PanelHandle();
int MeasurementHistory_TrendPanelHandle();
int MeasurementHistory_BinResultsPanelHandle();

// The colours made when the panels load (0xRRGGBB), painted by the binning test.
struct HistoryColours {
  int pass;  // light green
  int fail;  // orange
  int out;   // yellow
  int in;    // green-yellow
};
const HistoryColours &MeasurementHistory_Colours();

// Columns appended to the history table since it was last emptied, the
// column set in use (1 Vemor) and the selection the sets were built from.
int MeasurementHistory_ColumnCount();
int MeasurementHistory_VemorMode();
const AnalysisSelection &MeasurementHistory_Selection();

// ---- rows, statistics, fitting, trend and files --------------------------------
// Adds one scan. The first entry of an empty table builds both tables' column
// sets; a full table (2000 rows) is offered for saving and emptied before the
// entry becomes the first row of a new table.
void MeasurementHistory_AddEntry(const ScanAnalysis *analysis);
// Deletes every row and column of the history or statistics table; the
// history's column count becomes 0 whichever it is.
void MeasurementHistory_ClearLog(int table);
void MeasurementHistory_Fit();
int MeasurementHistory_ComputeStatistics();
void Trend_UpdateGraph();
// Saves the history or statistics table as a comma-separated file the
// operator chooses; 1 (also when nothing is saved), -1 when the file cannot
// be opened or written.
int MeasurementHistory_SaveMeasurementToFile(int table);

// The module's own steps, open to its tests.
void MeasurementHistory_Init(int table, const ScanAnalysis *analysis);
void MeasurementHistory_Normal_Init(int table, const ScanAnalysis *analysis);
void MeasurementHistory_Vemor_Init(int table, const ScanAnalysis *analysis);
void MeasurementHistory_InitStatTable();
void MeasurementHistory_Normal_AddEntry(const ScanAnalysis *analysis);
void MeasurementHistory_Vemor_AddEntry(const ScanAnalysis *analysis);
// fixedSet 0: the analysis settings panel's selection (kept as it is while
// that panel is not loaded); 1: L*a*b* and the tristimulus values only.
void MeasurementHistory_AnalysisToShow(int fixedSet, AnalysisSelection *out);
void MeasurementHistory_AddColumnHeading(int table, const char *label);
void MeasurementHistory_FormatCell(int table, int column, int row, double value, int decimals, int justification);
// Decimals 0 to 6 (any other as 4); exponent form for 1e-12 < |v| < 1e-5 and
// |v| > 1e10, fixed form otherwise.
std::string MeasurementHistory_formattedString(double value, int decimals);
// A cell's text as a number; a text that is not a number reads as 0.
double MeasurementHistory_CellNumber(int panel, int table, int column, int row);

// ---- binning test (results panel) -----------------------------------------------
// Column headings and cell types of the Binning Results panel's two tables.
void Binning_LabelResultsPanel(int panel);
// Resets the Binning Results panel; nothing while it is not loaded.
void Binning_Cleanup();
// The 15 distances between the six points of the window whose first point is
// `point` (1 the left window, 3 the right); 1, or -1 for another point.
int Bin_ComputePermutation(int point, const float a[9], const float b[9], float out[15]);
// Paints point 1-9's indicator with the pass or the fail colour.
void SetDisplayColor(int point, int pass);
// Grades the history's rows (at most nine) on the Binning Results panel; 0.
int UpdateBinTable();

// ---- commands -------------------------------------------------------------------
// Fills the trend panel's list with one entry per result column (at least two columns).
void Trend_LoadPlotList();
