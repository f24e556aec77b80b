/*
 * Exercises the graphics controls through the ui API on the fixture's panel: a graph with plots, a
 * log axis, annotations, zoom and pan; a table filled from arrays; a three-column tree with a
 * context menu; a canvas; controls made at run time; and printing. Most tests first check values
 * read back, then a rendered image of the control saved as an artifact, where colours are located
 * with HasColourNear and Where. Popup dialogs and menus take queued scripted answers, and the
 * printed PDFs are checked with the pdfinfo and pdftoppm command-line tools.
 */
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ui_fixture.h"

namespace {

using ui::Attr;

// Colour of the bitmap at (x, y), or the nearest pixel of `rgb` within `reach`.
bool HasColourNear(int bmp, int x, int y, int rgb, int reach) {
  // Scans the square of 2·reach+1 pixels around (x, y); with reach 1 that is the 3×3 block. A
  // failed GetBitmapPixel, such as for a point off the bitmap, is skipped rather than compared.
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      int c = -1;
      if (ui::GetBitmapPixel(bmp, x + dx, y + dy, &c) == 0 && c == rgb) return true;
    }
  return false;
}

// A bounding box folded with min and max. left and top start huge and right and bottom start at
// -1, so a box that matched nothing keeps right < 0, which Empty reports.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

template <typename Pred>
Box Where(int bmp, Pred pred) {
  // The box covers every pixel whose 0xRRGGBB colour satisfies pred; a bitmap whose size cannot be
  // read leaves w and h at 0 and gives an empty box.
  int w = 0, h = 0;
  ui::GetBitmapInfo(bmp, &w, &h);
  Box b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int c = 0;
      ui::GetBitmapPixel(bmp, x, y, &c);
      if (!pred(c)) continue;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
  return b;
}

// Red above 180 with green and blue below 90, so shaded red text such as 0xC04040 counts as well
// as pure 0xFF0000.
int Reddish(int c) { return ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90; }

class GraphicsTest : public UiTest {
 protected:
  int Snapshot(int control, const char *name, int withLabel = 0) {
    // Gets the control's image, with its label when withLabel is 1, saves it as a PNG artifact and
    // returns the handle for the caller to discard.
    int bmp = 0;
    EXPECT_EQ(ui::GetCtrlDisplayBitmap(panel_, control, withLabel, &bmp), 0);
    EXPECT_EQ(ui::SaveBitmapToFile(bmp, ArtifactPath(name).c_str(), ui::kPng), 0);
    return bmp;
  }
};

