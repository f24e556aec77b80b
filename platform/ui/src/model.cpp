/*
 * Keeps the whole user-interface model in one process-wide State: panels and menu bars built from
 * panel files (embedded or read from the panel folder), control values and attributes, the modal
 * stack, timers, deferred calls and a popup script for tests. Public calls look panels up by
 * handle and controls by id inside OnUi, change the model, then tell the attached View, when one
 * is set, what changed. Input flows the other way: the view or a test calls UserEvent, Operate,
 * ChooseMenuItem or TickTimer, which check the modal stack, dimming and visibility before running
 * the registered callback. Work from other threads waits in g_queue until DrainMarshalled runs it
 * from the run loop, GetUserEvent or ProcessSystemEvents. Popups are first offered to
 * AnswerWithoutDialog, which takes a scripted answer, leaves the dialog to the view, or prints the
 * default.
 */
#include "model.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "panel_file.h"
#include "platform/ui/panel_resources.h"

namespace ui {
namespace model {
namespace {

// A panel file compiled into the program: sourcePath is handed to the parser as the file's path,
// and text is the complete file contents.
struct Embedded {
  std::string sourcePath;
  std::string text;
};

// All mutable model state, one instance behind S(). Panels and menu bars take handles from the one
// nextHandle counter, so a handle names at most one of them.
struct State {
  // Owns every loaded panel, tab pages included, keyed by handle; a page is an ordinary entry
  // whose parent field and its parent's children list link it to the tab's panel.
  std::map<int, std::unique_ptr<Panel>> panels;
  std::map<int, std::unique_ptr<MenuBar>> bars;
  // Starts at 1 so that 0 can mean no parent; LoadPanel reads it before building to learn which
  // handles that load created.
  int nextHandle = 1;
  // The top modal panel is back(); BlockedByModal lets input reach only that panel and the panels
  // below it in the parent chain.
  std::vector<int> modal;  // stack of modal panels
  View *view = nullptr;
  // Written by Fail, read by LastErrorText; successful calls leave it as it was.
  std::string lastError;
  // Empty means PanelFolder falls back to the executable's folder.
  std::string panelFolder;
  // Set by QuitUserInterface and cleared by RunUserInterface on entry and on exit, so one quit
  // ends one run.
  bool quit = false;
  int quitCode = 0;
  // True only while RunUserInterface is running; QuitUserInterface asks the view to leave its loop
  // only then.
  bool running = false;
  // Holds 0 or 1; SetWaitCursor normalises any nonzero request to 1.
  int waitCursor = 0;
  // Calls posted by PostDeferredCall; they reach this deque through the marshalled queue and
  // DrainMarshalled runs them after that queue is empty.
  std::deque<std::pair<DeferredFn, void *>> deferred;
  // RunDueTimers still moves due times forward while this is set, so ticks missed during a
  // suspension are dropped rather than fired in a burst on resume.
  bool timersSuspended = false;
  // popup script
  bool scripted = false;
  // Scripted answers, used front first, one per popup while scripted is set.
  std::deque<PopupAnswer> answers;
  // Every popup passed through AnswerWithoutDialog, with whether it was answered;
  // InstallPopupScript and ClearPopupLog empty it.
  std::vector<PopupRecord> log;
  // Null means AbortOnUnanswered runs when a script has no answer left.
  UnansweredPopupHandler unanswered = nullptr;
  int sleepPolicy = kSleepSome;
  // Commits kept for GetUserEvent while it runs.
  int userEventWaiters = 0;
  std::deque<std::pair<int, int>> userEvents;
};

// Built on first use and kept for the life of the process.
State &S() {
  static State s;
  return s;
}

// A function-local static, so the map is built on first use even when an EmbeddedPanelFile
// constructor runs before main.
std::map<std::string, Embedded> &EmbeddedFiles() {
  static std::map<std::string, Embedded> files;
  return files;
}

// One name-to-function map per callback type F; RegisterCallback fills them and Lookup reads them.
template <typename F>
std::map<std::string, F> &Registry() {
  static std::map<std::string, F> r;
  return r;
}

// The thread that first calls this becomes the UI thread for the rest of the run; its id is
// captured once and not changed afterwards.
std::thread::id &UiThread() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}

// Guards g_queue; IdleBriefly also waits on g_queueCv while holding it.
std::mutex g_queueMutex;
// Work from other threads waiting for DrainMarshalled on the UI thread.
std::deque<std::function<void()>> g_queue;
std::condition_variable g_queueCv;

// Post-increment: the caller gets the current value and the next call gets one more, so handles
// are never reused within a run.
int NewHandle() { return S().nextHandle++; }

// Records the message for LastErrorText and passes the code through, so a caller can write return
// Fail(code, text) in one statement.
int Fail(int code, const std::string &text) {
  S().lastError = text;
  return code;
}

// What a popup nobody answers does, as it is reported.
const char *DefaultTaken(PopupKind kind) {
  // Used in two places: the abort message for an unanswered scripted popup and the stderr line
  // printed when no view can ask. The return after the switch covers a value outside the listed
  // enumerators.
  switch (kind) {
    case PopupKind::Message: return "message";
    case PopupKind::Confirm: return "confirm, answered No";
    case PopupKind::Prompt: return "prompt, cancelled";
    case PopupKind::FileSelect:
    case PopupKind::MultiFileSelect: return "file select, cancelled";
    case PopupKind::DirSelect: return "folder select, cancelled";
    case PopupKind::PopupMenu:
    case PopupKind::CtrlMenu: return "menu, nothing chosen";
    case PopupKind::PrintDialog: return "print dialog, cancelled";
  }
  return "popup";
}

// A script that has run out means a test met a popup it did not expect.
void AbortOnUnanswered(const PopupRecord &popup) {
  // Prints the popup's default outcome, title and text to stderr, then ends the process with
  // abort, so a test run stops at the first popup its script did not expect.
  std::fprintf(stderr, "unanswered popup (%s) \"%s\": %s\n", DefaultTaken(popup.kind), popup.title.c_str(),
               popup.text.c_str());
  std::abort();
}

// One bit per Kind by its enumerator value, so any set of kinds fits in an unsigned.
constexpr unsigned Bit(Kind k) { return 1u << static_cast<unsigned>(k); }
// Fold expression ORing the bit of each argument, e.g. Kinds(Kind::Led) is just Bit(Kind::Led).
template <typename... K>
constexpr unsigned Kinds(K... k) {
  return (Bit(k) | ...);
}

// Attributes only some kinds draw or use; the rest of the attributes are
// checked where they are set.
constexpr unsigned kTextKinds = Kinds(Kind::Command, Kind::Toggle, Kind::Check, Kind::Numeric, Kind::Ring, Kind::ListBox,
                                      Kind::CheckList, Kind::String, Kind::TextMsg, Kind::TextBox);
// Kinds with a text field of their own, which is why they, plus graphs and canvases, accept a text
// background colour.
constexpr unsigned kFieldKinds = Kinds(Kind::Numeric, Kind::ListBox, Kind::CheckList, Kind::String, Kind::TextMsg, Kind::TextBox);
// Kinds that draw text in their body accept the text font, size and bold attributes.
constexpr unsigned kFontKinds = kTextKinds | Kinds(Kind::Graph, Kind::Canvas, Kind::Table, Kind::Tree);
// Kinds whose label is drawn apart from the control.
constexpr unsigned kAllKinds = (Bit(Kind::RadioGroup) << 1) - 1;
// All kinds except those excluded here; the four excluded kinds reject the label style attributes
// through Applies.
constexpr unsigned kLabelKinds = kAllKinds & ~Kinds(Kind::Command, Kind::Toggle, Kind::Check, Kind::Timer);
// Read by Applies: an attribute listed here applies only to kinds in its mask, any attribute not
// listed applies to every kind. Example: Attr::OnColor on a Numeric yields kErrBadAttribute,
// because the mask Kinds(Kind::Led) lacks Numeric's bit.
constexpr struct {
  Attr attr;
  unsigned kinds;
} kAttrKinds[] = {
    {Attr::TextColor, kTextKinds},
    {Attr::TextBgColor, kFieldKinds | Kinds(Kind::Graph, Kind::Canvas)},
    {Attr::TextFont, kFontKinds},
    {Attr::TextPointSize, kFontKinds},
    {Attr::TextBold, kFontKinds},
    {Attr::Justify, Kinds(Kind::Numeric, Kind::String, Kind::TextMsg)},
    {Attr::OnColor, Kinds(Kind::Led)},
    {Attr::OffColor, Kinds(Kind::Led)},
    {Attr::Precision, Kinds(Kind::Numeric, Kind::TextMsg)},
    {Attr::MaxLength, Kinds(Kind::String)},
    {Attr::IncrValue, Kinds(Kind::Numeric, Kind::Slider)},
    {Attr::CheckRange, Kinds(Kind::Numeric)},
    {Attr::LabelFont, kLabelKinds},
    {Attr::LabelPointSize, kLabelKinds},
    {Attr::LabelColor, kLabelKinds},
    {Attr::LabelBold, kLabelKinds},
    {Attr::LabelSizeToText, kLabelKinds},
};

// These groups decide where a control keeps its value: lists keep an item index, numeric and
// binary kinds keep num, text kinds keep str or num depending on data type.
bool IsList(Kind k) { return k == Kind::Ring || k == Kind::ListBox || k == Kind::CheckList || k == Kind::RadioGroup; }
bool IsNumeric(Kind k) { return k == Kind::Numeric || k == Kind::Slider || k == Kind::Progress; }
bool IsBinary(Kind k) { return k == Kind::Toggle || k == Kind::Check || k == Kind::Led; }
bool IsText(Kind k) { return k == Kind::String || k == Kind::TextMsg; }

// from_chars leaves d untouched when nothing parses, so empty text, leading blanks or a leading
// '+' give fallback; text after a valid number is ignored, e.g. "12abc" gives 12.
double Num(const std::string &s, double fallback = 0) {
  double d = fallback;
  std::from_chars(s.data(), s.data() + s.size(), d);
  return d;
}

// Returns fallback unless ParseColour writes a colour into v.
int Colour(const std::string &s, int fallback) {
  int v = fallback;
  file::ParseColour(s, &v);
  return v;
}

double CoerceNumber(const Control &c, double v) {
  if (IsBinary(c.kind)) return v != 0 ? 1 : 0;
  if (std::isnan(v)) v = 0;
  if (IsNumeric(c.kind) && c.checkRange == kCoerce) v = std::clamp(v, c.min, c.max);
  switch (c.dataType) {
    // Rounded first and then clamped, so the result is a whole double that an int can hold
    // exactly.
    case kInt: return std::clamp(std::round(v), -2147483648.0, 2147483647.0);
    case kUnsigned: return std::clamp(std::round(v), 0.0, 4294967295.0);
    // Narrowed to float precision but returned as a double, so a later read sees the value a float
    // would hold.
    case kFloat: return static_cast<float>(v);
    default: return v;
  }
}

// Clamping before the cast keeps out-of-range values from the int conversion; 3e9 becomes
// 2147483647.
int RoundToInt(double v) { return static_cast<int>(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); }

// Splits on '\n', keeping empty lines between newlines; a single trailing newline adds no empty
// last line and empty text gives no lines. Example: "a\n\nb\n" gives {"a", "", "b"}: after "b" the
// start reaches text.size() and the loop stops.
std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t s = 0;
  while (true) {
    size_t e = text.find('\n', s);
    if (e == std::string::npos) {
      out.push_back(text.substr(s));
      break;
    }
    out.push_back(text.substr(s, e - s));
    s = e + 1;
    if (s == text.size()) break;
  }
  return out;
}

// Joins with '\n' between lines and none at the end: {"a", "", "b"} gives "a\n\nb", the inverse of
// SplitLines apart from a trailing newline.
std::string JoinLines(const std::vector<std::string> &lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// String lists keep each item's raw value text; others parse it with Num (non-numeric text gives
// 0) and coerce it, so the control's dataType, min and max must already be set when this runs.
void ParseItems(Control &c, const std::string &spec) {
  for (const auto &item : file::Items(spec)) {
    ListItem li;
    li.label = item.label;
    if (c.dataType == kString) li.str = item.value;
    else li.num = CoerceNumber(c, Num(item.value));
    c.items.push_back(std::move(li));
  }
}

// With str the match is by exact string, whatever the data type; without str it is by numeric
// equality and never succeeds on a string list. The first match wins when values repeat, and -1
// means none.
int MatchItem(const Control &c, double num, const std::string *str) {
  for (size_t i = 0; i < c.items.size(); ++i) {
    if (str ? c.items[i].str == *str : (c.dataType != kString && c.items[i].num == num)) return static_cast<int>(i);
  }
  return -1;
}

// The item DefaultCtrl selects: the default's, or the last when items were deleted.
int DefaultIndex(const Control &c) {
  // Example: defIndex 4 with three items left gives 2; with no items the result is -1, which
  // callers turn into kErrIndex or no selection.
  return c.items.empty() ? -1 : std::clamp(c.defIndex, 0, static_cast<int>(c.items.size()) - 1);
}

bool HasDefault(Kind k) { return IsList(k) || IsNumeric(k) || IsBinary(k) || IsText(k) || k == Kind::TextBox; }

// A number into a value-holding control: a list takes the item of that value
// into *index, any other kind the coerced number into *num. The same for the
// current value and for the default.
int PutNumber(Control &c, double value, int *index, double *num) {
  // Returns kErrBadValue, leaving *index and *num untouched, for kinds that hold no number
  // (string-typed text, text boxes, tabs and others) and for a list value that matches no item.
  // The value is coerced before matching, so an int list given 2.4 looks for the item whose value
  // is 2.
  if (IsList(c.kind)) {
    const int idx = MatchItem(c, CoerceNumber(c, value), nullptr);
    if (idx < 0) return kErrBadValue;
    *index = idx;
  } else if (IsNumeric(c.kind) || IsBinary(c.kind) || (IsText(c.kind) && c.dataType != kString)) {
    *num = CoerceNumber(c, value);
  } else {
    return kErrBadValue;
  }
  return 0;
}

// Attr::DefaultValue of a text-holding control; a string is cut to its maximum length.
int SetDefaultText(Control &c, std::string value) {
  // Only string-typed controls and text boxes take a text default; a string list takes the index
  // of the item whose value equals the text. value is a copy so it can be shortened in place.
  if (!HasDefault(c.kind)) return kErrBadAttribute;
  if (c.dataType != kString && c.kind != Kind::TextBox) return kErrBadValue;
  if (IsList(c.kind)) {
    const int idx = MatchItem(c, 0, &value);
    if (idx < 0) return kErrBadValue;
    c.defIndex = idx;
    return 0;
  }
  if (c.maxLength > 0 && static_cast<int>(value.size()) > c.maxLength) value.resize(c.maxLength);
  c.defStr = value;
  return 0;
}

// Copies the stored default into the live value: lists select DefaultIndex, text boxes split
// defStr into lines, string types copy defStr, the rest copy defNum. Used by BuildControl and
// DefaultCtrl.
void ApplyDefault(Control &c) {
  if (IsList(c.kind)) c.index = DefaultIndex(c);
  else if (c.kind == Kind::TextBox) c.lines = SplitLines(c.defStr);
  else if (c.dataType == kString) c.str = c.defStr;
  else c.num = c.defNum;
}

// The file's numbers were checked by the reader: each fits the int it goes to.
void BuildControl(Control &c, const file::CtrlDef &d) {
  // Fills every field from the definition's attributes with per-kind fallbacks. Order matters:
  // dataType before items (ParseItems coerces by it), min and max before the numeric default
  // (CoerceNumber clamps to them), items before DefaultSize and the default index, and defaults
  // before ApplyDefault.
  const auto &a = d.attrs;
  auto whole = [&](const char *key, int fallback) { return static_cast<int>(file::Number(a, key, fallback)); };
  c.id = d.id;
  c.kind = d.kind;
  c.constant = d.constant;
  c.line = d.line;
  c.label = a.Get("label");
  c.left = whole("left", 10);
  c.top = whole("top", 10);
  c.dimmed = a.Get("dimmed") == "1";
  c.visible = a.Get("visible", "1") == "1";
  // Text messages, LEDs and progress bars default to indicator mode, in which UserEvent ignores
  // commits and value changes and Operate ignores the control.
  const std::string mode = a.Get("mode", c.kind == Kind::TextMsg || c.kind == Kind::Led || c.kind == Kind::Progress ? "indicator" : "normal");
  c.mode = mode == "hot" ? kHot : mode == "indicator" ? kIndicator : kNormal;
  c.dataType = file::DataTypeOf(c.kind, a);
  // Starts from the kind's built-in range and lets "min" and "max" override either end separately.
  file::DefaultRange(c.kind, &c.min, &c.max);
  c.min = file::Number(a, "min", c.min);
  c.max = file::Number(a, "max", c.max);
  c.step = file::Number(a, "step", 1);
  c.checkRange = a.Get("range") == "ignore" ? kIgnore : kCoerce;
  // Whole-number types default to no decimals, every other type to two.
  c.precision = whole("precision", c.dataType == kInt || c.dataType == kUnsigned ? 0 : 2);
  c.maxLength = whole("maxlen", 0);
  c.textColor = Colour(a.Get("color"), 0x000000);
  // -1 means no background colour of its own; a canvas copies the colour only when it is 0 or
  // above.
  c.bgColor = Colour(a.Get("bgcolor"), -1);
  c.onColor = Colour(a.Get("oncolor"), 0x00FF00);
  c.offColor = Colour(a.Get("offcolor"), 0x808080);
  c.font = a.Get("font");
  c.pointSize = whole("size", 0);
  c.bold = a.Get("bold") == "1";
  c.labelStyle = {a.Get("labelfont"), whole("labelsize", 0), Colour(a.Get("labelcolor"), 0x000000), a.Get("labelbold") == "1"};
  // Unlike most flags this one is on unless the file says otherwise.
  c.labelFits = a.Get("sizetotext", "1") == "1";
  const std::string j = a.Get("justify", IsNumeric(c.kind) ? "right" : "left");
  c.justify = j == "right" ? kRight : j == "centre" ? kCentre : kLeft;
  c.interval = file::Number(a, "interval", 1.0);
  c.enabled = a.Get("enabled", "1") == "1";
  c.image = a.Get("image");
  ParseItems(c, a.Get("items"));
  int w, h;
  // The default size depends on the item count, so it is asked for only after the items are
  // parsed.
  file::DefaultSize(c.kind, static_cast<int>(c.items.size()), &w, &h);
  c.width = whole("width", w);
  c.height = whole("height", h);
  // Checks and text messages size themselves to their text unless the file gave a width; setting
  // Attr::Width later also turns this off.
  c.fitWidth = (c.kind == Kind::Check || c.kind == Kind::TextMsg) && !a.Has("width");
  const std::string def = a.Get("default");
  // Without a default a list starts on item 0, and a default that matches nothing is raised to 0
  // by the max. String lists match the default by text, others by its coerced number.
  if (IsList(c.kind)) {
    // The reader has checked that the default is the value of an item.
    const int idx = a.Has("default") ? MatchItem(c, CoerceNumber(c, Num(def)), c.dataType == kString ? &def : nullptr) : 0;
    c.defIndex = std::max(idx, 0);
  } else if (c.kind == Kind::TextBox || c.dataType == kString) {
    c.defStr = def;
  } else {
    // A numeric kind whose minimum is above zero defaults to that minimum, so min 5, max 10 starts
    // at 5; other kinds start at 0.
    c.defNum = CoerceNumber(c, file::Number(a, "default", IsNumeric(c.kind) && c.min > 0 ? c.min : 0));
  }
  if (c.kind == Kind::CheckList && a.Has("checked")) {
    // One checked attribute marks every item checked, or every item unchecked; items cannot differ
    // here.
    for (auto &it : c.items) it.checked = a.Get("checked") == "1";
  }
  ApplyDefault(c);
  if (c.kind == Kind::Graph) {
    c.graph = std::make_unique<Graph>();
    c.graph->x.name = a.Get("xname");
    c.graph->y.name = a.Get("yname");
    c.graph->x.mapMode = a.Get("xlog") == "1" ? kLog : kLinear;
    c.graph->y.mapMode = a.Get("ylog") == "1" ? kLog : kLinear;
    // Either limit present replaces the whole axis with a fixed range: a missing limit becomes 0
    // or 10, the mode and name just read are kept, and the second member is set to false.
    if (a.Has("xmin") || a.Has("xmax"))
      c.graph->x = {c.graph->x.mapMode, false, file::Number(a, "xmin", 0), file::Number(a, "xmax", 10), c.graph->x.name};
    if (a.Has("ymin") || a.Has("ymax"))
      c.graph->y = {c.graph->y.mapMode, false, file::Number(a, "ymin", 0), file::Number(a, "ymax", 10), c.graph->y.name};
    c.graph->zoomAndPan = a.Get("zoom") == "1";
  } else if (c.kind == Kind::Table) {
    // Rows and columns come from the file; every cell is a copy of the column prototype, so cells
    // share the table's range checking from the start.
    c.table = std::make_unique<Table>();
    c.table->popupMenu = a.Get("popupmenu", "1") == "1";
    c.table->checkRange = c.checkRange;
    // A table of the file starts with numeric columns, like InsertTableColumns makes.
    Column column;
    column.proto.checkRange = c.checkRange;
    c.table->columns.assign(whole("columns", 0), column);
    c.table->rows.resize(whole("rows", 0));
    // A rows-by-columns grid, each row holding one Cell per column.
    c.table->cells.assign(c.table->rows.size(), std::vector<Cell>(c.table->columns.size(), column.proto));
  } else if (c.kind == Kind::Tree) {
    c.tree = std::make_unique<Tree>();
  } else if (c.kind == Kind::Canvas) {
    c.canvas = std::make_unique<Canvas>();
    // Only a colour set in the file (0 or above) overrides the canvas's own background.
    if (c.bgColor >= 0) c.canvas->bgColor = c.bgColor;
  }
}

std::string FileNamePart(const std::string &name) {
  // Takes the text after the last '/' or '\\': "dir/a.panel" gives "a.panel", and "dir/" gives "",
  // which ReadPanelFile rejects.
  size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Folder of the running executable, read from the Linux /proc/self/exe link; "." when the link
// cannot be read.
std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// The panel file the program names: built in, or read from the panel folder.
bool ReadPanelFile(const std::string &fileName, file::PanelFileDef *def) {
  // An embedded file registered under exactly this name wins. Otherwise only the name's last path
  // part is kept and looked up in the panel folder: "ui/main.uir" loses ".uir" (any case) and
  // gains ".panel", giving PanelFolder()/main.panel; "main" and "main.panel" give the same path.
  std::string error;
  auto it = EmbeddedFiles().find(fileName);
  if (it != EmbeddedFiles().end()) {
    // Fail returns an int, so the comma operator discards it and the function returns false with
    // lastError already set.
    if (!file::Parse(it->second.text, it->second.sourcePath, def, &error)) return Fail(kErrPanelFile, error), false;
    return true;
  }
  std::string base = FileNamePart(fileName);
  if (base.empty() || base == "." || base == "..") return Fail(kErrPanelFile, "\"" + fileName + "\": not a panel file name"), false;
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".uir") == 0) base = base.substr(0, base.size() - 4);
  if (base.size() < 6 || base.compare(base.size() - 6, 6, ".panel") != 0) base += ".panel";
  const std::string path = PanelFolder() + "/" + base;
  // Read in binary mode so the parser sees the file's bytes unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(kErrPanelFile, path + ": panel file \"" + fileName + "\" not found"), false;
  std::stringstream text;
  text << in.rdbuf();
  if (!file::Parse(text.str(), path, def, &error)) return Fail(kErrPanelFile, error), false;
  return true;
}

// Finds the function registered under the name in the registry for the use's kind and stores it as
// void*; on false *fn is left untouched. Callers cast it back to the same callback type it was
// registered as.
bool Lookup(const file::CallbackUse &use, void **fn) {
  switch (use.kind) {
    case file::CallbackKind::Control: {
      auto &r = Registry<CtrlCallback>();
      auto it = r.find(use.name);
      if (it == r.end()) return false;
      *fn = reinterpret_cast<void *>(it->second);
      return true;
    }
    case file::CallbackKind::Panel: {
      auto &r = Registry<PanelCallback>();
      auto it = r.find(use.name);
      if (it == r.end()) return false;
      *fn = reinterpret_cast<void *>(it->second);
      return true;
    }
    case file::CallbackKind::Menu: {
      auto &r = Registry<MenuCallback>();
      auto it = r.find(use.name);
      if (it == r.end()) return false;
      *fn = reinterpret_cast<void *>(it->second);
      return true;
    }
  }
  return false;
}

const char *KindText(file::CallbackKind k) {
  return k == file::CallbackKind::Control ? "control" : k == file::CallbackKind::Panel ? "panel" : "menu";
}

// The panels a tab control names as its pages, in order.
std::vector<const file::PanelDef *> Pages(const file::PanelFileDef &def, const file::CtrlDef &tab) {
  // For each name in the tab's "pages" list, in order, every panel definition with that name is
  // appended; a name with no panel adds nothing.
  std::vector<const file::PanelDef *> out;
  for (const auto &name : file::SplitList(tab.attrs.Get("pages")))
    for (const auto &q : def.panels)
      if (q.name == name) out.push_back(&q);
  return out;
}

// Checks that every callback the panel, its pages and its menu bar name is
// registered; false with the error set.
bool CheckCallbacks(const file::PanelFileDef &def, const file::PanelDef &p, std::vector<std::string> *seen) {
  // seen holds panel names already checked, so a page named by several tabs is checked once and
  // the recursion ends. The check stops at the first unregistered name; LoadPanel runs it before
  // building so a load either finds every callback or builds nothing.
  if (std::find(seen->begin(), seen->end(), p.name) != seen->end()) return true;
  seen->push_back(p.name);
  auto check = [&](const std::string &name, file::CallbackKind kind, int line) {
    void *fn;
    // The error text reads "path:line: control callback 'name' is not registered", with control,
    // panel or menu from KindText.
    if (Lookup({name, kind, line}, &fn)) return true;
    Fail(kErrCallback, def.path + ":" + std::to_string(line) + ": " + KindText(kind) + " callback '" + name +
                           "' is not registered");
    return false;
  };
  if (p.attrs.Has("callback") && !check(p.attrs.Get("callback"), file::CallbackKind::Panel, p.line)) return false;
  for (const auto &c : p.controls) {
    if (c.attrs.Has("callback") && !check(c.attrs.Get("callback"), file::CallbackKind::Control, c.line)) return false;
    if (c.kind == Kind::Tab)
      for (const file::PanelDef *q : Pages(def, c))
        if (!CheckCallbacks(def, *q, seen)) return false;
  }
  if (p.attrs.Has("menubar")) {
    for (const auto &b : def.bars) {
      if (b.name != p.attrs.Get("menubar")) continue;
      // Walks a menu tree depth first, checking each node's callback before its children.
      std::function<bool(const std::vector<file::MenuDef> &)> walk = [&](const std::vector<file::MenuDef> &ms) {
        for (const auto &m : ms) {
          if (m.attrs.Has("callback") && !check(m.attrs.Get("callback"), file::CallbackKind::Menu, m.line)) return false;
          if (!walk(m.children)) return false;
        }
        return true;
      };
      if (!walk(b.menus)) return false;
    }
  }
  return true;
}

// Converts a menu definition tree recursively. A label falls back to the node's name; the callback
// is looked up again by name and stays null when the lookup fails.
MenuNode BuildMenu(const file::MenuDef &m) {
  MenuNode n;
  n.separator = m.type == file::MenuDef::Separator;
  n.isMenu = m.type == file::MenuDef::Menu;
  n.id = m.id;
  n.label = m.attrs.Get("label", m.name);
  n.dimmed = m.attrs.Get("dimmed") == "1";
  n.checked = m.attrs.Get("checked") == "1";
  n.hidden = m.attrs.Get("hidden") == "1";
  if (m.attrs.Has("callback")) {
    void *fn = nullptr;
    Lookup({m.attrs.Get("callback"), file::CallbackKind::Menu, m.line}, &fn);
    n.cb = reinterpret_cast<MenuCallback>(fn);
  }
  for (const auto &c : m.children) n.children.push_back(BuildMenu(c));
  return n;
}

// Creates the panel and its controls, stores it under a new handle, builds tab pages as child
// panels by recursion, then any menu bar; returns the new handle.
int BuildPanel(const file::PanelFileDef &def, const file::PanelDef &p, int parent, bool isPage) {
  auto panel = std::make_unique<Panel>();
  Panel &pn = *panel;
  pn.handle = NewHandle();
  pn.resourceId = p.id;
  pn.file = def.resourceName;
  pn.constant = p.name;
  pn.parent = parent;
  pn.isPage = isPage;
  pn.title = p.attrs.Get("title", p.name);
  pn.left = static_cast<int>(Num(p.attrs.Get("left"), 0));
  pn.top = static_cast<int>(Num(p.attrs.Get("top"), 0));
  pn.width = static_cast<int>(Num(p.attrs.Get("width"), 400));
  pn.height = static_cast<int>(Num(p.attrs.Get("height"), 300));
  pn.bgColor = Colour(p.attrs.Get("bgcolor"), 0xE0E0E0);
  pn.charset = static_cast<int>(Num(p.attrs.Get("charset"), 0));
  if (p.attrs.Has("callback")) {
    void *fn = nullptr;
    Lookup({p.attrs.Get("callback"), file::CallbackKind::Panel, p.line}, &fn);
    pn.cb = reinterpret_cast<PanelCallback>(fn);
  }
  for (const auto &d : p.controls) {
    auto c = std::make_unique<Control>();
    BuildControl(*c, d);
    if (d.attrs.Has("callback")) {
      void *fn = nullptr;
      Lookup({d.attrs.Get("callback"), file::CallbackKind::Control, d.line}, &fn);
      c->cb = reinterpret_cast<CtrlCallback>(fn);
    }
    pn.controls.push_back(std::move(c));
  }
  // The handle is copied out before the unique_ptr is moved into the map, and later steps reach
  // the panel through S().panels.
  const int handle = pn.handle;
  S().panels[handle] = std::move(panel);
  // The panel must be in the map before its pages are built, because each page's BuildPanel
  // appends itself to its parent's children through this lookup.
  if (parent) S().panels[parent]->children.push_back(handle);
  // Tab pages are child panels of the tab's panel.
  // The reader has made sure that pages form no cycle and nest only a few deep.
  for (const auto &d : p.controls) {
    if (d.kind != Kind::Tab) continue;
    // Page handles and titles are appended in the order of the tab's pages list, so page index i
    // is pages[i] for GetPanelHandleFromTabPage and for tab values.
    for (const file::PanelDef *q : Pages(def, d)) {
      int page = BuildPanel(def, *q, handle, true);
      Control *tab = S().panels[handle]->Find(d.id);
      tab->pages.push_back(page);
      tab->pageTitles.push_back(S().panels[page]->title);
    }
  }
  if (p.attrs.Has("menubar")) {
    for (const auto &b : def.bars) {
      if (b.name != p.attrs.Get("menubar")) continue;
      // The bar takes its handle from the same counter as panels and records its panel, which
      // ChooseMenuItem uses for the modal check and as the callback's panel argument.
      auto bar = std::make_unique<MenuBar>();
      bar->handle = NewHandle();
      bar->panel = handle;
      for (const auto &m : b.menus) bar->menus.push_back(BuildMenu(m));
      S().panels[handle]->menuBar = bar->handle;
      S().bars[bar->handle] = std::move(bar);
    }
  }
  return handle;
}

// Discards a panel after all its descendants, depth first: unlinks it from its parent, drops its
// menu bar and any modal entry, erases it and tells the view.
void DiscardTree(int handle) {
  auto it = S().panels.find(handle);
  if (it == S().panels.end()) return;
  // Copied because each recursive call erases the child from this very list, which would disturb a
  // loop over the original.
  std::vector<int> children = it->second->children;
  for (int c : children) DiscardTree(c);
  it = S().panels.find(handle);
  if (it == S().panels.end()) return;
  if (it->second->parent) {
    auto pit = S().panels.find(it->second->parent);
    if (pit != S().panels.end()) std::erase(pit->second->children, handle);
  }
  if (it->second->menuBar) S().bars.erase(it->second->menuBar);
  std::erase(S().modal, handle);
  S().panels.erase(it);
  if (S().view) S().view->PanelDiscarded(handle);
}

// Depth-first search over all nodes with separators skipped; *parent receives the enclosing node,
// null for a top-level menu, and the first match wins when ids repeat.
MenuNode *FindNode(std::vector<MenuNode> &nodes, int id, MenuNode **parent, MenuNode *self) {
  for (auto &n : nodes) {
    if (!n.separator && n.id == id) {
      if (parent) *parent = self;
      return &n;
    }
    if (MenuNode *f = FindNode(n.children, id, parent, &n)) return f;
  }
  return nullptr;
}

// Walks down carrying whether any enclosing menu is dimmed, and looks inside a node only when it
// is marked isMenu. Example: an item under a dimmed menu reports dimmed even when its own flag is
// clear; an id not found counts as not dimmed.
bool NodeDimmed(MenuBar &bar, int id) {
  // An item is unusable when it or any enclosing menu is dimmed.
  std::function<bool(std::vector<MenuNode> &, bool)> walk = [&](std::vector<MenuNode> &ns, bool dim) -> bool {
    for (auto &n : ns) {
      if (!n.separator && n.id == id) return dim || n.dimmed;
      if (n.isMenu && walk(n.children, dim || n.dimmed)) return true;
    }
    return false;
  };
  return walk(bar.menus, false);
}

// Drops every "__" pair, both underscores: at the first '_' the index is advanced once here and
// once by the loop. "Save__As" gives "SaveAs", while a single '_' is kept.
std::string StripAccess(const std::string &label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label.compare(i, 2, "__") == 0) {
      ++i;
      continue;
    }
    out += label[i];
  }
  return out;
}

}  // namespace

