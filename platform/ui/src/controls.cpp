// Graphs, tables, trees, canvases and control menus in the panel model.
#include <algorithm>
#include <cmath>

#include "graph_frame.h"
#include "model.h"

namespace ui {
namespace model {

namespace {
// Margins of the plot area inside a graph control (pixels): room for the
// tick labels and the axis names.
constexpr int kMarginLeft = 55, kMarginRight = 12, kMarginTop = 10, kMarginBottom = 30;

// Finds the smallest and largest finite value across every plot on one axis. On a logarithmic axis
// it skips values at or below zero, since their log is undefined. With no usable value the range
// falls back to 0..10 (linear) or 1..10 (log). On a log axis the bounds are then pushed outward to
// whole decades: values 3 and 450 give floor(log10 3)=0 and ceil(log10 450)=3, so 1..1000.
void AutoRange(const Graph &g, bool xAxis, bool log, double *lo, double *hi) {
  double a = INFINITY, b = -INFINITY;
  for (const auto &p : g.plots)
    for (double v : xAxis ? p.x : p.y) {
      if (!std::isfinite(v) || (log && v <= 0)) continue;
      a = std::min(a, v), b = std::max(b, v);
    }
  // a stays infinite only when the loop accepted no value. That happens with no plots, empty
  // plots, or only NaN or non-positive data on a log axis.
  if (!std::isfinite(a)) {
    a = log ? 1 : 0, b = log ? 10 : 10;
  } else if (a == b) {
    if (log) a /= 2, b *= 2;
    else a -= 1, b += 1;
  }
  if (log) {
    a = std::pow(10.0, std::floor(std::log10(a)));
    b = std::pow(10.0, std::ceil(std::log10(b)));
    // Keeps at least one decade between the snapped bounds so the log span used by Scale is not
    // zero.
    if (a == b) b *= 10;
  }
  *lo = a, *hi = b;
}
}  // namespace

// Builds the mapping between data values and pixels for a graph control. The plot area is the
// control's size minus the fixed margins, never below one pixel: a 400 by 300 control gives a 333
// by 260 area starting at (55, 10). A control without a graph gets only this geometry. Each axis
// takes its bounds from AutoRange when autoscaling, otherwise from the stored min and max.
GraphFrame FrameOf(const Control &c) {
  GraphFrame f;
  f.left = kMarginLeft;
  f.top = kMarginTop;
  f.width = std::max(1, c.width - kMarginLeft - kMarginRight);
  f.height = std::max(1, c.height - kMarginTop - kMarginBottom);
  if (!c.graph) return f;
  const Graph &g = *c.graph;
  f.xlog = g.x.mapMode == kLog;
  f.ylog = g.y.mapMode == kLog;
  if (g.x.autoScale) AutoRange(g, true, f.xlog, &f.x0, &f.x1);
  else f.x0 = g.x.min, f.x1 = g.x.max;
  if (g.y.autoScale) AutoRange(g, false, f.ylog, &f.y0, &f.y1);
  else f.y0 = g.y.min, f.y1 = g.y.max;
  // Stored manual bounds may be non-positive, which a log axis cannot map, so such an axis falls
  // back to 1..10.
  if (f.xlog && (f.x0 <= 0 || f.x1 <= 0)) f.x0 = 1, f.x1 = 10;
  if (f.ylog && (f.y0 <= 0 || f.y1 <= 0)) f.y0 = 1, f.y1 = 10;
  // Equal bounds would make Scale divide by zero, so the upper one is pushed one unit up.
  if (f.x0 == f.x1) f.x1 = f.x0 + 1;
  if (f.y0 == f.y1) f.y1 = f.y0 + 1;
  return f;
}

// Returns where v sits between a and b as a fraction, 0 at a and 1 at b. On a log axis the
// fraction is measured in log10 space: with a=1, b=1000 and v=10 the result is 1/3. Values outside
// a..b give fractions outside 0..1.
static double Scale(double v, double a, double b, bool log) {
  return log ? (std::log10(v) - std::log10(a)) / (std::log10(b) - std::log10(a)) : (v - a) / (b - a);
}
// Inverse of Scale: turns a fraction back into a data value, so Unscale(Scale(v)) gives v back up
// to rounding.
static double Unscale(double t, double a, double b, bool log) {
  return log ? std::pow(10.0, std::log10(a) + t * (std::log10(b) - std::log10(a))) : a + t * (b - a);
}

// The fraction is spread over width-1 pixels so x0 lands on the first column of the plot area and
// x1 on its last. With left 55, width 333 and a linear 0..10 axis, x=5 maps to 55 + 0.5*332 = 221.
double ToPixelX(const GraphFrame &f, double x) { return f.left + Scale(x, f.x0, f.x1, f.xlog) * (f.width - 1); }
// Pixel rows grow downward, so the fraction is flipped: y0 lands on the bottom row (top+height-1)
// and y1 on the top row.
double ToPixelY(const GraphFrame &f, double y) { return f.top + (1 - Scale(y, f.y0, f.y1, f.ylog)) * (f.height - 1); }
// Inverse of ToPixelX and ToPixelY. Pixel positions are measured from the control's origin,
// because the frame's left and top include the margins.
double FromPixelX(const GraphFrame &f, double px) { return Unscale((px - f.left) / (f.width - 1), f.x0, f.x1, f.xlog); }
double FromPixelY(const GraphFrame &f, double py) { return Unscale(1 - (py - f.top) / (f.height - 1), f.y0, f.y1, f.ylog); }

}  // namespace model

using namespace model;

namespace {

// Runs f through OnUi with the control and its graph. It returns FindCtrl's error when the control
// is not found, and kErrBadControl when the control has no graph. The panel and control are looked
// up again after f, so the change is reported only if both still exist. Changed runs even when f
// returned an error code, and f's result is passed back as is.
template <typename F>
int WithGraph(int panel, int control, F &&f) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->graph) return kErrBadControl;
    int r = f(*c, *c->graph);
    if (Panel *p = FindPanel(panel))
      if (Control *still = p->Find(control)) Changed(*p, *still);
    return r;
  });
}