TEST_F(GraphicsTest, GraphWithTwoPlotsALogAxisAndAnAnnotation) {
  // x runs 400, 404 … 596 and y is 10^(i/10), so the blue plot passes 1000 at i = 30, where x =
  // 520, which the pixel check below uses.
  std::vector<float> x(50), y(50);
  std::vector<double> xd(50), yd(50);
  for (int i = 0; i < 50; ++i) {
    x[i] = 400.0f + 4 * i, y[i] = std::pow(10.0f, i / 10.0f);  // 1 .. 10^4.9
    xd[i] = 400.0 + 4 * i, yd[i] = 100.0;
  }
  ui::PlotStyle blue;
  blue.color = 0x0000FF;
  ui::PlotStyle red;
  red.color = 0xFF0000;
  red.marker = ui::kSquare;
  const int p1 = ui::PlotXY(panel_, MAIN_GRAPH, x.data(), y.data(), 50, blue);
  const int p2 = ui::PlotXY(panel_, MAIN_GRAPH, xd.data(), yd.data(), 50, red);
  // Plot handles are positive and grow with each plot.
  ASSERT_GT(p1, 0);
  ASSERT_GT(p2, p1);
  ASSERT_EQ(ui::SetCtrlAttribute(panel_, MAIN_GRAPH, Attr::YMapMode, ui::kLog), 0);
  ASSERT_GE(ui::AddGraphAnnotation(panel_, MAIN_GRAPH, 500, 1000, "peak"), 0);
  EXPECT_EQ(ui::SetAnnotationColor(panel_, MAIN_GRAPH, -1, 0x008000), 0);

  // Auto-scaling covers the data; the log axis runs over whole decades.
  double x0, x1, y0, y1;
  ui::GetAxisRange(panel_, MAIN_GRAPH, &x0, &x1, &y0, &y1);
  // The x range is exactly the data's 400..596; the y data from 1 to 10^4.9 is widened to the
  // whole decades 10^0..10^5.
  EXPECT_DOUBLE_EQ(x0, 400);
  EXPECT_DOUBLE_EQ(x1, 596);
  EXPECT_DOUBLE_EQ(y0, 1);
  EXPECT_DOUBLE_EQ(y1, 1e5);

  // Click coordinates and back.
  int px = 0, py = 0;
  // Data point (500, 100) maps to a pixel and back to within 2 in x and half a pixel in y.
  ASSERT_EQ(ui::GetGraphPointFromCoords(panel_, MAIN_GRAPH, 500, 100, &px, &py), 0);
  double cx = 0, cy = 0;
  ui::GetGraphCoordsFromPoint(panel_, MAIN_GRAPH, px, py, &cx, &cy);
  EXPECT_NEAR(cx, 500, 2);
  EXPECT_NEAR(std::log10(cy), 2, 0.035);  // half a pixel of 5 decades over 79 pixels
  // A negative y has no place on a log axis and is refused.
  EXPECT_EQ(ui::GetGraphPointFromCoords(panel_, MAIN_GRAPH, 500, -1, &px, &py), ui::kErrBadValue);

  const int bmp = Snapshot(MAIN_GRAPH, "graph.png");
  int w = 0, h = 0, cw = 0, ch = 0;
  ui::GetBitmapInfo(bmp, &w, &h);
  ui::GetCtrlAttribute(panel_, MAIN_GRAPH, Attr::Width, &cw);
  ui::GetCtrlAttribute(panel_, MAIN_GRAPH, Attr::Height, &ch);
  // Without its label, the image is exactly the control's size.
  EXPECT_EQ(w, cw);
  EXPECT_EQ(h, ch);
  // The flat red plot at y = 100 and the blue one where it crosses 10^3.
  ui::GetGraphPointFromCoords(panel_, MAIN_GRAPH, 450, 100, &px, &py);
  // A reach of 1 allows for one pixel of rounding in the mapping.
  EXPECT_TRUE(HasColourNear(bmp, px, py, 0xFF0000, 1));
  ui::GetGraphPointFromCoords(panel_, MAIN_GRAPH, 520, 1000, &px, &py);
  EXPECT_TRUE(HasColourNear(bmp, px, py, 0x0000FF, 1));
  // The annotation's pointer in its colour just above-right of its point.
  ui::GetGraphPointFromCoords(panel_, MAIN_GRAPH, 500, 1000, &px, &py);
  EXPECT_TRUE(HasColourNear(bmp, px + 4, py - 4, 0x008000, 1));
  ui::DiscardBitmap(bmp);

  // Deleting one plot, then all, and the annotations.
  int n = 0;
  // A deferred delete still drops the plot from the count at once; deleting the same handle again
  // gives kErrIndex, and -1 deletes every plot.
  EXPECT_EQ(ui::DeleteGraphPlot(panel_, MAIN_GRAPH, p1, ui::kDrawDeferred), 0);
  ui::GetNumGraphPlots(panel_, MAIN_GRAPH, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ui::DeleteGraphPlot(panel_, MAIN_GRAPH, p1, ui::kDrawImmediate), ui::kErrIndex);
  ui::DeleteGraphPlot(panel_, MAIN_GRAPH, -1, ui::kDrawImmediate);
  ui::GetNumGraphPlots(panel_, MAIN_GRAPH, &n);
  EXPECT_EQ(n, 0);
  ui::DeleteGraphAnnotation(panel_, MAIN_GRAPH, -1);
  ui::GetNumAnnotations(panel_, MAIN_GRAPH, &n);
  EXPECT_EQ(n, 0);
  // Plotting on a control that is not a graph gives kErrBadControl.
  EXPECT_EQ(ui::PlotXY(panel_, MAIN_TABLE, x.data(), y.data(), 50, blue), ui::kErrBadControl);
}