// ---- model access -------------------------------------------------------------
int SetLabelStyle(LabelStyle &style, Attr attr, int value) {
  // Covers only the integer label attributes: point size 0..200, colour as given, bold as nonzero.
  // Anything else is kErrBadAttribute, which lets SetCtrlAttribute use it as its last case.
  switch (attr) {
    case Attr::LabelPointSize:
      if (value < 0 || value > 200) return kErrBadValue;
      style.pointSize = value;
      return 0;
    case Attr::LabelColor: style.color = value; return 0;
    case Attr::LabelBold: style.bold = value != 0; return 0;
    default: return kErrBadAttribute;
  }
}

// Counterpart of SetLabelStyle for reads; GetCtrlAttribute's fallback ends here, so an unknown
// attribute yields kErrBadAttribute.
int GetLabelStyle(const LabelStyle &style, Attr attr, int *value) {
  switch (attr) {
    case Attr::LabelPointSize: *value = style.pointSize; return 0;
    case Attr::LabelColor: *value = style.color; return 0;
    case Attr::LabelBold: *value = style.bold; return 0;
    default: return kErrBadAttribute;
  }
}

// Linear search of kAttrKinds; an attribute without an entry applies to every kind, leaving any
// kind check to its setter or getter.
bool Applies(Kind kind, Attr attr) {
  for (const auto &e : kAttrKinds)
    if (e.attr == attr) return (e.kinds & Bit(kind)) != 0;
  return true;
}

