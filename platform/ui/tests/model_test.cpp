/*
 * Gtest cases on the UiTest fixture that drive the ui layer's panel model: control values and
 * their coercion, attributes, callbacks, menus, scripted popups, timers, the event loop, saved
 * panel state, bitmaps, and panel files read at run time. Each free callback below appends one
 * record to the shared Calls() list, and the tests read that list back to see which callback ran
 * and with which panel, control, event and data. The tests assume Calls() starts empty and that a
 * popup script is installed unless a test removes it. PanelFileTest adds a per-process panel
 * folder that LoadPanel reads from.
 */
#include <atomic>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

#include "ui_fixture.h"

// ---- callbacks named by the test panel file ----------------------------------------
int MainPanelCb(int panel, int event, void *, int d1, int d2) {
  // Panel callbacks have no control, so 0 fills the control slot of the record.
  Calls().push_back({"panel", panel, 0, event, d1, d2});
  return 0;
}

// On Commit with DiscardOnDone() set, the callback discards the very panel it is running for;
// APanelMayDiscardItselfInItsOwnCallback relies on this.
int DoneCb(int panel, int control, int event, void *, int d1, int d2) {
  Calls().push_back({"done", panel, control, event, d1, d2});
  if (event == ui::event::Commit && DiscardOnDone()) ui::DiscardPanel(panel);
  return 0;
}

// The only callback here that returns non-zero: 5 whenever callback data is set, which lets a test
// see the callback's result come back through SendCtrlEvent.
int ValueCb(int panel, int control, int event, void *data, int d1, int d2) {
  Calls().push_back({"value", panel, control, event, d1, d2});
  return data ? 5 : 0;
}

int TickCb(int panel, int control, int event, void *, int d1, int d2) {
  Calls().push_back({"tick", panel, control, event, d1, d2});
  return 0;
}

int CreateCb(int panel, int control, int event, void *, int d1, int d2) {
  Calls().push_back({"create", panel, control, event, d1, d2});
  return 0;
}

// The menu signature does not match the control one, so the record is packed differently: the item
// goes in the control slot, the bar handle in the event slot, and d1 is 1 only when callback data
// was given.
void MenuCb(int bar, int item, void *data, int panel) {
  Calls().push_back({"menu", panel, item, bar, data ? 1 : 0, 0});
}

namespace {

using ui::Attr;

// Each value checked here is the default the test panel file gives, read back before any code has
// touched the panel.
TEST_F(UiTest, ControlsStartWithThePanelFileDefaults) {
  double delay = 0;
  int count = 0, unit = -1, autofit = 0, index = -1, lines = 0;
  std::string prefix, status, line;
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_DELAY, &delay), 0);
  EXPECT_DOUBLE_EQ(delay, 1.5);
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_COUNT, &count), 0);
  EXPECT_EQ(count, 25);
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_UNIT, &unit), 0);
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(ui::GetCtrlIndex(panel_, MAIN_UNIT, &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_AUTOFIT, &autofit), 0);
  EXPECT_EQ(autofit, 1);
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_PREFIX, &prefix), 0);
  EXPECT_EQ(prefix, "Scan");
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_STATUS, &status), 0);
  EXPECT_EQ(status, "Paused");
  // The description text box starts with two lines, and line indexes are zero-based, so index 1 is
  // the second line.
  EXPECT_EQ(ui::GetNumTextBoxLines(panel_, MAIN_DESCRIPTION, &lines), 0);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(ui::GetTextBoxLine(panel_, MAIN_DESCRIPTION, 1, &line), 0);
  EXPECT_EQ(line, "line two");
  // Numbers the file gives are kept; the rest follow on.
  EXPECT_EQ(MAIN, 10);
  // These checks pin the constants generated from the panel file, so adding or reordering entries
  // there can make them fail.
  EXPECT_EQ(MAIN_DONE, 2);
  EXPECT_EQ(MAIN_TICK, 3);
  EXPECT_EQ(MAINMENU_ILLUM_NOILL, 11);
  EXPECT_EQ(MAINMENU_ILLUM_ILLA, 12);
  // Tab pages are panels of their own.
  int pages = 0, page = 0, averages = 0, parent = 0;
  // The tab control has two pages, so valid page indexes are 0 and 1 and index 2 must fail with
  // kErrIndex.
  EXPECT_EQ(ui::GetNumTabPages(panel_, MAIN_PAGES, &pages), 0);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(ui::GetPanelHandleFromTabPage(panel_, MAIN_PAGES, 0, &page), 0);
  EXPECT_EQ(ui::GetCtrlVal(page, PAGEONE_AVERAGES, &averages), 0);
  EXPECT_EQ(averages, 1);
  EXPECT_EQ(ui::GetPanelAttribute(page, Attr::ParentPanel, &parent), 0);
  EXPECT_EQ(parent, panel_);
  EXPECT_EQ(ui::GetPanelHandleFromTabPage(panel_, MAIN_PAGES, 2, &page), ui::kErrIndex);
}

TEST_F(UiTest, ASecondLoadIsASecondInstance) {
  // Loading the same panel again must give a new handle whose controls are independent: setting
  // COUNT to 7 on the copy leaves the original at its default of 25.
  int second = ui::LoadPanel(0, "UiTest.uir", MAIN);
  ASSERT_GT(second, 0);
  EXPECT_NE(second, panel_);
  ui::SetCtrlVal(second, MAIN_COUNT, 7);
  int a = 0, b = 0;
  ui::GetCtrlVal(panel_, MAIN_COUNT, &a);
  ui::GetCtrlVal(second, MAIN_COUNT, &b);
  EXPECT_EQ(a, 25);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(ui::DiscardPanel(second), 0);
  // 99 names no panel in the file, so LoadPanel returns an error code instead of a handle.
  EXPECT_EQ(ui::LoadPanel(0, "UiTest.uir", 99), ui::kErrNoSuchPanel);
}

