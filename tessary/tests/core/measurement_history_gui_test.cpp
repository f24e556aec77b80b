// The measurement history on the display: its panels shown with rows, the
// trend and a binning test drawn by the view.
#include <gtest/gtest.h>

#include "bin_vemor.h"
#include "kvmath/unit_types.h"
#include "measurement_history_interface.h"
#include "measurementhistory.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "scripted_ui.h"
#include "test_folder.h"

namespace {

// Drives the history panel through scripted input. Nine radiance scans in Vemor mode have Lab[1]
// and Lab[2] spread over a 3×3 grid. After each entry, ProcessSystemEvents lets queued interface
// events run. The test checks that the table is filled and fitted, that Trend draws one plot, and
// that the binning test reports Fail with no bins stored. It then closes the bin panel, discards
// the trend and results panels, and closes the history panel before the scripted interface stops.
TEST(MeasurementHistoryView, PanelsShowRowsTrendAndBinningResults) {
  TestFolder folder;
  StartScriptedUserInterface();
  ASSERT_EQ(MeasurementHistory_ShowPanel(), 1);
  const int history = MeasurementHistory_PanelHandle();
  ui::SetCtrlVal(history, MSRHISTPNL_VEMORMODE, 1);
  for (int i = 0; i < 9; ++i) {
    ScanAnalysis scan{};
    scan.valid = 1;
    scan.unitType = UNIT_RADIANCE;
    scan.XYZ[1] = 40.0f + i;
    scan.Lab[1] = static_cast<float>(i % 3);
    scan.Lab[2] = static_cast<float>(i / 3);
    MeasurementHistory_AddEntry(&scan);
    ui::ProcessSystemEvents();
  }
  int rows = 0, width = 0;
  ui::GetNumTableRows(history, MSRHISTPNL_HISTORYTABLE, &rows);
  EXPECT_EQ(rows, 9);
  ui::GetActualColumnWidth(history, MSRHISTPNL_HISTORYTABLE, 2, &width);
  // A new heading starts 20 pixels wide, so a wider column shows that auto-fit ran.
  EXPECT_GT(width, 20) << "fitted to its texts";

  ui::ChooseMenuItem(ui::GetPanelMenuBar(history), HISTMENU_VIEW_TREND);
  int plots = 0;
  ui::GetNumGraphPlots(MeasurementHistory_TrendPanelHandle(), HISTTREND_GRAPH, &plots);
  EXPECT_EQ(plots, 1);

  ASSERT_EQ(ui::OperateCtrl(history, MSRHISTPNL_BINNINGTEST, 0), 0);
  ui::ProcessSystemEvents();
  std::string text;
  ui::GetCtrlVal(MeasurementHistory_BinResultsPanelHandle(), BINVEMORPNL_LEFTPASSMSG, &text);
  EXPECT_EQ(text, "Fail") << "no bins stored";
  EXPECT_GT(Bin_PanelHandle(), 0);

  Bin_ClosePanel();
  for (int panel : {MeasurementHistory_TrendPanelHandle(), MeasurementHistory_BinResultsPanelHandle()})
    ui::DiscardPanel(panel);
  MeasurementHistory_ClosePanel();
  StopScriptedUserInterface();
}

}  // namespace