// Null for a handle not in the map, including 0 and handles of discarded panels or menu bars.
Panel *FindPanel(int handle) {
  auto it = S().panels.find(handle);
  return it == S().panels.end() ? nullptr : it->second.get();
}

// error is optional; it is set to kErrBadPanel or kErrBadControl on failure and left alone on
// success, which is why callers initialise it to kOk.
Control *FindCtrl(int panel, int control, int *error) {
  Panel *p = FindPanel(panel);
  if (!p) {
    if (error) *error = kErrBadPanel;
    return nullptr;
  }
  Control *c = p->Find(control);
  if (!c && error) *error = kErrBadControl;
  return c;
}

MenuBar *FindMenuBar(int handle) {
  auto it = S().bars.find(handle);
  return it == S().bars.end() ? nullptr : it->second.get();
}

MenuNode *FindMenuNode(MenuBar &bar, int id) { return FindNode(bar.menus, id, nullptr, nullptr); }

// Read access for the view to every loaded panel.
const std::map<int, std::unique_ptr<Panel>> &Panels() { return S().panels; }
void SetView(View *view) { S().view = view; }
View *CurrentView() { return S().view; }
bool OnUiThread() { return std::this_thread::get_id() == UiThread(); }

// Queues fn with a promise, wakes both the idle wait (condition variable) and the view, then
// blocks until the UI thread has run it; capturing fn and done by reference holds only because
// this waits. It is meant for other threads: the queue is drained on the UI thread, so a call from
// that thread would wait for itself.
void RunOnUiThread(const std::function<void()> &fn) {
  std::promise<void> done;
  auto future = done.get_future();
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back([&] {
      fn();
      done.set_value();
    });
  }
  g_queueCv.notify_all();
  if (S().view) S().view->Wake();
  future.wait();
}

void DrainMarshalled() {
  // Takes one function at a time under the lock and runs it unlocked, so a function may queue more
  // work, as PostDeferredCall's does, and that work runs in the same pass.
  while (true) {
    std::function<void()> f;
    {
      std::lock_guard<std::mutex> lock(g_queueMutex);
      if (g_queue.empty()) break;
      f = std::move(g_queue.front());
      g_queue.pop_front();
    }
    f();
  }
  // Deferred calls run after the queue is empty, in posting order; one posted by a deferred call
  // also runs before this returns.
  while (!S().deferred.empty()) {
    auto [fn, data] = S().deferred.front();
    S().deferred.pop_front();
    fn(data);
  }
}

// While a popup script is installed, timers fire only through TickTimer, so a test sees ticks only
// when it asks for them.
bool TimersManual() { return S().scripted; }

// A zero due time means unscheduled (ResetTimer and setting Interval or Enabled restore it); the
// first poll then sets due one period ahead. A due timer is rescheduled from now, not from its old
// due time, so late polls skip missed ticks: with interval 0.5 s, a poll at 0.7 s fires once and
// sets the next due time to 1.2 s.
void RunDueTimers() {
  if (TimersManual()) return;
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::pair<int, int>> due;
  for (auto &[h, p] : S().panels)
    for (auto &c : p->controls) {
      if (c->kind != Kind::Timer || !c->enabled) continue;
      auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(std::max(c->interval, 0.001)));
      if (c->due.time_since_epoch().count() == 0) c->due = now + period;
      if (now >= c->due) {
        c->due = now + period;
        if (!S().timersSuspended) due.emplace_back(h, c->id);
      }
    }
  // Ticks are collected during the walk and fired afterwards, because a callback may add or
  // discard panels and controls; TickTimer looks each one up again.
  for (auto [p, c] : due) TickTimer(p, c);
}

void Changed(Panel &panel, Control &ctrl) {
  // Every accepted change funnels through here so the view redraws the control; without a view it
  // does nothing.
  if (S().view) S().view->CtrlChanged(panel, ctrl);
}

// With a modal stack, input reaches only the top modal panel and panels whose parent chain leads
// to it, such as its tab pages. Example: stack {4, 9}: a page 11 of panel 9 passes, panel 4 is
// blocked.
bool BlockedByModal(int panel) {
  if (S().modal.empty()) return false;
  const int top = S().modal.back();
  for (int p = panel; p; ) {
    if (p == top) return false;
    Panel *pp = FindPanel(p);
    p = pp ? pp->parent : 0;
  }
  return true;
}

// Entry point for control input reported by the view or by tests. Blocked, dimmed or hidden
// controls and indicator-mode commits or value changes return 0 with no callback. GotFocus records
// the active control, and commits are queued for GetUserEvent while it waits, whether or not a
// callback exists.
int UserEvent(int panel, int control, int event, int d1, int d2) {
  int err = kOk;
  Control *c = FindCtrl(panel, control, &err);
  if (!c) return err;
  if (BlockedByModal(panel) || c->dimmed || !c->visible) return 0;
  if (c->mode == kIndicator && (event == event::Commit || event == event::ValueChanged)) return 0;
  if (event == event::GotFocus) FindPanel(panel)->activeCtrl = control;
  if (event == event::Commit && S().userEventWaiters > 0) S().userEvents.emplace_back(panel, control);
  CtrlCallback cb = c->cb;
  void *data = c->cbData;
  // The callback may discard the panel: nothing of it is touched afterwards.
  return cb ? cb(panel, control, event, data, d1, d2) : 0;
}

// Panel-level counterpart of UserEvent: blocked panels and drops on panels without drop enabled
// return 0 without calling back.
int UserPanelEvent(int panel, int event, int d1, int d2) {
  Panel *p = FindPanel(panel);
  if (!p) return kErrBadPanel;
  if (BlockedByModal(panel)) return 0;
  if (event == event::FilesDropped && !p->dropEnabled) return 0;
  PanelCallback cb = p->cb;
  void *data = p->cbData;
  return cb ? cb(panel, event, data, d1, d2) : 0;
}

// Logs the popup, then decides who answers. With a script, the next answer is taken and marked
// answered, or, when none is left, the unanswered handler runs and the default stands. Without a
// script it returns false when a view can ask; otherwise it prints the default to stderr. true
// means *answer holds the result; the default is button 1 for a message and 0 for the rest.
bool AnswerWithoutDialog(PopupKind kind, const std::string &title, const std::string &text, PopupAnswer *answer) {
  auto &s = S();
  // The popup's default: OK, No, Cancel, nothing chosen.
  *answer = PopupAnswer{};
  answer->button = kind == PopupKind::Message ? 1 : 0;
  s.log.push_back({kind, title, text, false});
  if (s.scripted && !s.answers.empty()) {
    *answer = std::move(s.answers.front());
    s.answers.pop_front();
    s.log.back().answered = true;
  } else if (s.scripted) {
    // Copied so the handler gets a record that stays valid even if it adds to the log.
    const PopupRecord rec = s.log.back();
    (s.unanswered ? s.unanswered : AbortOnUnanswered)(rec);
  } else if (s.view && s.view->CanAsk()) {
    return false;
  } else {
    std::fprintf(stderr, "[%s] %s: %s\n", DefaultTaken(kind), title.c_str(), text.c_str());
  }
  return true;
}

