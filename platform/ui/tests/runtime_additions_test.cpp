// The modal user-event pump, the sleep policy, ranges for blocks of table
// cells, panels loaded with a language file and file dialogs.
#include <unistd.h>

#include <fstream>
#include <thread>

#include "ui_fixture.h"

namespace {

using RuntimeAdditions = UiTest;

TEST_F(RuntimeAdditions, UserEventOfTheModalPanelPressedFromAnotherThread) {
  const int popup = ui::LoadPanel(0, "UiTest.uir", POPUP);
  ASSERT_GT(popup, 0);
  ASSERT_EQ(ui::InstallPopup(popup), 0);
  int panel = -1, control = -1;
  // With a first argument of 0 the call returns at once, and a return of 0 means no user event was
  // pending.
  EXPECT_EQ(ui::GetUserEvent(0, &panel, &control), 0) << "nothing pending";

  // The helper first operates a control of the main panel and then the popup's button, so the only
  // commit that can come back is the popup's.
  std::thread helper([&] {
    // Blocked by the modal panel: never an event.
    ui::OperateCtrl(panel_, MAIN_DONE, 0);
    ui::OperateCtrl(popup, POPUP_CREATE, 0);
  });
  // With 1 the call waits until the helper's operation commits, then returns that event and fills
  // in its panel and control.
  EXPECT_EQ(ui::GetUserEvent(1, &panel, &control), ui::event::Commit);
  // Joined before the checks, so the helper and the callbacks it caused have all ended.
  helper.join();
  EXPECT_EQ(panel, popup);
  EXPECT_EQ(control, POPUP_CREATE);
  // The popup's own callback still ran.
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls().back().who, "create");
  ui::RemovePopup(1);
}

// With no popup installed, a commit on the main panel's own control comes back as the user event.
TEST_F(RuntimeAdditions, UserEventOfAnyPanelWhenNoneIsModal) {
  std::thread helper([&] { ui::OperateCtrl(panel_, MAIN_DONE, 0); });
  int panel = 0, control = 0;
  EXPECT_EQ(ui::GetUserEvent(1, &panel, &control), ui::event::Commit);
  helper.join();
  EXPECT_EQ(panel, panel_);
  EXPECT_EQ(control, MAIN_DONE);
}

// The default is kSleepSome, and every change here is undone before the test ends.
TEST_F(RuntimeAdditions, SleepPolicy) {
  EXPECT_EQ(ui::GetSleepPolicy(), ui::kSleepSome);
  EXPECT_EQ(ui::SetSleepPolicy(ui::kSleepNone), 0);
  EXPECT_EQ(ui::GetSleepPolicy(), ui::kSleepNone);
  // Events are still processed without idling.
  EXPECT_EQ(ui::ProcessSystemEvents(), 0);
  // Three is outside the known policies, so a negative code comes back and the earlier policy
  // stays.
  EXPECT_LT(ui::SetSleepPolicy(3), 0);
  EXPECT_EQ(ui::GetSleepPolicy(), ui::kSleepNone);
  EXPECT_EQ(ui::SetSleepPolicy(ui::kSleepSome), 0);
}

TEST_F(RuntimeAdditions, RealRangesForABlockOfCells) {
  // Adds five numeric columns and then three rows, so the block below lies inside the table.
  ASSERT_EQ(ui::InsertTableColumns(panel_, MAIN_TABLE, -1, 5, ui::kCellNumeric), 0);
  ASSERT_EQ(ui::InsertTableRows(panel_, MAIN_TABLE, -1, 3), 0);
  // The fields are top, left, height and width, so Rect{1, 2, 3, 4} covers rows 1 to 3 and columns
  // 2 to 5.
  const ui::Rect block{1, 2, 3, 4};  // rows 1-3, columns 2-5
  EXPECT_EQ(ui::SetTableCellRangeAttribute(panel_, MAIN_TABLE, block, ui::Attr::MinValue, -0.5), 0);
  EXPECT_EQ(ui::SetTableCellRangeAttribute(panel_, MAIN_TABLE, block, ui::Attr::MaxValue, 2.25), 0);
  double v = 0;
  // Points are column then row, so this is column 3, row 2, inside the block, and 9.0 is clamped
  // to the maximum 2.25.
  ui::SetTableCellVal(panel_, MAIN_TABLE, ui::Point{3, 2}, 9.0);
  ui::GetTableCellVal(panel_, MAIN_TABLE, ui::Point{3, 2}, &v);
  EXPECT_DOUBLE_EQ(v, 2.25);
  // Column 5, row 3 is the block's far corner, and -7.0 is clamped up to the minimum -0.5.
  ui::SetTableCellVal(panel_, MAIN_TABLE, ui::Point{5, 3}, -7.0);
  ui::GetTableCellVal(panel_, MAIN_TABLE, ui::Point{5, 3}, &v);
  EXPECT_DOUBLE_EQ(v, -0.5);
  // Column 1 is outside the block.
  ui::SetTableCellVal(panel_, MAIN_TABLE, ui::Point{1, 1}, 9.0);
  ui::GetTableCellVal(panel_, MAIN_TABLE, ui::Point{1, 1}, &v);
  EXPECT_DOUBLE_EQ(v, 9.0);
  // Rows 3 to 4 reach past the table's rows, so the whole range is refused.
  EXPECT_EQ(ui::SetTableCellRangeAttribute(panel_, MAIN_TABLE, ui::Rect{3, 1, 2, 1}, ui::Attr::MinValue, 0.5),
            ui::kErrIndex);
}