// Each case sets a value through the double overload and reads it back as a double, so the
// expected column shows the control's coercion. For example, 100 on DELAY clamps to its maximum of
// 60, and 2.6 on the int COUNT rounds to 3.
TEST_F(UiTest, NumbersAreCoercedToTypeAndRange) {
  struct Case {
    int control;
    double set;
    double expect;
  } cases[] = {
      {MAIN_DELAY, 100.0, 60.0},            // above max
      {MAIN_DELAY, -3.0, 0.0},              // below min
      {MAIN_DELAY, 0.1, static_cast<float>(0.1)},  // float control keeps single precision
      {MAIN_COUNT, 2.6, 3.0},               // int control rounds
      {MAIN_COUNT, 500.0, 99.0},
      {MAIN_LEVEL, 7.25, 7.25},
      {MAIN_POWER, 5.0, 1.0},               // two-state controls hold 0 or 1
      {MAIN_PROGRESS, 0.5, 0.5},
      {MAIN_PROGRESS, 2.0, 1.0},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(ui::SetCtrlVal(panel_, c.control, c.set), 0) << c.control;
    double got = -1;
    ASSERT_EQ(ui::GetCtrlVal(panel_, c.control, &got), 0);
    // The control id and the value set are streamed into the failure message because one loop
    // covers many cases.
    EXPECT_DOUBLE_EQ(got, c.expect) << "control " << c.control << " set " << c.set;
  }
  // Lowering the maximum pulls the value in.
  ui::SetCtrlVal(panel_, MAIN_COUNT, 50);
  // COUNT was set to 50 under the file's maximum of 99; lowering the maximum to 10 must also bring
  // the stored value down to 10.
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_COUNT, Attr::MaxValue, 10), 0);
  int count = 0;
  ui::GetCtrlVal(panel_, MAIN_COUNT, &count);
  EXPECT_EQ(count, 10);
  // Type mismatches are refused.
  EXPECT_EQ(ui::SetCtrlVal(panel_, MAIN_COUNT, "12"), ui::kErrBadValue);
  EXPECT_EQ(ui::SetCtrlVal(panel_, MAIN_PREFIX, 3), ui::kErrBadValue);
  std::string s;
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_COUNT, &s), ui::kErrBadValue);
}

TEST_F(UiTest, RingsAndListsSelectByValueAndIndex) {
  // For this ring, value 3 selects index 3, as value 1 matched index 1 among the defaults; 7 is
  // refused because no item carries it.
  EXPECT_EQ(ui::SetCtrlVal(panel_, MAIN_UNIT, 3), 0);
  int index = 0;
  ui::GetCtrlIndex(panel_, MAIN_UNIT, &index);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(ui::SetCtrlVal(panel_, MAIN_UNIT, 7), ui::kErrBadValue);
  std::string label;
  EXPECT_EQ(ui::GetLabelFromIndex(panel_, MAIN_UNIT, 3, &label), 0);
  EXPECT_EQ(label, "Lamp");

  // Insertion before the selected item keeps the selection on it.
  ui::SetCtrlIndex(panel_, MAIN_FILES, 1);
  // Index 1 was selected. Inserting at 0 moves that item to index 2, -1 appends, and index 9 is
  // past the end, so that insert fails.
  EXPECT_EQ(ui::InsertListItem(panel_, MAIN_FILES, 0, "z.csv", 9), 0);
  EXPECT_EQ(ui::InsertListItem(panel_, MAIN_FILES, -1, "end.csv", 10), 0);
  EXPECT_EQ(ui::InsertListItem(panel_, MAIN_FILES, 9, "bad", 1), ui::kErrIndex);
  int n = 0, value = 0;
  ui::GetNumListItems(panel_, MAIN_FILES, &n);
  // Two inserts succeeded, so a count of 4 means the list started with two items; the value 2
  // belongs to the item that was selected before the insert.
  EXPECT_EQ(n, 4);
  ui::GetCtrlVal(panel_, MAIN_FILES, &value);
  EXPECT_EQ(value, 2);
  // Deleting from index 0 with a count of -1 empties the list. With nothing selected, the index
  // reads -1 and reading the value fails.
  EXPECT_EQ(ui::DeleteListItem(panel_, MAIN_FILES, 0, -1), 0);
  ui::GetCtrlIndex(panel_, MAIN_FILES, &index);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_FILES, &value), ui::kErrIndex);

  // checked starts at 1 so that reading 0 back for item 0 proves the call wrote it. Check marks
  // apply only to check lists, so the ring is refused.
  int checked = 1;
  EXPECT_EQ(ui::CheckListItem(panel_, MAIN_COMPONENTS, 2, 1), 0);
  ui::IsListItemChecked(panel_, MAIN_COMPONENTS, 0, &checked);
  EXPECT_EQ(checked, 0);
  ui::IsListItemChecked(panel_, MAIN_COMPONENTS, 2, &checked);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(ui::CheckListItem(panel_, MAIN_UNIT, 0, 1), ui::kErrBadControl);
}