// Converts single-byte text to UTF-8 one byte at a time: bytes 0x80..0x9F go through the table,
// every other byte is taken as its own code point. Code points below 0x800 take two bytes, the
// rest three; e.g. byte 0xE9 becomes 0xC3 0xA9.
std::string ToUtf8(const std::string &in) {
  // Windows-1252 bytes 0x80..0x9F differ from Latin-1.
  static const char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  for (unsigned char ch : in) {
    char32_t u = ch >= 0x80 && ch < 0xA0 ? k80[ch - 0x80] : ch;
    if (u < 0x80) out += static_cast<char>(u);
    else if (u < 0x800) out += static_cast<char>(0xC0 | (u >> 6)), out += static_cast<char>(0x80 | (u & 0x3F));
    else
      out += static_cast<char>(0xE0 | (u >> 12)), out += static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

// Decodes one, two or three byte sequences, taking the low six bits of each following byte as they
// are, and maps each code point back to one byte: ASCII and 0xA0..0xFF unchanged, others by
// reverse table search, anything without a byte as '?'. Example: 0xC3 0xA9 gives (0x03 << 6) |
// 0x29 = 0xE9, one byte. Each byte of a four-byte or truncated sequence becomes '?'.
std::string FromUtf8(const std::string &in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    unsigned char c = in[i];
    char32_t u;
    int n;
    if (c < 0x80) u = c, n = 1;
    else if ((c & 0xE0) == 0xC0 && i + 1 < in.size()) u = ((c & 0x1F) << 6) | (in[i + 1] & 0x3F), n = 2;
    else if ((c & 0xF0) == 0xE0 && i + 2 < in.size())
      u = ((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F), n = 3;
    else u = '?', n = 1;
    i += n;
    // Code points 0x80..0x9F are not passed through: they fall to the table search like every
    // other value outside these two ranges.
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      out += static_cast<char>(u);
      continue;
    }
    // Zero entries never match, because u is at least 0x80 on this path.
    static const char16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                     0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    char b = '?';
    for (int k = 0; k < 32; ++k)
      if (k80[k] == u) b = static_cast<char>(0x80 + k);
    out += b;
  }
  return out;
}

}  // namespace model

using namespace model;

// Registers the file text under its resource name and each binding's non-null callbacks under the
// binding's name; a later registration of the same name replaces the earlier one. The text is
// copied by size, so it needs no terminator.
EmbeddedPanelFile::EmbeddedPanelFile(const char *resourceName, const char *sourcePath, const char *text, size_t size,
                                     const CallbackBinding *callbacks, size_t count) {
  EmbeddedFiles()[resourceName] = {sourcePath, std::string(text, size)};
  for (size_t i = 0; i < count; ++i) {
    const CallbackBinding &b = callbacks[i];
    if (b.control) RegisterCallback(b.name, b.control);
    if (b.panel) RegisterCallback(b.name, b.panel);
    if (b.menu) RegisterCallback(b.name, b.menu);
  }
}

// Text of the most recent Fail, which successful calls do not clear.
std::string LastErrorText() { return S().lastError; }

// One overload per callback type; the same name may be registered separately in each registry, and
// registering a name again replaces its function.
void RegisterCallback(const char *name, CtrlCallback fn) { Registry<CtrlCallback>()[name] = fn; }
void RegisterCallback(const char *name, PanelCallback fn) { Registry<PanelCallback>()[name] = fn; }
void RegisterCallback(const char *name, MenuCallback fn) { Registry<MenuCallback>()[name] = fn; }

void SetPanelFolder(const std::string &folder) { S().panelFolder = folder; }
// The folder set by SetPanelFolder, or the executable's folder while none is set.
std::string PanelFolder() { return S().panelFolder.empty() ? ProgramFolder() : S().panelFolder; }

// ---- event loop ---------------------------------------------------------------
bool ViewRunning() { return S().view != nullptr; }

// Waits a little for a call from another thread, unless the sleep policy
// says never to idle.
static void IdleBriefly() {
  // kSleepNone only yields; other policies wait up to 5 ms, waking early when another thread
  // queues work. The predicate is checked under the lock before waiting, so work queued just
  // before the wait is not missed.
  if (S().sleepPolicy == kSleepNone) {
    std::this_thread::yield();
    return;
  }
  std::unique_lock<std::mutex> lock(g_queueMutex);
  g_queueCv.wait_for(lock, std::chrono::milliseconds(5), [] { return !g_queue.empty(); });
}

// Runs only on the UI thread, else kErrBadValue. With a view, the view runs its own loop; without
// one, this drains queued work and fires timers until QuitUserInterface sets quit, idling between
// passes. quit is cleared on entry and exit so an old quit cannot end the next run, and the result
// is the last quit code.
int RunUserInterface() {
  if (!OnUiThread()) return kErrBadValue;
  auto &s = S();
  s.quit = false;
  s.running = true;
  if (s.view) {
    s.view->RunLoop();
  } else {
    while (!s.quit) {
      DrainMarshalled();
      RunDueTimers();
      // Checked again after the timers so a quit from a timer callback ends the loop without one
      // more idle wait.
      if (s.quit) break;
      IdleBriefly();
    }
  }
  s.running = false;
  s.quit = false;
  return s.quitCode;
}

void QuitUserInterface(int code) {
  // The loop without a view sees the flag on its next pass; a view loop is asked to stop only
  // while RunUserInterface is running.
  OnUi([&] {
    S().quit = true;
    S().quitCode = code;
    if (S().view && S().running) S().view->QuitLoop();
    return 0;
  });
}

int ProcessSystemEvents() {
  // One pass of what the run loop does, for callers that poll from their own loops: view events,
  // queued work, then due timers.
  return OnUi([] {
    if (S().view) S().view->ProcessEvents();
    DrainMarshalled();
    RunDueTimers();
    return 0;
  });
}

// Polls until a commit arrives (wait nonzero) or makes one pass (wait zero); returns event::Commit
// with the panel and control, else 0. Only commits made while a GetUserEvent runs are returned,
// since UserEvent queues them only while userEventWaiters is above zero, and the queue is emptied
// when the last waiter leaves.
int GetUserEvent(int wait, int *panel, int *control) {
  if (!OnUiThread()) return kErrBadValue;
  auto &s = S();
  ++s.userEventWaiters;
  const auto start = std::chrono::steady_clock::now();
  int result = 0;
  while (true) {
    if (s.view) s.view->ProcessEvents();
    DrainMarshalled();
    RunDueTimers();
    if (!s.userEvents.empty()) {
      const auto [p, c] = s.userEvents.front();
      s.userEvents.pop_front();
      if (panel) *panel = p;
      if (control) *control = c;
      result = event::Commit;
      break;
    }
    if (!wait) break;
    // In script mode no operator will commit, so a wait longer than kUserEventScriptedWaitSeconds
    // is logged as a popup and handed to the unanswered handler, and the call returns 0.
    if (s.scripted && std::chrono::steady_clock::now() - start > std::chrono::seconds(kUserEventScriptedWaitSeconds)) {
      s.log.push_back({PopupKind::Message, "GetUserEvent", "a wait for the operator that nothing ended", false});
      const PopupRecord rec = s.log.back();
      (s.unanswered ? s.unanswered : AbortOnUnanswered)(rec);
      break;
    }
    IdleBriefly();
  }
  if (--s.userEventWaiters == 0) s.userEvents.clear();
  return result;
}

int SetSleepPolicy(int level) {
  // The range is checked before anything runs in OnUi; kSleepNone..kSleepMore are the accepted
  // levels.
  if (level < kSleepNone || level > kSleepMore) return kErrBadValue;
  return OnUi([&] {
    S().sleepPolicy = level;
    return 0;
  });
}

int GetSleepPolicy() { return OnUi([] { return S().sleepPolicy; }); }

int ProcessDrawEvents() {
  // Only the view's events; unlike ProcessSystemEvents it runs no queued work and no timers.
  return OnUi([] {
    if (S().view) S().view->ProcessEvents();
    return 0;
  });
}

// Returns at once, on any thread. It queues a small function that, once DrainMarshalled runs it on
// the UI thread, appends fn to S().deferred; that same drain then runs fn after the queue is
// empty.
int PostDeferredCall(DeferredFn fn, void *data) {
  if (!fn) return kErrBadValue;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back([fn, data] { S().deferred.emplace_back(fn, data); });
  }
  g_queueCv.notify_all();
  if (S().view) S().view->Wake();
  return 0;
}

// On the UI thread fn runs at once, which avoids waiting on its own queue; from another thread the
// caller blocks until the UI thread has run it.
int CallOnUserInterfaceThread(DeferredFn fn, void *data) {
  if (!fn) return kErrBadValue;
  if (OnUiThread()) fn(data);
  else RunOnUiThread([&] { fn(data); });
  return 0;
}

int SetWaitCursor(int on) {
  // Returns the previous state, 0 or 1, and tells the view only when the state really changes.
  return OnUi([&] {
    int old = S().waitCursor;
    S().waitCursor = on ? 1 : 0;
    if (S().view && old != S().waitCursor) S().view->WaitCursor(on != 0);
    return old;
  });
}

int GetWaitCursor() { return OnUi([] { return S().waitCursor; }); }

// ---- panels ---------------------------------------------------------------------
int LoadPanel(int parent, const char *fileName, int resourceId) {
  // Checks the parent, reads and parses the file, picks the panel with the resource id (the last
  // one if ids repeat) and checks every callback it will need before building, so a failure up to
  // that point creates no panel. The panel itself gets handle first; its pages and menu bars get
  // later handles.
  if (!fileName) return kErrPanelFile;
  return OnUi([&] {
    if (parent != 0 && !FindPanel(parent)) return Fail(kErrBadPanel, "parent panel " + std::to_string(parent) + " is not loaded");
    file::PanelFileDef def;
    if (!ReadPanelFile(fileName, &def)) return kErrPanelFile;
    const file::PanelDef *p = nullptr;
    for (const auto &q : def.panels)
      if (q.id == resourceId) p = &q;
    if (!p) return Fail(kErrNoSuchPanel, def.path + ": no panel number " + std::to_string(resourceId));
    std::vector<std::string> seen;
    if (!CheckCallbacks(def, *p, &seen)) return kErrCallback;
    const int first = S().nextHandle;
    int handle = BuildPanel(def, *p, parent, false);
    // Tab pages first: the panel's tabs take their widgets when it is shown.
    if (S().view) {
      // Handles in [first, nextHandle) that are panels are exactly the pages this load built; menu
      // bar handles in that range fail FindPanel and are skipped.
      for (int h = first; h < S().nextHandle; ++h)
        if (h != handle && FindPanel(h)) S().view->PanelLoaded(*FindPanel(h));
      S().view->PanelLoaded(*FindPanel(handle));
    }
    return handle;
  });
}

namespace {

// One language-file line: constant names the panel or a control, what is "title", "label" or
// "text", and text is the unescaped replacement.
struct Translation {
  std::string constant, what, text;
};

// Reads a language file: false when a line is not "<constant> <what> "<text>"".
bool ReadLanguageFile(const std::string &bytes, std::vector<Translation> *out) {
  size_t i = 0;
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto skipBlanks = [&] {
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r')) ++i;
  };
  // Letters, digits and underscores only; may return an empty string when the next character is
  // none of these.
  auto word = [&] {
    const size_t start = i;
    while (i < bytes.size() && isName(bytes[i])) ++i;
    return bytes.substr(start, i - start);
  };
  while (i < bytes.size()) {
    skipBlanks();
    if (i >= bytes.size()) break;
    if (bytes[i] == '\n') {
      ++i;
      continue;
    }
    if (bytes[i] == '#') {
      while (i < bytes.size() && bytes[i] != '\n') ++i;
      continue;
    }
    Translation t;
    t.constant = word();
    skipBlanks();
    t.what = word();
    skipBlanks();
    // An empty constant means the line starts with a character that cannot begin a name.
    if (t.constant.empty() || (t.what != "title" && t.what != "label" && t.what != "text")) return false;
    if (i >= bytes.size() || bytes[i++] != '"') return false;
    bool closed = false;
    while (i < bytes.size() && bytes[i] != '\n') {
      char c = bytes[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\') {
        if (i >= bytes.size()) return false;
        const char e = bytes[i++];
        if (e == 'n') c = '\n';
        else if (e == 't') c = '\t';
        else if (e == '"' || e == '\\') c = e;
        else if (e == 'x' && i + 1 < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[i])) &&
                 std::isxdigit(static_cast<unsigned char>(bytes[i + 1]))) {
          // Exactly two hex digits were checked above, so stoi in base 16 sees a value 0..255,
          // stored as a char.
          c = static_cast<char>(std::stoi(bytes.substr(i, 2), nullptr, 16));
          i += 2;
        } else
          return false;
      }
      t.text += c;
    }
    if (!closed) return false;
    skipBlanks();
    // A '#' here is left for the next pass of the loop, which skips it to the end of the line.
    if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '#') return false;
    out->push_back(std::move(t));
  }
  return true;
}

// A constant equal to the panel's own name applies only a title; otherwise the first control with
// that constant takes the label or the text (text boxes reset, others SetCtrlVal as a string).
// Unknown constants and unsupported pairs are ignored, and the setters' results are not checked,
// so a text the control cannot take leaves it unchanged. Tab pages are separate panels and are not
// searched.
void ApplyTranslation(int panel, const Translation &t) {
  Panel *p = FindPanel(panel);
  if (!p) return;
  if (t.constant == p->constant) {
    if (t.what == "title") SetPanelAttribute(panel, Attr::Title, t.text.c_str());
    return;
  }
  for (auto &c : p->controls) {
    if (c->constant != t.constant) continue;
    if (t.what == "label")
      SetCtrlAttribute(panel, c->id, Attr::LabelText, t.text.c_str());
    else if (t.what == "text" && (c->kind == Kind::TextBox))
      ResetTextBox(panel, c->id, t.text.c_str());
    else if (t.what == "text")
      SetCtrlVal(panel, c->id, t.text.c_str());
    return;
  }
}

}  // namespace

// The language file is read and parsed in full before the panel is loaded, so a missing or
// malformed file loads nothing. Translations then apply in file order, so a later line for the
// same constant wins.
int LoadPanelTranslated(int parent, const char *fileName, int resourceId, const char *languageFile) {
  if (!languageFile) return kErrNoLanguageFile;
  std::ifstream in(languageFile, std::ios::binary);
  if (!in) return Fail(kErrNoLanguageFile, std::string(languageFile) + ": language file not found");
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::vector<Translation> texts;
  if (!ReadLanguageFile(bytes.str(), &texts)) return Fail(kErrBadLanguageFile, std::string(languageFile) + ": malformed language file");
  const int handle = LoadPanel(parent, fileName, resourceId);
  // A result of 0 or below is taken as a failure code from LoadPanel and returned unchanged.
  if (handle <= 0) return handle;
  OnUi([&] {
    for (const auto &t : texts) ApplyTranslation(handle, t);
    return 0;
  });
  return handle;
}