TEST_F(GraphicsTest, ManualRangesZoomAndPan) {
  const double x[] = {0, 10}, y[] = {0, 10};
  ui::PlotXY(panel_, MAIN_GRAPH, x, y, 2, ui::PlotStyle{});
  // The second and third values set the x range, 0 to 100, and the fifth and sixth set the y
  // range, -1 to 1, as the reads show.
  ASSERT_EQ(ui::SetAxisRange(panel_, MAIN_GRAPH, 0, 0, 100, 0, -1, 1), 0);
  double x0, x1, y0, y1;
  ui::GetAxisRange(panel_, MAIN_GRAPH, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x1, 100);
  EXPECT_EQ(y0, -1);
  // Ranges whose two ends are equal (5 to 5, 0 to 0) are refused.
  EXPECT_EQ(ui::SetAxisRange(panel_, MAIN_GRAPH, 0, 5, 5, 1, 0, 0), ui::kErrBadValue);
  // Zooming by 2 about x = 50 halves the width of 100 to 50 around that centre: 25..75.
  ui::ZoomGraph(panel_, MAIN_GRAPH, 50, 0, 2.0);
  ui::GetAxisRange(panel_, MAIN_GRAPH, &x0, &x1, &y0, &y1);
  EXPECT_DOUBLE_EQ(x0, 25);
  EXPECT_DOUBLE_EQ(x1, 75);
  // Panning by 10 moves both ends: 35..85.
  ui::PanGraph(panel_, MAIN_GRAPH, 10, 0);
  ui::GetAxisRange(panel_, MAIN_GRAPH, &x0, &x1, &y0, &y1);
  EXPECT_DOUBLE_EQ(x0, 35);
  ui::SetGraphCursor(panel_, MAIN_GRAPH, 40, 0.5);
  double cx = 0, cy = 0;
  ui::GetGraphCursor(panel_, MAIN_GRAPH, &cx, &cy);
  EXPECT_EQ(cx, 40);
  EXPECT_EQ(cy, 0.5);
}