TEST_F(UiTest, TextsAndTextBoxes) {
  // A string control cuts at its maximum length; a small buffer is never overrun.
  ui::SetCtrlVal(panel_, MAIN_PREFIX, "0123456789");
  std::string s;
  ui::GetCtrlVal(panel_, MAIN_PREFIX, &s);
  // PREFIX holds at most 8 characters, so the ten digits are cut to "01234567".
  EXPECT_EQ(s, "01234567");
  char small[4] = {'x', 'x', 'x', 'x'};
  // With a 4-byte buffer only three characters fit before the terminator, and the 'x' bytes show
  // nothing was written past it.
  EXPECT_EQ(ui::GetCtrlVal(panel_, MAIN_PREFIX, small, sizeof small), 0);
  EXPECT_STREQ(small, "012");

  EXPECT_EQ(ui::ResetTextBox(panel_, MAIN_DESCRIPTION, ""), 0);
  int lines = -1;
  ui::GetNumTextBoxLines(panel_, MAIN_DESCRIPTION, &lines);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(ui::GetTextBoxLine(panel_, MAIN_DESCRIPTION, 0, &s), ui::kErrIndex);
  // Inserting at -1 appends and at 0 prepends, so "b" then "a" read back as "a\nb".
  ui::InsertTextBoxLine(panel_, MAIN_DESCRIPTION, -1, "b");
  ui::InsertTextBoxLine(panel_, MAIN_DESCRIPTION, 0, "a");
  ui::GetCtrlVal(panel_, MAIN_DESCRIPTION, &s);
  EXPECT_EQ(s, "a\nb");
  ui::SetCtrlVal(panel_, MAIN_DESCRIPTION, "one\ntwo\nthree");
  ui::GetNumTextBoxLines(panel_, MAIN_DESCRIPTION, &lines);
  EXPECT_EQ(lines, 3);
}

TEST_F(UiTest, CodeChangesRunNoCallbackOperatorChangesDo) {
  // A value set from code must not reach any callback; only OperateCtrl, which stands in for the
  // operator, does.
  ui::SetCtrlVal(panel_, MAIN_DELAY, 2.0);
  EXPECT_TRUE(Calls().empty());

  // One operator change gives two records, ValueChanged first and then Commit, both for this panel
  // and control.
  EXPECT_EQ(ui::OperateCtrl(panel_, MAIN_DELAY, 3.0), 0);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].event, ui::event::ValueChanged);
  EXPECT_EQ(Calls()[1].event, ui::event::Commit);
  EXPECT_EQ(Calls()[1].control, MAIN_DELAY);
  EXPECT_EQ(Calls()[1].panel, panel_);

  // Dimmed, hidden and indicator controls get no operator input.
  Calls().clear();
  ui::OperateCtrl(panel_, MAIN_SPARE, 1);  // dimmed in the file
  ui::SetCtrlAttribute(panel_, MAIN_UNIT, Attr::Visible, 0);
  ui::OperateCtrl(panel_, MAIN_UNIT, 2);
  // POWER is made an indicator, so the operator cannot set it and its value stays at 0, the value
  // it had before.
  ui::SetCtrlAttribute(panel_, MAIN_POWER, Attr::CtrlMode, ui::kIndicator);
  ui::OperateCtrl(panel_, MAIN_POWER, 1);
  EXPECT_TRUE(Calls().empty());
  int power = -1;
  ui::GetCtrlVal(panel_, MAIN_POWER, &power);
  EXPECT_EQ(power, 0);

  // The callback gets its data and its result comes back.
  int marker = 0;
  // Setting callback data makes ValueCb return 5, and SendCtrlEvent is expected to pass that
  // result and its two data words straight through.
  ui::SetCtrlAttribute(panel_, MAIN_DELAY, Attr::CallbackData, static_cast<void *>(&marker));
  EXPECT_EQ(ui::SendCtrlEvent(panel_, MAIN_DELAY, ui::event::RightClick, 4, 6), 5);
  EXPECT_EQ(Calls().back().d1, 4);
  EXPECT_EQ(Calls().back().d2, 6);
}

TEST_F(UiTest, AttributesOfControlsAndPanels) {
  int v = -1;
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_DONE, Attr::Dimmed, 1), 0);
  ui::GetCtrlAttribute(panel_, MAIN_DONE, Attr::Dimmed, &v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_DONE, Attr::LabelText, "Stop Measurement"), 0);
  std::string label;
  ui::GetCtrlAttribute(panel_, MAIN_DONE, Attr::LabelText, &label);
  EXPECT_EQ(label, "Stop Measurement");
  // Colours are handled as plain 0xRRGGBB ints and read back unchanged.
  ui::SetCtrlAttribute(panel_, MAIN_LOGFILTER, Attr::OnColor, 0x00FF00);
  ui::GetCtrlAttribute(panel_, MAIN_LOGFILTER, Attr::OnColor, &v);
  EXPECT_EQ(v, 0x00FF00);
  ui::SetCtrlAttribute(panel_, MAIN_COUNT, Attr::CtrlMode, ui::kHot);
  ui::GetCtrlAttribute(panel_, MAIN_COUNT, Attr::CtrlMode, &v);
  EXPECT_EQ(v, ui::kHot);
  double min = 0;
  ui::GetCtrlAttribute(panel_, MAIN_DELAY, Attr::MinValue, &min);
  EXPECT_EQ(min, 0.0);
  // Attributes a control does not have.
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_DONE, Attr::MinValue, 1.0), ui::kErrBadAttribute);
  // A command button has no minimum or XName attribute, so both are refused with kErrBadAttribute,
  // while an unknown control id gives kErrBadControl instead.
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_DONE, Attr::XName, "x"), ui::kErrBadAttribute);
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, 999, Attr::Dimmed, 1), ui::kErrBadControl);

  // The title is stored as given, so backslashes in a Windows-style path read back unchanged.
  EXPECT_EQ(ui::SetPanelAttribute(panel_, Attr::Title, "C:\\data\\macro.csv"), 0);
  std::string title;
  ui::GetPanelAttribute(panel_, Attr::Title, &title);
  EXPECT_EQ(title, "C:\\data\\macro.csv");
  ui::SetPanelAttribute(panel_, Attr::Top, 40);
  ui::GetPanelAttribute(panel_, Attr::Top, &v);
  EXPECT_EQ(v, 40);
  ui::DisplayPanel(panel_);
  ui::GetPanelAttribute(panel_, Attr::Visible, &v);
  EXPECT_EQ(v, 1);
  ui::HidePanel(panel_);
  ui::GetPanelAttribute(panel_, Attr::Visible, &v);
  EXPECT_EQ(v, 0);
}

