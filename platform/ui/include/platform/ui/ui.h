// User-interface layer of the station program: panels loaded from panel files,
// controls addressed by (panel handle, control constant), menu bars, popups,
// timers and the event loop. The panel model below holds every value and
// attribute; a Qt Widgets view shows it when the program runs with a display
// (or on Qt's offscreen platform in tests). Without a view the model still
// works and popups are answered with their defaults.
//
// Strings crossing this interface are Windows-1252 bytes, like the program's
// own texts; the view converts them for display.
//
// Handles are positive ints, never reused; calls on a negative, never loaded
// or discarded handle return an error code below 0 and change nothing.
// All calls belong to the user-interface thread; a call made on another thread
// is run on the user-interface thread and waited for (the user-interface thread
// serves such calls whenever it processes events).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/export.h"

namespace ui {

// ---- result codes ----------------------------------------------------------
inline constexpr int kOk = 0;
inline constexpr int kErrBadPanel = -1;        // handle never loaded, discarded or negative
inline constexpr int kErrBadControl = -2;      // no such control on the panel
inline constexpr int kErrBadAttribute = -3;    // attribute not available on this control
inline constexpr int kErrBadValue = -4;        // value of the wrong type or not among the items
inline constexpr int kErrIndex = -5;           // list, line, row, column or item index out of range
inline constexpr int kErrPanelFile = -6;       // panel file missing, malformed or refused
inline constexpr int kErrNoSuchPanel = -7;     // panel resource number not in the file
inline constexpr int kErrCallback = -8;        // callback named in the file is not registered
inline constexpr int kErrBadMenu = -9;         // menu bar or item unknown
inline constexpr int kErrNotModal = -10;       // RemovePopup with no modal panel
inline constexpr int kErrBitmap = -11;         // bitmap missing, unreadable or not written
inline constexpr int kErrPrint = -12;          // printing failed
inline constexpr int kErrNoView = -13;         // needs the display layer, which is not running
inline constexpr int kErrFile = -14;           // a file could not be opened, read or written

// Text of the last error of LoadPanel and of the panel-file reader, naming the
// file and line ("panels/x.panel:12: unknown control kind 'knob'").
STATION_UI_API std::string LastErrorText();

// ---- events ---------------------------------------------------------------
namespace event {
inline constexpr int Commit = 1;          // the operator finished changing a control
inline constexpr int ValueChanged = 2;    // the value changed while being edited
// Mouse events give y, x in pixels: from the top left of a graph or canvas;
// of the panel below its menu bar for panels, tables and trees.
inline constexpr int LeftClick = 3;       // data: y, x
inline constexpr int RightClick = 4;      // data: y, x
inline constexpr int GotFocus = 8;
inline constexpr int LostFocus = 9;
inline constexpr int Close = 11;          // the window's close box
inline constexpr int TimerTick = 20;      // data: none
inline constexpr int LeftClickUp = 34;    // left button released; data: y, x
inline constexpr int SelectionChanged = 36; // a tree's selection; data: the selected item, -1 for none
inline constexpr int FilesDropped = 1005; // files: DroppedFiles(panel)
}  // namespace event

// ---- callbacks ------------------------------------------------------------
using CtrlCallback = int (*)(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
using PanelCallback = int (*)(int panel, int event, void *callbackData, int eventData1, int eventData2);
using MenuCallback = void (*)(int menuBar, int menuItem, void *callbackData, int panel);
using CtrlMenuCallback = void (*)(int panel, int control, int menuItem, void *callbackData);

// Callbacks named in panel files are looked up in this registry when a panel
// is loaded; a name that is not registered (with the right signature) makes
// the load fail with kErrCallback and a LastErrorText naming file and line.
STATION_UI_API void RegisterCallback(const char *name, CtrlCallback fn);
STATION_UI_API void RegisterCallback(const char *name, PanelCallback fn);
STATION_UI_API void RegisterCallback(const char *name, MenuCallback fn);

// ---- set-up and the event loop ---------------------------------------------
// Starts the display layer (the Qt view): 0, or kErrNoView when no display can
// be opened. Call once before the first panel is loaded; the thread that calls
// it is the user-interface thread.
STATION_UI_API int InitUserInterface(int argc, char **argv);
STATION_UI_API bool ViewRunning();

// Runs the event loop until QuitUserInterface; returns the code passed to it.
STATION_UI_API int RunUserInterface();
STATION_UI_API void QuitUserInterface(int code);
// Dispatch what is pending (drawing, operator input, timers, calls marshalled
// from other threads) and return; used by long operations inside callbacks.
STATION_UI_API int ProcessSystemEvents();
STATION_UI_API int ProcessDrawEvents();
// Runs fn(data) on the user-interface thread after the current callback.
using DeferredFn = void (*)(void *data);
STATION_UI_API int PostDeferredCall(DeferredFn fn, void *data);
// Runs fn(data) on the user-interface thread and waits for it to end: at once
// on that thread, else when that thread next processes events. For work that
// must run there as a whole, such as a modal panel and its event loop.
STATION_UI_API int CallOnUserInterfaceThread(DeferredFn fn, void *data);

// The next commit on a control of the top modal panel (of any panel when
// none is modal), dispatching everything else meanwhile, calls marshalled from
// other threads included. Returns event::Commit with *panel and *control, or
// 0 when wait is 0 and no commit is pending. With a popup script installed a
// wait that nothing ends within kUserEventScriptedWaitSeconds of real time is
// a popup nobody answers: the unanswered-popup handler is told and 0 returned.
STATION_UI_API int GetUserEvent(int wait, int *panel, int *control);
inline constexpr int kUserEventScriptedWaitSeconds = 20;

// The run-time's sleep policy between events; "some" at start. At kSleepNone
// event processing never idles.
enum SleepPolicy : int { kSleepNone = 0, kSleepSome = 1, kSleepMore = 2 };
STATION_UI_API int SetSleepPolicy(int level);
STATION_UI_API int GetSleepPolicy();

STATION_UI_API int SetWaitCursor(int on);
STATION_UI_API int GetWaitCursor();

// Folder that panel files named at run time are read from: the program's own
// folder unless the program sets another one. Only the file-name part of a
// name given to LoadPanel is used, so a name cannot reach outside this folder.
STATION_UI_API void SetPanelFolder(const std::string &folder);
STATION_UI_API std::string PanelFolder();

// ---- panels ---------------------------------------------------------------
// Loads panel `resourceId` of the panel file `fileName` (the name the program
// knows the file by, e.g. "SpexarInterface.uir"), as a top-level panel when
// parent is 0, else as a child panel of parent. Files built into the program
// are found first, then "<name without .uir>.panel" in the panel folder.
// Result: the new handle (> 0), or an error code below 0.
STATION_UI_API int LoadPanel(int parent, const char *fileName, int resourceId);
// LoadPanel, then the texts of a language file applied to the panel. The
// language file has one line per text: a panel or control constant, what it
// sets (title, label or text) and the quoted text with the panel file's
// escapes; "#" begins a comment. Constants of other panels are skipped.
// kErrNoLanguageFile when the file does not exist, kErrBadLanguageFile when it
// is malformed: the panel is then not loaded.
inline constexpr int kErrNoLanguageFile = -94;
inline constexpr int kErrBadLanguageFile = -6000;
STATION_UI_API int LoadPanelTranslated(int parent, const char *fileName, int resourceId, const char *languageFile);
STATION_UI_API int DiscardPanel(int panel);
STATION_UI_API int DisplayPanel(int panel);
STATION_UI_API int HidePanel(int panel);
STATION_UI_API int InstallPopup(int panel);              // shows the panel modal
STATION_UI_API int RemovePopup(int discard);             // removes the top modal panel
STATION_UI_API int GetActivePanel();
STATION_UI_API int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pageHandle);
STATION_UI_API int GetNumTabPages(int panel, int tabControl, int *count);
STATION_UI_API int EnableDragAndDrop(int panel);
STATION_UI_API int DisableDragAndDrop(int panel);
STATION_UI_API std::vector<std::string> DroppedFiles(int panel);  // files of the last FilesDropped event

// Attributes of panels and controls, one enumeration. Each call states the
// value type it carries; an attribute a control does not have gives
// kErrBadAttribute.
enum class Attr {
  // panels and controls
  Dimmed, Visible, Left, Top, Width, Height, LabelText, Title,
  TextColor, TextBgColor, TextFont, TextPointSize, TextBold, Justify,
  CallbackData, ConstantName,
  // panels
  ParentPanel, PanelMenuBar, ActiveControl, Modal,
  // values
  DataType, CtrlMode, MinValue, MaxValue, IncrValue, Precision, MaxLength,
  DefaultValue,  // the value DefaultCtrl restores (lists: an item's value)
  // LEDs, switches
  OnColor, OffColor,
  // timers
  Interval, Enabled,
  // pictures and canvases
  ImageFile, PenWidth, PenColor, PenFillColor, DrawPolicy,
  // graphs
  XMapMode, YMapMode, XName, YName, XAutoScale, YAutoScale, EnableZoomAndPan,
  PlotAreaColor, GridColor, XFormat, YFormat,
  // tables and trees
  NumRows, NumColumns, ColumnWidth, RowHeight, CellType, CellMode, EnablePopupMenu,
  ColumnLabelText, RowLabelText, ColumnLabelsVisible, RowLabelsVisible,
  ItemSelected, ItemExpanded, ItemValue, CellVisible,
  // menus
  Checked, ItemName,
  // panels: the character set of its texts (stored; the view draws Windows-1252)
  CharacterSet,
  // a control's label apart from the control (not on buttons, check boxes and
  // toggles, which show theirs on the control), and a table column's label:
  // font, point size (0: the system size), colour 0xRRGGBB, bold; a control's
  // label also fits its text while LabelSizeToText is 1 (the default)
  LabelFont, LabelPointSize, LabelColor, LabelBold, LabelSizeToText,
  // tree items: the index in the tree's image list shown normally and while
  // selected (-1: none)
  ItemImage, ItemSelectedImage,
  // numerics and numeric table cells: what a value outside [min, max] becomes
  // (RangeCheck)
  CheckRange,
};

enum DataType : int { kInt = 0, kUnsigned = 1, kFloat = 2, kDouble = 3, kString = 4 };
enum CtrlMode : int { kNormal = 0, kIndicator = 1, kHot = 2 };
// kCoerce: a value outside the range, typed or set, becomes the nearer end;
// kIgnore: every value is kept as it is given, and the range only bounds the
// arrows (the program checks the value itself).
enum RangeCheck : int { kCoerce = 0, kIgnore = 1 };
enum Justify : int { kLeft = 0, kCentre = 1, kRight = 2 };
enum DrawPolicy : int { kDrawImmediate = 0, kDrawDeferred = 1 };
enum MapMode : int { kLinear = 0, kLog = 1 };
// Tick labels of a graph axis: fixed-point ("52000", "0.05") or engineering
// notation with exponents in steps of three ("52e3", "50e-3").
enum AxisFormat : int { kFixedFormat = 0, kEngineeringFormat = 1 };

STATION_UI_API int SetPanelAttribute(int panel, Attr attr, int value);
STATION_UI_API int SetPanelAttribute(int panel, Attr attr, const char *value);
STATION_UI_API int GetPanelAttribute(int panel, Attr attr, int *value);
STATION_UI_API int GetPanelAttribute(int panel, Attr attr, std::string *value);
STATION_UI_API int SetCtrlAttribute(int panel, int control, Attr attr, int value);
STATION_UI_API int SetCtrlAttribute(int panel, int control, Attr attr, double value);
STATION_UI_API int SetCtrlAttribute(int panel, int control, Attr attr, const char *value);
STATION_UI_API int SetCtrlAttribute(int panel, int control, Attr attr, void *value);  // CallbackData
STATION_UI_API int GetCtrlAttribute(int panel, int control, Attr attr, int *value);
STATION_UI_API int GetCtrlAttribute(int panel, int control, Attr attr, double *value);
STATION_UI_API int GetCtrlAttribute(int panel, int control, Attr attr, std::string *value);

// ---- values ---------------------------------------------------------------
// Numbers set on a numeric control are coerced to its data type (integers
// round to the nearest) and, unless its Attr::CheckRange is kIgnore, into its
// [min, max] range. Rings and lists take the
// value of one of their items. Setting a value from code runs no callback.
STATION_UI_API int SetCtrlVal(int panel, int control, int value);
STATION_UI_API int SetCtrlVal(int panel, int control, unsigned value);
STATION_UI_API int SetCtrlVal(int panel, int control, double value);
STATION_UI_API int SetCtrlVal(int panel, int control, const char *value);
STATION_UI_API int GetCtrlVal(int panel, int control, int *value);
STATION_UI_API int GetCtrlVal(int panel, int control, unsigned *value);
STATION_UI_API int GetCtrlVal(int panel, int control, float *value);
STATION_UI_API int GetCtrlVal(int panel, int control, double *value);
STATION_UI_API int GetCtrlVal(int panel, int control, std::string *value);
// Copies at most size-1 bytes and terminates; a longer text is cut.
STATION_UI_API int GetCtrlVal(int panel, int control, char *buffer, size_t size);
STATION_UI_API int DefaultCtrl(int panel, int control);   // back to Attr::DefaultValue (first the panel file's)
STATION_UI_API int SetActiveCtrl(int panel, int control); // keyboard focus
STATION_UI_API int GetActiveCtrl(int panel);

// Rings, list boxes and check lists: items with a label and a value.
STATION_UI_API int InsertListItem(int panel, int control, int index, const char *label, int value);   // index -1: at the end
STATION_UI_API int InsertListItem(int panel, int control, int index, const char *label, double value);
STATION_UI_API int InsertListItem(int panel, int control, int index, const char *label, const char *value);
STATION_UI_API int DeleteListItem(int panel, int control, int index, int count);  // count -1: to the end
STATION_UI_API int ClearListCtrl(int panel, int control);
STATION_UI_API int GetNumListItems(int panel, int control, int *count);
STATION_UI_API int GetCtrlIndex(int panel, int control, int *index);   // -1 when the list is empty
STATION_UI_API int SetCtrlIndex(int panel, int control, int index);
STATION_UI_API int GetLabelFromIndex(int panel, int control, int index, std::string *label);
STATION_UI_API int GetValueFromIndex(int panel, int control, int index, int *value);
STATION_UI_API int GetValueFromIndex(int panel, int control, int index, std::string *value);
STATION_UI_API int GetIndexFromValue(int panel, int control, int *index, int value);
STATION_UI_API int ReplaceListItem(int panel, int control, int index, const char *label, int value);
STATION_UI_API int IsListItemChecked(int panel, int control, int index, int *checked);
STATION_UI_API int CheckListItem(int panel, int control, int index, int checked);
STATION_UI_API int GetNumCheckedItems(int panel, int control, int *count);  // check lists

// Multi-line text boxes.
STATION_UI_API int InsertTextBoxLine(int panel, int control, int index, const char *text);  // -1: append
STATION_UI_API int ReplaceTextBoxLine(int panel, int control, int index, const char *text);
STATION_UI_API int DeleteTextBoxLine(int panel, int control, int index);
STATION_UI_API int GetNumTextBoxLines(int panel, int control, int *count);
STATION_UI_API int GetTextBoxLine(int panel, int control, int index, std::string *text);
STATION_UI_API int ResetTextBox(int panel, int control, const char *text);  // text may hold "\n" line breaks

// ---- menus ----------------------------------------------------------------
STATION_UI_API int GetPanelMenuBar(int panel);                       // menu bar handle, 0 when none
STATION_UI_API int SetMenuBarAttribute(int menuBar, int itemOrMenu, Attr attr, int value);       // Dimmed, Checked
STATION_UI_API int SetMenuBarAttribute(int menuBar, int itemOrMenu, Attr attr, const char *value); // ItemName
STATION_UI_API int GetMenuBarAttribute(int menuBar, int itemOrMenu, Attr attr, int *value);
STATION_UI_API int GetMenuBarAttribute(int menuBar, int itemOrMenu, Attr attr, std::string *value);
// Appends an item to a menu (before `beforeItem`, or at the end when 0);
// returns its id (> 0).
STATION_UI_API int NewMenuItem(int menuBar, int menu, const char *label, int beforeItem, MenuCallback fn, void *callbackData);
STATION_UI_API int InsertSeparator(int menuBar, int menu, int beforeItem);
STATION_UI_API int DiscardMenuItem(int menuBar, int item);
// Shows `menu` as a pop-up at (top, left) of `panel`; runs the chosen item's
// callback and returns its id, or 0 when nothing was chosen.
STATION_UI_API int RunPopupMenu(int menuBar, int menu, int panel, int top, int left);

// ---- popups ---------------------------------------------------------------
STATION_UI_API int MessagePopup(const char *title, const char *message);
STATION_UI_API int ConfirmPopup(const char *title, const char *message);  // 1 Yes, 0 No
// 0 with the answer (at most maxLength bytes), or -1 when cancelled.
STATION_UI_API int PromptPopup(const char *title, const char *message, std::string *answer, int maxLength);
enum FileSelect : int { kNoneSelected = 0, kExistingFile = 1, kNewFile = 2 };
struct FileSelectOptions {
  std::string startFolder;      // empty: the working folder
  std::string defaultName;      // may be a pattern such as "*.csv"
  std::string patterns;         // "*.csv;*.txt", matched without regard to case
  std::string title;
  bool save = false;            // a save dialog (a new name may be typed)
  bool restrictToPatterns = false;
  bool restrictFolder = false;
  bool allowNewFolders = false;
  std::string buttonLabel{};    // the accepting button ("Select", "Save", "Load"); empty: the dialog's own
};
// Returns kExistingFile, kNewFile or kNoneSelected (cancel).
STATION_UI_API int FileSelectPopup(const FileSelectOptions &options, std::string *path);
STATION_UI_API int MultiFileSelectPopup(const FileSelectOptions &options, std::vector<std::string> *paths);
// 1 with the chosen folder, 0 when cancelled.
STATION_UI_API int DirSelectPopup(const char *startFolder, const char *title, bool allowCancel, bool allowNewFolders, std::string *folder);

// ---- timers ---------------------------------------------------------------
// Timer controls tick on the user-interface thread while their panel is loaded
// and Attr::Enabled is 1 (Attr::Interval: seconds, from 0 to 1000000).
STATION_UI_API int ResetTimer(int panel, int control);
// No timer callback runs between these two calls; the timers keep their
// intervals, and the first tick after ResumeTimerCallbacks comes when due.
STATION_UI_API int SuspendTimerCallbacks();
STATION_UI_API int ResumeTimerCallbacks();

// ---- controls made at run time -----------------------------------------------
enum class Kind {
  Command, Toggle, Check, Led, Numeric, Slider, Ring, ListBox, CheckList, String, TextMsg,
  TextBox, Progress, Picture, Timer, Tab, Graph, Table, Tree, Canvas,
  RadioGroup,  // one of several items, each a radio button
};
STATION_UI_API int NewCtrl(int panel, Kind kind, const char *label, int top, int left);  // new control id
STATION_UI_API int DiscardCtrl(int panel, int control);

// ---- panel state ----------------------------------------------------------
// Values of every control of the panel, stored in `path` under `index`
// (several states may share one file). Recall sets values without callbacks.
STATION_UI_API int SavePanelState(int panel, const char *path, int index);
STATION_UI_API int RecallPanelState(int panel, const char *path, int index);

}  // namespace ui
