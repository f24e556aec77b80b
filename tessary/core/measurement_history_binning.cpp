// The nine-point binning test of the measurement history: a 3 x 3 grid of
// display points (1 2 3 / 4 5 6 / 7 8 9) graded for Y, for their bins in the
// a*b* plane and, in the left (1, 2, 4, 5, 7, 8) and right (2, 3, 5, 6, 8, 9)
// windows, for uniformity, on the Binning Results panel.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "bin_vemor.h"
#include "measurement_history_interface.h"
#include "measurementhistory.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace {

// RunBinTest accepts a history of exactly this many rows, one per grid point.
constexpr int kPoints = 9;
// The six points of a window form 6 * 5 / 2 = 15 pairs.
constexpr int kDistances = 15;
// Columns 1-3 hold Y, a* and b*, column 4 the Y verdict, columns 5 onward the bin cells and column
// 10 the bin verdict.
constexpr int kResultColumns = 10;
constexpr int kYColumn = 4;
constexpr int kFirstBinColumn = 5;
constexpr int kBinPassColumn = 10;

constexpr int kWhite = 0xFFFFFF;
constexpr int kRed = 0xFF0000;
constexpr int kGreen = 0x00FF00;
constexpr int kGrey = 0xA0A0A0;
constexpr int kYellow = 0xFFFF00;

// Region control of each grid point, indexed by point - 1.
constexpr int kRegions[kPoints] = {BINVEMORPNL_REGION_1, BINVEMORPNL_REGION_2, BINVEMORPNL_REGION_3,
                                   BINVEMORPNL_REGION_4, BINVEMORPNL_REGION_5, BINVEMORPNL_REGION_6,
                                   BINVEMORPNL_REGION_7, BINVEMORPNL_REGION_8, BINVEMORPNL_REGION_9};

// Points of each window (from 0), in the order their distances are taken.
constexpr int kLeftWindow[6] = {0, 1, 3, 4, 6, 7};
// The window starts at point 3, so the right window's first distance is between points 3 and 2.
constexpr int kRightWindow[6] = {2, 1, 4, 5, 7, 8};
// The D8 order records points 3 and 5, 4 and 8, 7 and 9 in each other's place.
constexpr int kD8Exchanges[3][2] = {{2, 4}, {3, 7}, {6, 8}};

constexpr const char *kResultHeadings[kResultColumns] = {
    "Tri Y", "a*", "b*", "Y PASS?", "In Bin1?", "In Bin 2?", "In Bin 3?", "In Bin 4?", "In Bin 5?", "BIN Pass?"};

int Results() { return MeasurementHistory_BinResultsPanelHandle(); }

// A failed query reads as 0 rows, which RunBinTest refuses.
int HistoryRows() {
  int rows = 0;
  if (ui::GetNumTableRows(MeasurementHistory_PanelHandle(), MSRHISTPNL_HISTORYTABLE, &rows) < 0) return 0;
  return rows;
}

void ShowText(int control, const char *text, int colour) {
  ui::SetCtrlVal(Results(), control, text);
  ui::SetCtrlAttribute(Results(), control, ui::Attr::TextBgColor, colour);
}

void MarkCell(int column, int row, const char *text, int colour) {
  ui::SetTableCellVal(Results(), BINVEMORPNL_TABLE, {column, row}, text);
  ui::SetTableCellAttribute(Results(), BINVEMORPNL_TABLE, {column, row}, ui::Attr::TextBgColor, colour);
}

void ShowVerdict(int control, bool pass) { ShowText(control, pass ? "PASS" : "FAIL", pass ? kGreen : kRed); }

// A cell whose type can't be read is treated as numeric and set to 0.
void ResetTable(int control) {
  int rows = 0, columns = 0;
  ui::GetNumTableRows(Results(), control, &rows);
  ui::GetNumTableColumns(Results(), control, &columns);
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) {
      int type = ui::kCellNumeric;
      ui::GetTableCellAttribute(Results(), control, {column, row}, ui::Attr::CellType, &type);
      if (type == ui::kCellString)
        ui::SetTableCellVal(Results(), control, {column, row}, "...");
      else
        ui::SetTableCellVal(Results(), control, {column, row}, 0.0);
      ui::SetTableCellAttribute(Results(), control, {column, row}, ui::Attr::TextBgColor, kWhite);
    }
}