TEST_F(UiTest, BadHandlesFailQuietly) {
  const int second = ui::LoadPanel(0, "UiTest.uir", MAIN);
  ui::DiscardPanel(second);
  // The handles cover negative, zero, never issued, and already discarded; every call must fail
  // with kErrBadPanel instead of crashing.
  for (int handle : {-1, 0, 123456, second}) {
    int v = 0;
    EXPECT_EQ(ui::SetCtrlVal(handle, MAIN_COUNT, 1), ui::kErrBadPanel) << handle;
    EXPECT_EQ(ui::GetCtrlVal(handle, MAIN_COUNT, &v), ui::kErrBadPanel) << handle;
    EXPECT_EQ(ui::SetCtrlAttribute(handle, MAIN_COUNT, Attr::Dimmed, 1), ui::kErrBadPanel) << handle;
    EXPECT_EQ(ui::DisplayPanel(handle), ui::kErrBadPanel) << handle;
    EXPECT_EQ(ui::DiscardPanel(handle), ui::kErrBadPanel) << handle;
    EXPECT_EQ(ui::GetPanelMenuBar(handle), ui::kErrBadPanel) << handle;
  }
  // A panel's handles are never reused.
  const int third = ui::LoadPanel(0, "UiTest.uir", MAIN);
  // The discarded handle is not handed out again: the next load must get a larger number.
  EXPECT_GT(third, second);
  ui::DiscardPanel(third);
}

TEST_F(UiTest, APanelMayDiscardItselfInItsOwnCallback) {
  ui::DisplayPanel(panel_);
  int page = 0;
  // The tab page handle is taken before the discard so the test can later show that the page went
  // with its parent.
  ui::GetPanelHandleFromTabPage(panel_, MAIN_PAGES, 0, &page);
  DiscardOnDone() = true;
  EXPECT_EQ(ui::OperateCtrl(panel_, MAIN_DONE, 0), 0);
  // Events are processed before the checks, so the test holds whether the discard finishes at once
  // or on a later pass of the loop.
  ui::ProcessSystemEvents();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(ui::DisplayPanel(panel_), ui::kErrBadPanel);
  EXPECT_EQ(ui::DisplayPanel(page), ui::kErrBadPanel);  // its tab pages went with it
}

TEST_F(UiTest, MenusRunTheirCallbacksUnlessDimmed) {
  const int bar = ui::GetPanelMenuBar(panel_);
  ASSERT_GT(bar, 0);
  EXPECT_EQ(ui::ChooseMenuItem(bar, MAINMENU_FILE_SAVEAS_FEATHRA), 0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].control, MAINMENU_FILE_SAVEAS_FEATHRA);
  // MenuCb puts the bar handle in the event slot, so comparing it with bar shows the callback got
  // the right bar.
  EXPECT_EQ(Calls()[0].event, bar);
  EXPECT_EQ(Calls()[0].panel, panel_);

  Calls().clear();
  ui::SetMenuBarAttribute(bar, MAINMENU_FILE_EXIT, Attr::Dimmed, 1);
  ui::ChooseMenuItem(bar, MAINMENU_FILE_EXIT);
  // Dimming the top-level menu blocks items that are not dimmed themselves, such as SAVE.
  ui::SetMenuBarAttribute(bar, MAINMENU_FILE, Attr::Dimmed, 1);  // the whole menu
  ui::ChooseMenuItem(bar, MAINMENU_FILE_SAVE);
  EXPECT_TRUE(Calls().empty());

  int checked = 0;
  ui::GetMenuBarAttribute(bar, MAINMENU_ILLUM_ILLA, Attr::Checked, &checked);
  EXPECT_EQ(checked, 1);
  // The loop covers the two constants 11 and 12 checked earlier and leaves only NOILL checked, so
  // reading ILLA afterwards gives 0.
  for (int item = MAINMENU_ILLUM_NOILL; item <= MAINMENU_ILLUM_ILLA; ++item)
    ui::SetMenuBarAttribute(bar, item, Attr::Checked, item == MAINMENU_ILLUM_NOILL);
  ui::GetMenuBarAttribute(bar, MAINMENU_ILLUM_ILLA, Attr::Checked, &checked);
  EXPECT_EQ(checked, 0);

  // Items made at run time, with callback data.
  int data = 0;
  // The item is added under the ILLUM menu with &data as its callback data, which MenuCb records
  // as d1 == 1.
  const int item = ui::NewMenuItem(bar, MAINMENU_ILLUM, "Internal Panel", 0, &MenuCb, &data);
  ASSERT_GT(item, 0);
  ui::ChooseMenuItem(bar, item);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].control, item);
  EXPECT_EQ(Calls()[0].d1, 1);
  EXPECT_EQ(ui::NewMenuItem(bar, 999, "x", 0, &MenuCb, nullptr), ui::kErrBadMenu);
  // Once the item is discarded, its id is unknown to the bar, and choosing it fails with
  // kErrBadMenu.
  EXPECT_EQ(ui::DiscardMenuItem(bar, item), 0);
  EXPECT_EQ(ui::ChooseMenuItem(bar, item), ui::kErrBadMenu);

  // A hidden menu runs as a pop-up; the script picks the item by its label.
  Calls().clear();
  // The scripted answer names the item by its label, and RunPopupMenu returns that item's id after
  // running its callback; an empty label chooses nothing and returns 0.
  ui::AppendPopupAnswer({1, "Insert Row", {}});
  EXPECT_EQ(ui::RunPopupMenu(bar, MAINMENU_POPUPLIST, panel_, 10, 20), MAINMENU_POPUPLIST_INSERTROW);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].control, MAINMENU_POPUPLIST_INSERTROW);
  ui::AppendPopupAnswer({1, "", {}});
  EXPECT_EQ(ui::RunPopupMenu(bar, MAINMENU_POPUPLIST, panel_, 10, 20), 0);  // nothing chosen
}