TEST_F(GraphicsTest, TableFilledFromArrays) {
  const int t = MAIN_TABLE;
  ui::SetCtrlAttribute(panel_, t, Attr::Height, 260);
  // Four numeric columns, then one text column, where -1 appends. Rows, columns and cells count
  // from 1.
  ASSERT_EQ(ui::InsertTableColumns(panel_, t, -1, 4, ui::kCellNumeric), 0);
  ASSERT_EQ(ui::InsertTableColumns(panel_, t, -1, 1, ui::kCellString), 0);
  ASSERT_EQ(ui::InsertTableRows(panel_, t, -1, 10), 0);
  const char *labels[] = {"alpha", "beta1", "beta2", "epsilon", "note"};
  for (int c = 1; c <= 5; ++c) ui::SetTableColumnAttribute(panel_, t, c, Attr::LabelText, labels[c - 1]);
  // Column 1's cells get a range: the array value 90 is coerced to it.
  ui::SetTableColumnAttribute(panel_, t, 1, Attr::MaxValue, 80.0);
  std::vector<float> values(40);
  for (int i = 0; i < 40; ++i) values[i] = static_cast<float>(i);  // column-major: column c holds 10c..10c+9
  values[3] = 90;
  // A range is {top, left, height, width}, here rows 1..10 of columns 1..4, 40 cells. A cell is
  // {column, row}, so {2, 5} is column 2, row 5, holding 10 + 4 = 14.
  ASSERT_EQ(ui::SetTableCellRangeVals(panel_, t, {1, 1, 10, 4}, values.data(), ui::kColumnMajor), 0);
  double v = 0;
  ui::GetTableCellVal(panel_, t, {2, 5}, &v);
  EXPECT_EQ(v, 14);
  // values[3] is column 1, row 4; 90 is above column 1's maximum, so it reads back as 80.
  ui::GetTableCellVal(panel_, t, {1, 4}, &v);
  EXPECT_EQ(v, 80);  // coerced
  std::vector<double> back(40);
  // Read back row-major, the second value is row 1 of column 2.
  ASSERT_EQ(ui::GetTableCellRangeVals(panel_, t, {1, 1, 10, 4}, back.data(), ui::kRowMajor), 0);
  EXPECT_EQ(back[1], 10);  // row 1, column 2
  // Eleven rows run past the table's ten.
  EXPECT_EQ(ui::SetTableCellRangeVals(panel_, t, {1, 1, 11, 4}, values.data(), ui::kColumnMajor), ui::kErrIndex);
  EXPECT_EQ(ui::SetTableCellRangeVals(panel_, t, {1, 2, 1, 4}, values.data(), ui::kRowMajor), ui::kErrBadValue);  // crosses the text column

  EXPECT_EQ(ui::SetTableCellVal(panel_, t, {5, 1}, "Lamp"), 0);
  // A number written to a text cell is refused.
  EXPECT_EQ(ui::SetTableCellVal(panel_, t, {5, 1}, 3.0), ui::kErrBadValue);
  std::string text;
  ui::GetTableCellVal(panel_, t, {5, 1}, &text);
  EXPECT_EQ(text, "Lamp");
  // Precision 1 on column 2 makes the text reading of the value 10 come out as "10.0".
  ui::SetTableColumnAttribute(panel_, t, 2, Attr::Precision, 1);
  ui::GetTableCellVal(panel_, t, {2, 1}, &text);
  EXPECT_EQ(text, "10.0");  // a numeric cell reads as shown
  // Column 6 does not exist.
  EXPECT_EQ(ui::SetTableCellVal(panel_, t, {6, 1}, 1.0), ui::kErrIndex);

  // Widths: fitted to the widest text, and the text width in the table's font.
  int wide = 0, narrow = 0, actual = 0;
  ui::GetTextWidthInTableFont(panel_, t, "Illuminance (Lux)", &wide);
  ui::GetTextWidthInTableFont(panel_, t, "x", &narrow);
  // "Illuminance (Lux)" has 17 characters, so it is wider than five "x"s.
  EXPECT_GT(wide, narrow * 5);
  ui::SetTableCellVal(panel_, t, {5, 2}, "Illuminance (Lux)");
  ui::FitTableColumnWidth(panel_, t, 5);
  ui::GetActualColumnWidth(panel_, t, 5, &actual);
  EXPECT_GE(actual, wide);
  ui::SetTableColumnAttribute(panel_, t, 1, Attr::ColumnWidth, 50);
  ui::GetActualColumnWidth(panel_, t, 1, &actual);
  EXPECT_EQ(actual, 50);

  // {top 2, left 1, height 3, width 2}: rows 2..4 of columns 1..2.
  ui::SetTableSelection(panel_, t, {2, 1, 3, 2});
  ui::Rect sel{};
  ui::GetTableSelection(panel_, t, &sel);
  EXPECT_EQ(sel.top, 2);
  EXPECT_EQ(sel.height, 3);
  // Deleting rows keeps the rest and drops a selection that no longer fits.
  ASSERT_EQ(ui::DeleteTableRows(panel_, t, 1, 8), 0);
  int rows = 0;
  ui::GetNumTableRows(panel_, t, &rows);
  EXPECT_EQ(rows, 2);
  ui::GetTableCellVal(panel_, t, {1, 1}, &v);
  EXPECT_EQ(v, 8);
  ui::GetTableSelection(panel_, t, &sel);
  // Rows 2..4 do not exist among 2 rows, so the selection drops to height 0.
  EXPECT_EQ(sel.height, 0);
  // Back to 8 rows, so that row 3 exists for the cell attributes below.
  ui::InsertTableRows(panel_, t, -1, 6);
  ui::SetCtrlAttribute(panel_, t, Attr::EnablePopupMenu, 0);
  int popup = 1;
  ui::GetCtrlAttribute(panel_, t, Attr::EnablePopupMenu, &popup);
  EXPECT_EQ(popup, 0);

  // One yellow cell: row 3, column 2; it is drawn where that cell is.
  ui::SetTableCellAttribute(panel_, t, {2, 3}, Attr::TextBgColor, 0xFFFF00);
  ui::SetTableCellAttribute(panel_, t, {2, 3}, Attr::CellMode, ui::kIndicator);
  int mode = 0;
  ui::GetTableCellAttribute(panel_, t, {2, 3}, Attr::CellMode, &mode);
  EXPECT_EQ(mode, ui::kIndicator);
  // Row 3 is made 24 high so that the yellow box's height stands apart from the default rows.
  ui::SetTableRowAttribute(panel_, t, 3, Attr::RowHeight, 24);
  const int bmp = Snapshot(t, "table.png");
  // An exact colour match; the yellow box should span about column 2's width and 24 rows, within 2
  // pixels.
  const Box yellow = Where(bmp, [](int c) { return c == 0xFFFF00; });
  ASSERT_FALSE(yellow.Empty());
  int col1 = 0, col2 = 0;
  ui::GetActualColumnWidth(panel_, t, 1, &col1);
  ui::GetActualColumnWidth(panel_, t, 2, &col2);
  EXPECT_NEAR(yellow.right - yellow.left + 1, col2, 2);
  EXPECT_NEAR(yellow.bottom - yellow.top + 1, 24, 2);
  // Column 2 starts one column width right of column 1, row 3 below two rows of 18.
  const Box first = Where(bmp, [](int c) { return c == 0xFFFF00; });
  EXPECT_GT(first.left, col1);
  EXPECT_GT(first.top, 2 * 18);
  ui::DiscardBitmap(bmp);
}

// Set by the menu callback, so the test can see which item and control it was called for.
int g_menuItem = 0, g_menuControl = 0;
void TreeMenu(int, int control, int item, void *) {
  g_menuItem = item;
  g_menuControl = control;
}

