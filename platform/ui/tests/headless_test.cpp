// The user interface without an operator: popups that nobody answers, and the
// start with the program's own arguments.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "ui_fixture.h"

namespace {

// On the offscreen platform nobody sees a dialog: each popup prints itself and
// takes its default at once instead of waiting for an operator.
TEST_F(UiTest, WithoutAScriptPopupsOnAScreenlessPlatformTakeTheirDefaults) {
  ui::RemovePopupScript();
  const int bar = ui::GetPanelMenuBar(panel_);
  ui::NewCtrlMenuItem(panel_, MAIN_TABLE, "Clear Table", nullptr, nullptr);
  ui::FileSelectOptions open{"", "*.csv", "*.csv", "Open Macro File", false};
  std::string text = "unchanged";
  const std::string pdf = ArtifactPath("headless.pdf");
  std::filesystem::remove(pdf);
  struct Case {
    const char *title;
    std::function<int()> popup;
    int result;
  } cases[] = {
      {"Background Check", [] { return ui::MessagePopup("Background Check", "Review the stored backgrounds"); }, 0},
      {"Geometry Change", [] { return ui::ConfirmPopup("Geometry Change", "Verify the geometry"); }, 0},
      {"Rows to Insert", [&] { return ui::PromptPopup("Rows to Insert", "Number of rows", &text, 4); }, -1},
      {"Open Macro File", [&] { return ui::FileSelectPopup(open, &text); }, ui::kNoneSelected},
      {"Data Folder", [&] { return ui::DirSelectPopup("/tmp", "Data Folder", true, true, &text); }, 0},
      {"Popup", [&] { return ui::RunPopupMenu(bar, MAINMENU_POPUPLIST, panel_, 10, 10); }, 0},
      {"MAIN_TABLE", [&] { return ui::RunCtrlMenu(panel_, MAIN_TABLE, 10, 10); }, 0},
      {"Print", [&] { return ui::PrintPanel(panel_, pdf.c_str(), 1); }, ui::kPrintCancelled},
  };
  for (const auto &c : cases) {
    // Should a dialog or menu open after all, it is closed and the test fails.
    bool opened = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      for (QWidget *w : {QApplication::activeModalWidget(), QApplication::activePopupWidget()})
        if (w) opened = true, w->close();
    });
    guard.start(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.popup(), c.result) << c.title;
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened) << c.title;
    EXPECT_NE(printed.find(c.title), std::string::npos) << printed;
    EXPECT_EQ(ui::PopupLog().back().title, c.title);
  }
  EXPECT_EQ(text, "unchanged");
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_TRUE(Calls().empty());  // no menu item was chosen
}

// Without a handler of the test's own, a popup the script does not answer
// stops the test at once, naming the popup.
TEST(UnansweredPopupDeathTest, StopsTheTestNamingThePopup) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ui::InitUserInterface(0, nullptr);
        ui::InstallPopupScript({{1, "", {}}});
        ui::MessagePopup("Answered", "by the script");
        ui::ConfirmPopup("Maximum Table Length Reached", "Yes to Save or No to Clear.");
      },
      "Maximum Table Length Reached.*Yes to Save or No to Clear");
}

// Qt takes its own options out of the argument vector it is given; the
// program's own stays as it was, and the application sees the rest.
int StartWithFiveArguments() {
  char a0[] = "tessary", a1[] = "--macro", a2[] = "run 1.csv", a3[] = "-reverse", a4[] = "last";
  char *argv[] = {a0, a1, a2, a3, a4, nullptr};
  const int result = ui::InitUserInterface(5, argv);
  const bool intact = argv[0] == a0 && argv[1] == a1 && argv[2] == a2 && argv[3] == a3 && argv[4] == a4 && !argv[5] &&
                      std::string(a3) == "-reverse";
  const QStringList seen = QCoreApplication::arguments();
  std::fprintf(stderr, "result %d, intact %d, arguments %s\n", result, intact, qPrintable(seen.join('|')));
  return result == 0 && intact && seen == QStringList{"tessary", "--macro", "run 1.csv", "last"} ? 0 : 1;
}

TEST(InitUserInterfaceDeathTest, TakesAnyNumberOfArgumentsAndLeavesThemIntact) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(StartWithFiveArguments()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
