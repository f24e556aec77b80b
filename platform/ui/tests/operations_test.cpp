// Timer suspension, checked counts, run-time defaults, radio groups and the
// panel's right click, through the calls and, where the view is involved,
// through its widgets on the offscreen platform.
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <cmath>

#include "ui_fixture.h"

namespace {

using ui::Attr;

// The window of a panel, found by its title as the operator would.
QWidget *Window(const char *title) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->windowTitle() == title) return w;
  return nullptr;
}

// The radio buttons of a window, by their text.
QRadioButton *RadioButton(QWidget *window, const char *text) {
  for (QRadioButton *b : window->findChildren<QRadioButton *>())
    if (b->text() == text && b->isVisibleTo(window)) return b;
  return nullptr;
}

TEST_F(UiTest, SuspendedTimerCallbacksDoNotRun) {
  EXPECT_EQ(ui::SuspendTimerCallbacks(), 0);
  EXPECT_EQ(ui::TickTimer(panel_, MAIN_TICK), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ui::ResumeTimerCallbacks(), 0);
  EXPECT_EQ(ui::TickTimer(panel_, MAIN_TICK), 0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].event, ui::event::TimerTick);
}

TEST_F(UiTest, ATimerIntervalIsAFiniteNumberOfSeconds) {
  for (double bad : {std::nan(""), HUGE_VAL, -1.0, 1e12})
    EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_TICK, Attr::Interval, bad), ui::kErrBadValue) << bad;
  double interval = 0;
  ui::GetCtrlAttribute(panel_, MAIN_TICK, Attr::Interval, &interval);
  EXPECT_DOUBLE_EQ(interval, 0.1);  // the file's
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_TICK, Attr::Interval, 2.5), 0);
  ui::GetCtrlAttribute(panel_, MAIN_TICK, Attr::Interval, &interval);
  EXPECT_DOUBLE_EQ(interval, 2.5);
}

TEST_F(UiTest, ATabShowsOnlyOneOfItsPages) {
  for (double bad : {std::nan(""), HUGE_VAL, 1e12, -1.0, 2.0})
    EXPECT_EQ(ui::SetCtrlVal(panel_, MAIN_PAGES, bad), ui::kErrIndex) << bad;
  int page = -1;
  EXPECT_EQ(ui::SetCtrlVal(panel_, MAIN_PAGES, 1), 0);
  ui::GetCtrlVal(panel_, MAIN_PAGES, &page);
  EXPECT_EQ(page, 1);
}

TEST_F(UiTest, TheCheckedCountOfACheckList) {
  int count = -1;
  EXPECT_EQ(ui::GetNumCheckedItems(panel_, MAIN_COMPONENTS, &count), 0);
  EXPECT_EQ(count, 0);
  ui::CheckListItem(panel_, MAIN_COMPONENTS, 0, 1);
  ui::CheckListItem(panel_, MAIN_COMPONENTS, 2, 1);
  EXPECT_EQ(ui::GetNumCheckedItems(panel_, MAIN_COMPONENTS, &count), 0);
  EXPECT_EQ(count, 2);
  ui::DeleteListItem(panel_, MAIN_COMPONENTS, 0, 1);
  EXPECT_EQ(ui::GetNumCheckedItems(panel_, MAIN_COMPONENTS, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ui::GetNumCheckedItems(panel_, MAIN_UNIT, &count), ui::kErrBadControl);
  EXPECT_EQ(ui::GetNumCheckedItems(panel_, MAIN_DELAY, &count), ui::kErrBadControl);
  EXPECT_EQ(ui::GetNumCheckedItems(-1, MAIN_COMPONENTS, &count), ui::kErrBadPanel);
}

TEST_F(UiTest, ANewDefaultIsWhatDefaultCtrlRestores) {
  // Setting the default leaves the value alone; numbers are coerced like values.
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_DELAY, Attr::DefaultValue, 99.0), 0);
  double delay = 0, def = 0;
  ui::GetCtrlVal(panel_, MAIN_DELAY, &delay);
  EXPECT_DOUBLE_EQ(delay, 1.5);
  EXPECT_EQ(ui::GetCtrlAttribute(panel_, MAIN_DELAY, Attr::DefaultValue, &def), 0);
  EXPECT_DOUBLE_EQ(def, 60.0);
  EXPECT_EQ(ui::DefaultCtrl(panel_, MAIN_DELAY), 0);
  ui::GetCtrlVal(panel_, MAIN_DELAY, &delay);
  EXPECT_DOUBLE_EQ(delay, 60.0);

  // A list's default is the value of one of its items.
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_UNIT, Attr::DefaultValue, 3), 0);
  ui::SetCtrlVal(panel_, MAIN_UNIT, 0);
  ui::DefaultCtrl(panel_, MAIN_UNIT);
  int unit = -1, index = -1;
  ui::GetCtrlVal(panel_, MAIN_UNIT, &unit);
  ui::GetCtrlIndex(panel_, MAIN_UNIT, &index);
  EXPECT_EQ(unit, 3);
  EXPECT_EQ(index, 3);

  // Texts; a string's default is cut to its maximum length.
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_PREFIX, Attr::DefaultValue, "0123456789"), 0);
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_DESCRIPTION, Attr::DefaultValue, "a\nb\nc"), 0);
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_AUTOFIT, Attr::DefaultValue, 0), 0);
  ui::DefaultCtrl(panel_, MAIN_PREFIX);
  ui::DefaultCtrl(panel_, MAIN_DESCRIPTION);
  ui::DefaultCtrl(panel_, MAIN_AUTOFIT);
  std::string prefix, text;
  int lines = 0, autofit = -1;
  ui::GetCtrlVal(panel_, MAIN_PREFIX, &prefix);
  ui::GetCtrlAttribute(panel_, MAIN_DESCRIPTION, Attr::DefaultValue, &text);
  ui::GetNumTextBoxLines(panel_, MAIN_DESCRIPTION, &lines);
  ui::GetCtrlVal(panel_, MAIN_AUTOFIT, &autofit);
  EXPECT_EQ(prefix, "01234567");
  EXPECT_EQ(text, "a\nb\nc");
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(autofit, 0);
}

