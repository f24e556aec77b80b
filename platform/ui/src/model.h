// The panel model: every panel, control, menu bar and their values and
// attributes. Only the user-interface thread touches it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace ui::model {

struct ListItem {
  std::string label;
  double num = 0;
  std::string str;
  bool checked = false;
};

// Graphs ---------------------------------------------------------------------
struct Plot {
  int handle = 0;
  std::vector<double> x, y;
  PlotStyle style;
};
struct Annotation {
  double x = 0, y = 0;
  std::string text;
  int color = 0x000000;
};
struct Axis {
  int mapMode = kLinear;
  bool autoScale = true;
  double min = 0, max = 10;
  std::string name;
  int format = kFixedFormat;
};
struct Graph {
  std::vector<Plot> plots;
  int nextPlot = 1;
  std::vector<Annotation> annotations;
  Axis x, y;
  double cursorX = 0, cursorY = 0;
  bool zoomAndPan = false;
  int plotAreaColor = 0xFFFFFF;
  int gridColor = 0xC0C0C0;
};

// Tables ---------------------------------------------------------------------
struct Cell {
  int type = kCellNumeric;
  double num = 0;
  std::string str;
  double min = -1e300, max = 1e300;
  int precision = 4;
  int textColor = 0x000000, bgColor = 0xFFFFFF;
  int justify = kRight;
  int mode = kNormal;
  int checkRange = kCoerce;
};
struct LabelStyle {
  std::string font;
  int pointSize = 0;
  int color = 0x000000;
  bool bold = false;
};
struct Column {
  std::string label;
  LabelStyle labelStyle;
  int width = 60;
  Cell proto;  // the cell a new row gets in this column
};
struct Row {
  std::string label;
  int height = 18;
};
struct Table {
  std::vector<Column> columns;
  std::vector<Row> rows;
  std::vector<std::vector<Cell>> cells;  // [row][column]
  Rect selection{0, 0, 0, 0};
  bool popupMenu = true;
  int checkRange = kCoerce;  // of the cells of columns made from now on
  bool columnLabels = true, rowLabels = true;
};

// Trees ----------------------------------------------------------------------
struct TreeCell {
  std::string text;
  int color = 0x000000;
  bool visible = true;
};
struct TreeItem {
  int parent = -1;  // index of the parent item, -1 for top level
  int value = 0;
  bool selected = false, expanded = true, visible = true;
  int image = -1, selectedImage = -1;  // indexes in the tree's image list
  std::vector<TreeCell> cells;  // column 0 is the item's label
};
struct TreeColumn {
  std::string title;
  int width = 100;
};
struct Tree {
  std::vector<TreeItem> items;  // in display order: an item's children follow it
  std::vector<TreeColumn> columns{TreeColumn{}};
  std::vector<int> images;  // bitmap handles
};

// Canvases: the drawing is kept as a list of operations replayed by the view.
struct CanvasOp {
  enum Type { Clear, Point, Line, Text, Bitmap } type = Point;
  Rect rect{0, 0, 0, 0};  // Clear: area; Text: box; Bitmap: destination
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int penWidth = 1, penColor = 0, fillColor = 0xFFFFFF;
  std::string text, font;
  int pointSize = 0;  // Text
  int align = kAlignCentre;
  int bitmap = 0;
};
struct Canvas {
  std::vector<CanvasOp> ops;
  int penWidth = 1, penColor = 0x000000, fillColor = 0xFFFFFF;
  int drawPolicy = kDrawImmediate;
  int bgColor = 0xFFFFFF;
};

struct CtrlMenuItem {
  int id = 0;
  std::string label;  // empty: separator
  CtrlMenuCallback fn = nullptr;
  void *data = nullptr;
};

struct Control {
  int id = 0;
  Kind kind = Kind::Command;
  std::string constant;
  int line = 0;
  std::string label;
  LabelStyle labelStyle;
  bool labelFits = true;  // the label is sized to its text
  int left = 0, top = 0, width = 0, height = 0;
  bool fitWidth = false;  // the view sizes the control to its text (no width given)
  bool dimmed = false, visible = true;
  int mode = kNormal;
  int dataType = kInt;
  // value: numbers in num, texts in str; lists select by index; text boxes hold lines
  double num = 0;
  std::string str;
  double defNum = 0;
  std::string defStr;
  std::vector<std::string> lines;
  std::vector<ListItem> items;
  int index = -1;
  int defIndex = -1;
  double min = -1e300, max = 1e300, step = 1;
  int checkRange = kCoerce;
  int precision = 2;
  int maxLength = 0;  // 0: no limit
  int textColor = 0x000000, bgColor = -1, onColor = 0x00FF00, offColor = 0x808080;
  std::string font;
  int pointSize = 0;
  bool bold = false;
  int justify = kLeft;
  CtrlCallback cb = nullptr;
  void *cbData = nullptr;
  // timers
  double interval = 1.0;
  bool enabled = true;
  std::chrono::steady_clock::time_point due{};
  // pictures
  std::string image;
  // tabs: page panel handles
  std::vector<int> pages;
  std::vector<std::string> pageTitles;
  // kinds with content of their own
  std::unique_ptr<Graph> graph;
  std::unique_ptr<Table> table;
  std::unique_ptr<Tree> tree;
  std::unique_ptr<Canvas> canvas;
  std::vector<CtrlMenuItem> ctrlMenu;
  int nextCtrlMenuId = 1;
};