// Shared body of both PlotXY overloads. It checks the pointers and count before entering the UI
// side, then copies n points from each array into a new plot at the end of the graph. An n of zero
// makes an empty plot. The result is the new plot's handle rather than 0.
template <typename T>
int AddPlot(int panel, int control, const T *x, const T *y, int n, const PlotStyle &style) {
  if (!x || !y || n < 0) return kErrBadValue;
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    model::Plot p;
    // Handles come from a per-graph counter that only grows. A handle freed by DeleteGraphPlot is
    // therefore never given out again, and an old handle cannot name a newer plot.
    p.handle = g.nextPlot++;
    p.x.assign(x, x + n);
    p.y.assign(y, y + n);
    p.style = style;
    g.plots.push_back(std::move(p));
    return g.plots.back().handle;
  });
}

}  // namespace

int PlotXY(int panel, int control, const float *x, const float *y, int n, const PlotStyle &style) {
  return AddPlot(panel, control, x, y, n, style);
}
int PlotXY(int panel, int control, const double *x, const double *y, int n, const PlotStyle &style) {
  return AddPlot(panel, control, x, y, n, style);
}

// Draws a segment as a two-point plot whose style is default apart from its colour. The result is
// that plot's handle, which DeleteGraphPlot accepts.
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color) {
  const double x[2] = {x1, x2}, y[2] = {y1, y2};
  PlotStyle s;
  s.color = color;
  return PlotXY(panel, control, x, y, 2, s);
}

// Removes the plot with the given handle, or every plot when the handle is -1. An unknown handle
// gives kErrIndex, and the remaining plots keep their handles.
int DeleteGraphPlot(int panel, int control, int plot, int drawPolicy) {
  (void)drawPolicy;  // the view repaints once control returns to the event loop either way
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    if (plot == -1) {
      g.plots.clear();
      return 0;
    }
    auto it = std::find_if(g.plots.begin(), g.plots.end(), [&](const model::Plot &p) { return p.handle == plot; });
    if (it == g.plots.end()) return kErrIndex;
    g.plots.erase(it);
    return 0;
  });
}

int GetNumGraphPlots(int panel, int control, int *count) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    *count = static_cast<int>(g.plots.size());
    return 0;
  });
}

// Copies the coordinates and style of the first plot with the given handle into out; kErrIndex
// when no plot has it.
int GetPlotData(int panel, int control, int plot, PlotData *out) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    for (const auto &p : g.plots)
      if (p.handle == plot) {
        *out = PlotData{p.x, p.y, p.style};
        return 0;
      }
    return kErrIndex;
  });
}

int GetGraphPlotHandles(int panel, int control, std::vector<int> *handles) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    handles->clear();
    for (const auto &p : g.plots) handles->push_back(p.handle);
    return 0;
  });
}

int SetPlotColor(int panel, int control, int plot, int color) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    for (auto &p : g.plots)
      if (p.handle == plot) {
        p.style.color = color;
        return 0;
      }
    return kErrIndex;
  });
}

// The lambda changes nothing; the call exists for WithGraph's Changed step on the control.
int RefreshGraph(int panel, int control) {
  return WithGraph(panel, control, [](Control &, Graph &) { return 0; });
}

// Both manual ranges are checked before either axis is touched, so a bad y range also leaves x
// unchanged. A manual range needs min strictly below max, and NaN bounds fail that comparison too.
// For an autoscaled axis, the min and max arguments are ignored and the stored bounds stay as they
// were.
int SetAxisRange(int panel, int control, int xAuto, double xMin, double xMax, int yAuto, double yMin, double yMax) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    if ((!xAuto && !(xMin < xMax)) || (!yAuto && !(yMin < yMax))) return kErrBadValue;
    g.x.autoScale = xAuto != 0;
    g.y.autoScale = yAuto != 0;
    if (!xAuto) g.x.min = xMin, g.x.max = xMax;
    if (!yAuto) g.y.min = yMin, g.y.max = yMax;
    return 0;
  });
}

// Reports the bounds FrameOf computes, not the stored ones. An autoscaled axis therefore gives its
// computed range, with log axes rounded to decades. Null output pointers are skipped.
int GetAxisRange(int panel, int control, double *xMin, double *xMax, double *yMin, double *yMax) {
  return WithGraph(panel, control, [&](Control &c, Graph &) {
    GraphFrame f = FrameOf(c);
    if (xMin) *xMin = f.x0;
    if (xMax) *xMax = f.x1;
    if (yMin) *yMin = f.y0;
    if (yMax) *yMax = f.y1;
    return 0;
  });
}

// An annotation's index is its position in the list, and that index is returned here. New
// annotations start black, and a null text is stored as empty.
int AddGraphAnnotation(int panel, int control, double x, double y, const char *text) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    g.annotations.push_back({x, y, text ? text : "", 0x000000});
    return static_cast<int>(g.annotations.size()) - 1;
  });
}

// Index -1 recolours every annotation; any other index must name an existing one.
int SetAnnotationColor(int panel, int control, int index, int color) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    if (index == -1) {
      for (auto &a : g.annotations) a.color = color;
      return 0;
    }
    if (index < 0 || index >= static_cast<int>(g.annotations.size())) return kErrIndex;
    g.annotations[index].color = color;
    return 0;
  });
}

// Index -1 removes them all. Erasing one shifts the index of every later annotation down by one.
int DeleteGraphAnnotation(int panel, int control, int index) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    if (index == -1) {
      g.annotations.clear();
      return 0;
    }
    if (index < 0 || index >= static_cast<int>(g.annotations.size())) return kErrIndex;
    g.annotations.erase(g.annotations.begin() + index);
    return 0;
  });
}

int GetNumAnnotations(int panel, int control, int *count) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    *count = static_cast<int>(g.annotations.size());
    return 0;
  });
}

int SetGraphCursor(int panel, int control, double x, double y) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    g.cursorX = x, g.cursorY = y;
    return 0;
  });
}

int GetGraphCursor(int panel, int control, double *x, double *y) {
  return WithGraph(panel, control, [&](Control &, Graph &g) {
    *x = g.cursorX, *y = g.cursorY;
    return 0;
  });
}

// Converts using the frame as it is now, so the answer follows autoscaling and zooming.
int GetGraphCoordsFromPoint(int panel, int control, int px, int py, double *x, double *y) {
  return WithGraph(panel, control, [&](Control &c, Graph &) {
    GraphFrame f = FrameOf(c);
    *x = FromPixelX(f, px);
    *y = FromPixelY(f, py);
    return 0;
  });
}