int DiscardPanel(int panel) {
  // The whole subtree goes: every tab page and nested panel under this one, plus their menu bars.
  return OnUi([&] {
    if (!FindPanel(panel)) return kErrBadPanel;
    DiscardTree(panel);
    return 0;
  });
}

static int ShowPanel(int panel, bool visible) {
  // Showing a panel makes hidden ancestors visible and tells the view of each one before the panel
  // itself; hiding changes only this panel's flag.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    p->visible = visible;
    // Showing a child shows its parents too.
    if (visible)
      for (Panel *q = FindPanel(p->parent); q; q = FindPanel(q->parent)) {
        if (!q->visible) {
          q->visible = true;
          if (S().view) S().view->PanelChanged(*q);
        }
      }
    if (S().view) S().view->PanelChanged(*p);
    return 0;
  });
}

int DisplayPanel(int panel) { return ShowPanel(panel, true); }
int HidePanel(int panel) { return ShowPanel(panel, false); }

int InstallPopup(int panel) {
  // The panel is taken off the stack wherever it is and pushed on top, so installing it twice
  // leaves one entry; it is then shown.
  return OnUi([&] {
    if (!FindPanel(panel)) return kErrBadPanel;
    std::erase(S().modal, panel);
    S().modal.push_back(panel);
    return ShowPanel(panel, true);
  });
}

int RemovePopup(int discard) {
  // Only the top of the stack is removed, whichever panel the caller means; discard chooses
  // between discarding it and hiding it.
  return OnUi([&] {
    if (S().modal.empty()) return kErrNotModal;
    int p = S().modal.back();
    S().modal.pop_back();
    return discard ? DiscardPanel(p) : HidePanel(p);
  });
}

int GetActivePanel() {
  // The top modal panel, else the visible top-level panel with the highest handle (the map is
  // ordered by handle), else 0.
  return OnUi([] {
    if (!S().modal.empty()) return S().modal.back();
    int last = 0;
    for (auto &[h, p] : S().panels)
      if (p->visible && !p->parent) last = h;
    return last;
  });
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pageHandle) {
  // Pages are indexed in the order of the tab's pages list; an index outside it yields kErrIndex.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, tabControl, &err);
    if (!c) return err;
    if (c->kind != Kind::Tab) return kErrBadControl;
    if (pageIndex < 0 || pageIndex >= static_cast<int>(c->pages.size())) return kErrIndex;
    *pageHandle = c->pages[pageIndex];
    return 0;
  });
}

int GetNumTabPages(int panel, int tabControl, int *count) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, tabControl, &err);
    if (!c) return err;
    if (c->kind != Kind::Tab) return kErrBadControl;
    *count = static_cast<int>(c->pages.size());
    return 0;
  });
}

static int SetDrop(int panel, bool on) {
  // Tells the view of the change; a disabled panel ignores later drops in DropFiles and
  // UserPanelEvent.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    p->dropEnabled = on;
    if (S().view) S().view->PanelChanged(*p);
    return 0;
  });
}

int EnableDragAndDrop(int panel) { return SetDrop(panel, true); }
int DisableDragAndDrop(int panel) { return SetDrop(panel, false); }

std::vector<std::string> DroppedFiles(int panel) {
  // The paths of the last accepted drop, kept until the next one; empty for an unknown panel.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    return p ? p->dropped : std::vector<std::string>{};
  });
}

// ---- attributes ---------------------------------------------------------------
int SetPanelAttribute(int panel, Attr attr, int value) {
  // Width and height are kept at 1 or more. Visible goes through ShowPanel so ancestors are shown;
  // CharacterSet is stored without telling the view; Dimmed is not stored on the panel but copied
  // into every control's flag, each reported to the view.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    switch (attr) {
      case Attr::Left: p->left = value; break;
      case Attr::Top: p->top = value; break;
      case Attr::Width: p->width = std::max(value, 1); break;
      case Attr::Height: p->height = std::max(value, 1); break;
      case Attr::Visible: return ShowPanel(panel, value != 0);
      case Attr::TextBgColor: p->bgColor = value; break;
      case Attr::CharacterSet: p->charset = value; return 0;
      case Attr::Dimmed:
        for (auto &c : p->controls) {
          c->dimmed = value != 0;
          Changed(*p, *c);
        }
        return 0;
      default: return kErrBadAttribute;
    }
    if (S().view) S().view->PanelChanged(*p);
    return 0;
  });
}

int SetPanelAttribute(int panel, Attr attr, const char *value) {
  // Only Title can be set from text; a null value is refused.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    if (attr != Attr::Title || !value) return kErrBadAttribute;
    p->title = value;
    if (S().view) S().view->PanelChanged(*p);
    return 0;
  });
}

int GetPanelAttribute(int panel, Attr attr, int *value) {
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    switch (attr) {
      case Attr::Left: *value = p->left; break;
      case Attr::Top: *value = p->top; break;
      case Attr::Width: *value = p->width; break;
      case Attr::Height: *value = p->height; break;
      case Attr::Visible: *value = p->visible; break;
      case Attr::ParentPanel: *value = p->parent; break;
      case Attr::PanelMenuBar: *value = p->menuBar; break;
      case Attr::ActiveControl: *value = p->activeCtrl; break;
      case Attr::TextBgColor: *value = p->bgColor; break;
      case Attr::CharacterSet: *value = p->charset; break;
      // True when the panel is anywhere on the modal stack, not only on top.
      case Attr::Modal: *value = std::find(S().modal.begin(), S().modal.end(), panel) != S().modal.end(); break;
      default: return kErrBadAttribute;
    }
    return 0;
  });
}

int GetPanelAttribute(int panel, Attr attr, std::string *value) {
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    if (attr == Attr::Title) *value = p->title;
    else if (attr == Attr::ConstantName) *value = p->constant;
    else return kErrBadAttribute;
    return 0;
  });
}

// The control, when it has the attribute.
static Control *FindCtrlFor(int panel, int control, Attr attr, int *error) {
  // Fails with kErrBadAttribute when kAttrKinds excludes the attribute for the control's kind,
  // before any setter or getter switch runs.
  Control *c = FindCtrl(panel, control, error);
  if (c && !Applies(c->kind, attr)) {
    *error = kErrBadAttribute;
    return nullptr;
  }
  return c;
}

int SetCtrlAttribute(int panel, int control, Attr attr, double value) {
  // Handles the attributes that take fractions; every other attribute is rounded with lround and
  // passed to the int overload. Setting min above max, or max below min, moves the other end to
  // the same value, and the current value is coerced again. Example: range 0..10 and MinValue 15
  // give 15..15 and, under kCoerce, num 15.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrlFor(panel, control, attr, &err);
    if (!c) return err;
    switch (attr) {
      case Attr::MinValue:
      case Attr::MaxValue:
        if (!IsNumeric(c->kind)) return kErrBadAttribute;
        (attr == Attr::MinValue ? c->min : c->max) = value;
        if (c->min > c->max) (attr == Attr::MinValue ? c->max : c->min) = value;
        c->num = CoerceNumber(*c, c->num);
        break;
      case Attr::IncrValue: c->step = value; break;
      case Attr::DefaultValue:
        if (!HasDefault(c->kind)) return kErrBadAttribute;
        // Numbers only; text defaults go through the const char* overload. Like every DefaultValue
        // path, it returns without telling the view.
        return PutNumber(*c, value, &c->defIndex, &c->defNum);
      case Attr::Interval:
        if (c->kind != Kind::Timer) return kErrBadAttribute;
        // The interval becomes a clock duration: NaN, negative or huge ones have none.
        if (!(value >= 0 && value <= 1e6)) return kErrBadValue;
        c->interval = value;
        // A cleared due time makes RunDueTimers schedule the timer a full new interval from its
        // next poll.
        c->due = {};
        break;
      default: return SetCtrlAttribute(panel, control, attr, static_cast<int>(std::lround(value)));
    }
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

int SetCtrlAttribute(int panel, int control, Attr attr, int value) {
  // The numeric-range attributes are forwarded to the double overload, which handles all five
  // itself, so the two overloads do not call each other in a loop. DataType and CheckRange coerce
  // the current value again; unknown attributes fall to SetLabelStyle, whose error is returned.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrlFor(panel, control, attr, &err);
    if (!c) return err;
    switch (attr) {
      case Attr::Dimmed: c->dimmed = value != 0; break;
      case Attr::Visible: c->visible = value != 0; break;
      case Attr::Left: c->left = value; break;
      case Attr::Top: c->top = value; break;
      case Attr::Width:
        c->width = std::max(value, 1);
        // An explicit width stops the control sizing itself to its text.
        c->fitWidth = false;
        break;
      case Attr::Height: c->height = std::max(value, 1); break;
      case Attr::CtrlMode:
        if (value < kNormal || value > kHot) return kErrBadValue;
        c->mode = value;
        break;
      case Attr::TextColor: c->textColor = value; break;
      // Mirrored into the canvas so its drawing background follows the control's colour.
      case Attr::TextBgColor: c->bgColor = value; if (c->canvas) c->canvas->bgColor = value; break;
      case Attr::TextPointSize: c->pointSize = value; break;
      case Attr::TextBold: c->bold = value != 0; break;
      case Attr::Justify: c->justify = value; break;
      case Attr::OnColor: c->onColor = value; break;
      case Attr::OffColor: c->offColor = value; break;
      // Kept in 0..15 digits.
      case Attr::Precision: c->precision = std::clamp(value, 0, 15); break;
      case Attr::MaxLength: c->maxLength = std::max(value, 0); break;
      case Attr::CheckRange:
        if (value != kCoerce && value != kIgnore) return kErrBadValue;
        c->checkRange = value;
        c->num = CoerceNumber(*c, c->num);
        break;
      case Attr::MinValue:
      case Attr::MaxValue:
      case Attr::IncrValue:
      case Attr::DefaultValue:
      case Attr::Interval: return SetCtrlAttribute(panel, control, attr, static_cast<double>(value));
      case Attr::Enabled:
        if (c->kind != Kind::Timer) return kErrBadAttribute;
        c->enabled = value != 0;
        // Restarting or stopping a timer clears its schedule, as setting the interval does.
        c->due = {};
        break;
      case Attr::DataType:
        if (value < kInt || value > kString) return kErrBadValue;
        c->dataType = value;
        c->num = CoerceNumber(*c, c->num);
        break;
      case Attr::PenWidth: if (!c->canvas) return kErrBadAttribute; c->canvas->penWidth = std::max(value, 1); break;
      case Attr::PenColor: if (!c->canvas) return kErrBadAttribute; c->canvas->penColor = value; break;
      case Attr::PenFillColor: if (!c->canvas) return kErrBadAttribute; c->canvas->fillColor = value; break;
      case Attr::DrawPolicy: if (!c->canvas) return kErrBadAttribute; c->canvas->drawPolicy = value; break;
      case Attr::XMapMode: if (!c->graph) return kErrBadAttribute; c->graph->x.mapMode = value; break;
      case Attr::YMapMode: if (!c->graph) return kErrBadAttribute; c->graph->y.mapMode = value; break;
      case Attr::XFormat:
      case Attr::YFormat:
        if (!c->graph) return kErrBadAttribute;
        if (value != kFixedFormat && value != kEngineeringFormat) return kErrBadValue;
        (attr == Attr::XFormat ? c->graph->x : c->graph->y).format = value;
        break;
      case Attr::XAutoScale: if (!c->graph) return kErrBadAttribute; c->graph->x.autoScale = value != 0; break;
      case Attr::YAutoScale: if (!c->graph) return kErrBadAttribute; c->graph->y.autoScale = value != 0; break;
      case Attr::EnableZoomAndPan: if (!c->graph) return kErrBadAttribute; c->graph->zoomAndPan = value != 0; break;
      case Attr::PlotAreaColor: if (!c->graph) return kErrBadAttribute; c->graph->plotAreaColor = value; break;
      case Attr::GridColor: if (!c->graph) return kErrBadAttribute; c->graph->gridColor = value; break;
      case Attr::EnablePopupMenu: if (!c->table) return kErrBadAttribute; c->table->popupMenu = value != 0; break;
      case Attr::ColumnLabelsVisible: if (!c->table) return kErrBadAttribute; c->table->columnLabels = value != 0; break;
      case Attr::RowLabelsVisible: if (!c->table) return kErrBadAttribute; c->table->rowLabels = value != 0; break;
      case Attr::LabelSizeToText: c->labelFits = value != 0; break;
      default:
        if (int r = SetLabelStyle(c->labelStyle, attr, value)) return r;
        break;
    }
    // Reached only after an accepted change; every error path returned before telling the view.
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

int SetCtrlAttribute(int panel, int control, Attr attr, const char *value) {
  // Null is refused before marshalling. Label, default and font text are accepted by any kind
  // Applies allows; images and axis names check their kind here.
  if (!value) return kErrBadValue;
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrlFor(panel, control, attr, &err);
    if (!c) return err;
    switch (attr) {
      case Attr::LabelText: c->label = value; break;
      case Attr::DefaultValue: return SetDefaultText(*c, value);
      case Attr::TextFont: c->font = value; break;
      case Attr::LabelFont: c->labelStyle.font = value; break;
      case Attr::ImageFile: if (c->kind != Kind::Picture) return kErrBadAttribute; c->image = value; break;
      case Attr::XName: if (!c->graph) return kErrBadAttribute; c->graph->x.name = value; break;
      case Attr::YName: if (!c->graph) return kErrBadAttribute; c->graph->y.name = value; break;
      default: return kErrBadAttribute;
    }
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

int SetCtrlAttribute(int panel, int control, Attr attr, void *value) {
  // Only the callback data pointer is settable here; it is stored for UserEvent and TickTimer and
  // not reported to the view.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrlFor(panel, control, attr, &err);
    if (!c) return err;
    if (attr != Attr::CallbackData) return kErrBadAttribute;
    c->cbData = value;
    return 0;
  });
}

int GetCtrlAttribute(int panel, int control, Attr attr, int *value) {
  // DefaultValue is read through the double overload and rounded to int, saturating at the int
  // range; MinValue and MaxValue round to nearest. IncrValue and Interval are not handled here,
  // and unknown attributes fall to GetLabelStyle, whose kErrBadAttribute becomes the result.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrlFor(panel, control, attr, &err);
    if (!c) return err;
    switch (attr) {
      case Attr::Dimmed: *value = c->dimmed; break;
      case Attr::Visible: *value = c->visible; break;
      case Attr::Left: *value = c->left; break;
      case Attr::Top: *value = c->top; break;
      case Attr::Width: *value = c->width; break;
      case Attr::Height: *value = c->height; break;
      case Attr::CtrlMode: *value = c->mode; break;
      case Attr::DataType: *value = c->dataType; break;
      case Attr::TextColor: *value = c->textColor; break;
      case Attr::TextBgColor: *value = c->bgColor; break;
      case Attr::TextPointSize: *value = c->pointSize; break;
      case Attr::TextBold: *value = c->bold; break;
      case Attr::Justify: *value = c->justify; break;
      case Attr::OnColor: *value = c->onColor; break;
      case Attr::OffColor: *value = c->offColor; break;
      case Attr::Precision: *value = c->precision; break;
      case Attr::MaxLength: *value = c->maxLength; break;
      case Attr::CheckRange: *value = c->checkRange; break;
      case Attr::DefaultValue: {
        double d = 0;
        const int r = GetCtrlAttribute(panel, control, attr, &d);
        if (r == 0) *value = RoundToInt(d);
        return r;
      }
      case Attr::Enabled: if (c->kind != Kind::Timer) return kErrBadAttribute; *value = c->enabled; break;
      case Attr::MinValue: if (!IsNumeric(c->kind)) return kErrBadAttribute; *value = static_cast<int>(std::lround(c->min)); break;
      case Attr::MaxValue: if (!IsNumeric(c->kind)) return kErrBadAttribute; *value = static_cast<int>(std::lround(c->max)); break;
      case Attr::PenWidth: if (!c->canvas) return kErrBadAttribute; *value = c->canvas->penWidth; break;
      case Attr::PenColor: if (!c->canvas) return kErrBadAttribute; *value = c->canvas->penColor; break;
      case Attr::PenFillColor: if (!c->canvas) return kErrBadAttribute; *value = c->canvas->fillColor; break;
      case Attr::DrawPolicy: if (!c->canvas) return kErrBadAttribute; *value = c->canvas->drawPolicy; break;
      case Attr::XMapMode: if (!c->graph) return kErrBadAttribute; *value = c->graph->x.mapMode; break;
      case Attr::YMapMode: if (!c->graph) return kErrBadAttribute; *value = c->graph->y.mapMode; break;
      case Attr::XFormat: if (!c->graph) return kErrBadAttribute; *value = c->graph->x.format; break;
      case Attr::YFormat: if (!c->graph) return kErrBadAttribute; *value = c->graph->y.format; break;
      case Attr::XAutoScale: if (!c->graph) return kErrBadAttribute; *value = c->graph->x.autoScale; break;
      case Attr::YAutoScale: if (!c->graph) return kErrBadAttribute; *value = c->graph->y.autoScale; break;
      case Attr::EnableZoomAndPan: if (!c->graph) return kErrBadAttribute; *value = c->graph->zoomAndPan; break;
      case Attr::EnablePopupMenu: if (!c->table) return kErrBadAttribute; *value = c->table->popupMenu; break;
      case Attr::NumRows: if (!c->table) return kErrBadAttribute; *value = static_cast<int>(c->table->rows.size()); break;
      case Attr::NumColumns: if (!c->table) return kErrBadAttribute; *value = static_cast<int>(c->table->columns.size()); break;
      case Attr::LabelSizeToText: *value = c->labelFits; break;
      default: return GetLabelStyle(c->labelStyle, attr, value);
    }
    return 0;
  });
}