TEST_F(GraphicsTest, TreeWithThreeColumns) {
  const int t = MAIN_TREE;
  ui::SetCtrlAttribute(panel_, t, Attr::Visible, 1);
  ui::SetCtrlAttribute(panel_, t, Attr::Width, 300);
  ui::SetCtrlAttribute(panel_, t, Attr::Height, 200);
  // Column 0 already exists and only gets a label; two more columns are appended.
  ASSERT_EQ(ui::SetTreeColumnAttribute(panel_, t, 0, Attr::LabelText, "Description"), 0);
  ASSERT_EQ(ui::InsertTreeColumn(panel_, t, -1, "Value"), 0);
  ASSERT_EQ(ui::InsertTreeColumn(panel_, t, -1, "Units"), 0);
  int n = 0;
  ui::GetNumTreeColumns(panel_, t, &n);
  EXPECT_EQ(n, 3);

  // Item numbers are places in display order. kSibling of 0 puts a top-level item after the last
  // one, so with Illuminance's children at 2 and 3, Peak Wavelength becomes 4.
  const int integ = ui::InsertTreeItem(panel_, t, ui::kSibling, 0, "Integration Time", 0);
  const int illum = ui::InsertTreeItem(panel_, t, ui::kSibling, 0, "Illuminance", 1);
  const int fc = ui::InsertTreeItem(panel_, t, ui::kChild, illum, "", 2);
  const int lux = ui::InsertTreeItem(panel_, t, ui::kChild, illum, "", 3);
  const int peak = ui::InsertTreeItem(panel_, t, ui::kSibling, 0, "Peak Wavelength", 4);
  // Item numbers are their places in the tree: children follow their parent.
  EXPECT_EQ(integ, 0);
  EXPECT_EQ(illum, 1);
  EXPECT_EQ(fc, 2);
  EXPECT_EQ(lux, 3);
  EXPECT_EQ(peak, 4);
  // A child added later to an earlier parent moves the items after it down.
  const int ms = ui::InsertTreeItem(panel_, t, ui::kChild, integ, "ms child", 5);
  EXPECT_EQ(ms, 1);
  // After the insert, Illuminance is 2, its children 3 and 4, and Peak Wavelength 5; lux's parent
  // is 2, and its value 3 moved with it.
  int parent = -2, value = 0;
  ui::GetTreeItemParent(panel_, t, 4, &parent);  // lux, moved down one
  EXPECT_EQ(parent, 2);
  ui::GetTreeItemAttribute(panel_, t, 4, Attr::ItemValue, &value);
  EXPECT_EQ(value, 3);
  // Item 42 does not exist.
  EXPECT_EQ(ui::InsertTreeItem(panel_, t, ui::kChild, 42, "x", 0), ui::kErrIndex);

  // Value and unit cells of item 0, Integration Time; its value text is red for the snapshot
  // below.
  ui::SetTreeCellText(panel_, t, 0, 1, "100.0000");
  ui::SetTreeCellText(panel_, t, 0, 2, "ms");
  ui::SetTreeCellAttribute(panel_, t, 0, 1, Attr::TextColor, 0xFF0000);
  // Item 3 is now Illuminance's first child, moved down by "ms child".
  ui::SetTreeCellText(panel_, t, 3, 1, "12.5000");
  ui::SetTreeCellText(panel_, t, 3, 2, "FootCandle");
  std::string s;
  ui::GetTreeCellText(panel_, t, 3, 2, &s);
  EXPECT_EQ(s, "FootCandle");
  ui::FitTreeColumnWidth(panel_, t, 2);
  int width = 0;
  ui::GetTreeColumnAttribute(panel_, t, 2, Attr::ColumnWidth, &width);
  EXPECT_GT(width, 40);

  // Selection iteration, hiding and making visible.
  ui::SetTreeItemAttribute(panel_, t, 2, Attr::ItemExpanded, 0);
  ui::SetTreeItemAttribute(panel_, t, 3, Attr::ItemSelected, 1);
  ui::SetTreeItemAttribute(panel_, t, 5, Attr::ItemSelected, 1);
  std::vector<int> selected;
  // Starting from -1, each call gives the next selected item after i; the loop ends on an error or
  // a negative item, here after 3 and 5.
  for (int i = -1; ui::GetNextSelectedTreeItem(panel_, t, i, &i) == 0 && i >= 0;) selected.push_back(i);
  EXPECT_EQ(selected, (std::vector<int>{3, 5}));
  // Making the hidden child visible expands its parent again.
  ui::MakeTreeItemVisible(panel_, t, 3);
  int expanded = 0;
  ui::GetTreeItemAttribute(panel_, t, 2, Attr::ItemExpanded, &expanded);
  EXPECT_EQ(expanded, 1);
  ui::SetTreeCellAttribute(panel_, t, 5, 0, Attr::CellVisible, 0);
  int visible = 1;
  ui::GetTreeCellAttribute(panel_, t, 5, 0, Attr::CellVisible, &visible);
  EXPECT_EQ(visible, 0);

  // The context menu's appended items call back with (panel, control, item, data).
  ui::InsertCtrlMenuSeparator(panel_, t);
  const int showAll = ui::NewCtrlMenuItem(panel_, t, "Show All", &TreeMenu, nullptr);
  const int hide = ui::NewCtrlMenuItem(panel_, t, "Hide Item", &TreeMenu, nullptr);
  ASSERT_GT(hide, showAll);
  // Scripted answer for the next popup, choosing "Hide Item"; RunCtrlMenu returns that item's id
  // after TreeMenu has been called.
  ui::AppendPopupAnswer({1, "Hide Item", {}});
  EXPECT_EQ(ui::RunCtrlMenu(panel_, t, 10, 10), hide);
  EXPECT_EQ(g_menuItem, hide);
  EXPECT_EQ(g_menuControl, t);
  EXPECT_EQ(ui::PopupLog().back().kind, ui::PopupKind::CtrlMenu);

  // Red text in the value column of the first row.
  const int bmp = Snapshot(t, "tree.png");
  // The red value text of item 0 lies right of column 0 (less 2 pixels for edges) and within the
  // top 60 rows.
  const Box red = Where(bmp, Reddish);
  ASSERT_FALSE(red.Empty());
  int col0 = 0;
  ui::GetTreeColumnAttribute(panel_, t, 0, Attr::ColumnWidth, &col0);
  EXPECT_GT(red.left, col0 - 2);
  EXPECT_LT(red.bottom, 60);  // the header and the first row
  ui::DiscardBitmap(bmp);

  // Columns deleted at run time; all items deleted.
  EXPECT_EQ(ui::DeleteTreeColumn(panel_, t, 2), 0);
  EXPECT_EQ(ui::DeleteTreeColumn(panel_, t, 0), ui::kErrIndex);
  ui::GetNumTreeColumns(panel_, t, &n);
  EXPECT_EQ(n, 2);
  ui::DeleteTreeItems(panel_, t);
  ui::GetNumTreeItems(panel_, t, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(GraphicsTest, CanvasWithALineTextAndABitmap) {
  const int c = MAIN_CANVAS;
  ui::SetCtrlAttribute(panel_, c, Attr::Width, 200);
  ui::SetCtrlAttribute(panel_, c, Attr::Height, 150);
  ui::SetCtrlAttribute(panel_, c, Attr::PenColor, 0x808080);
  ui::SetCtrlAttribute(panel_, c, Attr::PenWidth, 1);
  // A 1-pixel grey line along y = 140 from x = 10 to 190, then a 5-pixel black point at (50, 50),
  // then text of point size 10 with an empty font name, its bottom centre at (100, 20).
  ASSERT_EQ(ui::CanvasDrawLine(panel_, c, 10, 140, 190, 140), 0);
  ui::SetCtrlAttribute(panel_, c, Attr::PenColor, 0x000000);
  ui::SetCtrlAttribute(panel_, c, Attr::PenWidth, 5);
  ui::CanvasDrawPoint(panel_, c, 50, 50);
  ui::CanvasDrawText(panel_, c, "Dominant WL 575.3", "", 10, 100, 20, ui::kAlignBottomCentre);

  // The operations as drawn, each with its pen; a text keeps its point size apart from the pen.
  std::vector<ui::CanvasOperation> ops;
  ASSERT_EQ(ui::GetCanvasOperations(panel_, c, &ops), 0);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].type, ui::CanvasOperation::Line);
  EXPECT_EQ(ops[0].penColor, 0x808080);
  EXPECT_EQ(ops[0].x2, 190);
  EXPECT_EQ(ops[1].type, ui::CanvasOperation::Point);
  EXPECT_EQ(ops[1].penWidth, 5);
  EXPECT_EQ(ops[2].type, ui::CanvasOperation::Text);
  EXPECT_EQ(ops[2].text, "Dominant WL 575.3");
  EXPECT_EQ(ops[2].pointSize, 10);
  // The text records the pen width of 5 that was current when it was drawn, as well as its own
  // size of 10.
  EXPECT_EQ(ops[2].penWidth, 5);
  EXPECT_EQ(ops[2].align, ui::kAlignBottomCentre);
  // The numeric control is not a canvas.
  EXPECT_EQ(ui::GetCanvasOperations(panel_, MAIN_DELAY, &ops), ui::kErrBadControl);

  int rgb = -1;
  // (100, 140) is on the line, (50, 50) is inside the point, and (150, 100) is untouched
  // background.
  ASSERT_EQ(ui::GetCanvasPixel(panel_, c, 100, 140, &rgb), 0);
  EXPECT_EQ(rgb, 0x808080);
  ui::GetCanvasPixel(panel_, c, 50, 50, &rgb);
  EXPECT_EQ(rgb, 0x000000);
  ui::GetCanvasPixel(panel_, c, 150, 100, &rgb);
  EXPECT_EQ(rgb, 0xFFFFFF);

  const int bmp = Snapshot(c, "canvas.png");
  int w = 0, h = 0;
  ui::GetBitmapInfo(bmp, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  // The text sits centred above (100, 20).
  const Box text = Where(bmp, [](int v) { return v != 0xFFFFFF && v != 0x808080 && v != 0; });
  ASSERT_FALSE(text.Empty());
  EXPECT_LE(text.bottom, 21);
  EXPECT_LT(text.left, 100);
  EXPECT_GT(text.right, 100);

  // A saved BMP stretched over the lower-right quarter.
  const std::string path = ArtifactPath("canvas.bmp");
  ASSERT_EQ(ui::SaveBitmapToFile(bmp, path.c_str(), ui::kBmp), 0);
  ui::DiscardBitmap(bmp);
  int loaded = 0;
  ASSERT_EQ(ui::GetBitmapFromFile(path.c_str(), &loaded), 0);
  // Clearing whitens the canvas and empties its list of operations.
  ui::CanvasClear(panel_, c);
  ui::GetCanvasPixel(panel_, c, 100, 140, &rgb);
  EXPECT_EQ(rgb, 0xFFFFFF);
  ui::GetCanvasOperations(panel_, c, &ops);
  EXPECT_TRUE(ops.empty());
  // Rect {top 75, left 100, height 75, width 100} is the lower-right quarter of 200×150; at half
  // scale, the line's point (100, 140) lands at (100 + 50, 75 + 70) = (150, 145).
  ui::CanvasDrawBitmap(panel_, c, loaded, {75, 100, 75, 100});
  ui::GetCanvasPixel(panel_, c, 150, 145, &rgb);  // the grey line, now at 75 + 140/2
  EXPECT_EQ(rgb, 0x808080);
  ui::DiscardBitmap(loaded);

  // A control's image with its label is larger than without.
  int with = 0, hw = 0, hn = 0;
  // A withLabel of 1 includes the label, which makes the numeric control's image taller.
  ui::GetCtrlDisplayBitmap(panel_, MAIN_DELAY, 1, &with);
  const int without = Snapshot(MAIN_DELAY, "numeric.png");
  ui::GetBitmapInfo(with, nullptr, &hw);
  ui::GetBitmapInfo(without, nullptr, &hn);
  EXPECT_GT(hw, hn);
}

TEST_F(GraphicsTest, ControlsMadeAtRunTime) {
  // A text message placed at top 140, left 20 and holding "0.4"; its new id is positive.
  const int id = ui::NewCtrl(panel_, ui::Kind::TextMsg, "0.4", 140, 20);
  ASSERT_GT(id, 0);
  int top = 0, left = 0;
  ui::GetCtrlAttribute(panel_, id, Attr::Top, &top);
  ui::GetCtrlAttribute(panel_, id, Attr::Left, &left);
  EXPECT_EQ(top, 140);
  EXPECT_EQ(left, 20);
  std::string text;
  ui::GetCtrlVal(panel_, id, &text);
  EXPECT_EQ(text, "0.4");
  ui::SetCtrlAttribute(panel_, id, Attr::Top, 200);
  EXPECT_EQ(ui::DiscardCtrl(panel_, id), 0);
  // A second discard finds no such control.
  EXPECT_EQ(ui::DiscardCtrl(panel_, id), ui::kErrBadControl);
}

TEST_F(GraphicsTest, PanelPrintedToPdf) {
  const std::string pdf = ArtifactPath("panel.pdf");
  // Removed first, so the existence checks reflect only this run.
  std::remove(pdf.c_str());
  // The print dialog is a popup: cancelled, nothing is printed.
  ui::AppendPopupAnswer({0, "", {}});
  // Answer 0 cancels the dialog: kPrintCancelled and no file.
  EXPECT_EQ(ui::PrintPanel(panel_, pdf.c_str(), 1), ui::kPrintCancelled);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  ui::AppendPopupAnswer({1, "", {}});
  ASSERT_EQ(ui::PrintPanel(panel_, pdf.c_str(), 1), 0);
  EXPECT_EQ(ui::PopupLog().back().kind, ui::PopupKind::PrintDialog);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string cmd = "pdfinfo '" + pdf + "' 2>&1";
  // pclose, as the deleter, closes the pipe on any exit from the test.
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe.get())) out += buf;
  // pdfinfo prints "Pages:" and then the count; after its 6 characters, stoi skips the spaces and
  // must read 1.
  const size_t at = out.find("Pages:");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(std::stoi(out.substr(at + 6)), 1) << out;
}