int GetGraphPointFromCoords(int panel, int control, double x, double y, int *px, int *py) {
  return WithGraph(panel, control, [&](Control &c, Graph &) {
    GraphFrame f = FrameOf(c);
    // log10 of a value at or below zero is undefined, so such a point on a log axis has no pixel
    // position.
    if ((f.xlog && x <= 0) || (f.ylog && y <= 0)) return kErrBadValue;
    *px = static_cast<int>(std::lround(ToPixelX(f, x)));
    *py = static_cast<int>(std::lround(ToPixelY(f, y)));
    return 0;
  });
}

// Zooms around the data point (x, y) by dividing each bound's distance from that point by factor.
// Factor 2 halves the visible span, and 0.5 doubles it. A linear axis 0..10 zoomed by 2 at 4
// becomes 2..7; a log axis gets the same treatment in its exponents.
int ZoomGraph(int panel, int control, double x, double y, double factor) {
  if (!(factor > 0)) return kErrBadValue;
  return WithGraph(panel, control, [&](Control &c, Graph &g) {
    GraphFrame f = FrameOf(c);
    auto zoom = [&](Axis &a, double lo, double hi, double at, bool log) {
      if (log) {
        double l = std::log10(lo), h = std::log10(hi), m = std::log10(at);
        a.min = std::pow(10.0, m - (m - l) / factor), a.max = std::pow(10.0, m + (h - m) / factor);
      } else {
        a.min = at - (at - lo) / factor, a.max = at + (hi - at) / factor;
      }
      // Turning autoscale off makes the zoomed range stick; otherwise FrameOf would recompute it
      // from the data.
      a.autoScale = false;
    };
    zoom(g.x, f.x0, f.x1, x, f.xlog);
    zoom(g.y, f.y0, f.y1, y, f.ylog);
    return 0;
  });
}

// Shifts both axes by dx and dy in data units and fixes them as manual ranges; the shift is added
// even on a log axis. If that puts a log axis's lower bound at zero or below, every bound goes
// back to the range shown before the pan and kErrBadValue is returned. Both axes then stay manual
// at that former range.
int PanGraph(int panel, int control, double dx, double dy) {
  return WithGraph(panel, control, [&](Control &c, Graph &g) {
    GraphFrame f = FrameOf(c);
    auto fix = [](Axis &a, double lo, double hi) { a.autoScale = false, a.min = lo, a.max = hi; };
    fix(g.x, f.x0 + dx, f.x1 + dx);
    fix(g.y, f.y0 + dy, f.y1 + dy);
    if ((f.xlog && g.x.min <= 0) || (f.ylog && g.y.min <= 0)) {
      g.x.min = f.x0, g.x.max = f.x1, g.y.min = f.y0, g.y.max = f.y1;
      return kErrBadValue;
    }
    return 0;
  });
}

// ---- tables ---------------------------------------------------------------------------
namespace {

// Table counterpart of WithGraph: finds the control, requires a table, runs f, then reports the
// change whatever f returned.
template <typename F>
int WithTable(int panel, int control, F &&f) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->table) return kErrBadControl;
    int r = f(*c, *c->table);
    Changed(*FindPanel(panel), *c);
    return r;
  });
}

// Table positions are 1-based, with x the column and y the row.
bool InRange(const Table &t, Point p) {
  return p.y >= 1 && p.y <= static_cast<int>(t.rows.size()) && p.x >= 1 && p.x <= static_cast<int>(t.columns.size());
}

// A range must span at least one cell each way, with its top-left and bottom-right corners inside
// the table. For 5 rows and 3 columns, left 2, top 1, width 2, height 3 has corners (2,1) and
// (3,3) and passes. Width 3 would reach column 4 and fail.
bool RangeOk(const Table &t, Rect r) {
  return r.height >= 1 && r.width >= 1 && InRange(t, {r.left, r.top}) &&
         InRange(t, {r.left + r.width - 1, r.top + r.height - 1});
}

// NaN is stored as 0 in every mode. Only cells in coerce mode are clamped to their min and max.
double CoerceCell(const Cell &c, double v) {
  if (std::isnan(v)) v = 0;
  return c.checkRange == kCoerce ? std::clamp(v, c.min, c.max) : v;
}

// A selection that no longer fits after a deletion is cleared rather than shrunk.
void ClampSelection(Table &t) {
  if (!RangeOk(t, t.selection)) t.selection = {0, 0, 0, 0};
}

// Writes one cell attribute from a double, truncating for integer fields. Changing the limits or
// the range mode re-runs CoerceCell on the stored number, so a coerce cell holding 50 that gets
// max 10 now holds 10. Precision is kept within 0..15, and only the coerce and ignore modes are
// accepted. The result depends only on attr and value, never on the cell.
int SetCellAttr(Cell &cell, Attr attr, double value) {
  switch (attr) {
    case Attr::CellType: cell.type = static_cast<int>(value); break;
    case Attr::CellMode: cell.mode = static_cast<int>(value); break;
    case Attr::Justify: cell.justify = static_cast<int>(value); break;
    case Attr::TextColor: cell.textColor = static_cast<int>(value); break;
    case Attr::TextBgColor: cell.bgColor = static_cast<int>(value); break;
    case Attr::MinValue: cell.min = value; cell.num = CoerceCell(cell, cell.num); break;
    case Attr::MaxValue: cell.max = value; cell.num = CoerceCell(cell, cell.num); break;
    case Attr::Precision: cell.precision = std::clamp(static_cast<int>(value), 0, 15); break;
    case Attr::CheckRange:
      if (value != static_cast<double>(kCoerce) && value != static_cast<double>(kIgnore)) return kErrBadValue;
      cell.checkRange = static_cast<int>(value);
      cell.num = CoerceCell(cell, cell.num);
      break;
    default: return kErrBadAttribute;
  }
  return 0;
}

int GetCellAttr(const Cell &cell, Attr attr, double *value) {
  switch (attr) {
    case Attr::CellType: *value = cell.type; break;
    case Attr::CellMode: *value = cell.mode; break;
    case Attr::Justify: *value = cell.justify; break;
    case Attr::TextColor: *value = cell.textColor; break;
    case Attr::TextBgColor: *value = cell.bgColor; break;
    case Attr::MinValue: *value = cell.min; break;
    case Attr::MaxValue: *value = cell.max; break;
    case Attr::Precision: *value = cell.precision; break;
    case Attr::CheckRange: *value = cell.checkRange; break;
    default: return kErrBadAttribute;
  }
  return 0;
}