TEST_F(UiTest, ScriptedPopupsAreAnsweredAndRecorded) {
  const std::string existing = ArtifactPath("existing.csv");
  std::ofstream(existing) << "x";
  // Answers are used in order, one per popup, so the entries must line up with the calls below.
  // Each entry has a flag for accept or cancel, a text and a list of paths.
  ui::InstallPopupScript({
      {},                                    // message
      {1, "", {}},                           // confirm: Yes
      {0, "", {}},                           // confirm: No
      {1, "123456", {}},                     // prompt, cut to 4
      {0, "", {}},                           // prompt cancelled
      {1, "", {existing}},                   // file select: an existing file
      {1, "", {ArtifactPath("new.csv")}},    // save dialog: a new name
      {0, "", {}},                           // file select cancelled
      {1, "", {"/tmp"}},                     // folder
  });
  ui::MessagePopup("Background Check", "Review the stored backgrounds");
  EXPECT_EQ(ui::ConfirmPopup("Install Default Directories", "Install?"), 1);
  EXPECT_EQ(ui::ConfirmPopup("Geometry Change", "Verify"), 0);
  std::string answer;
  // The prompt allows 4 characters, so the scripted "123456" arrives as "1234"; the next,
  // cancelled prompt returns -1.
  EXPECT_EQ(ui::PromptPopup("Rows to Insert", "Number of Rows to Append to end?", &answer, 4), 0);
  EXPECT_EQ(answer, "1234");
  EXPECT_EQ(ui::PromptPopup("New Cell Values", "Enter new cell values", &answer, 4), -1);

  ui::FileSelectOptions load{"", "*.csv", "*.csv", "Macro", false};
  ui::FileSelectOptions save{"", "*.csv", "*.csv", "Save Macro File", true};
  std::string path;
  // The same options load an existing file, while save is set on the second set, so a path that
  // does not exist comes back as kNewFile.
  EXPECT_EQ(ui::FileSelectPopup(load, &path), ui::kExistingFile);
  EXPECT_EQ(path, existing);
  EXPECT_EQ(ui::FileSelectPopup(save, &path), ui::kNewFile);
  EXPECT_EQ(path, ArtifactPath("new.csv"));
  // A cancelled file select must leave the output path as it was.
  path = "unchanged";
  EXPECT_EQ(ui::FileSelectPopup(load, &path), ui::kNoneSelected);
  EXPECT_EQ(path, "unchanged");
  std::string folder;
  EXPECT_EQ(ui::DirSelectPopup("", "Select Data File Directory", true, true, &folder), 1);
  EXPECT_EQ(folder, "/tmp");

  // The script has run out: the test hears of the popup, which takes its default.
  static std::vector<ui::PopupRecord> unanswered;
  // unanswered is static so the capture-free lambda can reach it, and it is cleared in case the
  // test body runs more than once in a process.
  unanswered.clear();
  ui::SetUnansweredPopupHandler([](const ui::PopupRecord &p) { unanswered.push_back(p); });
  // The script is used up here; the handler hears of the confirm, and the popup gives 0, its
  // default.
  EXPECT_EQ(ui::ConfirmPopup("Maximum Table Length Reached", "Yes to Save or No to Clear."), 0);
  ASSERT_EQ(unanswered.size(), 1u);
  EXPECT_EQ(unanswered[0].kind, ui::PopupKind::Confirm);
  EXPECT_EQ(unanswered[0].title, "Maximum Table Length Reached");
  EXPECT_EQ(unanswered[0].text, "Yes to Save or No to Clear.");

  const auto &log = ui::PopupLog();
  // Nine popups had scripted answers and one did not, so the log holds ten records; the ninth, at
  // index 8, is the folder select, and the last one is marked unanswered.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0].kind, ui::PopupKind::Message);
  EXPECT_EQ(log[0].title, "Background Check");
  EXPECT_EQ(log[0].text, "Review the stored backgrounds");
  EXPECT_EQ(log[8].kind, ui::PopupKind::DirSelect);
  EXPECT_EQ(log[8].title, "Select Data File Directory");
  EXPECT_TRUE(log[8].answered);
  EXPECT_FALSE(log[9].answered);
}

TEST_F(UiTest, AModalPanelShutsOutTheOthers) {
  const int popup = ui::LoadPanel(0, "UiTest.uir", POPUP);
  ASSERT_GT(popup, 0);
  // Installing the panel as a popup makes it the active panel and blocks input to every other
  // panel until it is removed.
  EXPECT_EQ(ui::InstallPopup(popup), 0);
  EXPECT_EQ(ui::GetActivePanel(), popup);
  // Neither the operator change nor the menu choice on the main panel may run a callback while the
  // popup is installed.
  ui::OperateCtrl(panel_, MAIN_DELAY, 3.0);
  ui::ChooseMenuItem(ui::GetPanelMenuBar(panel_), MAINMENU_FILE_SAVE);
  EXPECT_TRUE(Calls().empty());
  ui::OperateCtrl(popup, POPUP_CREATE, 0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].who, "create");
  // RemovePopup(1) also discards the popup, so its handle is dead afterwards, and with no popup
  // left a second removal fails with kErrNotModal.
  EXPECT_EQ(ui::RemovePopup(1), 0);
  EXPECT_EQ(ui::DisplayPanel(popup), ui::kErrBadPanel);
  EXPECT_EQ(ui::RemovePopup(0), ui::kErrNotModal);
  ui::OperateCtrl(panel_, MAIN_DELAY, 3.0);
  // With the popup gone the main panel takes input again: CreateCb's single record plus
  // ValueChanged and Commit make three.
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(UiTest, TimersTickByHandWhileScripted) {
  // While a script is installed, timers run only when TickTimer is called, giving one TimerTick
  // record per call.
  EXPECT_EQ(ui::TickTimer(panel_, MAIN_TICK), 0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].event, ui::event::TimerTick);
  EXPECT_EQ(Calls()[0].control, MAIN_TICK);
  // A disabled timer ignores TickTimer, and a control that is not a timer is refused with
  // kErrBadControl.
  ui::SetCtrlAttribute(panel_, MAIN_TICK, Attr::Enabled, 0);
  ui::TickTimer(panel_, MAIN_TICK);
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(ui::TickTimer(panel_, MAIN_DELAY), ui::kErrBadControl);
}