TEST_F(UiTest, ADefaultOfTheWrongKindOrTypeIsRefused) {
  struct Case {
    int control;
    int number;          // set as a number unless text is given
    const char *text;
    int code;
  } cases[] = {
      {MAIN_UNIT, 7, nullptr, ui::kErrBadValue},        // no item has the value 7
      {MAIN_DELAY, 0, "1.5", ui::kErrBadValue},         // text on a number
      {MAIN_PREFIX, 3, nullptr, ui::kErrBadValue},      // number on a text
      {MAIN_DONE, 1, nullptr, ui::kErrBadAttribute},    // a command has no value
      {MAIN_PAGES, 1, nullptr, ui::kErrBadAttribute},
      {MAIN_GRAPH, 0, "x", ui::kErrBadAttribute},
  };
  for (const auto &c : cases) {
    const int r = c.text ? ui::SetCtrlAttribute(panel_, c.control, Attr::DefaultValue, c.text)
                         : ui::SetCtrlAttribute(panel_, c.control, Attr::DefaultValue, c.number);
    EXPECT_EQ(r, c.code) << "control " << c.control;
  }
  int unit = -1;
  ui::DefaultCtrl(panel_, MAIN_UNIT);
  ui::GetCtrlVal(panel_, MAIN_UNIT, &unit);
  EXPECT_EQ(unit, 1);  // the file's default stays
  int i = 0;
  std::string s;
  EXPECT_EQ(ui::GetCtrlAttribute(panel_, MAIN_DONE, Attr::DefaultValue, &i), ui::kErrBadAttribute);
  EXPECT_EQ(ui::GetCtrlAttribute(panel_, MAIN_DELAY, Attr::DefaultValue, &s), ui::kErrBadValue);
}

class RadioGroupTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    choices_ = ui::LoadPanel(0, "UiTest.uir", CHOICES);
    ASSERT_GT(choices_, 0) << ui::LastErrorText();
    ui::DisplayPanel(choices_);
    window_ = Window("Choices");
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    ui::DiscardPanel(choices_);
    UiTest::TearDown();
  }
  int choices_ = 0;
  QWidget *window_ = nullptr;
};

