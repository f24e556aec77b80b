/*
 * Tests the Vemor binning code at two levels. The lower level is free functions that count polygon
 * vertices, place a point in bins, pick graph colours, compute the two windows' distances, and
 * read or write the settings file. The upper level is the results and set-up panels, driven
 * through UI events. The Binning fixture extends HistoryTest with Vemor mode on. A test writes
 * BinSettings.txt, adds history rows with Measure, sends the history panel's binning-test commit,
 * then reads cells, texts and background colours back from the results panel.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Binning_Vemor.h"
#include "history_fixture.h"
#include "kvmath/unit_types.h"
#include "settings_lines.h"

namespace {

using Strings = std::vector<std::string>;

// Path of a file under the TESSARY_TEST_DATA folder; the settings file there is the byte-for-byte
// expectation for Bin_WriteSettings.
std::string Fixture(const char *name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

// One history row: Y, and the a*, b* pair that is tested against the bin polygons.
struct Point {
  float y, a, b;
};

// A settings file with the thresholds and, per bin, its vertices.
std::string SettingsFile(float yThreshold, float uniformity, const std::vector<std::vector<std::pair<float, float>>> &bins) {
  // Vertices not given keep BinDefinition's defaults, which the vertex-count test shows act as (0,
  // 0), so each polygon ends right after its last listed vertex.
  BinDefinition def;
  def.yThreshold = yThreshold;
  def.uniformityThreshold = uniformity;
  // Bin i of the argument fills box[i]; each vertex stores a in slot 0 and b in slot 1.
  for (size_t i = 0; i < bins.size(); ++i)
    for (size_t j = 0; j < bins[i].size(); ++j) {
      def.box[i][j][0] = bins[i][j].first;
      def.box[i][j][1] = bins[i][j].second;
    }
  char *text = nullptr;
  size_t size = 0;
  // open_memstream gathers the writer's output in a malloc'd buffer whose text and size are final
  // only after fclose, so the copy is taken after closing and the buffer is released with free.
  std::FILE *file = open_memstream(&text, &size);
  Bin_WriteSettings(file, def);
  std::fclose(file);
  std::string bytes(text, size);
  std::free(text);
  return bytes;
}

// Ten units wide around the origin with no vertex at (0, 0), so all four count; kSquare[2] is (5,
// 5) and kSquare[3] is (-5, 5), values the set-up panel test reads back.
const std::vector<std::pair<float, float>> kSquare = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};

class Binning : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    // Every test starts in Vemor mode; the Y-column test turns it off to see Y read as zero.
    SetSwitch(MSRHISTPNL_VEMORMODE, 1);
  }
  // A Vemor row per point: Y, a*, b*.
  void Measure(const std::vector<Point> &points) {
    // Each point becomes one history entry from a made-up radiance scan, Y in XYZ[1] and a*, b* in
    // Lab[1] and Lab[2]; entries keep the order given, which is the row order of the results
    // table.
    for (const Point &p : points) {
      ScanAnalysis scan = MadeUpScan(UNIT_RADIANCE);
      scan.XYZ[1] = p.y;
      scan.Lab[1] = p.a;
      scan.Lab[2] = p.b;
      MeasurementHistory_AddEntry(&scan);
    }
  }
  // Nine points inside the square, Y 50.
  void MeasureNineInside() {
    // The largest gap among these points is 5, between (0, 0) and (3, 4), so a uniformity
    // threshold of 10 passes both windows; nine rows are what the bin test demands.
    Measure({{50, 0, 0}, {50, 3, 4}, {50, 1, 1}, {50, 0, 1}, {50, 1, 0}, {50, 2, 2}, {50, 1, 2}, {50, 2, 1}, {50, 2, 3}});
  }
  // The commit must return 0 for the test to go on; the results panel is filled by this call.
  void BinTest() { ASSERT_EQ(ui::SendCtrlEvent(History(), MSRHISTPNL_BINNINGTEST, ui::event::Commit, 0, 0), 0); }
  static std::string Text(int control) {
    std::string text;
    ui::GetCtrlVal(Results(), control, &text);
    return text;
  }
  // The -2 start shows whether the attribute was read at all.
  static int Colour(int control) {
    int colour = -2;
    ui::GetCtrlAttribute(Results(), control, ui::Attr::TextBgColor, &colour);
    return colour;
  }
  // Results columns as these tests use them: 1 to 3 hold Y, a and b; 4 the Y check; 5 to 9 bins 1
  // to 5; 10 the row's overall result.
  static std::string Result(int column, int row) { return Cell(column, row, BINVEMORPNL_TABLE, Results()); }
  // Window 1 is the left window and 2 the right; k counts the window's fifteen distances from 1 in
  // pair order; -1 stays when the cell is not read.
  static double Distance(int window, int k) {
    double d = -1;
    ui::GetTableCellVal(Results(), BINVEMORPNL_PERMUTATIONTABLE, {window, k}, &d);
    return d;
  }
};

TEST_F(Binning, PolygonsEndAtTheirFirstZeroVertex) {
  BinDefinition def;
  for (int j = 0; j < 4; ++j) def.box[0][j][0] = kSquare[j].first, def.box[0][j][1] = kSquare[j].second;
  // Bin 2 starts at (0, 0): undefined whatever follows. Bin 3 has two vertices.
  def.box[1][1][0] = 4, def.box[1][2][1] = 4, def.box[1][3][0] = -4;
  def.box[2][0][0] = 1, def.box[2][1][1] = 1;
  // Bin 4 uses all nine vertices.
  for (int j = 0; j < kBinVertices; ++j) def.box[3][j][0] = 10.0f + j, def.box[3][j][1] = j % 2 ? 20.0f : 10.0f;
  float xy[2 * kBinVertices];
  // Counting stops at the first (0, 0) vertex: index 1 has one at position 0 and gives 0 despite
  // later vertices, index 2 has (1, 0) and (0, 1) before one and gives 2, index 3 has x from 10 up
  // and gives all 9, and index 4 was never set.
  EXPECT_EQ(Bin_Vertices(def, 0, xy), 4);
  EXPECT_EQ(Bin_Vertices(def, 1, xy), 0);
  EXPECT_EQ(Bin_Vertices(def, 2, xy), 2);
  EXPECT_EQ(Bin_Vertices(def, 3, xy), 9);
  // Index 5 is past the last of the kBinCount bins and also yields 0.
  EXPECT_EQ(Bin_Vertices(def, 4, xy), 0);
  EXPECT_EQ(Bin_Vertices(def, 5, xy), 0);
  int in[kBinCount];
  // (0, 0) is inside the square (1); index 1 and the two-vertex index 2 count as undefined (-1);
  // the nine-vertex bin is defined but lies at x 10 to 18, so 0.
  Bin_PointInBins(def, 0, 0, in);
  EXPECT_EQ(std::vector<int>(in, in + kBinCount), (std::vector<int>{1, -1, -1, 0, -1}));
  // (6, 0) lies beyond the square's edge at a = 5.
  Bin_PointInBins(def, 6, 0, in);
  EXPECT_EQ(in[0], 0);
}

TEST_F(Binning, GraphColoursRepeatAfterEleven) {
  const int colours[11] = {0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0x800000,
                           0x000080, 0x008000, 0x008080, 0x808080, 0x000000};
  // Indices 0 to 32 run through the eleven-colour list three times; -1 maps to the eleventh entry.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(Bin_GraphColor(i), colours[i % 11]) << i;
  EXPECT_EQ(Bin_GraphColor(-1), colours[10]);
}

TEST_F(Binning, FifteenDistancesPerWindowInPairOrder) {
  // With a equal to the point's index and b zero, each distance is just the gap between two
  // indices.
  const float a[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8}, b[9] = {};
  float left[15], right[15];
  ASSERT_EQ(Bin_ComputePermutation(1, a, b, left), 1);
  ASSERT_EQ(Bin_ComputePermutation(3, a, b, right), 1);
  // Left pairs start at point 1 (gaps 1, 3, 4, 6, 7 to points 2, 4, 5, 7, 8), then point 2 with
  // the later ones, and so on; right starts at point 3, whose gaps 1, 2, 3, 5, 6 reach points 2,
  // 5, 6, 8, 9.
  EXPECT_EQ(std::vector<float>(left, left + 15), (std::vector<float>{1, 3, 4, 6, 7, 2, 3, 5, 6, 1, 3, 4, 2, 3, 1}));
  EXPECT_EQ(std::vector<float>(right, right + 15), (std::vector<float>{1, 2, 3, 5, 6, 3, 4, 6, 7, 1, 3, 4, 2, 3, 1}));
  // Window 2 is refused with -1.
  EXPECT_EQ(Bin_ComputePermutation(2, a, b, left), -1);
}

TEST_F(Binning, TheBinTestUsesTheStoredBinsWithoutTheSetUpPanelOpened) {
  WriteFile("BinSettings.txt", SettingsFile(100, 10, {kSquare}));
  MeasureNineInside();
  // No set-up panel exists before the run; running the test loads one for the stored bins, which
  // gives it a handle.
  ASSERT_EQ(Bin_PanelHandle(), 0);
  BinTest();
  EXPECT_GT(Bin_PanelHandle(), 0);
  int visible = -1;
  ui::GetPanelAttribute(Bin_PanelHandle(), ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 0) << "the set-up panel stays hidden";
  ui::GetPanelAttribute(Results(), ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 1);
  EXPECT_FLOAT_EQ(Bin_GetYthreshold(), 100);
  EXPECT_FLOAT_EQ(Bin_GetUniformityThreshold(), 10);

  const HistoryColours &c = MeasurementHistory_Colours();
  for (int r = 1; r <= 9; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Result(5, r), "In");
    EXPECT_EQ(CellColour(5, r, BINVEMORPNL_TABLE, Results()), c.in);
    EXPECT_EQ(Result(6, r), "...") << "no later bin is examined";
    EXPECT_EQ(Result(4, r), "PASS");
    EXPECT_EQ(Result(10, r), "PASS");
    // REGION_1 + r - 1 relies on the nine region indicators having consecutive control ids.
    EXPECT_EQ(Colour(BINVEMORPNL_REGION_1 + r - 1), c.pass);
  }
  // Values are shown with four decimals; row 1 has Y 50, and row 2 has a 3 and b 4.
  EXPECT_EQ(Result(1, 1), "50.0000");
  EXPECT_EQ(Result(2, 2), "3.0000");
  EXPECT_EQ(Result(3, 2), "4.0000");
  EXPECT_DOUBLE_EQ(Distance(1, 1), 5.0) << "points 1 and 2 at (0, 0) and (3, 4)";
  // All four window verdicts pass: every row is in bin 1 with Y 50 under 100, and the largest
  // distance, 5, is under 10.
  for (int control : {BINVEMORPNL_LEFTDISPLAYPASS, BINVEMORPNL_RIGHTDISPLAYPASS, BINVEMORPNL_UNIFORMITYPASSLEFT,
                      BINVEMORPNL_UNIFORMITYPASSRIGHT}) {
    EXPECT_EQ(Text(control), "PASS");
    EXPECT_EQ(Colour(control), 0x00FF00);
  }
  EXPECT_EQ(Text(BINVEMORPNL_LEFTPASSMSG), "Pass");
  EXPECT_EQ(Text(BINVEMORPNL_RIGHTPASSMSG), "Pass");
  EXPECT_EQ(Colour(BINVEMORPNL_LEFTPASS), 0x00FF00);
  EXPECT_EQ(Colour(BINVEMORPNL_RIGHTPASS), 0x00FF00);
}

TEST_F(Binning, WithoutASettingsFileEveryBinIsUndefinedAndBothWindowsFail) {
  MeasureNineInside();
  BinTest();
  for (int r = 1; r <= 9; ++r)
    for (int column = 5; column <= 9; ++column) {
      EXPECT_EQ(Result(column, r), "N/A");
      EXPECT_EQ(CellColour(column, r, BINVEMORPNL_TABLE, Results()), 0xA0A0A0);
    }
  EXPECT_EQ(Result(10, 1), "FAIL");
  // Region 5 carries row 5's failure colour.
  EXPECT_EQ(Colour(BINVEMORPNL_REGION_5), MeasurementHistory_Colours().fail);
  EXPECT_EQ(Text(BINVEMORPNL_LEFTDISPLAYPASS), "FAIL");
  EXPECT_EQ(Colour(BINVEMORPNL_LEFTDISPLAYPASS), 0xFF0000);
  EXPECT_EQ(Text(BINVEMORPNL_LEFTPASSMSG), "Fail");
  EXPECT_EQ(Text(BINVEMORPNL_RIGHTPASSMSG), "Fail");
  EXPECT_EQ(Colour(BINVEMORPNL_RIGHTPASS), 0xFF0000);
}

TEST_F(Binning, ThresholdsPassAtEqualityAndOnePointFailsOneWindow) {
  // Bin 1 far away, bin 2 the square; point 1 outside every bin.
  WriteFile("BinSettings.txt", SettingsFile(50, 5, {{{20, 20}, {30, 20}, {30, 30}}, kSquare}));
  // Point 2's Y of 50.0001 sits just above the threshold of 50 while the others equal it; point 1
  // at (8, 8) lies outside both the triangle and the square.
  Measure({{50, 8, 8}, {50.0001f, 3, 4}, {50, 0, 0}, {50, 0, 0}, {50, 0, 0}, {50, 0, 0}, {50, 0, 0}, {50, 0, 0},
           {50, 3, 4}});
  BinTest();
  EXPECT_EQ(Result(4, 1), "PASS") << "Y equal to the threshold";
  EXPECT_EQ(Result(4, 2), "FAIL");
  EXPECT_EQ(CellColour(4, 2, BINVEMORPNL_TABLE, Results()), 0xFF0000);
  // Point 1 is Out of bins 1 and 2, and bin 3 is undefined, so N/A; point 3 at (0, 0) is Out of
  // the triangle and In the square, and the next bin is not examined.
  EXPECT_EQ(Result(5, 1), "Out");
  EXPECT_EQ(CellColour(5, 1, BINVEMORPNL_TABLE, Results()), MeasurementHistory_Colours().out);
  EXPECT_EQ(Result(6, 1), "Out");
  EXPECT_EQ(Result(7, 1), "N/A");
  EXPECT_EQ(Result(10, 1), "FAIL");
  EXPECT_EQ(Result(5, 3), "Out");
  EXPECT_EQ(Result(6, 3), "In");
  EXPECT_EQ(Result(7, 3), "...");
  EXPECT_EQ(Text(BINVEMORPNL_LEFTDISPLAYPASS), "FAIL") << "point 1 belongs to the left window only";
  EXPECT_EQ(Text(BINVEMORPNL_RIGHTDISPLAYPASS), "PASS");
  // Right window: points 3 and 9 at (0, 0) and (3, 4), 5 apart, equal to the threshold.
  EXPECT_DOUBLE_EQ(Distance(2, 5), 5.0);
  // A distance equal to the threshold of 5 still takes the pass colour.
  EXPECT_EQ(CellColour(2, 5, BINVEMORPNL_PERMUTATIONTABLE, Results()), MeasurementHistory_Colours().pass);
  EXPECT_EQ(Text(BINVEMORPNL_UNIFORMITYPASSRIGHT), "PASS");
  EXPECT_EQ(Text(BINVEMORPNL_UNIFORMITYPASSLEFT), "FAIL") << "point 1 lies sqrt(128) from point 4";
  // Y failed at point 2: common to both windows.
  EXPECT_EQ(Text(BINVEMORPNL_LEFTPASSMSG), "Fail");
  EXPECT_EQ(Text(BINVEMORPNL_RIGHTPASSMSG), "Fail");
}

TEST_F(Binning, TheD8OrderExchangesPointsForTheDistancesOnly) {
  // A uniformity threshold of 100 keeps distances from failing; point 8 at (6, 8) is outside the
  // square.
  WriteFile("BinSettings.txt", SettingsFile(100, 100, {kSquare}));
  Measure({{50, 0, 0}, {50, 3, 4}, {50, 1, 1}, {50, 0, 1}, {50, 1, 0}, {50, 2, 2}, {50, 1, 2}, {50, 6, 8}, {50, 2, 3}});
  BinTest();
  EXPECT_DOUBLE_EQ(Distance(1, 2), 1.0) << "D7: point 1 to point 4";
  EXPECT_EQ(Result(5, 8), "Out");
  // Operating the results panel's binning-test control with 1 reruns the test in D8 order.
  ASSERT_EQ(ui::OperateCtrl(Results(), BINVEMORPNL_BINNINGTEST, 1), 0);
  EXPECT_DOUBLE_EQ(Distance(1, 1), 5.0) << "points 1 and 2 as with D7";
  // (0, 0) to (6, 8) is 10.
  EXPECT_DOUBLE_EQ(Distance(1, 2), 10.0) << "D8: point 1 to the point recorded as 8";
  EXPECT_EQ(Result(2, 8), "6.0000") << "the points table keeps the history's order";
  EXPECT_EQ(Result(5, 8), "Out");
  // Row 8 is still Out, so its overall result fails.
  EXPECT_EQ(Result(10, 8), "FAIL");
}

TEST_F(Binning, WithoutATristYColumnYReadsZero) {
  WriteFile("BinSettings.txt", SettingsFile(0, 100, {kSquare}));
  // Vemor mode off with only CIE 1976 Lab selected leaves no Y; Y reads 0, which passes a
  // threshold of 0 since equality passes.
  SetSwitch(MSRHISTPNL_VEMORMODE, 0);
  SelectOnly({SETANALPNL_CIE1976LAB});
  MeasureNineInside();
  BinTest();
  EXPECT_EQ(Result(1, 1), "0.0000");
  EXPECT_EQ(Result(4, 1), "PASS");
  EXPECT_EQ(Result(5, 2), "In");
}

TEST_F(Binning, EightRowsMeetTheRequirementMessageFromTheButtonAndTheRing) {
  WriteFile("BinSettings.txt", SettingsFile(100, 10, {kSquare}));
  // Eight rows, one short of the nine the test needs.
  Measure({{50, 0, 0}, {50, 3, 4}, {50, 1, 1}, {50, 0, 1}, {50, 1, 0}, {50, 2, 2}, {50, 1, 2}, {50, 2, 1}});
  // A PASS placed in advance shows that the refusal resets the table, since it reads "..."
  // afterwards.
  ui::SetTableCellVal(Results(), BINVEMORPNL_TABLE, {4, 1}, "PASS");
  // Each queued answer closes one message popup; one popup comes from the history panel's commit
  // and one from the results panel's control.
  ui::AppendPopupAnswer({});
  BinTest();
  ui::DisplayPanel(Results());
  ui::AppendPopupAnswer({});
  ASSERT_EQ(ui::OperateCtrl(Results(), BINVEMORPNL_BINNINGTEST, 1), 0);
  ASSERT_EQ(ui::PopupLog().size(), 2u);
  for (const auto &p : ui::PopupLog()) {
    EXPECT_EQ(p.title, "Bin Testing Requirement Failed");
    EXPECT_EQ(p.text, "Bin Testing requires exactly 9 measurements to continue.");
  }
  EXPECT_EQ(Result(4, 1), "...");
  EXPECT_EQ(Result(5, 1), "...");
  EXPECT_EQ(Text(BINVEMORPNL_LEFTPASSMSG), "Result");
  EXPECT_EQ(Bin_PanelHandle(), 0) << "nothing ran";
}

TEST_F(Binning, CleanupResetsTheResultsPanel) {
  WriteFile("BinSettings.txt", SettingsFile(100, 10, {kSquare}));
  MeasureNineInside();
  BinTest();
  ASSERT_EQ(Text(BINVEMORPNL_LEFTPASSMSG), "Pass");
  // Binning_Cleanup returns the results panel to its blank state: zero values, "..." cells, white
  // backgrounds, zero distances and "Result" texts.
  Binning_Cleanup();
  for (int r = 1; r <= 9; ++r) {
    EXPECT_EQ(Result(1, r), "0.0000");
    EXPECT_EQ(Result(7, r), "...");
    EXPECT_EQ(CellColour(4, r, BINVEMORPNL_TABLE, Results()), 0xFFFFFF);
    EXPECT_EQ(Colour(BINVEMORPNL_REGION_1 + r - 1), 0xFFFFFF);
  }
  EXPECT_DOUBLE_EQ(Distance(1, 1), 0.0);
  EXPECT_EQ(CellColour(1, 1, BINVEMORPNL_PERMUTATIONTABLE, Results()), 0xFFFFFF);
  for (int control : {BINVEMORPNL_LEFTDISPLAYPASS, BINVEMORPNL_RIGHTDISPLAYPASS, BINVEMORPNL_UNIFORMITYPASSLEFT,
                      BINVEMORPNL_UNIFORMITYPASSRIGHT, BINVEMORPNL_LEFTPASSMSG, BINVEMORPNL_RIGHTPASSMSG})
    EXPECT_EQ(Text(control), "Result");
  EXPECT_EQ(Colour(BINVEMORPNL_UNIFORMITYPASSLEFT), 0xFFFFFF);
  EXPECT_EQ(Colour(BINVEMORPNL_LEFTPASS), 0xFFFFFF);
  EXPECT_EQ(Colour(BINVEMORPNL_RIGHTPASS), 0xFFFFFF);

  // Done hides the results panel.
  ui::SendCtrlEvent(Results(), BINVEMORPNL_DONE, ui::event::Commit, 0, 0);
  int visible = -1;
  ui::GetPanelAttribute(Results(), ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 0);
}

// ---- the set-up panel and its file ----------------------------------------------

TEST_F(Binning, SetUpPanelDrawsDefinedBinsAndKeepsItsFile) {
  // Bin 1 the square, bin 2 starting at (0, 0), bin 3 a single vertex.
  WriteFile("BinSettings.txt", SettingsFile(80, 6, {kSquare, {{0, 0}, {1, 1}, {2, 0}}, {{7, 7}}}));
  // The panel file is read from the program's folder, never from the working folder.
  WriteFile("Binning_Vemor.panel", "not a panel file\n");
  // Bin_ShowPanel loads the set-up panel with the stored bins and reports 1 despite the stray
  // panel file in the working folder.
  ASSERT_EQ(Bin_ShowPanel(), 1);
  const int setup = Bin_PanelHandle();
  ASSERT_GT(setup, 0);
  // Two plots: the square and the single vertex at (7, 7).
  int plots = -1;
  ui::GetNumGraphPlots(setup, BINSETUP_GRAPH, &plots);
  EXPECT_EQ(plots, 2) << "the bin that starts at (0, 0) is not drawn";
  double value = 0;
  // Rows are bins and columns alternate a and b per vertex: column 2 is vertex 1's b (-5 from (-5,
  // -5)), and column 5 is vertex 3's a (5 from (5, 5)).
  ui::GetTableCellVal(setup, BINSETUP_TABLE, {2, 1}, &value);
  EXPECT_EQ(value, -5);
  ui::GetTableCellVal(setup, BINSETUP_TABLE, {5, 1}, &value);
  EXPECT_EQ(value, 5) << "bin 1, vertex 3, a";
  ui::GetCtrlVal(setup, BINSETUP_YTHRESHOLD, &value);
  EXPECT_EQ(value, 80);

  // An edited cell redraws through the table's callback; Done saves and hides.
  ui::SetTableCellVal(setup, BINSETUP_TABLE, {1, 2}, 1.5);
  // Bin 2's first vertex becomes (1.5, 0), so that bin is no longer cut at (0, 0) and adds a third
  // plot.
  ui::SendCtrlEvent(setup, BINSETUP_TABLE, ui::event::Commit, 0, 0);
  ui::GetNumGraphPlots(setup, BINSETUP_GRAPH, &plots);
  EXPECT_EQ(plots, 3);
  ui::SendCtrlEvent(setup, BINSETUP_DONE, ui::event::Commit, 0, 0);
  int visible = -1;
  ui::GetPanelAttribute(setup, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 0);
  // Saved values have six decimals and four spaces, then the zero-based key, and end with CR LF.
  EXPECT_NE(ReadFile("BinSettings.txt").find("1.500000    ;Box 1 - Point 0 a\r\n"), std::string::npos);

  // Closing saves too; loading again reads it back.
  ui::SetCtrlVal(setup, BINSETUP_UNIFORMITY, 2.25);
  // The second close finds no panel and returns 0.
  EXPECT_EQ(Bin_ClosePanel(), 1);
  EXPECT_EQ(Bin_ClosePanel(), 0);
  // Loading again reads the file that closing wrote: the new uniformity, the edited vertex and the
  // square's (-5, 5).
  ASSERT_EQ(Bin_LoadPanel(0), 1);
  EXPECT_FLOAT_EQ(Bin_GetUniformityThreshold(), 2.25f);
  EXPECT_FLOAT_EQ(Bin_Definition().box[1][0][0], 1.5f);
  EXPECT_FLOAT_EQ(Bin_Definition().box[0][3][1], 5.0f);
}

TEST_F(Binning, ASetUpPanelThatDoesNotLoadIsReportedAndTheTestRunsWithoutBins) {
  // Bins of memory zeroed by a load without a settings file.
  ASSERT_EQ(Bin_LoadPanel(0), 1);
  Bin_ClosePanel();
  // The square in this file never reaches the run: row 1 reads N/A below, as the zeroed bins give.
  WriteFile("BinSettings.txt", SettingsFile(100, 10, {kSquare}));
  // Panels are looked for outside the program's folder, so loading them fails; two answers are
  // queued for the two error popups.
  ui::SetPanelFolder(folder_.path() + "/no-panels");
  MeasureNineInside();
  ui::AppendPopupAnswer({});
  ui::AppendPopupAnswer({});
  BinTest();
  // Restores the default panel folder for what follows.
  ui::SetPanelFolder("");
  ASSERT_EQ(ui::PopupLog().size(), 2u);
  EXPECT_EQ(ui::PopupLog()[0].title, "Panel Load Error");
  EXPECT_EQ(ui::PopupLog()[1].title, "Panel Load Error");
  EXPECT_EQ(ui::PopupLog()[1].text, "Error occurred loading Binning_Vemor.uir.");
  EXPECT_EQ(Bin_PanelHandle(), 0);
  EXPECT_EQ(Result(5, 1), "N/A");
  EXPECT_EQ(Text(BINVEMORPNL_LEFTPASSMSG), "Fail");
}

TEST_F(Binning, TheResultsTableRedrawsNothingWithoutTheSetUpPanel) {
  // With no set-up panel, a commit on the results table returns 0 and loads nothing; the settings
  // getter and setter report -1.
  EXPECT_EQ(ui::SendCtrlEvent(Results(), BINVEMORPNL_TABLE, ui::event::Commit, 0, 0), 0);
  EXPECT_EQ(Bin_PanelHandle(), 0);
  EXPECT_EQ(Bin_GetPanelSettings(), -1);
  EXPECT_EQ(Bin_SetPanelSettings(), -1);
}

TEST_F(Binning, SettingsFileAsWrittenAndReadBack) {
  BinDefinition def;
  // Each key gets its own value: a is i + j/8, exact in binary, and b is -(10i + j), so any
  // mismatch points to one key.
  def.yThreshold = 120.5f;
  def.uniformityThreshold = 0.025f;
  for (int i = 0; i < kBinCount; ++i)
    for (int j = 0; j < kBinVertices; ++j) def.box[i][j][0] = i + j / 8.0f, def.box[i][j][1] = -(i * 10.0f + j);
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  Bin_WriteSettings(out, def);
  std::fclose(out);
  const std::string bytes(text, size);
  std::free(text);
  // The fixture file pins the exact text, line endings included.
  EXPECT_EQ(bytes, ReadFile(Fixture("BinSettings.txt")));

  // Read back, and a file as an operator may have left it: LF lines, a note
  // after a key, a key written into another's value, missing keys.
  BinDefinition back;
  std::FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  // The count is the two thresholds plus a and b for each of kBinCount times kBinVertices
  // vertices, 92 keys here.
  EXPECT_EQ(Bin_ReadSettings(in, &back), 2 + kBinCount * kBinVertices * 2);
  std::fclose(in);
  // memcmp over the whole struct needs every value to come back bit for bit from its six-decimal
  // text.
  EXPECT_EQ(std::memcmp(&back, &def, sizeof def), 0);

  const std::string edited =
      "3.5 ;Y Threshold To Pass   (lamp series)\n"
      "7 ;Uniformity Threshold ;Box 4 - Point 8 b\n"
      "-2.5    ;Box 0 - Point 1 b\n"
      "garbage\n"
      "9    ;Box 5 - Point 0 a\n";
  BinDefinition partial;
  partial.box[4][8][1] = 42;
  in = fmemopen(const_cast<char *>(edited.data()), edited.size(), "rb");
  EXPECT_EQ(Bin_ReadSettings(in, &partial), 3);
  std::fclose(in);
  EXPECT_FLOAT_EQ(partial.yThreshold, 3.5f);
  EXPECT_FLOAT_EQ(partial.uniformityThreshold, 0) << "the line ends with another key";
  EXPECT_FLOAT_EQ(partial.box[4][8][1], 7);
  EXPECT_FLOAT_EQ(partial.box[0][1][1], -2.5f);
}

TEST_F(Binning, KeysAreUnambiguous) {
  const auto keys = Bin_SettingsKeys();
  // 92 = 2 thresholds + 5 bins × 9 vertices × 2 coordinates.
  ASSERT_EQ(keys.size(), 92u);
  EXPECT_STREQ(keys[0], ";Y Threshold To Pass");
  EXPECT_STREQ(keys[1], ";Uniformity Threshold");
  // Bin_VertexKey maps bin, vertex and coordinate (1 for b) to an index in this table.
  EXPECT_STREQ(keys[Bin_VertexKey(2, 7, 1)], ";Box 2 - Point 7 b");
  // The checking helper returns an empty string when it finds no problem with the table.
  EXPECT_EQ(SettingsKeyTableProblem(keys), "");
}

}  // namespace
