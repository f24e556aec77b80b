// Driving the user interface without an operator: popups answered from a
// script, operator input and timer ticks made by hand. Tests use it on Qt's
// offscreen platform; the same calls are what the view makes for the operator.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/export.h"
#include "platform/ui/ui.h"

namespace ui {

enum class PopupKind { Message, Confirm, Prompt, FileSelect, MultiFileSelect, DirSelect, PopupMenu, CtrlMenu, PrintDialog };

struct PopupRecord {
  PopupKind kind;
  std::string title;
  std::string text;
  bool answered = false;  // true: a script's answer was taken; false: the default or the operator's
};

// One answer, taken in order by the next popup of any kind:
//   Message: ignored; Confirm: button 1 Yes, 0 No;
//   Prompt: button 1 OK with text, 0 Cancel;
//   FileSelect / DirSelect: button 1 with paths[0] (MultiFileSelect: all of paths), 0 Cancel;
//   PopupMenu / CtrlMenu: text is the label of the item chosen (without "__"), empty for none;
//   PrintDialog: button 1 Print (with paths[0]: to that PDF file), 0 Cancel.
struct PopupAnswer {
  int button = 1;
  std::string text;
  std::vector<std::string> paths;
};

// While a script is installed no dialog is shown and timers tick only by hand.
// Without one, popups on a platform without a screen (offscreen) print
// themselves and take their default instead of waiting for an operator.
STATION_UI_API void InstallPopupScript(std::vector<PopupAnswer> answers);
STATION_UI_API void AppendPopupAnswer(PopupAnswer answer);
STATION_UI_API void RemovePopupScript();
STATION_UI_API bool PopupScriptInstalled();
// A popup that finds the script installed but no answer left is a popup the
// test did not expect: the handler is told (a test fails there, naming the
// popup's title and text) and the popup then takes its default. Without a
// handler of its own the process prints the popup and aborts. nullptr
// restores that.
using UnansweredPopupHandler = void (*)(const PopupRecord &popup);
STATION_UI_API void SetUnansweredPopupHandler(UnansweredPopupHandler handler);
// Every popup since the script was installed (or the log was cleared).
STATION_UI_API const std::vector<PopupRecord> &PopupLog();
STATION_UI_API void ClearPopupLog();

// Operator input, through the same path as the view: dimmed, hidden and
// indicator controls and panels behind a modal panel get nothing.
// Sets the control as the operator would, then sends ValueChanged and Commit.
STATION_UI_API int OperateCtrl(int panel, int control, int value);
STATION_UI_API int OperateCtrl(int panel, int control, double value);
STATION_UI_API int OperateCtrl(int panel, int control, const char *value);
// Selects one tree item as the operator would (every other item loses its
// selection) and sends event::SelectionChanged; item -1 selects none.
STATION_UI_API int OperateTreeSelection(int panel, int control, int item);
// Sends one event to a control's callback; returns the callback's result.
STATION_UI_API int SendCtrlEvent(int panel, int control, int event, int eventData1, int eventData2);
STATION_UI_API int SendPanelEvent(int panel, int event, int eventData1, int eventData2);
// Chooses a menu item; runs its callback unless it or its menu is dimmed.
STATION_UI_API int ChooseMenuItem(int menuBar, int item);
// Files dropped on a panel that accepts drops.
STATION_UI_API int DropFiles(int panel, const std::vector<std::string> &paths);
// What a file-selection dialog with these options shows in its start folder,
// without waiting for an operator: the accepting button's text and the names
// of the files it lists there (sorted), its patterns matched by a filter that
// minds case, as a desktop's own dialog may. kErrNoView without the display
// layer.
struct FileDialogContent {
  std::string button;
  std::vector<std::string> files;
};
STATION_UI_API int InspectFileSelect(const FileSelectOptions &options, FileDialogContent *content);
// One tick of a timer control, whatever its interval; none while the timer
// is disabled or timer callbacks are suspended.
STATION_UI_API int TickTimer(int panel, int control);

}  // namespace ui
