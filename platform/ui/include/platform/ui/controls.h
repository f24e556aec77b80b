// Graphs, tables, trees, canvases, bitmaps and panel printing.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/export.h"
#include "platform/ui/ui.h"

namespace ui {

struct Rect {
  int top, left, height, width;
};
// Table cells are addressed from 1: column x, row y.
struct Point {
  int x, y;
};

// ---- graphs -----------------------------------------------------------------
enum LineStyle : int { kSolid = 0, kDash = 1, kDot = 2, kNoLine = 3 };
enum Marker : int { kNoMarker = 0, kDotMarker = 1, kCircle = 2, kSquare = 3, kCross = 4 };
struct PlotStyle {
  int color = 0xFF0000;
  int lineStyle = kSolid;
  int lineWidth = 1;
  int marker = kNoMarker;
  int markerEvery = 1;  // a marker on every n-th point
};
// Copies n points; returns the plot handle (> 0) or an error code.
STATION_UI_API int PlotXY(int panel, int control, const float *x, const float *y, int n, const PlotStyle &style);
STATION_UI_API int PlotXY(int panel, int control, const double *x, const double *y, int n, const PlotStyle &style);
STATION_UI_API int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color);
// plot -1 deletes every plot; kDrawImmediate redraws now.
STATION_UI_API int DeleteGraphPlot(int panel, int control, int plot, int drawPolicy);
STATION_UI_API int GetNumGraphPlots(int panel, int control, int *count);
// What a plot shows: its points as plotted, colour, line style and width.
struct PlotData {
  std::vector<double> x, y;
  PlotStyle style;
};
// The plot of the handle; kErrIndex when the graph has none of it.
STATION_UI_API int GetPlotData(int panel, int control, int plot, PlotData *out);
// The handles of the graph's plots, oldest first.
STATION_UI_API int GetGraphPlotHandles(int panel, int control, std::vector<int> *handles);
STATION_UI_API int SetPlotColor(int panel, int control, int plot, int color);
STATION_UI_API int RefreshGraph(int panel, int control);
// Axis ranges: autoScale 1 follows the data, 0 uses [min, max].
STATION_UI_API int SetAxisRange(int panel, int control, int xAuto, double xMin, double xMax, int yAuto, double yMin, double yMax);
STATION_UI_API int GetAxisRange(int panel, int control, double *xMin, double *xMax, double *yMin, double *yMax);
// Annotations; index -1 addresses every annotation.
STATION_UI_API int AddGraphAnnotation(int panel, int control, double x, double y, const char *text);
STATION_UI_API int SetAnnotationColor(int panel, int control, int index, int color);
STATION_UI_API int DeleteGraphAnnotation(int panel, int control, int index);
STATION_UI_API int GetNumAnnotations(int panel, int control, int *count);
// Graph cursor, placed by a click or by code.
STATION_UI_API int SetGraphCursor(int panel, int control, double x, double y);
STATION_UI_API int GetGraphCursor(int panel, int control, double *x, double *y);
// Pixel (relative to the control) to axis coordinates and back.
STATION_UI_API int GetGraphCoordsFromPoint(int panel, int control, int px, int py, double *x, double *y);
STATION_UI_API int GetGraphPointFromCoords(int panel, int control, double x, double y, int *px, int *py);
// Zoom by `factor` (> 1 in) around (x, y) and pan by (dx, dy) axis units;
// both leave the axes on manual ranges.
STATION_UI_API int ZoomGraph(int panel, int control, double x, double y, double factor);
STATION_UI_API int PanGraph(int panel, int control, double dx, double dy);