// The panel goes to the printer the dialog configured: here "Print to File
// (PDF)" with the file the dialog names; a file that cannot be written is an
// error, not a silent nothing.
TEST_F(GraphicsTest, PanelPrintedWhereThePrintDialogChose) {
  const std::string pdf = ArtifactPath("panel-chosen.pdf"), png = ArtifactPath("panel-chosen");
  std::filesystem::remove(pdf);
  // The answer's third field is the file the dialog chooses; with a null path argument, that
  // choice decides where the PDF goes.
  ui::AppendPopupAnswer({1, "", {pdf}});
  ASSERT_EQ(ui::PrintPanel(panel_, nullptr, 1), 0);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // Rendered back: the page carries the panel, not a blank sheet.
  const std::string cmd = "pdftoppm -r 20 -png -singlefile '" + pdf + "' '" + png + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  int dark = 0;
  // Pixels with a grey value below 235 count as ink, and more than a twentieth of the page must be
  // dark.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 235;
  EXPECT_GT(dark, page.width() * page.height() / 20);

  // A file in a folder that does not exist gives kErrPrint.
  ui::AppendPopupAnswer({1, "", {ArtifactPath("no such folder/panel.pdf")}});
  EXPECT_EQ(ui::PrintPanel(panel_, nullptr, 1), ui::kErrPrint);
}

}  // namespace