int GetCtrlAttribute(int panel, int control, Attr attr, double *value) {
  // Double-only attributes are read here; the rest go through the int overload and are widened, so
  // a double read of TextColor works. The int overload calls back here only for DefaultValue,
  // which this switch handles itself.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrlFor(panel, control, attr, &err);
    if (!c) return err;
    switch (attr) {
      case Attr::MinValue: if (!IsNumeric(c->kind)) return kErrBadAttribute; *value = c->min; break;
      case Attr::MaxValue: if (!IsNumeric(c->kind)) return kErrBadAttribute; *value = c->max; break;
      case Attr::IncrValue: *value = c->step; break;
      case Attr::DefaultValue:
        if (!HasDefault(c->kind)) return kErrBadAttribute;
        if (c->dataType == kString || c->kind == Kind::TextBox) return kErrBadValue;
        // A list's default is its default item's number; an empty list has none and gives
        // kErrIndex.
        if (IsList(c->kind)) {
          if (DefaultIndex(*c) < 0) return kErrIndex;
          *value = c->items[DefaultIndex(*c)].num;
        } else {
          *value = c->defNum;
        }
        break;
      case Attr::Interval: if (c->kind != Kind::Timer) return kErrBadAttribute; *value = c->interval; break;
      default: {
        int i = 0;
        int r = GetCtrlAttribute(panel, control, attr, &i);
        if (r == 0) *value = i;
        return r;
      }
    }
    return 0;
  });
}

int GetCtrlAttribute(int panel, int control, Attr attr, std::string *value) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrlFor(panel, control, attr, &err);
    if (!c) return err;
    switch (attr) {
      case Attr::LabelText: *value = c->label; break;
      case Attr::TextFont: *value = c->font; break;
      case Attr::LabelFont: *value = c->labelStyle.font; break;
      case Attr::ConstantName: *value = c->constant; break;
      case Attr::DefaultValue:
        // String-typed controls and text boxes only; a string list gives its default item's value
        // text.
        if (!HasDefault(c->kind)) return kErrBadAttribute;
        if (c->dataType != kString && c->kind != Kind::TextBox) return kErrBadValue;
        if (!IsList(c->kind)) *value = c->defStr;
        else if (DefaultIndex(*c) < 0) return kErrIndex;
        else *value = c->items[DefaultIndex(*c)].str;
        break;
      case Attr::ImageFile: if (c->kind != Kind::Picture) return kErrBadAttribute; *value = c->image; break;
      case Attr::XName: if (!c->graph) return kErrBadAttribute; *value = c->graph->x.name; break;
      case Attr::YName: if (!c->graph) return kErrBadAttribute; *value = c->graph->y.name; break;
      default: return kErrBadAttribute;
    }
    return 0;
  });
}

// ---- values -----------------------------------------------------------------------
static int SetNumber(int panel, int control, double value) {
  // Tabs take a page index: the value must lie in [0, page count) and is truncated, so 1.9 selects
  // page 1. Other kinds go through PutNumber, which stores into index for lists and into num
  // otherwise.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (c->kind == Kind::Tab) {
      // Checked before the conversion: a NaN or huge page number has no int.
      if (!(value >= 0 && value < static_cast<double>(c->pages.size()))) return kErrIndex;
      c->num = static_cast<int>(value);
    } else if (int r = PutNumber(*c, value, &c->index, &c->num)) {
      return r;
    }
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

// The int, unsigned and double overloads all widen to double, which holds every int and unsigned
// value exactly.
int SetCtrlVal(int panel, int control, int value) { return SetNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, unsigned value) { return SetNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, double value) { return SetNumber(panel, control, value); }

int SetCtrlVal(int panel, int control, const char *value) {
  // Lists must be string-typed and match an item by text; text boxes replace all lines;
  // string-typed text controls and commands store the text cut to maxLength. Numeric text for a
  // numeric control is refused, not parsed.
  if (!value) return kErrBadValue;
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    std::string v = value;
    if (IsList(c->kind)) {
      if (c->dataType != kString) return kErrBadValue;
      int idx = MatchItem(*c, 0, &v);
      if (idx < 0) return kErrBadValue;
      c->index = idx;
    } else if (c->kind == Kind::TextBox) {
      c->lines = SplitLines(v);
    } else if (c->dataType == kString && (IsText(c->kind) || c->kind == Kind::Command)) {
      if (c->maxLength > 0 && static_cast<int>(v.size()) > c->maxLength) v.resize(c->maxLength);
      c->str = v;
    } else {
      return kErrBadValue;
    }
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

static int GetNumber(int panel, int control, double *out) {
  // Lists give their selected item's number (kErrIndex with no selection, kErrBadValue for string
  // lists); tabs, numeric and binary kinds and number-typed text controls give num.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (IsList(c->kind)) {
      if (c->index < 0) return kErrIndex;
      if (c->dataType == kString) return kErrBadValue;
      *out = c->items[c->index].num;
    } else if (c->kind == Kind::Tab || IsNumeric(c->kind) || IsBinary(c->kind)) {
      *out = c->num;
    } else if (IsText(c->kind) && c->dataType != kString) {
      *out = c->num;
    } else {
      return kErrBadValue;
    }
    return 0;
  });
}

// Rounds to nearest and saturates at the int range.
int GetCtrlVal(int panel, int control, int *value) {
  double d = 0;
  int r = GetNumber(panel, control, &d);
  if (r == 0) *value = RoundToInt(d);
  return r;
}
// Negative values become 0 and values above the unsigned range become 4294967295.
int GetCtrlVal(int panel, int control, unsigned *value) {
  double d = 0;
  int r = GetNumber(panel, control, &d);
  if (r == 0) *value = static_cast<unsigned>(std::clamp(std::round(d), 0.0, 4294967295.0));
  return r;
}
// Narrowed to float, losing precision beyond float's.
int GetCtrlVal(int panel, int control, float *value) {
  double d = 0;
  int r = GetNumber(panel, control, &d);
  if (r == 0) *value = static_cast<float>(d);
  return r;
}
int GetCtrlVal(int panel, int control, double *value) { return GetNumber(panel, control, value); }

// Lists give the selected item's value text, text boxes their lines joined with '\n', other
// string-typed controls str.
int GetCtrlVal(int panel, int control, std::string *value) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (IsList(c->kind)) {
      if (c->index < 0) return kErrIndex;
      if (c->dataType != kString) return kErrBadValue;
      *value = c->items[c->index].str;
    } else if (c->kind == Kind::TextBox) {
      *value = JoinLines(c->lines);
    } else if (c->dataType == kString) {
      *value = c->str;
    } else {
      return kErrBadValue;
    }
    return 0;
  });
}

int GetCtrlVal(int panel, int control, char *buffer, size_t size) {
  // Copies at most size - 1 bytes and always terminates; a longer value is cut without an error,
  // so "hello" in a 4-byte buffer gives "hel".
  if (!buffer || size == 0) return kErrBadValue;
  std::string s;
  int r = GetCtrlVal(panel, control, &s);
  if (r != 0) return r;
  size_t n = std::min(s.size(), size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
  return 0;
}

int DefaultCtrl(int panel, int control) {
  // Restores the control's default value with ApplyDefault and redraws it.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    ApplyDefault(*c);
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

int SetActiveCtrl(int panel, int control) {
  // Records the control and asks the view to focus it; no GotFocus event is sent from here.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    Panel *p = FindPanel(panel);
    p->activeCtrl = control;
    if (S().view) S().view->FocusCtrl(*p, *c);
    return 0;
  });
}

int GetActiveCtrl(int panel) {
  // The active control id and kErrBadPanel share one int result.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    return p ? p->activeCtrl : kErrBadPanel;
  });
}

// ---- lists ------------------------------------------------------------------------
static int InsertItem(int panel, int control, int index, const char *label, double num, const char *str) {
  // label must be non-null, and a string value is required exactly for string lists. index -1
  // appends. The selection stays on its item: an insert at or before it shifts it up, and the
  // first insert into an unselected list selects item 0. Example: {a, b, c} with b selected,
  // insert at 1 gives selection 2, still b.
  if (!label) return kErrBadValue;
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!IsList(c->kind)) return kErrBadControl;
    if ((str != nullptr) != (c->dataType == kString)) return kErrBadValue;
    const int n = static_cast<int>(c->items.size());
    if (index == -1) index = n;
    if (index < 0 || index > n) return kErrIndex;
    ListItem li;
    li.label = label;
    if (str) li.str = str;
    else li.num = CoerceNumber(*c, num);
    c->items.insert(c->items.begin() + index, std::move(li));
    if (c->index < 0) c->index = 0;
    else if (index <= c->index && n > 0) ++c->index;
    Changed(*FindPanel(panel), *c);
    return 0;
  });
}

int InsertListItem(int panel, int control, int index, const char *label, int value) {
  return InsertItem(panel, control, index, label, value, nullptr);
}
int InsertListItem(int panel, int control, int index, const char *label, double value) {
  return InsertItem(panel, control, index, label, value, nullptr);
}
int InsertListItem(int panel, int control, int index, const char *label, const char *value) {
  if (!value) return kErrBadValue;
  return InsertItem(panel, control, index, label, 0, value);
}

// Shared body for list operations: finds the control, rejects non-list kinds with kErrBadControl
// and runs f inside OnUi.
template <typename F>
static int WithList(int panel, int control, F &&f) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!IsList(c->kind)) return kErrBadControl;
    return f(*c);
  });
}

int DeleteListItem(int panel, int control, int index, int count) {
  // A negative or too large count deletes to the end. A selection after the run moves down by
  // count; one inside it moves to the item that now sits at index, or the new last item, or -1
  // when nothing is left. Example: five items, selection 3, delete index 1 count 2: three items,
  // selection 1.
  return WithList(panel, control, [&](Control &c) {
    const int n = static_cast<int>(c.items.size());
    if (index < 0 || index >= n) return kErrIndex;
    if (count < 0 || index + count > n) count = n - index;
    c.items.erase(c.items.begin() + index, c.items.begin() + index + count);
    if (c.index >= index + count) c.index -= count;
    else if (c.index >= index) c.index = c.items.empty() ? -1 : std::min(index, static_cast<int>(c.items.size()) - 1);
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int ClearListCtrl(int panel, int control) {
  return WithList(panel, control, [&](Control &c) {
    // Clears both items and the selection, leaving the list with no current value.
    c.items.clear();
    c.index = -1;
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int GetNumListItems(int panel, int control, int *count) {
  return WithList(panel, control, [&](Control &c) {
    *count = static_cast<int>(c.items.size());
    return 0;
  });
}

int GetCtrlIndex(int panel, int control, int *index) {
  // -1 means no item is selected.
  return WithList(panel, control, [&](Control &c) {
    *index = c.index;
    return 0;
  });
}

int SetCtrlIndex(int panel, int control, int index) {
  // Only an existing index can be selected; -1 cannot be set from here.
  return WithList(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.items.size())) return kErrIndex;
    c.index = index;
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int GetLabelFromIndex(int panel, int control, int index, std::string *label) {
  return WithList(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.items.size())) return kErrIndex;
    *label = c.items[index].label;
    return 0;
  });
}

int GetValueFromIndex(int panel, int control, int index, int *value) {
  // The stored number is rounded to nearest; string lists give kErrBadValue.
  return WithList(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.items.size())) return kErrIndex;
    if (c.dataType == kString) return kErrBadValue;
    *value = static_cast<int>(std::lround(c.items[index].num));
    return 0;
  });
}