TEST_F(UiTest, TimersTickOnTheirOwnWithoutAScript) {
  ui::RemovePopupScript();
  // The interval of 0.01 seconds is in seconds. The loop below waits at most about 200 passes of 2
  // ms each for the first tick.
  ui::SetCtrlAttribute(panel_, MAIN_TICK, Attr::Interval, 0.01);
  ui::PostDeferredCall([](void *) {}, nullptr);
  for (int i = 0; i < 200 && Calls().empty(); ++i) {
    ui::ProcessSystemEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls()[0].who, "tick");
}

TEST_F(UiTest, EventLoopRunsUntilQuitAndServesOtherThreads) {
  // The deferred call runs inside the loop and quits it, and the code passed to QuitUserInterface
  // becomes RunUserInterface's result.
  ui::PostDeferredCall([](void *) { ui::QuitUserInterface(7); }, nullptr);
  EXPECT_EQ(ui::RunUserInterface(), 7);

  // A worker's calls run on the user-interface thread while the loop runs.
  std::atomic<int> read{0};
  const int panel = panel_;
  std::thread worker([&] {
    // These calls come from a thread other than the user-interface thread while the loop runs. The
    // last value set is 20/20 = 1.0, so the read gives 100.
    for (int i = 1; i <= 20; ++i) ui::SetCtrlVal(panel, MAIN_PROGRESS, i / 20.0);
    double v = 0;
    ui::GetCtrlVal(panel, MAIN_PROGRESS, &v);
    read = static_cast<int>(v * 100);
    ui::QuitUserInterface(0);
  });
  EXPECT_EQ(ui::RunUserInterface(), 0);
  worker.join();
  // The worker is joined before the value is read, so read holds the worker's final store.
  EXPECT_EQ(read.load(), 100);
}

// A long operation inside a callback polls a stop flag set by another callback.
std::atomic<bool> g_stop{false};
// A control callback that stands for a long job. It stays inside the callback and keeps processing
// events, so other work, here a deferred call, can run and tell it to stop.
int LongOperation(int panel, int, int event, void *, int, int) {
  if (event != ui::event::Commit) return 0;
  // Reset on each run, because the flag stays true after the previous run.
  g_stop = false;
  ui::SetWaitCursor(1);
  // The deferred call can only run during ProcessSystemEvents, so the loop always makes at least
  // one pass, and the 1000-pass cap ends it if the flag is never set.
  ui::PostDeferredCall([](void *) { g_stop = true; }, nullptr);
  int slices = 0;
  while (!g_stop && slices < 1000) {
    ui::ProcessSystemEvents();
    ++slices;
  }
  ui::SetWaitCursor(0);
  // The pass count is capped at 99, the maximum the run-time panel file gives COUNT; the test then
  // expects a count below 99 to show that the stop flag ended the loop.
  ui::SetCtrlVal(panel, 3, std::min(slices, 99));  // COUNT of the run-time panel
  return 0;
}

// Panel files read at run time, from the panel folder only.
class PanelFileTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The folder name carries the process id so that test processes running at once do not share
    // or delete each other's panel files.
    dir_ = std::filesystem::temp_directory_path() / ("ui_panels_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ui::SetPanelFolder(dir_.string());
  }
  void TearDown() override {
    // The panel folder setting is cleared before the folder is removed, so later tests do not read
    // from a directory that no longer exists.
    ui::SetPanelFolder("");
    std::filesystem::remove_all(dir_);
    UiTest::TearDown();
  }
  // Files are written in binary mode so that the text, including any CRLF line ends, reaches the
  // disk byte for byte.
  void Write(const std::string &name, const std::string &text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::filesystem::path dir_;
};

TEST_F(PanelFileTest, ALongCallbackProcessesEventsAndSeesTheStopFlag) {
  ui::RegisterCallback("LongOperation", &LongOperation);
  // The file uses CRLF line ends and gives no control ids. The test operates id 2 as START and
  // reads id 3 as COUNT.
  Write("Runtime.panel", "file \"Runtime.uir\"\r\npanel RUN 1\r\n  command START callback=LongOperation\r\n"
                         "  numeric COUNT type=int min=0 max=99\r\nend\r\n");
  const int panel = ui::LoadPanel(0, "Runtime.uir", 1);
  ASSERT_GT(panel, 0) << ui::LastErrorText();
  ui::OperateCtrl(panel, 2, 0);
  int slices = 0;
  ui::GetCtrlVal(panel, 3, &slices);
  EXPECT_GE(slices, 1);
  // LongOperation caps the count at 99, so a count below 99 shows the stop flag ended the loop
  // rather than the 1000-pass cap.
  EXPECT_LT(slices, 99);  // the stop flag ended it
  EXPECT_EQ(ui::GetWaitCursor(), 0);
  ui::DiscardPanel(panel);
}