// The history's first column whose heading contains `text`, or 0.
int HistoryColumn(const char *text) {
  // Matching is by substring, so "a*" finds a heading such as "a*     ", and the first match wins.
  int columns = 0;
  ui::GetNumTableColumns(MeasurementHistory_PanelHandle(), MSRHISTPNL_HISTORYTABLE, &columns);
  for (int column = 1; column <= columns; ++column) {
    std::string label;
    ui::GetTableColumnAttribute(MeasurementHistory_PanelHandle(), MSRHISTPNL_HISTORYTABLE, column,
                                ui::Attr::LabelText, &label);
    if (label.find(text) != std::string::npos) return column;
  }
  return 0;
}

// The Bin Test and the point-order ring alike: a fresh results panel, then the
// test when the history holds the nine points. The stored bins take part
// through the set-up panel, loaded hidden on first use.
void RunBinTest(bool show) {
  // The old results are cleared first, so a refused test leaves no stale verdicts.
  Binning_Cleanup();
  if (HistoryRows() != kPoints) {
    ui::MessagePopup("Bin Testing Requirement Failed", "Bin Testing requires exactly 9 measurements to continue.");
    return;
  }
  if (Bin_PanelHandle() < 1) Bin_LoadPanel(0);
  // The point-order ring passes false, which refreshes the results without raising the panel.
  if (show) ui::DisplayPanel(Results());
  ui::SetWaitCursor(1);
  UpdateBinTable();
  ui::SetWaitCursor(0);
}

}  // namespace

// Columns 1-3 are numeric with 4 decimals; columns 4-10 are centred text for the verdicts. All
// cells are read-only.
void Binning_LabelResultsPanel(int panel) {
  for (int column = 1; column <= kResultColumns; ++column) {
    ui::SetTableColumnAttribute(panel, BINVEMORPNL_TABLE, column, ui::Attr::LabelText, kResultHeadings[column - 1]);
    if (column >= kYColumn) {
      ui::SetTableColumnAttribute(panel, BINVEMORPNL_TABLE, column, ui::Attr::CellType, ui::kCellString);
      ui::SetTableColumnAttribute(panel, BINVEMORPNL_TABLE, column, ui::Attr::Justify, ui::kCentre);
    } else {
      ui::SetTableColumnAttribute(panel, BINVEMORPNL_TABLE, column, ui::Attr::Precision, 4);
    }
    ui::SetTableColumnAttribute(panel, BINVEMORPNL_TABLE, column, ui::Attr::CellMode, ui::kIndicator);
  }
  const char *windows[2] = {"Left", "Right"};
  for (int column = 1; column <= 2; ++column) {
    ui::SetTableColumnAttribute(panel, BINVEMORPNL_PERMUTATIONTABLE, column, ui::Attr::LabelText, windows[column - 1]);
    ui::SetTableColumnAttribute(panel, BINVEMORPNL_PERMUTATIONTABLE, column, ui::Attr::Precision, 4);
    ui::SetTableColumnAttribute(panel, BINVEMORPNL_PERMUTATIONTABLE, column, ui::Attr::CellMode, ui::kIndicator);
  }
}

// Returns at once while the results panel isn't loaded.
void Binning_Cleanup() {
  if (Results() < 1) return;
  ResetTable(BINVEMORPNL_TABLE);
  ResetTable(BINVEMORPNL_PERMUTATIONTABLE);
  for (int control : {BINVEMORPNL_LEFTDISPLAYPASS, BINVEMORPNL_RIGHTDISPLAYPASS, BINVEMORPNL_UNIFORMITYPASSLEFT,
                      BINVEMORPNL_UNIFORMITYPASSRIGHT})
    ShowText(control, "Result", kWhite);
  ui::SetCtrlVal(Results(), BINVEMORPNL_LEFTPASSMSG, "Result");
  ui::SetCtrlVal(Results(), BINVEMORPNL_RIGHTPASSMSG, "Result");
  for (int control : kRegions) ui::SetCtrlAttribute(Results(), control, ui::Attr::TextBgColor, kWhite);
  ui::SetCtrlAttribute(Results(), BINVEMORPNL_LEFTPASS, ui::Attr::TextBgColor, kWhite);
  ui::SetCtrlAttribute(Results(), BINVEMORPNL_RIGHTPASS, ui::Attr::TextBgColor, kWhite);
}