int GetValueFromIndex(int panel, int control, int index, std::string *value) {
  return WithList(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.items.size())) return kErrIndex;
    if (c.dataType != kString) return kErrBadValue;
    *value = c.items[index].str;
    return 0;
  });
}

int GetIndexFromValue(int panel, int control, int *index, int value) {
  // Compares the int exactly with the stored numbers without coercing it, so an item stored as 2.5
  // is never found; string lists never match.
  return WithList(panel, control, [&](Control &c) {
    int i = MatchItem(c, value, nullptr);
    if (i < 0) return kErrBadValue;
    *index = i;
    return 0;
  });
}

int ReplaceListItem(int panel, int control, int index, const char *label, int value) {
  if (!label) return kErrBadValue;
  // Number lists only; the new value is coerced like an inserted one and the selection index stays
  // where it was.
  return WithList(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.items.size())) return kErrIndex;
    if (c.dataType == kString) return kErrBadValue;
    c.items[index].label = label;
    c.items[index].num = CoerceNumber(c, value);
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int IsListItemChecked(int panel, int control, int index, int *checked) {
  return WithList(panel, control, [&](Control &c) {
    if (c.kind != Kind::CheckList) return kErrBadControl;
    if (index < 0 || index >= static_cast<int>(c.items.size())) return kErrIndex;
    *checked = c.items[index].checked;
    return 0;
  });
}

int CheckListItem(int panel, int control, int index, int checked) {
  // Valid only on check lists; setting a flag it already has still redraws.
  return WithList(panel, control, [&](Control &c) {
    if (c.kind != Kind::CheckList) return kErrBadControl;
    if (index < 0 || index >= static_cast<int>(c.items.size())) return kErrIndex;
    c.items[index].checked = checked != 0;
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int GetNumCheckedItems(int panel, int control, int *count) {
  return WithList(panel, control, [&](Control &c) {
    if (c.kind != Kind::CheckList) return kErrBadControl;
    *count = static_cast<int>(std::count_if(c.items.begin(), c.items.end(), [](const ListItem &it) { return it.checked; }));
    return 0;
  });
}

// ---- text boxes -------------------------------------------------------------------
template <typename F>
static int WithTextBox(int panel, int control, F &&f) {
  // Like WithList, but for text box controls.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (c->kind != Kind::TextBox) return kErrBadControl;
    return f(*c);
  });
}

int InsertTextBoxLine(int panel, int control, int index, const char *text) {
  // index -1 appends. text becomes one line entry even if it contains '\n', unlike ResetTextBox,
  // which splits.
  if (!text) return kErrBadValue;
  return WithTextBox(panel, control, [&](Control &c) {
    const int n = static_cast<int>(c.lines.size());
    if (index == -1) index = n;
    if (index < 0 || index > n) return kErrIndex;
    c.lines.insert(c.lines.begin() + index, text);
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int ReplaceTextBoxLine(int panel, int control, int index, const char *text) {
  if (!text) return kErrBadValue;
  return WithTextBox(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.lines.size())) return kErrIndex;
    c.lines[index] = text;
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int DeleteTextBoxLine(int panel, int control, int index) {
  return WithTextBox(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.lines.size())) return kErrIndex;
    c.lines.erase(c.lines.begin() + index);
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

int GetNumTextBoxLines(int panel, int control, int *count) {
  return WithTextBox(panel, control, [&](Control &c) {
    *count = static_cast<int>(c.lines.size());
    return 0;
  });
}

int GetTextBoxLine(int panel, int control, int index, std::string *text) {
  return WithTextBox(panel, control, [&](Control &c) {
    if (index < 0 || index >= static_cast<int>(c.lines.size())) return kErrIndex;
    *text = c.lines[index];
    return 0;
  });
}

int ResetTextBox(int panel, int control, const char *text) {
  // Null text clears the box; otherwise the lines come from SplitLines.
  return WithTextBox(panel, control, [&](Control &c) {
    c.lines = SplitLines(text ? text : "");
    Changed(*FindPanel(panel), c);
    return 0;
  });
}

// ---- menus ------------------------------------------------------------------------
int GetPanelMenuBar(int panel) {
  // The bar handle and kErrBadPanel share one int result.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    return p ? p->menuBar : kErrBadPanel;
  });
}

int SetMenuBarAttribute(int menuBar, int item, Attr attr, int value) {
  // Only Dimmed and Checked can be set as numbers. A request for the value already held returns
  // before MenuChanged, since the view rebuilds the whole bar on each change.
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    MenuNode *n = FindMenuNode(*b, item);
    if (!n) return kErrBadMenu;
    if (attr != Attr::Dimmed && attr != Attr::Checked) return kErrBadAttribute;
    bool &state = attr == Attr::Dimmed ? n->dimmed : n->checked;
    // The view rebuilds the whole bar on a change: a value it already shows is no change.
    if (state == (value != 0)) return 0;
    state = value != 0;
    if (S().view) S().view->MenuChanged(*b);
    return 0;
  });
}

int SetMenuBarAttribute(int menuBar, int item, Attr attr, const char *value) {
  // Only the item's label text; the view rebuilds the bar afterwards.
  if (!value) return kErrBadValue;
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    MenuNode *n = FindMenuNode(*b, item);
    if (!n) return kErrBadMenu;
    if (attr != Attr::ItemName) return kErrBadAttribute;
    n->label = value;
    if (S().view) S().view->MenuChanged(*b);
    return 0;
  });
}

int GetMenuBarAttribute(int menuBar, int item, Attr attr, int *value) {
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    MenuNode *n = FindMenuNode(*b, item);
    if (!n) return kErrBadMenu;
    if (attr == Attr::Dimmed) *value = n->dimmed;
    else if (attr == Attr::Checked) *value = n->checked;
    else return kErrBadAttribute;
    return 0;
  });
}

int GetMenuBarAttribute(int menuBar, int item, Attr attr, std::string *value) {
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    MenuNode *n = FindMenuNode(*b, item);
    if (!n) return kErrBadMenu;
    if (attr != Attr::ItemName) return kErrBadAttribute;
    *value = n->label;
    return 0;
  });
}

// Adds an item or separator to the menu whose id is menu, before its direct child with id before,
// or at the end when before is 0. Items take the bar's next free id, skipping ids already in use
// such as those from the file; the result is the new id for an item and 0 for a separator.
static int AddMenuEntry(int menuBar, int menu, const char *label, int before, MenuCallback fn, void *data, bool separator) {
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    MenuNode *m = FindMenuNode(*b, menu);
    if (!m || !m->isMenu) return kErrBadMenu;
    MenuNode n;
    n.separator = separator;
    if (!separator) {
      while (FindMenuNode(*b, b->nextId)) ++b->nextId;
      n.id = b->nextId++;
      n.label = label ? label : "";
      n.cb = fn;
      n.data = data;
    }
    auto pos = m->children.end();
    if (before) {
      // Only direct children are searched, and separators cannot be named as the position.
      pos = std::find_if(m->children.begin(), m->children.end(), [&](const MenuNode &c) { return !c.separator && c.id == before; });
      if (pos == m->children.end()) return kErrBadMenu;
    }
    int id = n.id;
    m->children.insert(pos, std::move(n));
    if (S().view) S().view->MenuChanged(*b);
    return separator ? 0 : id;
  });
}

int NewMenuItem(int menuBar, int menu, const char *label, int beforeItem, MenuCallback fn, void *callbackData) {
  if (!label) return kErrBadValue;
  return AddMenuEntry(menuBar, menu, label, beforeItem, fn, callbackData, false);
}

int InsertSeparator(int menuBar, int menu, int beforeItem) {
  return AddMenuEntry(menuBar, menu, nullptr, beforeItem, nullptr, nullptr, true);
}

int DiscardMenuItem(int menuBar, int item) {
  // Removes the first non-separator node with the id, wherever it sits, together with everything
  // under it.
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    std::function<bool(std::vector<MenuNode> &)> erase = [&](std::vector<MenuNode> &ns) {
      for (auto it = ns.begin(); it != ns.end(); ++it) {
        if (!it->separator && it->id == item) {
          ns.erase(it);
          return true;
        }
        if (erase(it->children)) return true;
      }
      return false;
    };
    if (!erase(b->menus)) return kErrBadMenu;
    if (S().view) S().view->MenuChanged(*b);
    return 0;
  });
}

int RunPopupMenu(int menuBar, int menu, int panel, int top, int left) {
  // With an answer from AnswerWithoutDialog, the choice is the first non-menu item under the menu
  // whose label without "__" equals the answer's text; empty text chooses nothing. Otherwise
  // AnswerWithoutDialog returned false, which happens only with a view, so the view shows the
  // menu. An undimmed chosen item runs its callback; the chosen id, or 0, is returned.
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    MenuNode *m = FindMenuNode(*b, menu);
    if (!m || !m->isMenu) return kErrBadMenu;
    if (!FindPanel(panel)) return kErrBadPanel;
    int chosen = 0;
    PopupAnswer a;
    if (AnswerWithoutDialog(PopupKind::PopupMenu, StripAccess(m->label), "", &a)) {
      std::function<int(std::vector<MenuNode> &)> find = [&](std::vector<MenuNode> &ns) {
        for (auto &n : ns) {
          if (n.separator) continue;
          if (!n.isMenu && !a.text.empty() && StripAccess(n.label) == a.text) return n.id;
          if (int id = find(n.children)) return id;
        }
        return 0;
      };
      chosen = find(m->children);
    } else {
      chosen = S().view->PopupMenu(*b, *m, *FindPanel(panel), top, left);
    }
    if (chosen > 0 && !NodeDimmed(*b, chosen)) {
      MenuNode *n = FindMenuNode(*b, chosen);
      MenuCallback cb = n->cb;
      void *data = n->data;
      if (cb) cb(menuBar, chosen, data, panel);
    }
    return chosen;
  });
}

// ---- popups -------------------------------------------------------------------------
int MessagePopup(const char *title, const char *message) {
  // Null title or message becomes empty text before marshalling; the result is always 0.
  const std::string t = title ? title : "", m = message ? message : "";
  return OnUi([&] {
    PopupAnswer a;
    if (!AnswerWithoutDialog(PopupKind::Message, t, m, &a)) S().view->Message(t, m);
    return 0;
  });
}

int ConfirmPopup(const char *title, const char *message) {
  // 1 means yes: a scripted answer counts any nonzero button as yes, and an unanswered popup
  // defaults to 0 (No).
  const std::string t = title ? title : "", m = message ? message : "";
  return OnUi([&] {
    PopupAnswer a;
    if (AnswerWithoutDialog(PopupKind::Confirm, t, m, &a)) return a.button ? 1 : 0;
    return S().view->Confirm(t, m);
  });
}

int PromptPopup(const char *title, const char *message, std::string *answer, int maxLength) {
  // A scripted answer gives 0 when accepted and -1 otherwise; the view's result passes through as
  // it is. Only an accepted answer is written, cut to maxLength when that is positive.
  const std::string t = title ? title : "", m = message ? message : "";
  return OnUi([&] {
    PopupAnswer a;
    int r;
    std::string text;
    if (AnswerWithoutDialog(PopupKind::Prompt, t, m, &a)) {
      r = a.button ? 0 : -1;
      text = a.text;
    } else {
      r = S().view->Prompt(t, m, &text, maxLength);
    }
    if (r == 0 && answer) *answer = maxLength > 0 && static_cast<int>(text.size()) > maxLength ? text.substr(0, maxLength) : text;
    return r;
  });
}

// The path is converted with ToUtf8 before the file system check. An existing regular file is
// kExistingFile; otherwise save mode gives kNewFile and open mode kNoneSelected.
static int FileResult(const FileSelectOptions &o, const std::string &path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(ToUtf8(path), ec)) return kExistingFile;
  return o.save ? kNewFile : kNoneSelected;
}

int FileSelectPopup(const FileSelectOptions &o, std::string *path) {
  // Only the first path counts. A path that does not exist, picked while opening, yields
  // kNoneSelected and leaves *path unchanged.
  return OnUi([&] {
    PopupAnswer a;
    std::vector<std::string> paths;
    if (AnswerWithoutDialog(PopupKind::FileSelect, o.title, o.startFolder, &a)) {
      if (!a.button || a.paths.empty()) return static_cast<int>(kNoneSelected);
      paths = a.paths;
    } else if (!S().view->FileSelect(o, false, &paths) || paths.empty()) {
      return static_cast<int>(kNoneSelected);
    }
    int r = FileResult(o, paths[0]);
    if (r != kNoneSelected && path) *path = paths[0];
    return r;
  });
}

int MultiFileSelectPopup(const FileSelectOptions &o, std::vector<std::string> *paths) {
  // Keeps only chosen paths that are existing regular files, checked with default options so none
  // counts as new; kExistingFile when at least one is left. The view's return value is not used,
  // only the paths it stored.
  return OnUi([&] {
    PopupAnswer a;
    std::vector<std::string> chosen;
    if (AnswerWithoutDialog(PopupKind::MultiFileSelect, o.title, o.startFolder, &a)) {
      if (!a.button) return static_cast<int>(kNoneSelected);
      chosen = a.paths;
    } else {
      S().view->FileSelect(o, true, &chosen);
    }
    std::vector<std::string> existing;
    for (auto &p : chosen)
      if (FileResult(FileSelectOptions{}, p) == kExistingFile) existing.push_back(p);
    if (existing.empty()) return static_cast<int>(kNoneSelected);
    if (paths) *paths = existing;
    return static_cast<int>(kExistingFile);
  });
}