// Returns the text a cell shows. String cells give their stored string. Numeric cells give fixed
// notation at the cell's precision, so 3.14159 at precision 2 reads "3.14".
std::string CellText(const Cell &c) {
  if (c.type == kCellString) return c.str;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", c.precision, c.num);
  return buf;
}

}  // namespace

// Inserts count rows so that the first new one has index before; -1 or n+1 appends. Each new cell
// copies its column's prototype, taking that column's type and attributes.
int InsertTableRows(int panel, int control, int before, int count) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    const int n = static_cast<int>(t.rows.size());
    if (before == -1) before = n + 1;
    if (before < 1 || before > n + 1 || count < 0) return kErrIndex;
    std::vector<Cell> row;
    for (auto &col : t.columns) row.push_back(col.proto);
    // rows and cells are parallel per-row vectors, so both grow at the same place to stay aligned.
    t.rows.insert(t.rows.begin() + (before - 1), count, Row{});
    t.cells.insert(t.cells.begin() + (before - 1), count, row);
    return 0;
  });
}

// Removes count rows starting at first. A negative count, or one running past the end, is cut to
// what remains: with 5 rows, first 4 and count 10 remove rows 4 and 5. On an empty table, count -1
// is a successful no-op, while any other call fails because no first row is valid.
int DeleteTableRows(int panel, int control, int first, int count) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    const int n = static_cast<int>(t.rows.size());
    if (n == 0 && count == -1) return 0;
    if (first < 1 || first > n) return kErrIndex;
    if (count < 0 || first - 1 + count > n) count = n - first + 1;
    t.rows.erase(t.rows.begin() + (first - 1), t.rows.begin() + (first - 1 + count));
    t.cells.erase(t.cells.begin() + (first - 1), t.cells.begin() + (first - 1 + count));
    ClampSelection(t);
    return 0;
  });
}

// New columns take the table's range-check mode. Any cell type other than string becomes numeric;
// strings are left-justified and numbers right-justified. The prototype is copied into every row
// at the same position, so each row keeps one cell per column.
int InsertTableColumns(int panel, int control, int before, int count, int cellType) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    const int n = static_cast<int>(t.columns.size());
    if (before == -1) before = n + 1;
    if (before < 1 || before > n + 1 || count < 0) return kErrIndex;
    Column col;
    col.proto.checkRange = t.checkRange;
    col.proto.type = cellType == kCellString ? kCellString : kCellNumeric;
    col.proto.justify = cellType == kCellString ? kLeft : kRight;
    t.columns.insert(t.columns.begin() + (before - 1), count, col);
    for (auto &row : t.cells) row.insert(row.begin() + (before - 1), count, col.proto);
    return 0;
  });
}

int DeleteTableColumns(int panel, int control, int first, int count) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    const int n = static_cast<int>(t.columns.size());
    if (n == 0 && count == -1) return 0;
    if (first < 1 || first > n) return kErrIndex;
    if (count < 0 || first - 1 + count > n) count = n - first + 1;
    t.columns.erase(t.columns.begin() + (first - 1), t.columns.begin() + (first - 1 + count));
    for (auto &row : t.cells) row.erase(row.begin() + (first - 1), row.begin() + (first - 1 + count));
    ClampSelection(t);
    return 0;
  });
}

int GetNumTableRows(int panel, int control, int *rows) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    *rows = static_cast<int>(t.rows.size());
    return 0;
  });
}

int GetNumTableColumns(int panel, int control, int *columns) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    *columns = static_cast<int>(t.columns.size());
    return 0;
  });
}

// Width is handled first, then label-style attributes through SetLabelStyle. Any result from it
// other than kErrBadAttribute means the attribute was claimed, and that result is returned.
int SetTableColumnAttribute(int panel, int control, int column, Attr attr, double value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (column < 1 || column > static_cast<int>(t.columns.size())) return kErrIndex;
    Column &col = t.columns[column - 1];
    if (attr == Attr::ColumnWidth || attr == Attr::Width) {
      col.width = std::max(1, static_cast<int>(value));
      return 0;
    }
    // Label-style values are integers, so the double is rounded to the nearest one rather than
    // truncated.
    if (const int r = SetLabelStyle(col.labelStyle, attr, static_cast<int>(std::lround(value))); r != kErrBadAttribute)
      return r;
    // The prototype is written first, so a rejected attribute or value fails before any cell
    // changes. The per-cell results go unchecked because SetCellAttr's outcome depends only on
    // attr and value, which the prototype already accepted.
    int r = SetCellAttr(col.proto, attr, value);
    if (r != 0) return r;
    for (auto &row : t.cells) SetCellAttr(row[column - 1], attr, value);
    return 0;
  });
}

int SetTableColumnAttribute(int panel, int control, int column, Attr attr, int value) {
  return SetTableColumnAttribute(panel, control, column, attr, static_cast<double>(value));
}

int SetTableColumnAttribute(int panel, int control, int column, Attr attr, const char *value) {
  if (!value) return kErrBadValue;
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (column < 1 || column > static_cast<int>(t.columns.size())) return kErrIndex;
    Column &col = t.columns[column - 1];
    if (attr == Attr::LabelFont) col.labelStyle.font = value;
    else if (attr == Attr::LabelText || attr == Attr::ColumnLabelText) col.label = value;
    else return kErrBadAttribute;
    return 0;
  });
}

int GetTableColumnAttribute(int panel, int control, int column, Attr attr, std::string *value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (column < 1 || column > static_cast<int>(t.columns.size())) return kErrIndex;
    const Column &col = t.columns[column - 1];
    if (attr == Attr::LabelFont) *value = col.labelStyle.font;
    else if (attr == Attr::LabelText || attr == Attr::ColumnLabelText) *value = col.label;
    else return kErrBadAttribute;
    return 0;
  });
}

// Cell attributes are read from the column prototype, so a cell changed on its own is not
// reflected. The double is truncated to int.
int GetTableColumnAttribute(int panel, int control, int column, Attr attr, int *value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (column < 1 || column > static_cast<int>(t.columns.size())) return kErrIndex;
    if (attr == Attr::ColumnWidth || attr == Attr::Width) {
      *value = t.columns[column - 1].width;
      return 0;
    }
    if (const int r = GetLabelStyle(t.columns[column - 1].labelStyle, attr, value); r != kErrBadAttribute) return r;
    double d = 0;
    int r = GetCellAttr(t.columns[column - 1].proto, attr, &d);
    if (r == 0) *value = static_cast<int>(d);
    return r;
  });
}