// ---- tables -----------------------------------------------------------------
enum CellType : int { kCellNumeric = 0, kCellString = 1 };
enum ArrayOrder : int { kRowMajor = 0, kColumnMajor = 1 };
STATION_UI_API int InsertTableRows(int panel, int control, int before, int count);     // before -1: at the end
STATION_UI_API int DeleteTableRows(int panel, int control, int first, int count);      // count -1: to the end
STATION_UI_API int InsertTableColumns(int panel, int control, int before, int count, int cellType);
STATION_UI_API int DeleteTableColumns(int panel, int control, int first, int count);
STATION_UI_API int GetNumTableRows(int panel, int control, int *rows);
STATION_UI_API int GetNumTableColumns(int panel, int control, int *columns);
// Row and column attributes: LabelText, ColumnWidth / RowHeight, CellType,
// CellMode (kIndicator: read-only), Justify, MinValue, MaxValue, Precision;
// a column's label also LabelFont, LabelPointSize, LabelColor and LabelBold.
STATION_UI_API int SetTableColumnAttribute(int panel, int control, int column, Attr attr, int value);
STATION_UI_API int SetTableColumnAttribute(int panel, int control, int column, Attr attr, double value);
STATION_UI_API int SetTableColumnAttribute(int panel, int control, int column, Attr attr, const char *value);
STATION_UI_API int GetTableColumnAttribute(int panel, int control, int column, Attr attr, int *value);
STATION_UI_API int GetTableColumnAttribute(int panel, int control, int column, Attr attr, std::string *value);
STATION_UI_API int SetTableRowAttribute(int panel, int control, int row, Attr attr, int value);
STATION_UI_API int SetTableRowAttribute(int panel, int control, int row, Attr attr, const char *value);
STATION_UI_API int GetTableRowAttribute(int panel, int control, int row, Attr attr, int *value);
// Cell attributes: CellType, CellMode, Justify, TextColor, TextBgColor, MinValue, MaxValue, Precision.
STATION_UI_API int SetTableCellAttribute(int panel, int control, Point cell, Attr attr, int value);
STATION_UI_API int SetTableCellAttribute(int panel, int control, Point cell, Attr attr, double value);
STATION_UI_API int GetTableCellAttribute(int panel, int control, Point cell, Attr attr, int *value);
STATION_UI_API int GetTableCellAttribute(int panel, int control, Point cell, Attr attr, double *value);
STATION_UI_API int SetTableCellRangeAttribute(int panel, int control, Rect range, Attr attr, int value);
STATION_UI_API int SetTableCellRangeAttribute(int panel, int control, Rect range, Attr attr, double value);
// Numbers set on a numeric cell are coerced into the cell's range.
STATION_UI_API int SetTableCellVal(int panel, int control, Point cell, double value);
STATION_UI_API int SetTableCellVal(int panel, int control, Point cell, const char *value);
STATION_UI_API int GetTableCellVal(int panel, int control, Point cell, double *value);
STATION_UI_API int GetTableCellVal(int panel, int control, Point cell, std::string *value);
STATION_UI_API int SetTableCellRangeVals(int panel, int control, Rect range, const float *values, int order);
STATION_UI_API int SetTableCellRangeVals(int panel, int control, Rect range, const double *values, int order);
STATION_UI_API int GetTableCellRangeVals(int panel, int control, Rect range, float *values, int order);
STATION_UI_API int GetTableCellRangeVals(int panel, int control, Rect range, double *values, int order);
STATION_UI_API int GetTableSelection(int panel, int control, Rect *selection);
// The cell under a point of the panel (pixels from the top left of the panel
// below its menu bar, as mouse events give them): column x, row y, or {0, 0}
// over a header or the empty part of the table. Needs the view.
STATION_UI_API int GetTableCellFromPoint(int panel, int control, Point point, Point *cell);
STATION_UI_API int SetTableSelection(int panel, int control, Rect selection);
// Column widths fitted to the widest text, the width a column really has,
// and the width of a text in the table's font (pixels).
STATION_UI_API int FitTableColumnWidth(int panel, int control, int column);
STATION_UI_API int GetActualColumnWidth(int panel, int control, int column, int *width);
STATION_UI_API int GetTextWidthInTableFont(int panel, int control, const char *text, int *width);
STATION_UI_API int FitTableRowHeight(int panel, int control, int row);

// ---- trees ------------------------------------------------------------------
enum TreeRelation : int { kSibling = 0, kChild = 1 };
// Inserts after the last item of the level; returns the new item's index.
STATION_UI_API int InsertTreeItem(int panel, int control, int relation, int relativeIndex, const char *label, int value);
STATION_UI_API int DeleteTreeItems(int panel, int control);       // every item
STATION_UI_API int GetNumTreeItems(int panel, int control, int *count);
STATION_UI_API int InsertTreeColumn(int panel, int control, int index, const char *title);  // index -1: at the end
STATION_UI_API int DeleteTreeColumn(int panel, int control, int index);
STATION_UI_API int GetNumTreeColumns(int panel, int control, int *count);
STATION_UI_API int SetTreeColumnAttribute(int panel, int control, int column, Attr attr, int value);        // ColumnWidth
STATION_UI_API int SetTreeColumnAttribute(int panel, int control, int column, Attr attr, const char *value); // LabelText
STATION_UI_API int GetTreeColumnAttribute(int panel, int control, int column, Attr attr, std::string *value);
STATION_UI_API int GetTreeColumnAttribute(int panel, int control, int column, Attr attr, int *value);
STATION_UI_API int FitTreeColumnWidth(int panel, int control, int column);
STATION_UI_API int SetTreeCellText(int panel, int control, int item, int column, const char *text);
STATION_UI_API int GetTreeCellText(int panel, int control, int item, int column, std::string *text);
// Cell attributes: TextColor, CellVisible; item attributes: ItemSelected,
// ItemExpanded, Visible, ItemValue, LabelText.
STATION_UI_API int SetTreeCellAttribute(int panel, int control, int item, int column, Attr attr, int value);
STATION_UI_API int GetTreeCellAttribute(int panel, int control, int item, int column, Attr attr, int *value);
STATION_UI_API int SetTreeItemAttribute(int panel, int control, int item, Attr attr, int value);
STATION_UI_API int GetTreeItemAttribute(int panel, int control, int item, Attr attr, int *value);
// Selected items in order: from -1 gives the first; *next is -1 after the last.
STATION_UI_API int GetNextSelectedTreeItem(int panel, int control, int from, int *next);
// Expands every ancestor of the item.
STATION_UI_API int MakeTreeItemVisible(int panel, int control, int item);
STATION_UI_API int GetTreeItemParent(int panel, int control, int item, int *parent);
// The tree's image list: bitmap handles, shown at an item by index. Items
// choose theirs with the item attributes ItemImage (normal) and
// ItemSelectedImage (while selected); -1, the default, shows none, and an
// index beyond the list shows none either.
STATION_UI_API int SetTreeImageList(int panel, int control, const std::vector<int> &bitmaps);
STATION_UI_API int GetTreeImageList(int panel, int control, std::vector<int> *bitmaps);
// When the operator selects an item, the tree's callback gets
// event::SelectionChanged with the item's index as eventData1 (-1: nothing
// selected any more). Selecting from code sends nothing.

