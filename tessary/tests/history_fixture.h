/*
 * Sets up measurement-history tests. Each test loads the history panel without a display, with an
 * empty popup script and a handler that fails the test for any popup nobody answered. TearDown
 * closes the panels the test may have opened. MadeUpScan builds a ScanAnalysis whose shown fields
 * carry distinct values, shifted by a seed so that two scans can be told apart. The static helpers
 * switch the analysis settings that decide the history's columns, then read back the table's size,
 * headings, cells and cell colours, and FillTo pads the table out to a given number of rows.
 */
#pragma once
// The measurement history loaded without a display, its popups answered by a
// script, in a scratch folder that is also the working folder; scans made up
// with a distinct value in every field the history shows.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "analysis_settings.h"
#include "analysissettings.h"
#include "bin_vemor.h"
#include "measurement_history_interface.h"
#include "measurementhistory.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "test_clock.h"
#include "test_folder.h"

// Every switch of the analysis settings panel that adds a history column or none.
inline constexpr int kAnalysisSwitches[] = {
    SETANALPNL_DATETIME,        SETANALPNL_DUT,          SETANALPNL_CRI,          SETANALPNL_CRI_EXTENDED,
    SETANALPNL_CCT,             SETANALPNL_DUV,          SETANALPNL_COLORFIDELITY, SETANALPNL_GAMUTAREAINDEX,
    SETANALPNL_SDCM,            SETANALPNL_PEAKWL,       SETANALPNL_CENTROIDWL,   SETANALPNL_DOMINANTWL,
    SETANALPNL_COLORPURITY,     SETANALPNL_FWHM,         SETANALPNL_CIE1931DEG2,  SETANALPNL_CIE1931DEG10,
    SETANALPNL_CIE1976UCS,      SETANALPNL_LUVLABOBSERVER, SETANALPNL_CIE1976LUV, SETANALPNL_CIE1976LAB,
    SETANALPNL_TRISTXYZ,        SETANALPNL_PHOTONFLUX,   SETANALPNL_LUMINOUSEFFICACY, SETANALPNL_NVISSCALEDRADIANCE,
    SETANALPNL_INTEGRATIONTIME, SETANALPNL_NDFILTERPOSITION, SETANALPNL_CHKTEMPERATURE, SETANALPNL_CURRENT,
    SETANALPNL_VOLTAGE};