namespace {

TEST_F(GraphicsTest, APlotReadsBackByItsHandleAsPlotted) {
  // The x and y values are exact binary fractions, so the floats read back as equal doubles.
  const float x[] = {400.5f, 401.5f, 402.5f};
  const float y[] = {1.25f, 2.5f, 5.0f};
  ui::PlotStyle thick;
  thick.color = 0x0000FF;
  thick.lineStyle = ui::kDash;
  thick.lineWidth = 3;
  const int spectrum = ui::PlotXY(panel_, MAIN_GRAPH, x, y, 3, thick);
  // A red line from (401, 1) to (401, 5); its unset style reads back as solid with width 1.
  const int line = ui::PlotLine(panel_, MAIN_GRAPH, 401, 1, 401, 5, 0xFF0000);
  ui::PlotData data;
  ASSERT_EQ(ui::GetPlotData(panel_, MAIN_GRAPH, spectrum, &data), 0);
  EXPECT_EQ(data.x, (std::vector<double>{400.5, 401.5, 402.5}));
  EXPECT_EQ(data.y, (std::vector<double>{1.25, 2.5, 5.0}));
  EXPECT_EQ(data.style.color, 0x0000FF);
  EXPECT_EQ(data.style.lineStyle, ui::kDash);
  EXPECT_EQ(data.style.lineWidth, 3);
  ASSERT_EQ(ui::GetPlotData(panel_, MAIN_GRAPH, line, &data), 0);
  EXPECT_EQ(data.x, (std::vector<double>{401, 401}));
  EXPECT_EQ(data.style.color, 0xFF0000);
  EXPECT_EQ(data.style.lineStyle, ui::kSolid);
  EXPECT_EQ(data.style.lineWidth, 1);
  // A colour changed later reads back as it is now.
  ASSERT_EQ(ui::SetPlotColor(panel_, MAIN_GRAPH, line, 0x00FF00), 0);
  ASSERT_EQ(ui::GetPlotData(panel_, MAIN_GRAPH, line, &data), 0);
  EXPECT_EQ(data.style.color, 0x00FF00);

  std::vector<int> handles;
  ASSERT_EQ(ui::GetGraphPlotHandles(panel_, MAIN_GRAPH, &handles), 0);
  // Handles are listed in plotting order; after a delete, the other plot remains and the deleted
  // handle gives kErrIndex.
  EXPECT_EQ(handles, (std::vector<int>{spectrum, line}));
  ui::DeleteGraphPlot(panel_, MAIN_GRAPH, spectrum, ui::kDrawImmediate);
  EXPECT_EQ(ui::GetPlotData(panel_, MAIN_GRAPH, spectrum, &data), ui::kErrIndex);
  ui::GetGraphPlotHandles(panel_, MAIN_GRAPH, &handles);
  EXPECT_EQ(handles, (std::vector<int>{line}));
  // The table is not a graph, so it gives kErrBadControl.
  EXPECT_EQ(ui::GetPlotData(panel_, MAIN_TABLE, line, &data), ui::kErrBadControl);
}

}  // namespace