TEST_F(PanelFileTest, OnlyTheFileNamePartIsUsed) {
  // Loading "Runtime.uir" reads "Runtime.panel" from the panel folder; the error text for
  // Missing.uir below names Missing.panel.
  Write("Runtime.panel", "file \"Runtime.uir\"\npanel RUN 1\nend\n");
  // Folders in the name the program passes cannot lead out of the panel folder.
  for (const char *name : {"Runtime.uir", "../../Runtime.uir", "C:\\Program Files\\Tessary\\Runtime.uir", "/etc/Runtime.uir"}) {
    // Each of these names must resolve to the same file in the panel folder; any folder part of
    // the name is dropped.
    const int p = ui::LoadPanel(0, name, 1);
    EXPECT_GT(p, 0) << name << ": " << ui::LastErrorText();
    ui::DiscardPanel(p);
  }
  // ".." has no usable file name part, so it fails like a missing file.
  EXPECT_EQ(ui::LoadPanel(0, "..", 1), ui::kErrPanelFile);
  EXPECT_EQ(ui::LoadPanel(0, "Missing.uir", 1), ui::kErrPanelFile);
  EXPECT_NE(ui::LastErrorText().find("Missing.panel"), std::string::npos) << ui::LastErrorText();
}

TEST_F(PanelFileTest, BadPanelFilesNameTheFileAndLine) {
  // Each case holds a file's text, the expected error code, the "file:line:" location and a
  // fragment of the message. The same Bad.panel is rewritten for every case.
  struct Case {
    const char *text;
    int code;
    const char *where;
    const char *what;
  } cases[] = {
      {"panel P 1\n  knob K\nend\n", ui::kErrPanelFile, "Bad.panel:2:", "unknown control kind 'knob'"},
      {"panel P 1\n  command A\n  ring A\nend\n", ui::kErrPanelFile, "Bad.panel:3:", "duplicate constant P_A"},
      {"panel P 1\n  command A callback=NobodyHasThis\nend\n", ui::kErrCallback, "Bad.panel:2:", "'NobodyHasThis' is not registered"},
      {"panel P 1 callback=DoneCb\nend\n", ui::kErrCallback, "Bad.panel:1:", "panel callback 'DoneCb'"},
      {"panel P 1\n  numeric N min=low\nend\n", ui::kErrPanelFile, "Bad.panel:2:", "bad value 'low'"},
      {"panel P 1\n  numeric N type=complex\nend\n", ui::kErrPanelFile, "Bad.panel:2:", "'complex'"},
      {"panel P 1\n  command A wobble=1\nend\n", ui::kErrPanelFile, "Bad.panel:2:", "unknown attribute 'wobble'"},
      {"panel P 1\n  command A label=\"open\nend\n", ui::kErrPanelFile, "Bad.panel:2:", "unterminated string"},
      {"panel P 1\n  command A 2\n  command B 2\nend\n", ui::kErrPanelFile, "Bad.panel:3:", "duplicate control id 2"},
      {"panel P 1 menubar=NOPE\nend\n", ui::kErrPanelFile, "Bad.panel:1:", "menu bar NOPE"},
      {"panel P 1\n  command A\n", ui::kErrPanelFile, "Bad.panel:1:", "no 'end'"},
      {"panel P 1 menubar=M\nend\nmenubar M\n  menu F\n    item X callback=Missing\n  end\nend\n", ui::kErrCallback,
       "Bad.panel:5:", "menu callback 'Missing'"},
      {"\x01\xff garbage \"\n", ui::kErrPanelFile, "Bad.panel:1:", ""},
  };
  for (const auto &c : cases) {
    Write("Bad.panel", c.text);
    EXPECT_EQ(ui::LoadPanel(0, "Bad.uir", 1), c.code) << c.text;
    const std::string error = ui::LastErrorText();
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
  }
}

TEST_F(UiTest, PanelEventsAndDroppedFiles) {
  // Event codes are compared as plain numbers here, so renumbering ui::event would make this test
  // fail.
  ui::SendPanelEvent(panel_, ui::event::LeftClick, 12, 34);
  ui::SendPanelEvent(panel_, ui::event::LeftClickUp, 13, 35);
  ui::SendPanelEvent(panel_, ui::event::GotFocus, 0, 0);
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].event, 3);
  EXPECT_EQ(Calls()[0].d1, 12);
  EXPECT_EQ(Calls()[1].event, 34);
  EXPECT_EQ(Calls()[2].event, 8);

  Calls().clear();
  // Before EnableDragAndDrop a drop reaches no callback. Afterwards a drop of two files gives one
  // callback, and DroppedFiles lists both.
  ui::DropFiles(panel_, {"/data/a.csv"});
  EXPECT_TRUE(Calls().empty());  // drops are off until enabled
  ui::EnableDragAndDrop(panel_);
  ui::DropFiles(panel_, {"/data/a.csv", "/data/b.csv"});
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].event, 1005);
  EXPECT_EQ(ui::DroppedFiles(panel_).size(), 2u);

  EXPECT_EQ(ui::SetActiveCtrl(panel_, MAIN_DELAY), 0);
  EXPECT_EQ(ui::GetActiveCtrl(panel_), MAIN_DELAY);
}