// A scan of the unit whose fields each hold their own value.
inline ScanAnalysis MadeUpScan(int unit, float seed = 0) {
  // Value-initialising zeroes every field not set below.
  ScanAnalysis a{};
  a.valid = 1;
  a.unitType = unit;
  a.integral = 1234.5f + seed;
  a.radianceIntegral = 44.25f + seed;
  a.irradianceIntegral = 11.5f + seed;
  a.photometricTotal = 22.75f + seed;
  // Element 0 of illuminance and luminance, the xyz, xyz10 and u'v' coordinates, and the
  // wavelengths and other scalars below do not move with the seed. Only the integrals, the second
  // elements, and XYZ, Lab and Luv do.
  a.illuminance[0] = 3.5f, a.illuminance[1] = 37.625f + seed;
  a.luminance[0] = 9.5f, a.luminance[5] = 2.875f + seed;
  for (int i = 0; i < 3; ++i) {
    a.XYZ[i] = 10.0f * (i + 1) + seed;
    a.Lab[i] = 1.5f * (i + 1) + seed;
    a.Luv[i] = 2.5f * (i + 1) + seed;
  }
  a.xyz[0] = 0.3125f, a.xyz[1] = 0.3291f;
  a.xyz10[0] = 0.3138f, a.xyz10[1] = 0.331f;
  a.uvPrime[0] = 0.1978f, a.uvPrime[1] = 0.4683f;
  a.dominantWavelength = 575.5f;
  a.peakWavelength = 600.0f;
  a.fittedPeakWavelength = 601.25f;
  a.photonValue = 7.5f;
  a.cct.cct = 6504.0f;
  a.cct.signedDistance = 0.0031f;
  a.cri.Ra = 95.5f;
  a.purity = 0.0625f;
  a.fwhm = 103.5f;
  return a;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::InstallPopupScript({});
    // Any popup the script does not answer adds a failure that quotes the popup's title and text.
    ui::SetUnansweredPopupHandler([](const ui::PopupRecord &p) {
      ADD_FAILURE() << "popup nobody answered: \"" << p.title << "\": " << p.text;
    });
    // The history panel is loaded with 0 for its argument and must return 1.
    ASSERT_EQ(MeasurementHistory_LoadPanel(0), 1);
  }
  void TearDown() override {
    // The trend and bin-results panels exist only if a test opened them, so only positive handles
    // are discarded.
    for (int panel : {MeasurementHistory_TrendPanelHandle(), MeasurementHistory_BinResultsPanelHandle()})
      if (panel > 0) ui::DiscardPanel(panel);
    MeasurementHistory_ClosePanel();
    Bin_ClosePanel();
    AnalysisSetup_ClosePanel();
    ui::RemovePopupScript();
    ui::SetUnansweredPopupHandler(nullptr);
  }

  static int History() { return MeasurementHistory_PanelHandle(); }
  static int Results() { return MeasurementHistory_BinResultsPanelHandle(); }

  // The analysis settings with only these switches on.
  static void SelectOnly(std::initializer_list<int> switches) {
    // The settings panel is loaded on first use. An ASSERT inside this static helper only returns
    // from SelectOnly, not from the calling test.
    if (returnAnalysisSetupPanelHandle() < 1) {
      ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    }
    // Every listed switch is cleared first, so only the given ones end up on.
    for (int control : kAnalysisSwitches) ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), control, 0);
    for (int control : switches) ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), control, 1);
  }
  static void SelectAll() {
    SelectOnly({});
    for (int control : kAnalysisSwitches) ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), control, 1);
  }

  // Starts at -1 so that a failed read shows as an impossible count.
  static int Rows(int table = MSRHISTPNL_HISTORYTABLE, int panel = History()) {
    int n = -1;
    ui::GetNumTableRows(panel, table, &n);
    return n;
  }
  static int Columns(int table = MSRHISTPNL_HISTORYTABLE, int panel = History()) {
    int n = -1;
    ui::GetNumTableColumns(panel, table, &n);
    return n;
  }
  static std::vector<std::string> Headings(int table = MSRHISTPNL_HISTORYTABLE) {
    std::vector<std::string> labels;
    for (int c = 1; c <= Columns(table); ++c) {
      std::string label;
      ui::GetTableColumnAttribute(History(), table, c, ui::Attr::LabelText, &label);
      labels.push_back(label);
    }
    return labels;
  }
  static std::vector<std::string> Row(int row, int table = MSRHISTPNL_HISTORYTABLE, int panel = History()) {
    std::vector<std::string> cells;
    for (int c = 1; c <= Columns(table, panel); ++c) cells.push_back(Cell(c, row, table, panel));
    return cells;
  }
  static std::string Cell(int column, int row, int table = MSRHISTPNL_HISTORYTABLE, int panel = History()) {
    std::string text = "<none>";
    ui::GetTableCellVal(panel, table, {column, row}, &text);
    return text;
  }
  // Starts at -2 so that a colour that was never read cannot match a real one.
  static int CellColour(int column, int row, int table, int panel) {
    int colour = -2;
    ui::GetTableCellAttribute(panel, table, {column, row}, ui::Attr::TextBgColor, &colour);
    return colour;
  }
  static void SetSwitch(int control, int value) { ui::SetCtrlVal(History(), control, value); }

  // Fills the history up to `rows` rows, each cell holding its row number,
  // after a first scan of `unit` has built the column set.
  static void FillTo(int rows, int unit) {
    const ScanAnalysis first = MadeUpScan(unit);
    // The first scan builds the column set, so the padding below gets the same number of columns.
    MeasurementHistory_AddEntry(&first);
    const int have = Rows();
    // A position of -1 appends the rows at the end. For example, with one row present and rows =
    // 3, rows 2 and 3 are added and each of their cells holds "2" or "3".
    ui::InsertTableRows(History(), MSRHISTPNL_HISTORYTABLE, -1, rows - have);
    for (int r = have + 1; r <= rows; ++r)
      for (int c = 1; c <= Columns(); ++c)
        ui::SetTableCellVal(History(), MSRHISTPNL_HISTORYTABLE, {c, r}, std::to_string(r).c_str());
  }

  // The scratch folder, which is also the working folder for each test.
  TestFolder folder_;
  SteppedClock clock_{2026, 3, 4, 12, 0, 0};
};