TEST_F(RadioGroupTest, HoldsTheValueOfOneItem) {
  int source = -1, index = -1, count = 0;
  EXPECT_EQ(ui::GetCtrlVal(choices_, CHOICES_SOURCE, &source), 0);
  EXPECT_EQ(source, 1);
  EXPECT_EQ(ui::SetCtrlVal(choices_, CHOICES_SOURCE, 2), 0);
  EXPECT_EQ(ui::GetCtrlIndex(choices_, CHOICES_SOURCE, &index), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(ui::SetCtrlVal(choices_, CHOICES_SOURCE, 5), ui::kErrBadValue);
  EXPECT_EQ(ui::GetNumListItems(choices_, CHOICES_SOURCE, &count), 0);
  EXPECT_EQ(count, 3);
  // Text values, the first item without a default.
  std::string geometry;
  EXPECT_EQ(ui::GetCtrlVal(choices_, CHOICES_GEOMETRY, &geometry), 0);
  EXPECT_EQ(geometry, "N");
  EXPECT_EQ(ui::SetCtrlVal(choices_, CHOICES_GEOMETRY, "O"), 0);
  ui::GetCtrlVal(choices_, CHOICES_GEOMETRY, &geometry);
  EXPECT_EQ(geometry, "O");
  // Made at run time.
  const int made = ui::NewCtrl(choices_, ui::Kind::RadioGroup, "Made", 200, 10);
  ASSERT_GT(made, 0);
  EXPECT_EQ(ui::InsertListItem(choices_, made, -1, "One", 1), 0);
  EXPECT_EQ(ui::GetCtrlVal(choices_, made, &source), 0);
  EXPECT_EQ(source, 1);
}

TEST_F(RadioGroupTest, TheOperatorChoosesWithTheButtons) {
  QRadioButton *led = RadioButton(window_, "LED");
  QRadioButton *laser = RadioButton(window_, "Laser");
  ASSERT_NE(led, nullptr);
  ASSERT_NE(laser, nullptr);
  EXPECT_TRUE(led->isChecked());
  EXPECT_FALSE(laser->isChecked());

  laser->click();
  int source = -1;
  ui::GetCtrlVal(choices_, CHOICES_SOURCE, &source);
  EXPECT_EQ(source, 2);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].control, CHOICES_SOURCE);
  EXPECT_EQ(Calls()[0].event, ui::event::ValueChanged);
  EXPECT_EQ(Calls()[1].event, ui::event::Commit);

  // Code moves the buttons without callbacks; they follow the items.
  Calls().clear();
  ui::SetCtrlVal(choices_, CHOICES_SOURCE, 0);
  EXPECT_TRUE(RadioButton(window_, "Lamp")->isChecked());
  EXPECT_FALSE(laser->isChecked());
  ui::InsertListItem(choices_, CHOICES_SOURCE, -1, "Sun", 3);
  ASSERT_NE(RadioButton(window_, "Sun"), nullptr);
  ui::DeleteListItem(choices_, CHOICES_SOURCE, 1, -1);
  EXPECT_EQ(RadioButton(window_, "LED"), nullptr);
  EXPECT_EQ(RadioButton(window_, "Sun"), nullptr);
  EXPECT_TRUE(Calls().empty());

  // Dimmed or an indicator: the buttons take no input.
  ui::SetCtrlAttribute(choices_, CHOICES_GEOMETRY, Attr::CtrlMode, ui::kIndicator);
  RadioButton(window_, "Oblique")->click();
  std::string geometry;
  ui::GetCtrlVal(choices_, CHOICES_GEOMETRY, &geometry);
  EXPECT_EQ(geometry, "N");
  EXPECT_TRUE(Calls().empty());
}

// A right click on the panel's background reaches the panel callback with
// coordinates of the client area, below the menu bar.
TEST_F(UiTest, ARightClickOnThePanelReachesItsCallback) {
  ui::DisplayPanel(panel_);
  QWidget *window = Window("Every Control");
  ASSERT_NE(window, nullptr);
  QMenuBar *bar = window->findChild<QMenuBar *>();
  ASSERT_NE(bar, nullptr);
  const QPoint at(300, bar->height() + 40);
  // Delivered like a real click: to the widget under the pointer.
  QWidget *target = window->childAt(at);
  ASSERT_NE(target, nullptr);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, target->mapFrom(window, at), window->mapToGlobal(at), Qt::RightButton,
                  type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].who, "panel");
  EXPECT_EQ(Calls()[0].panel, panel_);
  EXPECT_EQ(Calls()[0].event, ui::event::RightClick);
  EXPECT_EQ(Calls()[0].d1, 40);   // y
  EXPECT_EQ(Calls()[0].d2, 300);  // x
}

}  // namespace
