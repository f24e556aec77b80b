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
int PlotXY(int panel, int control, const float *x, const float *y, int n, const PlotStyle &style);
int PlotXY(int panel, int control, const double *x, const double *y, int n, const PlotStyle &style);
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color);
// plot -1 deletes every plot; kDrawImmediate redraws now.
int DeleteGraphPlot(int panel, int control, int plot, int drawPolicy);
int GetNumGraphPlots(int panel, int control, int *count);
int SetPlotColor(int panel, int control, int plot, int color);
int RefreshGraph(int panel, int control);
// Axis ranges: autoScale 1 follows the data, 0 uses [min, max].
int SetAxisRange(int panel, int control, int xAuto, double xMin, double xMax, int yAuto, double yMin, double yMax);
int GetAxisRange(int panel, int control, double *xMin, double *xMax, double *yMin, double *yMax);
// Annotations; index -1 addresses every annotation.
int AddGraphAnnotation(int panel, int control, double x, double y, const char *text);
int SetAnnotationColor(int panel, int control, int index, int color);
int DeleteGraphAnnotation(int panel, int control, int index);
int GetNumAnnotations(int panel, int control, int *count);
// Graph cursor, placed by a click or by code.
int SetGraphCursor(int panel, int control, double x, double y);
int GetGraphCursor(int panel, int control, double *x, double *y);
// Pixel (relative to the control) to axis coordinates and back.
int GetGraphCoordsFromPoint(int panel, int control, int px, int py, double *x, double *y);
int GetGraphPointFromCoords(int panel, int control, double x, double y, int *px, int *py);
// Zoom by `factor` (> 1 in) around (x, y) and pan by (dx, dy) axis units;
// both leave the axes on manual ranges.
int ZoomGraph(int panel, int control, double x, double y, double factor);
int PanGraph(int panel, int control, double dx, double dy);

// ---- tables -----------------------------------------------------------------
enum CellType : int { kCellNumeric = 0, kCellString = 1 };
enum ArrayOrder : int { kRowMajor = 0, kColumnMajor = 1 };
int InsertTableRows(int panel, int control, int before, int count);     // before -1: at the end
int DeleteTableRows(int panel, int control, int first, int count);      // count -1: to the end
int InsertTableColumns(int panel, int control, int before, int count, int cellType);
int DeleteTableColumns(int panel, int control, int first, int count);
int GetNumTableRows(int panel, int control, int *rows);
int GetNumTableColumns(int panel, int control, int *columns);
// Row and column attributes: LabelText, ColumnWidth / RowHeight, CellType,
// CellMode (kIndicator: read-only), Justify, MinValue, MaxValue, Precision.
int SetTableColumnAttribute(int panel, int control, int column, Attr attr, int value);
int SetTableColumnAttribute(int panel, int control, int column, Attr attr, double value);
int SetTableColumnAttribute(int panel, int control, int column, Attr attr, const char *value);
int GetTableColumnAttribute(int panel, int control, int column, Attr attr, int *value);
int SetTableRowAttribute(int panel, int control, int row, Attr attr, int value);
int SetTableRowAttribute(int panel, int control, int row, Attr attr, const char *value);
int GetTableRowAttribute(int panel, int control, int row, Attr attr, int *value);
// Cell attributes: CellType, CellMode, Justify, TextColor, TextBgColor, MinValue, MaxValue, Precision.
int SetTableCellAttribute(int panel, int control, Point cell, Attr attr, int value);
int SetTableCellAttribute(int panel, int control, Point cell, Attr attr, double value);
int GetTableCellAttribute(int panel, int control, Point cell, Attr attr, int *value);
int GetTableCellAttribute(int panel, int control, Point cell, Attr attr, double *value);
int SetTableCellRangeAttribute(int panel, int control, Rect range, Attr attr, int value);
// Numbers set on a numeric cell are coerced into the cell's range.
int SetTableCellVal(int panel, int control, Point cell, double value);
int SetTableCellVal(int panel, int control, Point cell, const char *value);
int GetTableCellVal(int panel, int control, Point cell, double *value);
int GetTableCellVal(int panel, int control, Point cell, std::string *value);
int SetTableCellRangeVals(int panel, int control, Rect range, const float *values, int order);
int SetTableCellRangeVals(int panel, int control, Rect range, const double *values, int order);
int GetTableCellRangeVals(int panel, int control, Rect range, float *values, int order);
int GetTableCellRangeVals(int panel, int control, Rect range, double *values, int order);
int GetTableSelection(int panel, int control, Rect *selection);
// The cell under a point of the panel (pixels from the top left of the panel
// below its menu bar, as mouse events give them): column x, row y, or {0, 0}
// over a header or the empty part of the table. Needs the view.
STATION_UI_API int GetTableCellFromPoint(int panel, int control, Point point, Point *cell);
int SetTableSelection(int panel, int control, Rect selection);
// Column widths fitted to the widest text, the width a column really has,
// and the width of a text in the table's font (pixels).
int FitTableColumnWidth(int panel, int control, int column);
int GetActualColumnWidth(int panel, int control, int column, int *width);
int GetTextWidthInTableFont(int panel, int control, const char *text, int *width);
int FitTableRowHeight(int panel, int control, int row);