TEST_F(UiTest, PanelStateIsSavedAndRecalled) {
  // The file is removed first so that states from an earlier run cannot answer the recalls below.
  const std::string path = ArtifactPath("state.pan");
  std::filesystem::remove(path);
  ui::SetCtrlVal(panel_, MAIN_COUNT, 42);
  ui::SetCtrlVal(panel_, MAIN_PREFIX, "Lamp\t1");
  ui::SetCtrlVal(panel_, MAIN_UNIT, 3);
  ui::ResetTextBox(panel_, MAIN_DESCRIPTION, "a\nb\\c");
  ui::CheckListItem(panel_, MAIN_COMPONENTS, 1, 1);
  ASSERT_EQ(ui::SavePanelState(panel_, path.c_str(), 0), 0);
  ui::SetCtrlVal(panel_, MAIN_COUNT, 1);
  // Index 1 adds a second state to the same file without overwriting index 0, which still holds
  // COUNT 42.
  ASSERT_EQ(ui::SavePanelState(panel_, path.c_str(), 1), 0);  // a second state in the same file

  const int other = ui::LoadPanel(0, "UiTest.uir", MAIN);
  ASSERT_EQ(ui::RecallPanelState(other, path.c_str(), 0), 0);
  // Recalling state sets values from code, so no callback may run, just as with SetCtrlVal.
  EXPECT_TRUE(Calls().empty());  // no callbacks
  int count = 0, unit = 0, checked = 0;
  std::string prefix, text;
  ui::GetCtrlVal(other, MAIN_COUNT, &count);
  ui::GetCtrlVal(other, MAIN_UNIT, &unit);
  ui::GetCtrlVal(other, MAIN_PREFIX, &prefix);
  ui::GetCtrlVal(other, MAIN_DESCRIPTION, &text);
  ui::IsListItemChecked(other, MAIN_COMPONENTS, 1, &checked);
  EXPECT_EQ(count, 42);
  EXPECT_EQ(unit, 3);
  // A tab, a newline and a backslash must survive the round trip through the file unchanged.
  EXPECT_EQ(prefix, "Lamp\t1");
  EXPECT_EQ(text, "a\nb\\c");
  EXPECT_EQ(checked, 1);
  ui::RecallPanelState(other, path.c_str(), 1);
  ui::GetCtrlVal(other, MAIN_COUNT, &count);
  EXPECT_EQ(count, 1);
  // A state index that was never saved, and a file that does not exist, both give kErrFile.
  EXPECT_EQ(ui::RecallPanelState(other, path.c_str(), 5), ui::kErrFile);
  EXPECT_EQ(ui::RecallPanelState(other, (path + ".missing").c_str(), 0), ui::kErrFile);
  ui::DiscardPanel(other);
}

// A state file with a number no control can take is refused whole: nothing of
// it is set, and no text becomes an int by undefined conversion.
TEST_F(UiTest, PanelStateWithABadNumberIsRefused) {
  const std::string path = ArtifactPath("bad-state.pan");
  ui::SetCtrlVal(panel_, MAIN_COUNT, 42);
  ui::SetCtrlVal(panel_, MAIN_UNIT, 3);
  // The lines are built in the form these cases use: a leading 0, a control id, a kind, and a
  // value, separated by tabs. The ids come from the generated constants.
  const std::string count = std::to_string(MAIN_COUNT), unit = std::to_string(MAIN_UNIT);
  const struct {
    const char *what;
    std::string line;
  } cases[] = {
      {"id 1e99", "0\t1e99\tnumber\t5"},
      {"id nan", "0\tnan\tnumber\t5"},
      {"id with a fraction", "0\t" + count + ".5\tnumber\t5"},
      {"index nan", "0\t" + unit + "\tindex\tnan"},
      {"index 1e99", "0\t" + unit + "\tindex\t1e99"},
      {"number nan", "0\t" + count + "\tnumber\tnan"},
      {"number inf", "0\t" + count + "\tnumber\tinf"},
  };
  for (const auto &c : cases) {
    {
      // The stream is closed at the end of this block, so the whole file is on disk before it is
      // recalled.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      // A good line first: a refused file must not set it either.
      out << "0\t" << count << "\tnumber\t7\r\n" << c.line << "\r\n";
    }
    // Each file starts with a valid line setting COUNT to 7. Because the file is refused whole,
    // COUNT must stay 42 and UNIT 3.
    EXPECT_EQ(ui::RecallPanelState(panel_, path.c_str(), 0), ui::kErrFile) << c.what;
    int value = 0, index = 0;
    ui::GetCtrlVal(panel_, MAIN_COUNT, &value);
    ui::GetCtrlVal(panel_, MAIN_UNIT, &index);
    EXPECT_EQ(value, 42) << c.what;
    EXPECT_EQ(index, 3) << c.what;
  }
}

TEST_F(UiTest, ScreenshotOfThePanel) {
  // The panel is never displayed, yet GetPanelDisplayBitmap must still draw it at the panel's own
  // width and height.
  ui::SetCtrlVal(panel_, MAIN_LOGFILTER, 1);
  int bmp = 0, w = 0, h = 0, pw = 0, ph = 0;
  ASSERT_EQ(ui::GetPanelDisplayBitmap(panel_, &bmp), 0);  // hidden panels draw too
  ui::GetBitmapInfo(bmp, &w, &h);
  ui::GetPanelAttribute(panel_, Attr::Width, &pw);
  ui::GetPanelAttribute(panel_, Attr::Height, &ph);
  EXPECT_EQ(w, pw);
  EXPECT_EQ(h, ph);
  // Not one flat colour: the controls are drawn.
  std::set<int> colours;
  // Every seventh pixel in both directions is sampled. More than three distinct colours means
  // controls were drawn, not just a plain background.
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 7) {
      int rgb = 0;
      ui::GetBitmapPixel(bmp, x, y, &rgb);
      colours.insert(rgb);
    }
  EXPECT_GT(colours.size(), 3u);
  const std::string png = ArtifactPath("every_control.png");
  ASSERT_EQ(ui::SaveBitmapToFile(bmp, png.c_str(), ui::kPng), 0);
  // A PNG larger than 1000 bytes, reloaded with the panel's width, shows that real image data was
  // written. The height pointer may be null when only the width is needed.
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  int back = 0, bw = 0;
  ASSERT_EQ(ui::GetBitmapFromFile(png.c_str(), &back), 0);
  ui::GetBitmapInfo(back, &bw, nullptr);
  EXPECT_EQ(bw, pw);
  ui::DiscardBitmap(bmp);
  ui::DiscardBitmap(back);
  // A missing file gives kErrBitmap, a different error from the panel and state file errors.
  EXPECT_EQ(ui::GetBitmapFromFile((png + ".missing").c_str(), &back), ui::kErrBitmap);
}

}  // namespace