// Returns -1 unless point is 1 (left window) or 3 (right window) and all arrays are given.
// Otherwise it writes the 15 a*b* distances in pair order (w0,w1), (w0,w2) ... (w0,w5), (w1,w2)
// ... (w4,w5), where w is the window's point list. For example, a differences of 3 and b
// differences of 4 give 5.
int Bin_ComputePermutation(int point, const float a[9], const float b[9], float out[15]) {
  const int *window = point == 1 ? kLeftWindow : point == 3 ? kRightWindow : nullptr;
  if (!window || !a || !b || !out) return -1;
  int k = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j) {
      const float da = a[window[i]] - a[window[j]];
      const float db = b[window[i]] - b[window[j]];
      out[k++] = std::sqrt(da * da + db * db);
    }
  return 1;
}

// Point numbers outside 1..9 are ignored; only pass == 1 counts as a pass.
void SetDisplayColor(int point, int pass) {
  if (point < 1 || point > kPoints) return;
  const HistoryColours &colours = MeasurementHistory_Colours();
  ui::SetCtrlAttribute(Results(), kRegions[point - 1], ui::Attr::TextBgColor, pass == 1 ? colours.pass : colours.fail);
}

int UpdateBinTable() {
  const int history = MeasurementHistory_PanelHandle();
  const HistoryColours &colours = MeasurementHistory_Colours();
  // At most nine rows are read, so a and b can't overrun.
  const int rows = std::min(HistoryRows(), kPoints);
  if (rows > 0)
    ui::SetTableCellRangeAttribute(Results(), BINVEMORPNL_TABLE, {1, 1, rows, kResultColumns}, ui::Attr::TextBgColor,
                                   kWhite);
  for (int column = 1; column <= kResultColumns; ++column) ui::FitTableColumnWidth(Results(), BINVEMORPNL_TABLE, column);

  // "Trist  Y" matches the tristimulus heading with its two spaces. Without that column, every Y
  // is read as 0.
  const int aColumn = HistoryColumn("a*"), bColumn = HistoryColumn("b*"), yColumn = HistoryColumn("Trist  Y");
  // Without both a* and b* it returns 0, and the table keeps its reset contents.
  if (aColumn < 1 || bColumn < 1) return 0;

  bool leftBins = true, rightBins = true, yPass = true;
  float a[kPoints] = {}, b[kPoints] = {};
  for (int r = 1; r <= rows; ++r) {
    const float y =
        yColumn > 0 ? static_cast<float>(MeasurementHistory_CellNumber(history, MSRHISTPNL_HISTORYTABLE, yColumn, r))
                    : 0.0f;
    a[r - 1] = static_cast<float>(MeasurementHistory_CellNumber(history, MSRHISTPNL_HISTORYTABLE, aColumn, r));
    b[r - 1] = static_cast<float>(MeasurementHistory_CellNumber(history, MSRHISTPNL_HISTORYTABLE, bColumn, r));
    ui::SetTableCellVal(Results(), BINVEMORPNL_TABLE, {1, r}, static_cast<double>(y));
    ui::SetTableCellVal(Results(), BINVEMORPNL_TABLE, {2, r}, static_cast<double>(a[r - 1]));
    ui::SetTableCellVal(Results(), BINVEMORPNL_TABLE, {3, r}, static_cast<double>(b[r - 1]));

    // Bin_PointInAnyPolygon fills one code per bin: 1 inside, 0 outside, -1 not applicable, and
    // any other code shows ERROR.
    int inside[kBinCount];
    Bin_PointInAnyPolygon(a[r - 1], b[r - 1], inside);
    bool inBin = false;
    // Marking stops at the first bin that holds the point, so later bin cells keep their reset
    // text. For example, codes 0, 1, 1 mark Bin 1 Out and Bin 2 In, and leave Bin 3 onward
    // untouched.
    for (int bin = 0; bin < kBinCount && !inBin; ++bin) {
      const int column = kFirstBinColumn + bin;
      switch (inside[bin]) {
        case 1: MarkCell(column, r, "In", colours.in), inBin = true; break;
        case 0: MarkCell(column, r, "Out", colours.out); break;
        case -1: MarkCell(column, r, "N/A", kGrey); break;
        default: MarkCell(column, r, "ERROR", kYellow); break;
      }
    }
    // Only a Y above the threshold fails; a Y equal to it passes.
    if (y > Bin_GetYthreshold()) {
      MarkCell(kYColumn, r, "FAIL", kRed);
      yPass = false;
    } else {
      MarkCell(kYColumn, r, "PASS", kGreen);
    }
    MarkCell(kBinPassColumn, r, inBin ? "PASS" : "FAIL", inBin ? kGreen : kRed);
    SetDisplayColor(r, inBin ? 1 : 0);
    // For example, point 3 (r = 3, r % 3 = 0) missing every bin fails only the right window.
    if (!inBin && r % 3 != 0) leftBins = false;   // points 1, 2, 4, 5, 7, 8
    if (!inBin && r % 3 != 1) rightBins = false;  // points 2, 3, 5, 6, 8, 9
    // These are rewritten after every row, so the last row leaves the combined verdict.
    ShowVerdict(BINVEMORPNL_LEFTDISPLAYPASS, leftBins);
    ShowVerdict(BINVEMORPNL_RIGHTDISPLAYPASS, rightBins);
  }

  int order = 0;
  ui::GetCtrlVal(Results(), BINVEMORPNL_BINNINGTEST, &order);
  // The three swaps are disjoint, so their order doesn't matter. They reorder only the distance
  // inputs; the table rows and bin checks above keep history order.
  if (order == 1)
    for (const auto &pair : kD8Exchanges) {
      std::swap(a[pair[0]], a[pair[1]]);
      std::swap(b[pair[0]], b[pair[1]]);
    }
  float left[kDistances], right[kDistances];
  // Points 1 and 3 with these non-null arrays always succeed, so the return codes are not needed.
  Bin_ComputePermutation(1, a, b, left);
  Bin_ComputePermutation(3, a, b, right);

  const float threshold = Bin_GetUniformityThreshold();
  bool leftUniform = true, rightUniform = true;
  // Row k of the distance table holds the kth pair of both windows.
  for (int k = 1; k <= kDistances; ++k) {
    const float distances[2] = {left[k - 1], right[k - 1]};
    bool *uniform[2] = {&leftUniform, &rightUniform};
    for (int w = 0; w < 2; ++w) {
      // A distance equal to the threshold passes.
      const bool pass = !(distances[w] > threshold);
      if (!pass) *uniform[w] = false;
      ui::SetTableCellVal(Results(), BINVEMORPNL_PERMUTATIONTABLE, {w + 1, k}, static_cast<double>(distances[w]));
      ui::SetTableCellAttribute(Results(), BINVEMORPNL_PERMUTATIONTABLE, {w + 1, k}, ui::Attr::TextBgColor,
                                pass ? colours.pass : colours.fail);
    }
  }
  ShowVerdict(BINVEMORPNL_UNIFORMITYPASSLEFT, leftUniform);
  ShowVerdict(BINVEMORPNL_UNIFORMITYPASSRIGHT, rightUniform);

  // The Y check covers all nine points and counts against both windows.
  const bool leftPass = yPass && leftBins && leftUniform;
  const bool rightPass = yPass && rightBins && rightUniform;
  ui::SetCtrlVal(Results(), BINVEMORPNL_LEFTPASSMSG, leftPass ? "Pass" : "Fail");
  ui::SetCtrlVal(Results(), BINVEMORPNL_RIGHTPASSMSG, rightPass ? "Pass" : "Fail");
  ui::SetCtrlAttribute(Results(), BINVEMORPNL_LEFTPASS, ui::Attr::TextBgColor, leftPass ? kGreen : kRed);
  ui::SetCtrlAttribute(Results(), BINVEMORPNL_RIGHTPASS, ui::Attr::TextBgColor, rightPass ? kGreen : kRed);
  return 0;
}

// The button runs the test and shows the results panel.
int PerformBinTest(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) RunBinTest(true);
  return 0;
}

// The ring reruns the test in the newly chosen point order without showing the panel.
int BinningTest(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) RunBinTest(false);
  return 0;
}

int BinningDone(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) ui::HidePanel(Results());
  return 0;
}