// Height is kept at 1 or more; any other attribute goes to each cell of the row. A rejection comes
// on the first cell, before any is changed. A table with no columns returns 0 for any attribute.
int SetTableRowAttribute(int panel, int control, int row, Attr attr, int value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (row < 1 || row > static_cast<int>(t.rows.size())) return kErrIndex;
    if (attr == Attr::RowHeight || attr == Attr::Height) {
      t.rows[row - 1].height = std::max(1, value);
      return 0;
    }
    for (auto &cell : t.cells[row - 1]) {
      int r = SetCellAttr(cell, attr, value);
      if (r != 0) return r;
    }
    return 0;
  });
}

int SetTableRowAttribute(int panel, int control, int row, Attr attr, const char *value) {
  if (!value) return kErrBadValue;
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (row < 1 || row > static_cast<int>(t.rows.size())) return kErrIndex;
    if (attr != Attr::LabelText && attr != Attr::RowLabelText) return kErrBadAttribute;
    t.rows[row - 1].label = value;
    return 0;
  });
}

int GetTableRowAttribute(int panel, int control, int row, Attr attr, int *value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (row < 1 || row > static_cast<int>(t.rows.size())) return kErrIndex;
    if (attr != Attr::RowHeight && attr != Attr::Height) return kErrBadAttribute;
    *value = t.rows[row - 1].height;
    return 0;
  });
}

int SetTableCellAttribute(int panel, int control, Point cell, Attr attr, double value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!InRange(t, cell)) return kErrIndex;
    return SetCellAttr(t.cells[cell.y - 1][cell.x - 1], attr, value);
  });
}

int SetTableCellAttribute(int panel, int control, Point cell, Attr attr, int value) {
  return SetTableCellAttribute(panel, control, cell, attr, static_cast<double>(value));
}

int GetTableCellAttribute(int panel, int control, Point cell, Attr attr, double *value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!InRange(t, cell)) return kErrIndex;
    return GetCellAttr(t.cells[cell.y - 1][cell.x - 1], attr, value);
  });
}

int GetTableCellAttribute(int panel, int control, Point cell, Attr attr, int *value) {
  double d = 0;
  int r = GetTableCellAttribute(panel, control, cell, attr, &d);
  if (r == 0) *value = static_cast<int>(d);
  return r;
}

int SetTableCellRangeAttribute(int panel, int control, Rect range, Attr attr, int value) {
  return SetTableCellRangeAttribute(panel, control, range, attr, static_cast<double>(value));
}

// Applies one attribute to every cell of the range, row by row. Any rejection happens on the first
// cell, so either the whole range changes or none of it does.
int SetTableCellRangeAttribute(int panel, int control, Rect range, Attr attr, double value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!RangeOk(t, range)) return kErrIndex;
    for (int r = range.top; r < range.top + range.height; ++r)
      for (int c = range.left; c < range.left + range.width; ++c) {
        int e = SetCellAttr(t.cells[r - 1][c - 1], attr, value);
        if (e != 0) return e;
      }
    return 0;
  });
}

// Only numeric cells accept a number, and the value passes through CoerceCell.
int SetTableCellVal(int panel, int control, Point cell, double value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!InRange(t, cell)) return kErrIndex;
    Cell &c = t.cells[cell.y - 1][cell.x - 1];
    if (c.type != kCellNumeric) return kErrBadValue;
    c.num = CoerceCell(c, value);
    return 0;
  });
}

// Only string cells accept text; a numeric cell refuses it rather than parsing it.
int SetTableCellVal(int panel, int control, Point cell, const char *value) {
  if (!value) return kErrBadValue;
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!InRange(t, cell)) return kErrIndex;
    Cell &c = t.cells[cell.y - 1][cell.x - 1];
    if (c.type != kCellString) return kErrBadValue;
    c.str = value;
    return 0;
  });
}

int GetTableCellVal(int panel, int control, Point cell, double *value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!InRange(t, cell)) return kErrIndex;
    const Cell &c = t.cells[cell.y - 1][cell.x - 1];
    if (c.type != kCellNumeric) return kErrBadValue;
    *value = c.num;
    return 0;
  });
}

int GetTableCellVal(int panel, int control, Point cell, std::string *value) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!InRange(t, cell)) return kErrIndex;
    // A numeric cell reads as the text it shows.
    *value = CellText(t.cells[cell.y - 1][cell.x - 1]);
    return 0;
  });
}

namespace {
// Writes a block from a flat array of width*height values. Row-major order walks each row in turn,
// column-major each column. In a range 2 rows high and 3 wide, row 1 column 0 is element 3
// row-major and element 1 column-major. Any order other than kColumnMajor is taken as row-major.
template <typename T>
int SetRange(int panel, int control, Rect range, const T *values, int order) {
  if (!values) return kErrBadValue;
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!RangeOk(t, range)) return kErrIndex;
    // Refuse the whole range before writing any of it.
    for (int r = 0; r < range.height; ++r)
      for (int c = 0; c < range.width; ++c)
        if (t.cells[range.top - 1 + r][range.left - 1 + c].type != kCellNumeric) return kErrBadValue;
    for (int r = 0; r < range.height; ++r)
      for (int c = 0; c < range.width; ++c) {
        Cell &cell = t.cells[range.top - 1 + r][range.left - 1 + c];
        cell.num = CoerceCell(cell, values[order == kColumnMajor ? c * range.height + r : r * range.width + c]);
      }
    return 0;
  });
}
// Reads a block with SetRange's ordering rules. There is no pre-check: a non-numeric cell stops it
// with kErrBadValue after earlier elements were already written.
template <typename T>
int GetRange(int panel, int control, Rect range, T *values, int order) {
  if (!values) return kErrBadValue;
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (!RangeOk(t, range)) return kErrIndex;
    for (int r = 0; r < range.height; ++r)
      for (int c = 0; c < range.width; ++c) {
        const Cell &cell = t.cells[range.top - 1 + r][range.left - 1 + c];
        if (cell.type != kCellNumeric) return kErrBadValue;
        values[order == kColumnMajor ? c * range.height + r : r * range.width + c] = static_cast<T>(cell.num);
      }
    return 0;
  });
}
}  // namespace

