// Driving the user interface without an operator: popups answered from a
// script, operator input and timer ticks made by hand. Tests use it on Qt's
// offscreen platform; the same calls are what the view makes for the operator.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace ui {

enum class PopupKind { Message, Confirm, Prompt, FileSelect, MultiFileSelect, DirSelect, PopupMenu, CtrlMenu, PrintDialog };

struct PopupRecord {
  PopupKind kind;
  std::string title;
  std::string text;
  bool answered = false;  // false: the script had no answer left, the default was taken
};

// One answer, taken in order by the next popup of any kind:
//   Message: ignored; Confirm: button 1 Yes, 0 No;
//   Prompt: button 1 OK with text, 0 Cancel;
//   FileSelect / DirSelect: button 1 with paths[0] (MultiFileSelect: all of paths), 0 Cancel;
//   PopupMenu / CtrlMenu: text is the label of the item chosen (without "__"), empty for none;
//   PrintDialog: button 1 Print, 0 Cancel.
struct PopupAnswer {
  int button = 1;
  std::string text;
  std::vector<std::string> paths;
};

// While a script is installed no dialog is shown and timers tick only by hand.
void InstallPopupScript(std::vector<PopupAnswer> answers);
void AppendPopupAnswer(PopupAnswer answer);
void RemovePopupScript();
bool PopupScriptInstalled();
// Every popup since the script was installed (or the log was cleared).
const std::vector<PopupRecord> &PopupLog();
void ClearPopupLog();

// Operator input, through the same path as the view: dimmed, hidden and
// indicator controls and panels behind a modal panel get nothing.
// Sets the control as the operator would, then sends ValueChanged and Commit.
int OperateCtrl(int panel, int control, int value);
int OperateCtrl(int panel, int control, double value);
int OperateCtrl(int panel, int control, const char *value);
// Sends one event to a control's callback; returns the callback's result.
int SendCtrlEvent(int panel, int control, int event, int eventData1, int eventData2);
int SendPanelEvent(int panel, int event, int eventData1, int eventData2);
// Chooses a menu item; runs its callback unless it or its menu is dimmed.
int ChooseMenuItem(int menuBar, int item);
// Files dropped on a panel that accepts drops.
int DropFiles(int panel, const std::vector<std::string> &paths);
// One tick of a timer control, whatever its interval; none while the timer
// is disabled or timer callbacks are suspended.
int TickTimer(int panel, int control);

}  // namespace ui