// Context menu of a table or tree: items appended at run time. The control's
// right click runs it; the chosen item's callback gets (panel, control, item, data).
STATION_UI_API int NewCtrlMenuItem(int panel, int control, const char *label, CtrlMenuCallback fn, void *callbackData);
STATION_UI_API int InsertCtrlMenuSeparator(int panel, int control);
STATION_UI_API int RunCtrlMenu(int panel, int control, int top, int left);

// ---- canvases ---------------------------------------------------------------
// Pen: SetCtrlAttribute with PenWidth, PenColor, PenFillColor; DrawPolicy
// kDrawImmediate repaints after every operation, kDrawDeferred at CanvasUpdate.
enum Align : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2, kAlignTopLeft = 3, kAlignBottomLeft = 4,
                   kAlignCentreLeft = 5, kAlignCentreRight = 6, kAlignBottomCentre = 7 };
STATION_UI_API int CanvasDrawPoint(int panel, int control, int x, int y);
STATION_UI_API int CanvasDrawLine(int panel, int control, int x1, int y1, int x2, int y2);
// The text is placed relative to (x, y) by `align`; an empty font or pointSize
// 0: the canvas's own (Attr::TextFont, Attr::TextPointSize).
STATION_UI_API int CanvasDrawText(int panel, int control, const char *text, const char *font, int pointSize, int x, int y, int align);
STATION_UI_API int CanvasDrawBitmap(int panel, int control, int bitmap, Rect destination);  // stretched into destination
STATION_UI_API int CanvasClear(int panel, int control);
STATION_UI_API int CanvasUpdate(int panel, int control);
STATION_UI_API int GetCanvasPixel(int panel, int control, int x, int y, int *rgb);
// A pen fill colour that fills nothing.
inline constexpr int kTransparent = 0x1000000;
// What a canvas holds since it was last cleared, in drawing order: the
// operations the view replays, each with the pen it was drawn with.
struct CanvasOperation {
  enum Type { Point, Line, Text, Bitmap } type = Point;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Point, Text: (x1, y1); Line: both ends
  int penWidth = 1, penColor = 0, fillColor = 0xFFFFFF;
  std::string text, font;  // Text: the font asked for, or the canvas's own
  int pointSize = 0;       // Text; 0: the system size
  int align = kAlignCentre;
  int bitmap = 0;          // Bitmap: the handle, stretched into `destination`
  Rect destination{0, 0, 0, 0};
};
STATION_UI_API int GetCanvasOperations(int panel, int control, std::vector<CanvasOperation> *operations);

// ---- bitmaps and printing -----------------------------------------------------
STATION_UI_API int GetBitmapFromFile(const char *path, int *bitmap);          // BMP or PNG
// A bitmap of width x height pixels, row by row from the top left, each
// 0xRRGGBB or kTransparent.
STATION_UI_API int NewBitmap(int width, int height, const std::vector<int> &pixels, int *bitmap);
// Images of a control (optionally with its label) and of a whole panel; drawn
// off screen, so they work for hidden panels and without a display.
STATION_UI_API int GetCtrlDisplayBitmap(int panel, int control, int withLabel, int *bitmap);
STATION_UI_API int GetPanelDisplayBitmap(int panel, int *bitmap);
enum ImageFormat : int { kBmp = 0, kPng = 1 };
STATION_UI_API int SaveBitmapToFile(int bitmap, const char *path, int format);
STATION_UI_API int GetBitmapInfo(int bitmap, int *width, int *height);
STATION_UI_API int GetBitmapPixel(int bitmap, int x, int y, int *rgb);
STATION_UI_API int DiscardBitmap(int bitmap);
// Prints a panel scaled to the page: to the default printer, or to a PDF file
// when pdfPath is given; when showDialog is 1 the print dialog comes first and
// the panel goes where it chose (a script's answer with a path: that PDF
// file). 0 when printed, kPrintCancelled when the dialog was cancelled,
// kErrPrint when nothing could be printed.
inline constexpr int kPrintCancelled = 1;
STATION_UI_API int PrintPanel(int panel, const char *pdfPath, int showDialog);

}  // namespace ui