int SetTableCellRangeVals(int panel, int control, Rect range, const float *values, int order) {
  return SetRange(panel, control, range, values, order);
}
int SetTableCellRangeVals(int panel, int control, Rect range, const double *values, int order) {
  return SetRange(panel, control, range, values, order);
}
int GetTableCellRangeVals(int panel, int control, Rect range, float *values, int order) {
  return GetRange(panel, control, range, values, order);
}
int GetTableCellRangeVals(int panel, int control, Rect range, double *values, int order) {
  return GetRange(panel, control, range, values, order);
}

int GetTableSelection(int panel, int control, Rect *selection) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    *selection = t.selection;
    return 0;
  });
}

// Zero width and height clears the selection; anything else must lie fully inside the table.
int SetTableSelection(int panel, int control, Rect selection) {
  return WithTable(panel, control, [&](Control &, Table &t) {
    if (selection.height == 0 && selection.width == 0) {
      t.selection = {0, 0, 0, 0};
      return 0;
    }
    if (!RangeOk(t, selection)) return kErrIndex;
    t.selection = selection;
    return 0;
  });
}

// Asks the current view for the text's pixel width in the control. Without a view it estimates 7
// pixels per byte, so "abc" counts 21.
static int Measure(int panel, Control &c, const std::string &text) {
  if (View *v = CurrentView()) return v->TextWidth(*FindPanel(panel), c, text);
  return static_cast<int>(text.size()) * 7;  // no display: an average glyph width
}

// Widest of the label and every cell's shown text, plus 8 pixels; numeric cells are measured as
// CellText formats them.
int FitTableColumnWidth(int panel, int control, int column) {
  return WithTable(panel, control, [&](Control &c, Table &t) {
    if (column < 1 || column > static_cast<int>(t.columns.size())) return kErrIndex;
    int w = Measure(panel, c, t.columns[column - 1].label);
    for (auto &row : t.cells) w = std::max(w, Measure(panel, c, CellText(row[column - 1])));
    t.columns[column - 1].width = w + 8;  // room for the cell's frame and padding
    return 0;
  });
}

int GetActualColumnWidth(int panel, int control, int column, int *width) {
  return GetTableColumnAttribute(panel, control, column, Attr::ColumnWidth, width);
}

int GetTextWidthInTableFont(int panel, int control, const char *text, int *width) {
  if (!text) return kErrBadValue;
  return WithTable(panel, control, [&](Control &c, Table &) {
    *width = Measure(panel, c, text);
    return 0;
  });
}

// Counts each cell string's lines (newlines plus one) and sizes the row for the tallest. The
// height is lines times twice the point size, or times 16 without one, plus 4. With point size 10
// and a cell holding two newlines, that gives 3*20+4 = 64.
int FitTableRowHeight(int panel, int control, int row) {
  return WithTable(panel, control, [&](Control &c, Table &t) {
    if (row < 1 || row > static_cast<int>(t.rows.size())) return kErrIndex;
    int lines = 1;
    for (auto &cell : t.cells[row - 1])
      lines = std::max(lines, 1 + static_cast<int>(std::count(cell.str.begin(), cell.str.end(), '\n')));
    t.rows[row - 1].height = lines * (c.pointSize > 0 ? c.pointSize * 2 : 16) + 4;
    return 0;
  });
}

// ---- trees ------------------------------------------------------------------------------
namespace {

template <typename F>
int WithTree(int panel, int control, F &&f) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->tree) return kErrBadControl;
    int r = f(*c, *c->tree);
    Changed(*FindPanel(panel), *c);
    return r;
  });
}

// Items sit in one flat vector in depth-first order, each followed directly by all its
// descendants. parent is the parent's index, or -1 at top level.
bool ItemOk(const Tree &t, int item) { return item >= 0 && item < static_cast<int>(t.items.size()); }

// One past the last descendant of `item`.
int SubtreeEnd(const Tree &t, int item) {
  // Walks forward while the next item has item among its ancestors, which relies on descendants
  // following their ancestor. With items 0 (top), 1 (child of 0), 2 (child of 1) and 3 (top), item
  // 0's end is 3.
  int end = item + 1;
  while (end < static_cast<int>(t.items.size())) {
    int p = t.items[end].parent;
    while (p != -1 && p != item) p = t.items[p].parent;
    if (p != item) break;
    ++end;
  }
  return end;
}

}  // namespace

// kChild makes the new item the last child of relativeIndex. Any other relation uses relativeIndex
// only to pick a level, and the item becomes that level's last sibling. On an empty tree a
// non-child insert ignores relativeIndex. The label goes into the column-0 cell, and the result is
// the new index.
int InsertTreeItem(int panel, int control, int relation, int relativeIndex, const char *label, int value) {
  if (!label) return kErrBadValue;
  return WithTree(panel, control, [&](Control &, Tree &t) {
    int parent = -1;
    if (relation == kChild) {
      if (!ItemOk(t, relativeIndex)) return kErrIndex;
      parent = relativeIndex;
    } else if (!t.items.empty()) {
      if (!ItemOk(t, relativeIndex)) return kErrIndex;
      parent = t.items[relativeIndex].parent;
    }
    // After the last item of the level: the end of the parent's subtree.
    int at = parent == -1 ? static_cast<int>(t.items.size()) : SubtreeEnd(t, parent);
    TreeItem item;
    item.parent = parent;
    item.value = value;
    item.cells.resize(t.columns.size());
    item.cells[0].text = label;
    // Items at or after at move down one place, so parent links pointing there are bumped; indices
    // held by callers shift the same way. The new item is inserted afterwards, and its own parent
    // always lies before at.
    for (auto &it : t.items)
      if (it.parent >= at) ++it.parent;
    t.items.insert(t.items.begin() + at, std::move(item));
    return at;
  });
}

int DeleteTreeItems(int panel, int control) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    t.items.clear();
    return 0;
  });
}

int GetNumTreeItems(int panel, int control, int *count) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    *count = static_cast<int>(t.items.size());
    return 0;
  });
}

// New columns are 100 wide; -1 appends. Every item gets an empty cell at the same position.
int InsertTreeColumn(int panel, int control, int index, const char *title) {
  if (!title) return kErrBadValue;
  return WithTree(panel, control, [&](Control &, Tree &t) {
    const int n = static_cast<int>(t.columns.size());
    if (index == -1) index = n;
    if (index < 1 || index > n) return kErrIndex;  // column 0 is the items' own
    t.columns.insert(t.columns.begin() + index, TreeColumn{title, 100});
    for (auto &it : t.items) it.cells.insert(it.cells.begin() + index, TreeCell{});
    return 0;
  });
}