struct MenuNode {
  int id = 0;  // 0 for a separator
  bool isMenu = false, separator = false, hidden = false;
  std::string label;
  bool dimmed = false, checked = false;
  MenuCallback cb = nullptr;
  void *data = nullptr;
  std::vector<MenuNode> children;
};

struct MenuBar {
  int handle = 0;
  int panel = 0;
  std::vector<MenuNode> menus;
  int nextId = 1000;  // ids of items made at run time
};

struct Panel {
  int handle = 0;
  int resourceId = 0;
  std::string file;
  std::string constant;
  int parent = 0;
  bool isPage = false;
  std::string title;
  int left = 0, top = 0, width = 400, height = 300;
  int bgColor = 0xE0E0E0;
  int charset = 0;
  bool visible = false;
  PanelCallback cb = nullptr;
  void *cbData = nullptr;
  std::vector<std::unique_ptr<Control>> controls;  // in drawing order
  int menuBar = 0;
  bool dropEnabled = false;
  std::vector<std::string> dropped;
  int activeCtrl = 0;
  std::vector<int> children;
  int nextCtrlId = 1000;

  Control *Find(int id) {
    for (auto &c : controls)
      if (c->id == id) return c.get();
    return nullptr;
  }
};

// What the display layer is told. The Qt view implements it; without a view
// the model runs alone.
class View {
 public:
  virtual ~View() = default;
  virtual void PanelLoaded(Panel &panel) = 0;
  virtual void PanelDiscarded(int handle) = 0;
  virtual void PanelChanged(Panel &panel) = 0;
  virtual void CtrlChanged(Panel &panel, Control &ctrl) = 0;
  virtual void CtrlAdded(Panel &panel, Control &ctrl) = 0;
  virtual void CtrlRemoved(Panel &panel, int id) = 0;
  virtual void MenuChanged(MenuBar &bar) = 0;
  virtual void FocusCtrl(Panel &panel, Control &ctrl) = 0;
  virtual void WaitCursor(bool on) = 0;
  virtual void ProcessEvents() = 0;
  virtual int RunLoop() = 0;  // until QuitLoop
  virtual void QuitLoop() = 0;
  virtual void Wake() = 0;    // a call from another thread is waiting
  // Operator dialogs, used when no popup script is installed.
  virtual int Message(const std::string &title, const std::string &text) = 0;
  virtual int Confirm(const std::string &title, const std::string &text) = 0;
  virtual int Prompt(const std::string &title, const std::string &text, std::string *answer, int maxLength) = 0;
  virtual int FileSelect(const FileSelectOptions &o, bool multi, std::vector<std::string> *paths) = 0;
  virtual int InspectFileSelect(const FileSelectOptions &o, FileDialogContent *content) = 0;
  virtual int DirSelect(const std::string &start, const std::string &title, std::string *folder) = 0;
  virtual int PopupMenu(MenuBar &bar, MenuNode &menu, Panel &panel, int top, int left) = 0;
  virtual int CtrlMenu(Panel &panel, Control &ctrl, int top, int left) = 0;
  virtual bool CanAsk() = 0;  // false when no operator can see a dialog (an offscreen platform)
  virtual int TextWidth(Panel &panel, Control &ctrl, const std::string &text) = 0;
};

// Whether a kind of control draws or uses an attribute; one that does not
// refuses it.
bool Applies(Kind kind, Attr attr);
// The integer attributes of a label's style (point size, colour, bold), for
// control and column labels alike; kErrBadAttribute for any other.
int SetLabelStyle(LabelStyle &style, Attr attr, int value);
int GetLabelStyle(const LabelStyle &style, Attr attr, int *value);

// Model access for the view and the other parts of the library.
Panel *FindPanel(int handle);
Control *FindCtrl(int panel, int control, int *error);
MenuBar *FindMenuBar(int handle);
MenuNode *FindMenuNode(MenuBar &bar, int id);
const std::map<int, std::unique_ptr<Panel>> &Panels();
void SetView(View *view);
View *CurrentView();
bool OnUiThread();
// Runs fn on the user-interface thread and waits for it.
void RunOnUiThread(const std::function<void()> &fn);
void DrainMarshalled();
void RunDueTimers();
bool TimersManual();
void Changed(Panel &panel, Control &ctrl);  // tell the view
bool BlockedByModal(int panel);
// The one path of operator input: the view and the test hooks both use it.
int UserEvent(int panel, int control, int event, int d1, int d2);
int UserPanelEvent(int panel, int event, int d1, int d2);
// Records a popup; true when no dialog is to be shown, with *answer the
// script's next answer or the popup's default: a script with no answer left
// goes to the unanswered-popup handler, and without a script the default is
// taken and printed when nobody can answer a dialog (no view, or a view
// without a screen). False: the view's dialog asks the operator.
bool AnswerWithoutDialog(PopupKind kind, const std::string &title, const std::string &text, PopupAnswer *answer);
// Windows-1252 bytes to and from UTF-8, for the view and file names.
std::string ToUtf8(const std::string &cp1252);
std::string FromUtf8(const std::string &utf8);

template <typename F>
auto OnUi(F &&f) -> decltype(f()) {
  if (OnUiThread()) return f();
  decltype(f()) result{};
  RunOnUiThread([&] { result = f(); });
  return result;
}

}  // namespace ui::model
