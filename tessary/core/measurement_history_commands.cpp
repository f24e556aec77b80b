// The buttons and menu of the measurement-history panel and the trend panel.
#include "measurement_history_interface.h"
#include "measurementhistory.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace {

int History() { return MeasurementHistory_PanelHandle(); }
int Trend() { return MeasurementHistory_TrendPanelHandle(); }

}  // namespace

// Clears both tables and the binning results together, so none of them holds rows from a cleared
// history.
int MsrClearLog(int, int, int event, void *, int, int) {
  if (event != ui::event::Commit) return 0;
  MeasurementHistory_ClearLog(MSRHISTPNL_HISTORYTABLE);
  MeasurementHistory_ClearLog(MSRHISTPNL_STATSTABLE);
  Binning_Cleanup();
  return 0;
}

int _Fit(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) MeasurementHistory_Fit();
  return 0;
}

// Performs the same one-time fit as _Fit; automatic fitting after each entry depends on the
// autofit switch that AddRow reads.
int _AutoFit(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) MeasurementHistory_Fit();
  return 0;
}

int DeleteSelected(int, int, int event, void *, int, int) {
  if (event != ui::event::Commit) return 0;
  ui::Rect selection{0, 0, 0, 0};
  if (ui::GetTableSelection(History(), MSRHISTPNL_HISTORYTABLE, &selection) < 0) return 0;
  // The selection's top row and height give the rows to delete; an empty selection or one without
  // a row does nothing.
  if (selection.top < 1 || selection.height < 1) return 0;
  ui::DeleteTableRows(History(), MSRHISTPNL_HISTORYTABLE, selection.top, selection.height);
  // Statistics are recomputed so they describe only the remaining rows.
  MeasurementHistory_ComputeStatistics();
  return 0;
}

int SaveData(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) MeasurementHistory_SaveMeasurementToFile(MSRHISTPNL_HISTORYTABLE);
  return 0;
}

int SaveStatData(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) MeasurementHistory_SaveMeasurementToFile(MSRHISTPNL_STATSTABLE);
  return 0;
}

// The graph is redrawn before the panel appears, so it shows the current history.
void TrendView(int, int, void *, int) {
  Trend_UpdateGraph();
  ui::DisplayPanel(Trend());
}

int PlotChange(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) Trend_UpdateGraph();
  return 0;
}

int TrendClose(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) ui::HidePanel(Trend());
  return 0;
}

int TrendGraphCallback(int, int, int, void *, int, int) { return 0; }

// Lists history columns from 2 on, skipping the row-number column, with each column number as the
// item value. Item index i therefore stands for column i + 2, which Trend_UpdateGraph relies on.
void Trend_LoadPlotList() {
  int columns = 0;
  // A history with fewer than two columns has no data column to plot, so the list is left as it
  // was.
  if (ui::GetNumTableColumns(History(), MSRHISTPNL_HISTORYTABLE, &columns) < 0 || columns < 2) return;
  ui::ClearListCtrl(Trend(), HISTTREND_PLOTRING);
  for (int column = 2; column <= columns; ++column) {
    std::string label;
    ui::GetTableColumnAttribute(History(), MSRHISTPNL_HISTORYTABLE, column, ui::Attr::LabelText, &label);
    ui::InsertListItem(Trend(), HISTTREND_PLOTRING, -1, label.c_str(), column);
  }
  ui::SetCtrlVal(Trend(), HISTTREND_PLOTRING, 1);
}