// The file dialog lists files whatever the case of their extension, and
// shows the button the caller names.
TEST_F(UiTest, FileDialogPatternsIgnoreCaseAndTheButtonIsNamed) {
  namespace fs = std::filesystem;
  // The process id keeps the folders of test runs that overlap apart.
  const fs::path dir = fs::temp_directory_path() / ("ui_dialog_" + std::to_string(getpid()));
  fs::create_directories(dir / "Old.clh");  // a folder is not a file of the pattern
  // The plain file "clh" has no extension, so none of the patterns matches it.
  for (const char *name : {"HeadlampCal.clH", "lower.clh", "ProcA.clA", "ProcB.CLB", "notes.txt", "clh"})
    std::ofstream(dir / name) << "x";
  struct Case {
    const char *patterns;
    bool save;
    const char *button;
    std::vector<std::string> listed;
  } cases[] = {
      {"*.clh", false, "Select", {"HeadlampCal.clH", "lower.clh"}},
      {"*.clH", true, "Save", {"HeadlampCal.clH", "lower.clh"}},
      {"*.cla;*.clb", false, "Load", {"ProcA.clA", "ProcB.CLB"}},
      {"*.TXT", false, "", {"notes.txt"}},
  };
  for (const auto &c : cases) {
    ui::FileSelectOptions o;
    o.startFolder = dir.string();
    o.patterns = c.patterns;
    // The patterns also serve as the default name.
    o.defaultName = c.patterns;
    o.title = "Load Calibration File";
    o.save = c.save;
    o.buttonLabel = c.button;
    ui::FileDialogContent shown;
    ASSERT_EQ(ui::InspectFileSelect(o, &shown), 0) << c.patterns;
    EXPECT_EQ(shown.files, c.listed) << c.patterns;
    // An empty label leaves the dialog's own button text, which must still be there.
    if (*c.button) EXPECT_EQ(shown.button, c.button) << c.patterns;
    else EXPECT_FALSE(shown.button.empty()) << "the dialog's own button";
  }
  fs::remove_all(dir);
}

class TranslatedLoad : public UiTest {
 protected:
  std::string Write(const std::string &name, const std::string &bytes) {
    // The same name gives the same path, so each later write replaces the earlier file.
    const auto path = std::filesystem::temp_directory_path() / ("ui_lang_" + std::to_string(getpid()) + name);
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path.string();
  }
  void TearDown() override {
    // A path that was pushed twice is harmless, because removing a missing file only returns
    // false.
    for (const auto &f : files_) std::filesystem::remove(f);
    UiTest::TearDown();
  }
  std::vector<std::filesystem::path> files_;
};

TEST_F(TranslatedLoad, MissingMalformedAndGoodLanguageFiles) {
  EXPECT_EQ(ui::LoadPanelTranslated(0, "UiTest.uir", POPUP, "/no/such/UiTest English.lwl"), ui::kErrNoLanguageFile);
  // Unquoted text, an unknown key, an open quote, a bad escape and text after the closing quote.
  const char *malformed[] = {"POPUP title Untitled\n", "POPUP colour \"x\"\n", "POPUP title \"open\n",
                             "POPUP title \"bad \\q escape\"\n", "POPUP title \"x\" trailing\n"};
  for (const char *text : malformed) {
    const int next = ui::LoadPanel(0, "UiTest.uir", POPUP);  // the handle a load would take next is next + 1
    ui::DiscardPanel(next);
    EXPECT_EQ(ui::LoadPanelTranslated(0, "UiTest.uir", POPUP, Write("bad.lwl", text).c_str()), ui::kErrBadLanguageFile)
        << text;
    const int after = ui::LoadPanel(0, "UiTest.uir", POPUP);
    // The failed translated load took no handle, because the next load gets exactly the handle
    // after the probe's.
    EXPECT_EQ(after, next + 1) << "no panel was loaded for " << text;
    ui::DiscardPanel(after);
  }
  // Mixes CRLF and LF endings, comment lines, a \x escape and a line for a control of another
  // panel.
  const std::string good =
      "# German texts\r\n"
      "POPUP title \"Neues Makro\"\r\n"
      "POPUP_SIZE label \"Makrol\\xE4nge\"\r\n"
      "POPUP_CREATE label \"__Erstellen\"   # the access key stays\r\n"
      "MAIN_STATUS text \"Pause\"\n";
  const int popup = ui::LoadPanelTranslated(0, "UiTest.uir", POPUP, Write("good.lwl", good).c_str());
  ASSERT_GT(popup, 0) << ui::LastErrorText();
  std::string text;
  ui::GetPanelAttribute(popup, ui::Attr::Title, &text);
  EXPECT_EQ(text, "Neues Makro");
  ui::GetCtrlAttribute(popup, POPUP_SIZE, ui::Attr::LabelText, &text);
  // The \xE4 escape becomes one byte in the label.
  EXPECT_EQ(text, "Makrol\xE4nge");
  ui::GetCtrlAttribute(popup, POPUP_CREATE, ui::Attr::LabelText, &text);
  EXPECT_EQ(text, "__Erstellen");
  // The character set is kept for the panel.
  EXPECT_EQ(ui::SetPanelAttribute(popup, ui::Attr::CharacterSet, 134), 0);
  int charset = 0;
  ui::GetPanelAttribute(popup, ui::Attr::CharacterSet, &charset);
  EXPECT_EQ(charset, 134);
  ui::DiscardPanel(popup);
}

}  // namespace