int InspectFileSelect(const FileSelectOptions &o, FileDialogContent *content) {
  // Needs a view, else kErrNoView; *content is written only when the view reports 0.
  return OnUi([&] {
    if (!S().view) return kErrNoView;
    FileDialogContent c;
    const int r = S().view->InspectFileSelect(o, &c);
    if (r == 0 && content) *content = std::move(c);
    return r;
  });
}

// Returns 1 with the folder when one was chosen, 0 otherwise; allowCancel and allowNewFolders are
// accepted but take no part.
int DirSelectPopup(const char *startFolder, const char *title, bool allowCancel, bool allowNewFolders, std::string *folder) {
  (void)allowCancel;
  (void)allowNewFolders;
  const std::string s = startFolder ? startFolder : "", t = title ? title : "";
  return OnUi([&] {
    PopupAnswer a;
    std::string chosen;
    if (AnswerWithoutDialog(PopupKind::DirSelect, t, s, &a)) {
      if (!a.button || a.paths.empty()) return 0;
      chosen = a.paths[0];
    } else if (!S().view->DirSelect(s, t, &chosen)) {
      return 0;
    }
    if (folder) *folder = chosen;
    return 1;
  });
}

// ---- timers -------------------------------------------------------------------------
int ResetTimer(int panel, int control) {
  // Clearing due makes RunDueTimers schedule the timer a full interval from its next poll.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (c->kind != Kind::Timer) return kErrBadControl;
    c->due = {};
    return 0;
  });
}

static int SuspendTimers(bool on) {
  // Suspension is checked both by RunDueTimers and by TickTimer, so neither path fires while it is
  // set.
  return OnUi([&] {
    S().timersSuspended = on;
    return 0;
  });
}

int SuspendTimerCallbacks() { return SuspendTimers(true); }
int ResumeTimerCallbacks() { return SuspendTimers(false); }

// ---- run-time controls -------------------------------------------------------------
int NewCtrl(int panel, Kind kind, const char *label, int top, int left) {
  // Builds the control from a definition holding only label, top and left, so every other field
  // takes BuildControl's per-kind defaults, including a graph, table, tree or canvas part. The id
  // is the panel's next id not in use, and the result is that id.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    file::CtrlDef d;
    d.kind = kind;
    while (p->Find(p->nextCtrlId)) ++p->nextCtrlId;
    d.id = p->nextCtrlId++;
    d.attrs.values["label"] = label ? label : "";
    d.attrs.values["top"] = std::to_string(top);
    d.attrs.values["left"] = std::to_string(left);
    auto c = std::make_unique<Control>();
    BuildControl(*c, d);
    if (kind == Kind::TextMsg) c->str = c->label;  // a text message made in code shows its label
    Control &ref = *c;
    p->controls.push_back(std::move(c));
    if (S().view) S().view->CtrlAdded(*p, ref);
    return ref.id;
  });
}

int DiscardCtrl(int panel, int control) {
  // Only the control is removed; the panel's nextCtrlId is not moved back, so NewCtrl does not
  // hand the id out again.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    auto it = std::find_if(p->controls.begin(), p->controls.end(), [&](auto &c) { return c->id == control; });
    if (it == p->controls.end()) return kErrBadControl;
    p->controls.erase(it);
    if (S().view) S().view->CtrlRemoved(*p, control);
    return 0;
  });
}

// ---- panel state --------------------------------------------------------------------
// One line per control value: "<index>\t<control>\t<field>\t<escaped text>".
static std::string Escape(const std::string &s) {
  // Backslash, newline, carriage return and tab are escaped so a value stays on one line and its
  // tabs cannot split fields.
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// Reverses Escape; an unknown escape keeps only the character after the backslash, and a lone
// trailing backslash is kept as is.
static std::string Unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char e = s[++i];
    out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
  }
  return out;
}

// The shortest text from_chars reads back as the same double, so a saved number is recalled
// exactly.
static std::string NumText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Rewrites the file: lines of other indexes are kept in order, old lines of this index are dropped
// and the panel's current values appended; a missing file counts as empty. Only value-holding
// kinds are written, and check lists add a "checks" line of '0' or '1' per item. Example for index
// 2: "2\t5\tnumber\t3.5".
int SavePanelState(int panel, const char *path, int index) {
  if (!path) return kErrFile;
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    std::vector<std::string> keep;
    {
      std::ifstream in(path, std::ios::binary);
      std::string line;
      // The tab in the prefix keeps index 1 from matching the lines of index 12.
      const std::string prefix = std::to_string(index) + "\t";
      while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) != 0) keep.push_back(line);
    }
    // Truncated only after the kept lines have been read into memory.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return kErrFile;
    for (auto &l : keep) out << l << "\n";
    for (auto &c : p->controls) {
      std::string field, text;
      if (IsList(c->kind)) field = "index", text = std::to_string(c->index);
      else if (c->kind == Kind::TextBox) field = "text", text = JoinLines(c->lines);
      else if (c->dataType == kString && IsText(c->kind)) field = "text", text = c->str;
      else if (IsNumeric(c->kind) || IsBinary(c->kind) || c->kind == Kind::Tab) field = "number", text = NumText(c->num);
      else continue;
      out << index << "\t" << c->id << "\t" << field << "\t" << Escape(text) << "\n";
      if (c->kind == Kind::CheckList) {
        std::string checks;
        for (auto &it : c->items) checks += it.checked ? '1' : '0';
        out << index << "\t" << c->id << "\tchecks\t" << checks << "\n";
      }
    }
    return out ? 0 : kErrFile;
  });
}

// A whole number of the panel-state file that an int holds; false for any
// other text, a fraction, a non-finite value or one out of the int range.
static bool StateInt(const std::string &s, int *out) {
  // Example: "12" gives 12, while "12.5", "1e10" (above the int range) and "12 " (text left over)
  // fail.
  double d = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d) || d != std::floor(d) ||
      d < static_cast<double>(INT_MIN) || d > static_cast<double>(INT_MAX))
    return false;
  *out = static_cast<int>(d);
  return true;
}

// Only lines whose first field equals this index as text count; the rest of each line after the
// third tab is the escaped value. Lines for controls no longer on the panel are skipped. A bad
// control id, a non-integer index or a non-finite number for a numeric control gives kErrFile, as
// does a file with no line for this index.
int RecallPanelState(int panel, const char *path, int index) {
  if (!path) return kErrFile;
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    std::ifstream in(path, std::ios::binary);
    if (!in) return kErrFile;
    // The file is read and checked whole before anything is set, so a file
    // with one bad number changes no control.
    struct Entry {
      Control *control;
      std::string kind, text;
    };
    std::vector<Entry> entries;
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
      // Dropped so files with CRLF line ends read like LF files.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> f;
      size_t s = 0;
      // At most three fields are split off; the value after them is taken whole.
      for (int k = 0; k < 3; ++k) {
        size_t e = line.find('\t', s);
        if (e == std::string::npos) break;
        f.push_back(line.substr(s, e - s));
        s = e + 1;
      }
      if (f.size() != 3 || f[0] != std::to_string(index)) continue;
      found = true;
      int id = 0;
      if (!StateInt(f[1], &id)) return kErrFile;
      Control *c = p->Find(id);
      if (!c) continue;
      std::string text = Unescape(line.substr(s));
      int whole = 0;
      if (f[2] == "index" && !StateInt(text, &whole)) return kErrFile;
      // String-typed controls are not checked here, since the apply loop ignores a number line for
      // them.
      if (f[2] == "number" && c->dataType != kString && !std::isfinite(Num(text, NAN))) return kErrFile;
      entries.push_back({c, f[2], std::move(text)});
    }
    for (const Entry &entry : entries) {
      Control *c = entry.control;
      const std::string &text = entry.text;
      if (entry.kind == "index" && IsList(c->kind)) {
        int i = -1;
        StateInt(text, &i);
        // An index outside the current items is ignored and the selection stays as it was.
        if (i >= 0 && i < static_cast<int>(c->items.size())) c->index = i;
      } else if (entry.kind == "text" && c->kind == Kind::TextBox) {
        c->lines = SplitLines(text);
      } else if (entry.kind == "text" && c->dataType == kString) {
        c->str = text;
      } else if (entry.kind == "number" && c->dataType != kString) {
        // A tab's page number is clamped into [0, pages - 1], or 0 with no pages, so 7 with three
        // pages gives 2; other controls are coerced as on any set.
        c->num = c->kind == Kind::Tab ? std::clamp(Num(text), 0.0, std::max(0.0, c->pages.size() - 1.0)) : CoerceNumber(*c, Num(text));
      } else if (entry.kind == "checks" && c->kind == Kind::CheckList) {
        // Flags match items by position, as far as the shorter of the two lengths.
        for (size_t i = 0; i < c->items.size() && i < text.size(); ++i) c->items[i].checked = text[i] == '1';
      }
      Changed(*p, *c);
    }
    return found ? 0 : kErrFile;
  });
}

// ---- script and simulated input ------------------------------------------------------
void InstallPopupScript(std::vector<PopupAnswer> answers) {
  // Turns script mode on, replaces all queued answers and clears the log. Script mode also makes
  // timers manual and bounds GetUserEvent waits.
  OnUi([&] {
    S().scripted = true;
    S().answers.assign(answers.begin(), answers.end());
    S().log.clear();
    return 0;
  });
}

void AppendPopupAnswer(PopupAnswer answer) {
  // Adds an answer at the back of the queue without turning script mode on.
  OnUi([&] {
    S().answers.push_back(std::move(answer));
    return 0;
  });
}

void RemovePopupScript() {
  // Leaves the log intact so a test can still inspect it.
  OnUi([] {
    S().scripted = false;
    S().answers.clear();
    return 0;
  });
}

bool PopupScriptInstalled() { return OnUi([] { return S().scripted; }); }
// Null restores the default, AbortOnUnanswered.
void SetUnansweredPopupHandler(UnansweredPopupHandler handler) {
  OnUi([&] {
    S().unanswered = handler;
    return 0;
  });
}
// Unlike the calls around it, this is not wrapped in OnUi and hands out a reference to the live
// log, which later popups append to.
const std::vector<PopupRecord> &PopupLog() { return S().log; }
void ClearPopupLog() {
  OnUi([] {
    S().log.clear();
    return 0;
  });
}

// Simulates a user operating a control: blocked, dimmed, hidden and indicator controls are ignored
// with 0. Otherwise set runs, ValueChanged is sent and, if the control still exists, Commit is
// sent and its callback's result returned. Commands skip set and ValueChanged and only commit; a
// failing set returns its error and sends nothing.
static int Operate(int panel, int control, const std::function<int()> &set) {
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (BlockedByModal(panel) || c->dimmed || !c->visible || c->mode == kIndicator) return 0;
    if (c->kind != Kind::Command) {
      int r = set();
      if (r != 0) return r;
      UserEvent(panel, control, event::ValueChanged, 0, 0);
      // The ValueChanged callback may have discarded the control or its panel, in which case no
      // Commit is sent.
      if (!FindCtrl(panel, control, nullptr)) return 0;
    }
    return UserEvent(panel, control, event::Commit, 0, 0);
  });
}

// The int, double and text overloads differ only in the SetCtrlVal overload their set step uses.
int OperateCtrl(int panel, int control, int value) {
  return Operate(panel, control, [&] { return SetCtrlVal(panel, control, value); });
}
int OperateCtrl(int panel, int control, double value) {
  return Operate(panel, control, [&] { return SetCtrlVal(panel, control, value); });
}
int OperateCtrl(int panel, int control, const char *value) {
  return Operate(panel, control, [&] { return SetCtrlVal(panel, control, value); });
}

int OperateTreeSelection(int panel, int control, int item) {
  // item -1 clears the selection; otherwise exactly one item is selected. The index is checked
  // before the blocked test, so a bad index is an error even on a blocked panel.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->tree) return kErrBadControl;
    if (item < -1 || item >= static_cast<int>(c->tree->items.size())) return kErrIndex;
    if (BlockedByModal(panel) || c->dimmed || !c->visible) return 0;
    for (auto &it : c->tree->items) it.selected = false;
    if (item >= 0) c->tree->items[item].selected = true;
    Changed(*FindPanel(panel), *c);
    return UserEvent(panel, control, event::SelectionChanged, item, 0);
  });
}

int SendCtrlEvent(int panel, int control, int event, int d1, int d2) {
  // Sends a raw event through UserEvent's checks without changing any value.
  return OnUi([&] { return UserEvent(panel, control, event, d1, d2); });
}

int SendPanelEvent(int panel, int event, int d1, int d2) {
  return OnUi([&] { return UserPanelEvent(panel, event, d1, d2); });
}

int ChooseMenuItem(int menuBar, int item) {
  // Runs the item's callback as a user's choice, with the bar's panel as the panel argument. Items
  // that are dimmed or under a dimmed menu, and bars of blocked panels, do nothing; the result is
  // 0 whatever the callback returns.
  return OnUi([&] {
    MenuBar *b = FindMenuBar(menuBar);
    if (!b) return kErrBadMenu;
    MenuNode *n = FindMenuNode(*b, item);
    if (!n) return kErrBadMenu;
    if (NodeDimmed(*b, item) || BlockedByModal(b->panel)) return 0;
    MenuCallback cb = n->cb;
    void *data = n->data;
    int panel = b->panel;
    if (cb) cb(menuBar, item, data, panel);
    return 0;
  });
}

int DropFiles(int panel, const std::vector<std::string> &paths) {
  // The paths are stored before FilesDropped is sent, so the callback can read them through
  // DroppedFiles; a panel with drop disabled ignores the call and keeps its previous list.
  return OnUi([&] {
    Panel *p = FindPanel(panel);
    if (!p) return kErrBadPanel;
    if (!p->dropEnabled) return 0;
    p->dropped = paths;
    return UserPanelEvent(panel, event::FilesDropped, 0, 0);
  });
}

int TickTimer(int panel, int control) {
  // Fires one TimerTick when the timer is enabled and callbacks are not suspended. It serves both
  // RunDueTimers and tests in script mode, and leaves the due time alone.
  return OnUi([&] {
    int err = kOk;
    Control *c = FindCtrl(panel, control, &err);
    if (!c) return err;
    if (c->kind != Kind::Timer) return kErrBadControl;
    if (!c->enabled || S().timersSuspended) return 0;
    CtrlCallback cb = c->cb;
    void *data = c->cbData;
    return cb ? cb(panel, control, event::TimerTick, data, 0, 0) : 0;
  });
}

}  // namespace ui