// Valid indices run from 1 to count-1, so column 0 can never be removed.
int DeleteTreeColumn(int panel, int control, int index) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (index < 1 || index >= static_cast<int>(t.columns.size())) return kErrIndex;
    t.columns.erase(t.columns.begin() + index);
    for (auto &it : t.items) it.cells.erase(it.cells.begin() + index);
    return 0;
  });
}

int GetNumTreeColumns(int panel, int control, int *count) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    *count = static_cast<int>(t.columns.size());
    return 0;
  });
}

int SetTreeColumnAttribute(int panel, int control, int column, Attr attr, int value) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    if (attr != Attr::ColumnWidth && attr != Attr::Width) return kErrBadAttribute;
    t.columns[column].width = std::max(1, value);
    return 0;
  });
}

int SetTreeColumnAttribute(int panel, int control, int column, Attr attr, const char *value) {
  if (!value) return kErrBadValue;
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    if (attr != Attr::LabelText && attr != Attr::ColumnLabelText) return kErrBadAttribute;
    t.columns[column].title = value;
    return 0;
  });
}

int GetTreeColumnAttribute(int panel, int control, int column, Attr attr, std::string *value) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    if (attr != Attr::LabelText && attr != Attr::ColumnLabelText) return kErrBadAttribute;
    *value = t.columns[column].title;
    return 0;
  });
}

int GetTreeColumnAttribute(int panel, int control, int column, Attr attr, int *value) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    if (attr != Attr::ColumnWidth && attr != Attr::Width) return kErrBadAttribute;
    *value = t.columns[column].width;
    return 0;
  });
}

// Width is the widest of the title and every item's cell text, plus 12. Column 0 adds 20 pixels
// per depth level, counting the item's own level. An item two levels below the top with 50 pixels
// of text needs 50 + 60 = 110.
int FitTreeColumnWidth(int panel, int control, int column) {
  return WithTree(panel, control, [&](Control &c, Tree &t) {
    if (column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    int w = Measure(panel, c, t.columns[column].title);
    for (auto &it : t.items) {
      int depth = 0;
      for (int p = it.parent; p != -1; p = t.items[p].parent) ++depth;
      w = std::max(w, Measure(panel, c, it.cells[column].text) + (column == 0 ? 20 * (depth + 1) : 0));
    }
    t.columns[column].width = w + 12;
    return 0;
  });
}

int SetTreeCellText(int panel, int control, int item, int column, const char *text) {
  if (!text) return kErrBadValue;
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item) || column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    t.items[item].cells[column].text = text;
    return 0;
  });
}

int GetTreeCellText(int panel, int control, int item, int column, std::string *text) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item) || column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    *text = t.items[item].cells[column].text;
    return 0;
  });
}

int SetTreeCellAttribute(int panel, int control, int item, int column, Attr attr, int value) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item) || column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    TreeCell &cell = t.items[item].cells[column];
    if (attr == Attr::TextColor) cell.color = value;
    else if (attr == Attr::CellVisible || attr == Attr::Visible) cell.visible = value != 0;
    else return kErrBadAttribute;
    return 0;
  });
}

int GetTreeCellAttribute(int panel, int control, int item, int column, Attr attr, int *value) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item) || column < 0 || column >= static_cast<int>(t.columns.size())) return kErrIndex;
    const TreeCell &cell = t.items[item].cells[column];
    if (attr == Attr::TextColor) *value = cell.color;
    else if (attr == Attr::CellVisible || attr == Attr::Visible) *value = cell.visible;
    else return kErrBadAttribute;
    return 0;
  });
}

// Image indices below -1 are stored as -1, and booleans take any non-zero value as true.
int SetTreeItemAttribute(int panel, int control, int item, Attr attr, int value) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item)) return kErrIndex;
    TreeItem &it = t.items[item];
    switch (attr) {
      case Attr::ItemSelected: it.selected = value != 0; break;
      case Attr::ItemExpanded: it.expanded = value != 0; break;
      case Attr::Visible: it.visible = value != 0; break;
      case Attr::ItemValue: it.value = value; break;
      case Attr::ItemImage: it.image = std::max(-1, value); break;
      case Attr::ItemSelectedImage: it.selectedImage = std::max(-1, value); break;
      default: return kErrBadAttribute;
    }
    return 0;
  });
}

int GetTreeItemAttribute(int panel, int control, int item, Attr attr, int *value) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item)) return kErrIndex;
    const TreeItem &it = t.items[item];
    switch (attr) {
      case Attr::ItemSelected: *value = it.selected; break;
      case Attr::ItemExpanded: *value = it.expanded; break;
      case Attr::Visible: *value = it.visible; break;
      case Attr::ItemValue: *value = it.value; break;
      case Attr::ItemImage: *value = it.image; break;
      case Attr::ItemSelectedImage: *value = it.selectedImage; break;
      default: return kErrBadAttribute;
    }
    return 0;
  });
}

// Puts the first selected item after from into next, or -1. Starting at -1 and passing each result
// back walks every selected item in index order.
int GetNextSelectedTreeItem(int panel, int control, int from, int *next) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    *next = -1;
    for (int i = std::max(from + 1, 0); i < static_cast<int>(t.items.size()); ++i)
      if (t.items[i].selected) {
        *next = i;
        break;
      }
    return 0;
  });
}

// Expands every ancestor so the item can be shown; the item's own expanded state is left alone.
int MakeTreeItemVisible(int panel, int control, int item) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item)) return kErrIndex;
    for (int p = t.items[item].parent; p != -1; p = t.items[p].parent) t.items[p].expanded = true;
    return 0;
  });
}

int GetTreeItemParent(int panel, int control, int item, int *parent) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    if (!ItemOk(t, item)) return kErrIndex;
    *parent = t.items[item].parent;
    return 0;
  });
}

// The list is replaced whole; items' image indices are not checked against the new size.
int SetTreeImageList(int panel, int control, const std::vector<int> &bitmaps) {
  return WithTree(panel, control, [&](Control &, Tree &t) {
    t.images = bitmaps;
    return 0;
  });
}

int GetTreeImageList(int panel, int control, std::vector<int> *bitmaps) {
  if (!bitmaps) return kErrBadValue;
  return WithTree(panel, control, [&](Control &, Tree &t) {
    *bitmaps = t.images;
    return 0;
  });
}