// ---- trees ------------------------------------------------------------------
enum TreeRelation : int { kSibling = 0, kChild = 1 };
// Inserts after the last item of the level; returns the new item's index.
int InsertTreeItem(int panel, int control, int relation, int relativeIndex, const char *label, int value);
int DeleteTreeItems(int panel, int control);       // every item
int GetNumTreeItems(int panel, int control, int *count);
int InsertTreeColumn(int panel, int control, int index, const char *title);  // index -1: at the end
int DeleteTreeColumn(int panel, int control, int index);
int GetNumTreeColumns(int panel, int control, int *count);
int SetTreeColumnAttribute(int panel, int control, int column, Attr attr, int value);        // ColumnWidth
int SetTreeColumnAttribute(int panel, int control, int column, Attr attr, const char *value); // LabelText
int GetTreeColumnAttribute(int panel, int control, int column, Attr attr, std::string *value);
int GetTreeColumnAttribute(int panel, int control, int column, Attr attr, int *value);
int FitTreeColumnWidth(int panel, int control, int column);
int SetTreeCellText(int panel, int control, int item, int column, const char *text);
int GetTreeCellText(int panel, int control, int item, int column, std::string *text);
// Cell attributes: TextColor, CellVisible; item attributes: ItemSelected,
// ItemExpanded, Visible, ItemValue, LabelText.
int SetTreeCellAttribute(int panel, int control, int item, int column, Attr attr, int value);
int GetTreeCellAttribute(int panel, int control, int item, int column, Attr attr, int *value);
int SetTreeItemAttribute(int panel, int control, int item, Attr attr, int value);
int GetTreeItemAttribute(int panel, int control, int item, Attr attr, int *value);
// Selected items in order: from -1 gives the first; *next is -1 after the last.
int GetNextSelectedTreeItem(int panel, int control, int from, int *next);
// Expands every ancestor of the item.
int MakeTreeItemVisible(int panel, int control, int item);
int GetTreeItemParent(int panel, int control, int item, int *parent);

// Context menu of a table or tree: items appended at run time. The control's
// right click runs it; the chosen item's callback gets (panel, control, item, data).
int NewCtrlMenuItem(int panel, int control, const char *label, CtrlMenuCallback fn, void *callbackData);
int InsertCtrlMenuSeparator(int panel, int control);
int RunCtrlMenu(int panel, int control, int top, int left);

// ---- canvases ---------------------------------------------------------------
// Pen: SetCtrlAttribute with PenWidth, PenColor, PenFillColor; DrawPolicy
// kDrawImmediate repaints after every operation, kDrawDeferred at CanvasUpdate.
enum Align : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2, kAlignTopLeft = 3, kAlignBottomLeft = 4,
                   kAlignCentreLeft = 5, kAlignCentreRight = 6, kAlignBottomCentre = 7 };
int CanvasDrawPoint(int panel, int control, int x, int y);
int CanvasDrawLine(int panel, int control, int x1, int y1, int x2, int y2);
// The text is placed relative to (x, y) by `align`; an empty font or pointSize
// 0: the canvas's own (Attr::TextFont, Attr::TextPointSize).
int CanvasDrawText(int panel, int control, const char *text, const char *font, int pointSize, int x, int y, int align);
int CanvasDrawBitmap(int panel, int control, int bitmap, Rect destination);  // stretched into destination
int CanvasClear(int panel, int control);
int CanvasUpdate(int panel, int control);
int GetCanvasPixel(int panel, int control, int x, int y, int *rgb);

// ---- bitmaps and printing -----------------------------------------------------
int GetBitmapFromFile(const char *path, int *bitmap);          // BMP or PNG
// Images of a control (optionally with its label) and of a whole panel; drawn
// off screen, so they work for hidden panels and without a display.
int GetCtrlDisplayBitmap(int panel, int control, int withLabel, int *bitmap);
int GetPanelDisplayBitmap(int panel, int *bitmap);
enum ImageFormat : int { kBmp = 0, kPng = 1 };
int SaveBitmapToFile(int bitmap, const char *path, int format);
int GetBitmapInfo(int bitmap, int *width, int *height);
int GetBitmapPixel(int bitmap, int x, int y, int *rgb);
int DiscardBitmap(int bitmap);
// Prints a panel scaled to the page, after the print dialog when showDialog is
// 1: to the default printer, or to a PDF file when pdfPath is given.
int PrintPanel(int panel, const char *pdfPath, int showDialog);

}  // namespace ui
