/*
 * These tests drive the measurement-history panel through HistoryTest. Each one adds made-up scans
 * with MadeUpScan(unit, seed) and reads headings, rows and cells back through the fixture's
 * helpers. The column set comes from the analysis switches, the Vemor mode and the first scan's
 * unit. It can change only while the table is empty, and the statistics table tracks every change
 * to the rows. Further tests cover fitting, the trend graph, CSV saves compared with stored files,
 * and what happens at kHistoryMaxRows rows. Full disks are simulated by running a save in a child
 * process with a file-size limit.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "history_fixture.h"
#include "kvmath/unit_types.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The stored files come from the folder named by the TESSARY_TEST_DATA macro.
std::string Fixture(const char *name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

using MeasurementHistory = HistoryTest;

// On load, Update History and Auto Fit are on and Vemor mode is off. The trend and results panels
// exist, and the plot list is empty.
TEST_F(MeasurementHistory, PanelsLoadWithTheirSwitchesAndColours) {
  int value = -1;
  ui::GetCtrlVal(History(), MSRHISTPNL_UPDATEHISTORY, &value);
  EXPECT_EQ(value, 1);
  ui::GetCtrlVal(History(), MSRHISTPNL_AUTOFIT, &value);
  EXPECT_EQ(value, 1);
  ui::GetCtrlVal(History(), MSRHISTPNL_VEMORMODE, &value);
  EXPECT_EQ(value, 0);
  EXPECT_GT(MeasurementHistory_TrendPanelHandle(), 0);
  EXPECT_GT(Results(), 0);
  int items = -1;
  ui::GetNumListItems(MeasurementHistory_TrendPanelHandle(), HISTTREND_PLOTRING, &items);
  EXPECT_EQ(items, 0);
  const HistoryColours &c = MeasurementHistory_Colours();
  EXPECT_EQ(c.pass, 0x90EE90);
  EXPECT_EQ(c.fail, 0xEE9000);
  EXPECT_EQ(c.out, 0xFFFF00);
  EXPECT_EQ(c.in, 0xADFF2F);

  EXPECT_EQ(MeasurementHistory_ShowPanel(), 1);
  ui::GetPanelAttribute(History(), ui::Attr::Visible, &value);
  EXPECT_EQ(value, 1);
  // The close box only hides the panel; ShowPanel makes it visible again.
  ui::SendCtrlEvent(History(), MSRHISTPNL_CLOSEX, ui::event::Commit, 0, 0);
  ui::GetPanelAttribute(History(), ui::Attr::Visible, &value);
  EXPECT_EQ(value, 0);

  // Without the history panel an entry changes nothing; showing loads it again.
  MeasurementHistory_ClosePanel();
  const ScanAnalysis scan = MadeUpScan(UNIT_COUNTS);
  MeasurementHistory_AddEntry(&scan);
  EXPECT_EQ(MeasurementHistory_ColumnCount(), 0);
  EXPECT_EQ(MeasurementHistory_ShowPanel(), 1);
  ASSERT_GT(History(), 0);
  EXPECT_EQ(Rows(), 0);
}

// Counts scans get just the row number and the integrated counts, whatever the switches or the
// mode. The second scan's seed of 1 moves 1234.5 to 1235.5. The log is cleared each time because
// the column set changes only on an empty table.
TEST_F(MeasurementHistory, CountsScansGiveTheRowNumberAndTheIntegralInEitherMode) {
  for (int vemor : {0, 1}) {
    SCOPED_TRACE(vemor);
    MeasurementHistory_ClearLog(MSRHISTPNL_HISTORYTABLE);
    SetSwitch(MSRHISTPNL_VEMORMODE, vemor);
    SelectAll();
    const ScanAnalysis first = MadeUpScan(UNIT_COUNTS), second = MadeUpScan(UNIT_COUNTS, 1);
    MeasurementHistory_AddEntry(&first);
    MeasurementHistory_AddEntry(&second);
    EXPECT_EQ(MeasurementHistory_VemorMode(), vemor);
    EXPECT_EQ(Headings(), (Strings{"", "Int Counts"}));
    EXPECT_EQ(Headings(MSRHISTPNL_STATSTABLE), (Strings{"", "Int Counts"}));
    EXPECT_EQ(MeasurementHistory_ColumnCount(), 2);
    EXPECT_EQ(Row(1), (Strings{"1", "1234.5000"}));
    EXPECT_EQ(Row(2), (Strings{"2", "1235.5000"}));
  }
}

// The unit's own column and the photometric column come first, before the selected ones.
// Transmittance and reflectance have no photometric quantity, so that column is headed NA and
// holds 0.0000.
TEST_F(MeasurementHistory, UnitAndPhotometricColumnsFollowTheUnit) {
  struct Case {
    int unit;
    const char *unitHeading, *unitValue, *photometricHeading, *photometricValue;
  };
  const Case cases[] = {
      {UNIT_IRRADIANCE, "Irradiance (\xB5W/cm\xB2)", "11.5000", "Illuminance (Lux)", "37.6250"},
      {UNIT_RADIANT_INTENSITY, "Radiant Intensity (W/sr)", "1234.5000", "Candelas (Lumens/sr)", "22.7500"},
      {UNIT_RADIANT_FLUX, "Radiant Flux (mW)", "1.2345", "Luminuous Flux (Lumens)", "22.7500"},
      {UNIT_RADIANCE, "Radiance (\xB5W/cm\xB2/sr)", "44.2500", "Luminance", "2.8750"},
      {UNIT_TRANSMITTANCE, "Transmittance (unitless)", "1234.5000", "NA", "0.0000"},
      {UNIT_REFLECTANCE, "Reflectance (unitless)", "1234.5000", "NA", "0.0000"},
  };
  SelectOnly({SETANALPNL_TRISTXYZ});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unit);
    MeasurementHistory_ClearLog(MSRHISTPNL_HISTORYTABLE);
    const ScanAnalysis scan = MadeUpScan(c.unit);
    MeasurementHistory_AddEntry(&scan);
    EXPECT_EQ(Headings(), (Strings{"", c.unitHeading, c.photometricHeading, "Trist  X", "Trist  Y", "Trist  Z"}));
    EXPECT_EQ(Row(1), (Strings{"1", c.unitValue, c.photometricValue, "10.0000", "20.0000", "30.0000"}));
  }
}

// With every switch on, the table has 28 columns in this fixed order, and the statistics table
// uses the same headings.
TEST_F(MeasurementHistory, EverySwitchAddsItsColumnsInOrder) {
  SelectAll();
  const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE);
  MeasurementHistory_AddEntry(&scan);
  const Strings headings = {"",           "Irradiance (\xB5W/cm\xB2)", "Illuminance (Lux)", "CIE 2\xB0 x", "CIE 2\xB0 y",
                            "CIE 10\xB0 x", "CIE 10\xB0 y", "Trist  X", "Trist  Y",     "Trist  Z",
                            "CIE1976  u'", "CIE1976  v'", "L*     ",  "u*     ",      "v*     ",
                            "L*     ",    "a*     ",     "b*     ",   "Dom WL",       "Peak WL",
                            "Photons",    "..CCT..",     "..Duv..",   "Voltage",      "Current",
                            "CRI",        "Color Purity", "FWHM"};
  EXPECT_EQ(Headings(), headings);
  EXPECT_EQ(Headings(MSRHISTPNL_STATSTABLE), headings);
  EXPECT_EQ(Row(1), (Strings{"1",       "11.5000",  "37.6250",   "0.3125",    "0.3291",  "0.3138",  "0.3310",
                              "10.0000", "20.0000",  "30.0000",   "0.1978",    "0.4683",  "2.5000",  "5.0000",
                              "7.5000",  "1.5000",   "3.0000",    "4.5000",    "575.5000", "601.2500", "7.5000",
                              "6504.0000", "0.0031", "0.0000",    "0.0000",    "95.5000", "0.0625",  "103.5000"}));
}

// Three different values show that each of these columns reads its own field.
TEST_F(MeasurementHistory, CriPurityAndFwhmHoldTheirOwnValues) {
  SelectOnly({SETANALPNL_CRI, SETANALPNL_COLORPURITY, SETANALPNL_FWHM});
  const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE);
  MeasurementHistory_AddEntry(&scan);
  EXPECT_EQ(Headings(), (Strings{"", "Irradiance (\xB5W/cm\xB2)", "Illuminance (Lux)", "CRI", "Color Purity", "FWHM"}));
  EXPECT_EQ(Row(1), (Strings{"1", "11.5000", "37.6250", "95.5000", "0.0625", "103.5000"}));
}

// Vemor mode always shows tristimulus XYZ and L*a*b*. It ignores the selected CRI and also sets
// those flags in the selection. The newest row is selected across all seven columns and drawn
// white.
TEST_F(MeasurementHistory, VemorSetWhateverTheSettingsWithTheNewestRowSelectedAndWhite) {
  SelectOnly({SETANALPNL_CRI});
  SetSwitch(MSRHISTPNL_VEMORMODE, 1);
  const ScanAnalysis first = MadeUpScan(UNIT_RADIANCE), second = MadeUpScan(UNIT_RADIANCE, 2);
  MeasurementHistory_AddEntry(&first);
  MeasurementHistory_AddEntry(&second);
  EXPECT_EQ(Headings(), (Strings{"", "Trist  X", "Trist  Y", "Trist  Z", "L*     ", "a*     ", "b*     "}));
  EXPECT_EQ(Row(2), (Strings{"2", "12.0000", "22.0000", "32.0000", "3.5000", "5.0000", "6.5000"}));
  EXPECT_EQ(MeasurementHistory_Selection().cie1976Lab, 1);
  EXPECT_EQ(MeasurementHistory_Selection().tristimulusXYZ, 1);
  EXPECT_EQ(MeasurementHistory_Selection().cri, 0);
  ui::Rect selection{};
  ui::GetTableSelection(History(), MSRHISTPNL_HISTORYTABLE, &selection);
  EXPECT_EQ(selection.top, 2);
  EXPECT_EQ(selection.left, 1);
  EXPECT_EQ(selection.height, 1);
  EXPECT_EQ(selection.width, 7);
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(CellColour(c, 2, MSRHISTPNL_HISTORYTABLE, History()), 0xFFFFFF);
}

// With updates off, the first entry still sets the six headings, but no entry adds a row.
TEST_F(MeasurementHistory, WithoutUpdatesAnEmptyTableGetsHeadingsButNoRow) {
  SelectOnly({SETANALPNL_TRISTXYZ});
  SetSwitch(MSRHISTPNL_UPDATEHISTORY, 0);
  const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE);
  MeasurementHistory_AddEntry(&scan);
  MeasurementHistory_AddEntry(&scan);
  EXPECT_EQ(Columns(), 6);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(MeasurementHistory_ColumnCount(), 6);
}

// The second entry keeps the columns chosen by the first, and the Vemor flag stays 0. After Clear
// Log empties both tables, the next entry uses the new settings.
TEST_F(MeasurementHistory, TheColumnSetChangesOnlyOnAnEmptyTable) {
  SelectOnly({SETANALPNL_CRI});
  const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE);
  MeasurementHistory_AddEntry(&scan);
  SetSwitch(MSRHISTPNL_VEMORMODE, 1);
  SelectOnly({SETANALPNL_FWHM});
  MeasurementHistory_AddEntry(&scan);
  EXPECT_EQ(Headings(), (Strings{"", "Irradiance (\xB5W/cm\xB2)", "Illuminance (Lux)", "CRI"}));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(MeasurementHistory_VemorMode(), 0);

  ASSERT_EQ(ui::SendCtrlEvent(History(), MSRHISTPNL_CLEARLOG, ui::event::Commit, 0, 0), 0);
  EXPECT_EQ(Columns(), 0);
  EXPECT_EQ(Columns(MSRHISTPNL_STATSTABLE), 0);
  MeasurementHistory_AddEntry(&scan);
  EXPECT_EQ(Headings(), (Strings{"", "Trist  X", "Trist  Y", "Trist  Z", "L*     ", "a*     ", "b*     "}));
  EXPECT_EQ(MeasurementHistory_VemorMode(), 1);
}

// Rows whose unit differs from the first row's get 0.0000 in the unit and photometric columns;
// their XYZ columns are still filled.
TEST_F(MeasurementHistory, RowsOfAnotherUnitWriteZeroWhereTheirUnitGivesNothing) {
  SelectOnly({SETANALPNL_TRISTXYZ});
  const ScanAnalysis irradiance = MadeUpScan(UNIT_IRRADIANCE), counts = MadeUpScan(UNIT_COUNTS),
                     flux = MadeUpScan(UNIT_RADIANT_FLUX);
  MeasurementHistory_AddEntry(&irradiance);
  MeasurementHistory_AddEntry(&counts);
  MeasurementHistory_AddEntry(&flux);
  EXPECT_EQ(Row(2), (Strings{"2", "0.0000", "0.0000", "10.0000", "20.0000", "30.0000"}));
  EXPECT_EQ(Row(3), (Strings{"3", "0.0000", "0.0000", "10.0000", "20.0000", "30.0000"}));

  // In a table started by a counts scan, the only value column is Int Counts, and an irradiance
  // row writes 0.0000 there.
  MeasurementHistory_ClearLog(MSRHISTPNL_HISTORYTABLE);
  MeasurementHistory_AddEntry(&counts);
  MeasurementHistory_AddEntry(&irradiance);
  EXPECT_EQ(Row(2), (Strings{"2", "0.0000"}));
}

TEST_F(MeasurementHistory, FormattedStrings) {
  struct Case {
    double value;
    int decimals;
    const char *text;
  };
  // The boundaries are pinned by these cases. 1e-6 prints in exponent form, 1e-5 as 0.0000 and
  // 1e-12 as 0.0000. 1e10 prints in fixed form but 2e10 in exponent form. Decimals of -1 and 7
  // both give four places. With 0 places, ties go to the even digit, so 12.5 gives 12 and 13.5
  // gives 14.
  const Case cases[] = {
      {0, 4, "0.0000"},          {1e-6, 4, "1.0000e-06"},  {-1e-6, 4, "-1.0000e-06"},
      {2e10, 4, "2.0000e+10"},   {1e10, 4, "10000000000.0000"}, {1e-13, 4, "0.0000"},
      {1e-12, 4, "0.0000"},      {1e-5, 4, "0.0000"},      {12.345678, 7, "12.3457"},
      {12.345678, -1, "12.3457"}, {12.5, 0, "12"},         {13.5, 0, "14"},
      {3.14159265, 6, "3.141593"}, {2e-6, 0, "2e-06"},   {-42.25, 2, "-42.25"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MeasurementHistory_formattedString(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// Column 1 names the six statistics and column 5 (Trist Y) holds them. With Y values 20, 22 and
// 30: the mean is 24 and the median 22. The standard deviation is sqrt((16+4+36)/2) = sqrt(28) =
// 5.2915, the sample form. The range is 10.
TEST_F(MeasurementHistory, StatisticsFollowEveryRow) {
  SelectOnly({SETANALPNL_TRISTXYZ});
  const ScanAnalysis first = MadeUpScan(UNIT_IRRADIANCE);
  MeasurementHistory_AddEntry(&first);
  EXPECT_EQ(Rows(MSRHISTPNL_STATSTABLE), 6);
  const Strings names = {"Mean", "Median", "Std Dev", "Max", "Min", "Range"};
  const Strings one = {"20.0000", "20.0000", "0.0000", "20.0000", "20.0000", "0.0000"};
  for (int r = 1; r <= 6; ++r) {
    EXPECT_EQ(Cell(1, r, MSRHISTPNL_STATSTABLE), names[r - 1]);
    EXPECT_EQ(Cell(5, r, MSRHISTPNL_STATSTABLE), one[r - 1]) << names[r - 1];
  }
  const ScanAnalysis second = MadeUpScan(UNIT_IRRADIANCE, 2), third = MadeUpScan(UNIT_IRRADIANCE, 10);
  MeasurementHistory_AddEntry(&second);
  MeasurementHistory_AddEntry(&third);
  const Strings three = {"24.0000", "22.0000", "5.2915", "30.0000", "20.0000", "10.0000"};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(Cell(5, r, MSRHISTPNL_STATSTABLE), three[r - 1]) << names[r - 1];

  // A cell that holds no number counts as 0.
  ui::SetTableCellVal(History(), MSRHISTPNL_HISTORYTABLE, {5, 3}, "n/a");
  MeasurementHistory_ComputeStatistics();
  EXPECT_EQ(Cell(5, 5, MSRHISTPNL_STATSTABLE), "0.0000");
  EXPECT_EQ(Cell(5, 1, MSRHISTPNL_STATSTABLE), "14.0000");
}

// Fit sets each column of both tables to the same width. That width is 1.2 times the wider of the
// two plain fitted widths, truncated to an integer.
TEST_F(MeasurementHistory, FittingSetsBothTablesToTheWiderWidthTimesOnePointTwo) {
  SelectOnly({SETANALPNL_CRI});
  SetSwitch(MSRHISTPNL_AUTOFIT, 0);
  const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE);
  MeasurementHistory_AddEntry(&scan);
  int width = 0;
  ui::GetActualColumnWidth(History(), MSRHISTPNL_HISTORYTABLE, 2, &width);
  EXPECT_EQ(width, 20) << "a new heading is 20 pixels wide until fitted";

  ASSERT_EQ(ui::SendCtrlEvent(History(), MSRHISTPNL_FIT, ui::event::Commit, 0, 0), 0);
  std::vector<int> fitted;
  for (int c = 1; c <= Columns(); ++c) {
    int h = 0, s = 0;
    ui::GetActualColumnWidth(History(), MSRHISTPNL_HISTORYTABLE, c, &h);
    ui::GetActualColumnWidth(History(), MSRHISTPNL_STATSTABLE, c, &s);
    EXPECT_EQ(h, s);
    fitted.push_back(h);
  }
  for (int c = 1; c <= Columns(); ++c) {
    int h = 0, s = 0;
    ui::FitTableColumnWidth(History(), MSRHISTPNL_HISTORYTABLE, c);
    ui::FitTableColumnWidth(History(), MSRHISTPNL_STATSTABLE, c);
    ui::GetActualColumnWidth(History(), MSRHISTPNL_HISTORYTABLE, c, &h);
    ui::GetActualColumnWidth(History(), MSRHISTPNL_STATSTABLE, c, &s);
    EXPECT_EQ(fitted[c - 1], static_cast<int>(1.2 * std::max(h, s))) << c;
  }
  // The statistics names make column 1 of the statistics table the wider one.
  int names = 0;
  ui::GetTextWidthInTableFont(History(), MSRHISTPNL_STATSTABLE, "Std Dev", &names);
  EXPECT_GE(fitted[0], static_cast<int>(1.2 * names));

  // Switching Auto Fit fits as well.
  ui::SetTableColumnAttribute(History(), MSRHISTPNL_HISTORYTABLE, 2, ui::Attr::ColumnWidth, 5);
  ui::SendCtrlEvent(History(), MSRHISTPNL_AUTOFIT, ui::event::Commit, 0, 0);
  ui::GetActualColumnWidth(History(), MSRHISTPNL_HISTORYTABLE, 2, &width);
  EXPECT_EQ(width, fitted[1]);
}

// The plot list holds every column after the row number, each valued by its table column index (2
// onward). The first entry is chosen and drawn.
TEST_F(MeasurementHistory, TrendListsTheColumnsAndDrawsUpToAHundredRows) {
  const int trend = MeasurementHistory_TrendPanelHandle();
  SelectOnly({SETANALPNL_CRI});
  const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE);
  MeasurementHistory_AddEntry(&scan);
  int items = 0, index = -1, plots = -1;
  ui::GetNumListItems(trend, HISTTREND_PLOTRING, &items);
  ASSERT_EQ(items, 3);
  const Strings labels = {"Irradiance (\xB5W/cm\xB2)", "Illuminance (Lux)", "CRI"};
  for (int i = 0; i < 3; ++i) {
    std::string label;
    int value = 0;
    ui::GetLabelFromIndex(trend, HISTTREND_PLOTRING, i, &label);
    ui::GetValueFromIndex(trend, HISTTREND_PLOTRING, i, &value);
    EXPECT_EQ(label, labels[i]);
    EXPECT_EQ(value, i + 2);
  }
  ui::GetCtrlIndex(trend, HISTTREND_PLOTRING, &index);
  EXPECT_EQ(index, 0);
  ui::GetNumGraphPlots(trend, HISTTREND_GRAPH, &plots);
  EXPECT_EQ(plots, 1);

  // View > Trend redraws and shows the panel; the ring redraws; Close hides.
  ui::DeleteGraphPlot(trend, HISTTREND_GRAPH, -1, ui::kDrawImmediate);
  ASSERT_EQ(ui::ChooseMenuItem(ui::GetPanelMenuBar(History()), HISTMENU_VIEW_TREND), 0);
  int visible = 0;
  ui::GetPanelAttribute(trend, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 1);
  ui::GetNumGraphPlots(trend, HISTTREND_GRAPH, &plots);
  EXPECT_EQ(plots, 1);
  ASSERT_EQ(ui::OperateCtrl(trend, HISTTREND_PLOTRING, 4), 0);
  ui::GetNumGraphPlots(trend, HISTTREND_GRAPH, &plots);
  EXPECT_EQ(plots, 1);
  ui::SendCtrlEvent(trend, HISTTREND_CLOSETREND, ui::event::Commit, 0, 0);
  ui::GetPanelAttribute(trend, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 0);

  // From 101 rows on the graph keeps its last drawing.
  FillTo(100, UNIT_IRRADIANCE);
  Trend_UpdateGraph();
  ui::GetNumGraphPlots(trend, HISTTREND_GRAPH, &plots);
  EXPECT_EQ(plots, 1);
  ui::DeleteGraphPlot(trend, HISTTREND_GRAPH, -1, ui::kDrawImmediate);
  MeasurementHistory_AddEntry(&scan);
  EXPECT_EQ(Rows(), 101);
  ui::GetNumGraphPlots(trend, HISTTREND_GRAPH, &plots);
  EXPECT_EQ(plots, 0);
}

// With only the row-number column there is nothing to list, so the earlier list item is kept.
TEST_F(MeasurementHistory, ATableOfOneColumnLeavesTheTrendListAsItWas) {
  const int trend = MeasurementHistory_TrendPanelHandle();
  ui::InsertListItem(trend, HISTTREND_PLOTRING, -1, "earlier", 7);
  MeasurementHistory_AddColumnHeading(MSRHISTPNL_HISTORYTABLE, "");
  Trend_LoadPlotList();
  int items = 0;
  ui::GetNumListItems(trend, HISTTREND_PLOTRING, &items);
  EXPECT_EQ(items, 1);
}

// Both tables save as CSV files identical to the stored files. The file dialog opens in the
// program folder.
TEST_F(MeasurementHistory, SavesBothTablesAsCommaSeparatedFiles) {
  SelectOnly({SETANALPNL_TRISTXYZ});
  const ScanAnalysis first = MadeUpScan(UNIT_IRRADIANCE), second = MadeUpScan(UNIT_IRRADIANCE, 0.5f);
  MeasurementHistory_AddEntry(&first);
  MeasurementHistory_AddEntry(&second);
  const std::string history = folder_.path() + "/history.csv", stats = folder_.path() + "/stats.csv";
  ui::AppendPopupAnswer({1, "", {history}});
  ASSERT_EQ(ui::SendCtrlEvent(History(), MSRHISTPNL_SAVEDATATOFILE, ui::event::Commit, 0, 0), 0);
  ui::AppendPopupAnswer({1, "", {stats}});
  ASSERT_EQ(ui::SendCtrlEvent(History(), MSRHISTPNL_SAVESTATDATATOFILE, ui::event::Commit, 0, 0), 0);
  ASSERT_EQ(ui::PopupLog().size(), 2u);
  EXPECT_EQ(ui::PopupLog()[0].kind, ui::PopupKind::FileSelect);
  EXPECT_EQ(ui::PopupLog()[0].title, "Save Measurement History");
  EXPECT_EQ(ui::PopupLog()[0].text, folder_.Program());
  EXPECT_EQ(ReadFile(history), ReadFile(Fixture("MeasurementHistory.csv")));
  EXPECT_EQ(ReadFile(stats), ReadFile(Fixture("MeasurementHistoryStats.csv")));

  // A cancelled dialog saves nothing; a file that does not open is reported.
  ui::ClearPopupLog();
  ui::AppendPopupAnswer({0, "", {}});
  EXPECT_EQ(MeasurementHistory_SaveMeasurementToFile(MSRHISTPNL_HISTORYTABLE), 1);
  ui::AppendPopupAnswer({1, "", {folder_.path() + "/missing/history.csv"}});
  ui::AppendPopupAnswer({});
  EXPECT_EQ(MeasurementHistory_SaveMeasurementToFile(MSRHISTPNL_HISTORYTABLE), -1);
  ASSERT_EQ(ui::PopupLog().size(), 3u);
  EXPECT_EQ(ui::PopupLog()[2].title, "Error opening file");
  EXPECT_EQ(ui::PopupLog()[2].text, "Error occurred attempting to open file to write data?");
}

// A save that fails part-way (a full disk: a limit on the size of the files
// a child process writes) is reported, and an earlier file of that name stays.
TEST_F(MeasurementHistory, AFailedSaveIsReportedAndKeepsTheFileThere) {
  SelectOnly({SETANALPNL_TRISTXYZ});
  const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE);
  for (int i = 0; i < 50; ++i) MeasurementHistory_AddEntry(&scan);
  const std::string path = folder_.path() + "/history.csv";
  const std::string before = "an earlier history\r\n";
  WriteFile(path, before);
  ui::AppendPopupAnswer({1, "", {path}});
  ui::AppendPopupAnswer({});
  const int outcome = InChildProcess(
      [] {
        const int result = MeasurementHistory_SaveMeasurementToFile(MSRHISTPNL_HISTORYTABLE);
        const auto &log = ui::PopupLog();
        const bool told = log.size() == 2 && log[1].title == "Error opening file" &&
                          log[1].text == "Error occurred attempting to open file to write data?";
        return told ? result : 0;
      },
      {.fileBytes = static_cast<long>(before.size())});
  EXPECT_EQ(outcome, -1);
  EXPECT_EQ(ReadFile(path), before);
}

// A table with no rows, or one holding only the row-number column, is refused with a popup. The
// call still returns 1.
TEST_F(MeasurementHistory, TablesWithoutRowsOrWithOneColumnAreNotSaved) {
  for (bool oneColumn : {false, true}) {
    SCOPED_TRACE(oneColumn);
    MeasurementHistory_ClearLog(MSRHISTPNL_HISTORYTABLE);
    if (oneColumn) {
      MeasurementHistory_AddColumnHeading(MSRHISTPNL_HISTORYTABLE, "");
      ui::InsertTableRows(History(), MSRHISTPNL_HISTORYTABLE, -1, 3);
    }
    ui::ClearPopupLog();
    ui::AppendPopupAnswer({});
    EXPECT_EQ(MeasurementHistory_SaveMeasurementToFile(MSRHISTPNL_HISTORYTABLE), 1);
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Insufficient data to save");
    EXPECT_EQ(ui::PopupLog()[0].text, "There is no data to save?");
  }
}

TEST_F(MeasurementHistory, DeleteSelectedDeletesTheSelectedRowsAndRecomputes) {
  SelectOnly({SETANALPNL_TRISTXYZ});
  SetSwitch(MSRHISTPNL_AUTOFIT, 0);
  for (float seed : {0.0f, 1.0f, 2.0f, 3.0f}) {
    const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE, seed);
    MeasurementHistory_AddEntry(&scan);
  }
  // Nothing selected: nothing deleted, nothing recomputed.
  ui::SetTableCellVal(History(), MSRHISTPNL_STATSTABLE, {5, 1}, "stale");
  ui::SetTableSelection(History(), MSRHISTPNL_HISTORYTABLE, {0, 0, 0, 0});
  ui::SendCtrlEvent(History(), MSRHISTPNL_DELETESELECTED, ui::event::Commit, 0, 0);
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(5, 1, MSRHISTPNL_STATSTABLE), "stale");

  // Rows 2 and 3 go. Row numbers are not renumbered, so the second row left still reads 4. The
  // mean Y of seeds 0 and 3 is (20+23)/2 = 21.5.
  ui::SetTableSelection(History(), MSRHISTPNL_HISTORYTABLE, {2, 3, 2, 1});
  ui::SendCtrlEvent(History(), MSRHISTPNL_DELETESELECTED, ui::event::Commit, 0, 0);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(1, 2), "4");
  EXPECT_EQ(Cell(5, 1, MSRHISTPNL_STATSTABLE), "21.5000");

  // Deleting every row empties the statistics; the next entry builds anew.
  ui::SetTableSelection(History(), MSRHISTPNL_HISTORYTABLE, {1, 1, 2, 6});
  ui::SendCtrlEvent(History(), MSRHISTPNL_DELETESELECTED, ui::event::Commit, 0, 0);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Columns(), 6);
  EXPECT_EQ(Columns(MSRHISTPNL_STATSTABLE), 0);
  const ScanAnalysis scan = MadeUpScan(UNIT_COUNTS);
  MeasurementHistory_AddEntry(&scan);
  EXPECT_EQ(Headings(), (Strings{"", "Int Counts"}));
  EXPECT_EQ(Rows(MSRHISTPNL_STATSTABLE), 6);
}

// Clear also resets the binning results table to "...".
TEST_F(MeasurementHistory, ClearOnAnEmptyHistoryLeavesEverythingEmptyAndReset) {
  ui::SetTableCellVal(Results(), BINVEMORPNL_TABLE, {4, 1}, "PASS");
  ASSERT_EQ(ui::SendCtrlEvent(History(), MSRHISTPNL_CLEARLOG, ui::event::Commit, 0, 0), 0);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Columns(), 0);
  EXPECT_EQ(Rows(MSRHISTPNL_STATSTABLE), 0);
  EXPECT_EQ(Cell(4, 1, BINVEMORPNL_TABLE, Results()), "...");
}

// ---- the full table --------------------------------------------------------------

class FullHistory : public HistoryTest {
 protected:
  // Fills the table to kHistoryMaxRows with auto-fit off. The PASS cell shows whether the binning
  // results get reset. The popup log is cleared so only the popups of the next entry are seen.
  void SetUp() override {
    HistoryTest::SetUp();
    SelectOnly({SETANALPNL_TRISTXYZ});
    SetSwitch(MSRHISTPNL_AUTOFIT, 0);
    FillTo(kHistoryMaxRows, UNIT_IRRADIANCE);
    ui::SetTableCellVal(Results(), BINVEMORPNL_TABLE, {4, 1}, "PASS");
    ui::ClearPopupLog();
  }
  // The 2001st entry, with the scripted answers; the popups' titles.
  Strings AddWith(std::vector<ui::PopupAnswer> answers) {
    for (auto &a : answers) ui::AppendPopupAnswer(a);
    const ScanAnalysis scan = MadeUpScan(UNIT_IRRADIANCE, 5);
    MeasurementHistory_AddEntry(&scan);
    Strings titles;
    for (const auto &p : ui::PopupLog()) titles.push_back(p.title);
    return titles;
  }
  void ExpectOnlyTheNewEntry() {
    ASSERT_EQ(Rows(), 1);
    // Only the new seed-5 entry remains: Trist Y is 20 + 5 = 25, which is also the only value
    // behind the mean.
    EXPECT_EQ(Row(1), (Strings{"1", "16.5000", "42.6250", "15.0000", "25.0000", "35.0000"}));
    EXPECT_EQ(Cell(5, 1, MSRHISTPNL_STATSTABLE), "25.0000");
    EXPECT_EQ(Cell(4, 1, BINVEMORPNL_TABLE, Results()), "...") << "binning results reset";
  }
  std::string path_ = folder_.path() + "/full.csv";
};

constexpr const char kFullTitle[] = "Maximum Table Length Reached";
constexpr const char kSaveTitle[] = "Save Measurement History";

TEST_F(FullHistory, NoEmptiesTheTablesAndKeepsTheNewEntry) {
  // The Vemor switch takes effect because the tables are emptied before the new entry is placed.
  SetSwitch(MSRHISTPNL_VEMORMODE, 1);
  EXPECT_EQ(AddWith({{0, "", {}}}), (Strings{kFullTitle}));
  EXPECT_EQ(ui::PopupLog()[0].text, "Maximum table length has been reached -- Yes to Save or No to Clear.");
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Headings(), (Strings{"", "Trist  X", "Trist  Y", "Trist  Z", "L*     ", "a*     ", "b*     "}))
      << "fresh headings";
  EXPECT_EQ(Cell(4, 1, BINVEMORPNL_TABLE, Results()), "...");
}

TEST_F(FullHistory, YesWithASaveWritesEveryRowFirst) {
  EXPECT_EQ(AddWith({{1, "", {}}, {1, "", {path_}}}), (Strings{kFullTitle, kSaveTitle}));
  const std::string file = ReadFile(path_);
  // The saved file holds the heading line plus every full-table row, each ending in a newline.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), kHistoryMaxRows + 1);
  EXPECT_NE(file.find("\r\n2000,2000,2000,2000,2000,2000\r\n"), std::string::npos);
  ExpectOnlyTheNewEntry();
}

TEST_F(FullHistory, YesWithTheSaveCancelledOrFailedAsksAgain) {
  // Yes, then a cancelled save, asks again. Yes, then a save into a missing folder, shows the
  // error and asks again. No then empties the tables and keeps the new entry.
  EXPECT_EQ(AddWith({{1, "", {}}, {0, "", {}}, {1, "", {}}, {1, "", {folder_.path() + "/none/full.csv"}}, {},
                     {0, "", {}}}),
            (Strings{kFullTitle, kSaveTitle, kFullTitle, kSaveTitle, "Error opening file", kFullTitle}));
  ExpectOnlyTheNewEntry();
}

}  // namespace