// ---- control menus ------------------------------------------------------------------------
static int AddCtrlMenu(int panel, int control, const char *label, CtrlMenuCallback fn, void *data) {
  // Appends an entry to the menu of a table or tree control, with its id from a per-control
  // counter. A null label makes a separator with an empty label. A separator still consumes an id
  // but returns 0; a real item returns its id.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->table && !c->tree) return kErrBadControl;
    CtrlMenuItem it;
    it.id = c->nextCtrlMenuId++;
    it.label = label ? label : "";
    it.fn = fn;
    it.data = data;
    c->ctrlMenu.push_back(it);
    return label ? it.id : 0;
  });
}

// Empty labels are refused because an empty label is how separators are told apart.
int NewCtrlMenuItem(int panel, int control, const char *label, CtrlMenuCallback fn, void *callbackData) {
  if (!label || !*label) return kErrBadValue;
  return AddCtrlMenu(panel, control, label, fn, callbackData);
}

int InsertCtrlMenuSeparator(int panel, int control) { return AddCtrlMenu(panel, control, nullptr, nullptr, nullptr); }

// Finds the chosen id, runs that item's callback if it has one, and returns the id, or 0 when
// nothing was chosen. When AnswerWithoutDialog supplies an answer, the item whose label matches
// its text is chosen without showing anything; the last match wins on repeated labels. Otherwise
// the view shows the menu at top, left.
int RunCtrlMenu(int panel, int control, int top, int left) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->table && !c->tree) return kErrBadControl;
    int chosen = 0;
    PopupAnswer a;
    if (AnswerWithoutDialog(PopupKind::CtrlMenu, c->constant, "", &a)) {
      for (auto &it : c->ctrlMenu)
        if (!it.label.empty() && it.label == a.text) chosen = it.id;
    } else {
      chosen = CurrentView()->CtrlMenu(*FindPanel(panel), *c, top, left);
    }
    // The loop breaks as soon as the callback returns, so the callback may change the menu without
    // the loop touching it again.
    for (auto &it : c->ctrlMenu)
      if (it.id == chosen && it.fn) {
        CtrlMenuCallback fn = it.fn;
        void *data = it.data;
        fn(panel, control, chosen, data);
        break;
      }
    return chosen;
  });
}

// ---- canvases ---------------------------------------------------------------------------------
namespace {

// Reports the change only under the immediate draw policy. Otherwise operations pile up until
// CanvasUpdate.
template <typename F>
int WithCanvas(int panel, int control, F &&f) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->canvas) return kErrBadControl;
    int r = f(*c, *c->canvas);
    if (c->canvas->drawPolicy == kDrawImmediate) Changed(*FindPanel(panel), *c);
    return r;
  });
}

// Copies the canvas's current pen width, pen colour and fill colour into the operation. Later pen
// changes therefore leave recorded operations as they were.
CanvasOp Op(const Canvas &cv, CanvasOp::Type type) {
  CanvasOp op;
  op.type = type;
  op.penWidth = cv.penWidth;
  op.penColor = cv.penColor;
  op.fillColor = cv.fillColor;
  return op;
}

}  // namespace

int CanvasDrawPoint(int panel, int control, int x, int y) {
  return WithCanvas(panel, control, [&](Control &, Canvas &cv) {
    CanvasOp op = Op(cv, CanvasOp::Point);
    op.x1 = x, op.y1 = y;
    cv.ops.push_back(op);
    return 0;
  });
}

int CanvasDrawLine(int panel, int control, int x1, int y1, int x2, int y2) {
  return WithCanvas(panel, control, [&](Control &, Canvas &cv) {
    CanvasOp op = Op(cv, CanvasOp::Line);
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2;
    cv.ops.push_back(op);
    return 0;
  });
}

// A null or empty font falls back to the control's font, and a point size of zero or less to the
// control's.
int CanvasDrawText(int panel, int control, const char *text, const char *font, int pointSize, int x, int y, int align) {
  if (!text) return kErrBadValue;
  return WithCanvas(panel, control, [&](Control &c, Canvas &cv) {
    CanvasOp op = Op(cv, CanvasOp::Text);
    op.text = text;
    op.font = font && *font ? font : c.font;
    op.pointSize = pointSize > 0 ? pointSize : c.pointSize;
    op.x1 = x, op.y1 = y;
    op.align = align;
    cv.ops.push_back(op);
    return 0;
  });
}

int CanvasDrawBitmap(int panel, int control, int bitmap, Rect destination) {
  return WithCanvas(panel, control, [&](Control &, Canvas &cv) {
    CanvasOp op = Op(cv, CanvasOp::Bitmap);
    op.bitmap = bitmap;
    op.rect = destination;
    cv.ops.push_back(op);
    return 0;
  });
}

// Empties the list instead of recording a Clear operation.
int CanvasClear(int panel, int control) {
  return WithCanvas(panel, control, [&](Control &, Canvas &cv) {
    cv.ops.clear();
    return 0;
  });
}

// Translates recorded operations into the public form in order, skipping Clear entries. It reports
// no change.
int GetCanvasOperations(int panel, int control, std::vector<CanvasOperation> *operations) {
  if (!operations) return kErrBadValue;
  return OnUi([&] {
    int err = kOk;
    const Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->canvas) return kErrBadControl;
    operations->clear();
    for (const CanvasOp &op : c->canvas->ops) {
      CanvasOperation out;
      switch (op.type) {
        case CanvasOp::Point: out.type = CanvasOperation::Point; break;
        case CanvasOp::Line: out.type = CanvasOperation::Line; break;
        case CanvasOp::Text: out.type = CanvasOperation::Text; break;
        case CanvasOp::Bitmap: out.type = CanvasOperation::Bitmap; break;
        case CanvasOp::Clear: continue;
      }
      out.x1 = op.x1, out.y1 = op.y1, out.x2 = op.x2, out.y2 = op.y2;
      out.penWidth = op.penWidth, out.penColor = op.penColor, out.fillColor = op.fillColor;
      out.text = op.text, out.font = op.font, out.pointSize = op.pointSize;
      out.align = op.align, out.bitmap = op.bitmap, out.destination = op.rect;
      operations->push_back(std::move(out));
    }
    return 0;
  });
}

// Reports the change whatever the draw policy, which is how deferred operations get shown.
int CanvasUpdate(int panel, int control) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->canvas) return kErrBadControl;
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

}  // namespace ui
