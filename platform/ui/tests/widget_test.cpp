// The view's widgets as an operator meets them: keys and mouse clicks
// simulated on Qt's offscreen platform, and what the widgets draw.
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "operator_input.h"
#include "ui_fixture.h"
#include "widget_probe.h"

namespace {

using ui::Attr;

// The operator-input panel, shown in an active window.
class WidgetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    w_ = ui::LoadPanel(0, "OperatorInput.uir", INPUT);
    ASSERT_GT(w_, 0) << ui::LastErrorText();
    ui::DisplayPanel(w_);
    QWidget *window = PanelWindow(w_);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    Calls().clear();  // the window's activation
  }
  void TearDown() override {
    ui::DiscardPanel(w_);
    UiTest::TearDown();
  }

  // The events a control's callback got.
  static std::vector<int> EventsOf(int control) {
    std::vector<int> events;
    for (const auto &c : Calls())
      if (c.control == control) events.push_back(c.event);
    return events;
  }
  static int Commits(int control) {
    int n = 0;
    for (int e : EventsOf(control)) n += e == ui::event::Commit;
    return n;
  }
  // Replaces a field's text by typing, without ending the edit.
  static void Retype(QWidget *w, const char *text) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
  }

  int w_ = 0;
};

using ui::event::Commit;
using ui::event::ValueChanged;

TEST_F(WidgetTest, DecimalsTypedIntoANumericReachTheModelWhenCommitted) {
  struct Case {
    int control;
    const char *name, *typed;
    double value;
    const char *shown;
  } cases[] = {
      {INPUT_A, "INPUT_A", "12.5", 12.5, "12.50"},
      {INPUT_A, "INPUT_A", "1.25", 1.25, "1.25"},
      {INPUT_B, "INPUT_B", "0.125", 0.125, "0.125"},
      {INPUT_B, "INPUT_B", "7", 7, "7.000"},
      {INPUT_C, "INPUT_C", "42", 42, "42"},
  };
  for (const auto &c : cases) {
    auto *box = CtrlWidget<QDoubleSpinBox>(w_, c.name);
    ASSERT_TRUE(box) << c.name;
    double before = 0;
    ui::GetCtrlVal(w_, c.control, &before);
    Calls().clear();
    Retype(box, c.typed);
    // While the operator types, the field shows what they typed and the model keeps its value.
    EXPECT_EQ(box->text(), c.typed);
    double v = -1;
    ui::GetCtrlVal(w_, c.control, &v);
    EXPECT_EQ(v, before) << c.typed;
    EXPECT_TRUE(Calls().empty()) << c.typed;
    QTest::keyClick(box, Qt::Key_Return);
    ui::GetCtrlVal(w_, c.control, &v);
    EXPECT_DOUBLE_EQ(v, c.value) << c.typed;
    EXPECT_EQ(box->text(), c.shown) << c.typed;
    EXPECT_EQ(EventsOf(c.control), (std::vector<int>{ValueChanged, Commit})) << c.typed;
  }
}

// Any number can be typed; once committed the control's range rule applies:
// coerced into the range and shown so, or kept as typed for the program to
// refuse. The arrows stay inside the range either way.
TEST_F(WidgetTest, ATypedNumberOutsideTheRangeFollowsTheControlsRangeRule) {
  struct Case {
    int control;
    const char *name, *typed;
    double value;
    const char *shown;
  } cases[] = {
      {INPUT_ANGLE, "INPUT_ANGLE", "150", 150, "150.000"},  // not cut to "15"
      {INPUT_ANGLE, "INPUT_ANGLE", "95", 95, "95.000"},
      {INPUT_ANGLE, "INPUT_ANGLE", "-120.5", -120.5, "-120.500"},
      {INPUT_A, "INPUT_A", "1500", 1000, "1000.00"},  // coerced, and shown coerced
      {INPUT_C, "INPUT_C", "150", 99, "99"},
  };
  for (const auto &c : cases) {
    auto *box = CtrlWidget<QDoubleSpinBox>(w_, c.name);
    ASSERT_TRUE(box) << c.name;
    Calls().clear();
    Retype(box, c.typed);
    EXPECT_EQ(box->text(), c.typed);
    QTest::keyClick(box, Qt::Key_Return);
    double v = 0;
    ui::GetCtrlVal(w_, c.control, &v);
    EXPECT_DOUBLE_EQ(v, c.value) << c.typed;
    EXPECT_EQ(box->text(), c.shown) << c.typed;
    EXPECT_EQ(Commits(c.control), 1) << c.typed;
  }
  auto *angle = CtrlWidget<QDoubleSpinBox>(w_, "INPUT_ANGLE");
  ui::SetCtrlVal(w_, INPUT_ANGLE, 150.0);
  QTest::keyClick(angle, Qt::Key_Down);
  double v = 0;
  ui::GetCtrlVal(w_, INPUT_ANGLE, &v);
  EXPECT_DOUBLE_EQ(v, 89);
  ui::SetCtrlVal(w_, INPUT_ANGLE, 90.0);
  QTest::keyClick(angle, Qt::Key_Up);
  ui::GetCtrlVal(w_, INPUT_ANGLE, &v);
  EXPECT_DOUBLE_EQ(v, 90);

  // What the program sets is kept too, and a range set later leaves it alone.
  ui::SetCtrlVal(w_, INPUT_ANGLE, 0.2);
  ui::SetCtrlAttribute(w_, INPUT_ANGLE, Attr::MinValue, 0.2247);
  ui::GetCtrlVal(w_, INPUT_ANGLE, &v);
  EXPECT_DOUBLE_EQ(v, 0.2);
  EXPECT_EQ(angle->text(), "0.200");
  // The rule is an attribute: coercing from now on.
  int rule = -1;
  ASSERT_EQ(ui::GetCtrlAttribute(w_, INPUT_ANGLE, Attr::CheckRange, &rule), 0);
  EXPECT_EQ(rule, ui::kIgnore);
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_ANGLE, Attr::CheckRange, ui::kCoerce), 0);
  ui::GetCtrlVal(w_, INPUT_ANGLE, &v);
  EXPECT_DOUBLE_EQ(v, 0.2247);
  EXPECT_EQ(ui::SetCtrlAttribute(w_, INPUT_ANGLE, Attr::CheckRange, 7), ui::kErrBadValue);
  EXPECT_EQ(ui::SetCtrlAttribute(w_, INPUT_NAME, Attr::CheckRange, ui::kIgnore), ui::kErrBadAttribute);
}

TEST_F(WidgetTest, AFieldBeingTypedInIsNotRewrittenByTheProgram) {
  auto *box = CtrlWidget<QDoubleSpinBox>(w_, "INPUT_A");
  auto *name = CtrlWidget<QLineEdit>(w_, "INPUT_NAME");
  ASSERT_TRUE(box && name);
  Retype(box, "3.7");
  ui::SetCtrlVal(w_, INPUT_A, 9.0);  // a timer's refresh, say
  ui::SetCtrlAttribute(w_, INPUT_A, Attr::Precision, 3);
  EXPECT_EQ(box->text(), "3.7");
  QTest::keyClick(box, Qt::Key_Return);
  double v = 0;
  ui::GetCtrlVal(w_, INPUT_A, &v);
  EXPECT_DOUBLE_EQ(v, 3.7);
  EXPECT_EQ(box->text(), "3.700");  // the edit is over: the model's format again

  Retype(name, "Lamp");
  QTest::keyClick(name, Qt::Key_Home);
  ui::SetCtrlAttribute(w_, INPUT_NAME, Attr::TextColor, 0x0000FF);
  QTest::keyClicks(name, "A ");
  EXPECT_EQ(name->text(), "A Lamp");
  std::string s;
  ui::GetCtrlVal(w_, INPUT_NAME, &s);
  EXPECT_EQ(s, "A Lamp");
}

// The box shows the model's value again whenever its rounding, its bounds or
// the operator's text may have left it showing something else.
TEST_F(WidgetTest, ANumericShowsTheModelsValueAfterItsFormatOrAnEditChanges) {
  auto *box = CtrlWidget<QDoubleSpinBox>(w_, "INPUT_A");
  ASSERT_TRUE(box);
  ui::SetCtrlVal(w_, INPUT_A, 1.2345);
  EXPECT_EQ(box->text(), "1.23");
  ui::SetCtrlAttribute(w_, INPUT_A, Attr::Precision, 4);
  EXPECT_EQ(box->text(), "1.2345");
  ui::SetCtrlVal(w_, INPUT_A, 1.2345);
  EXPECT_EQ(box->text(), "1.2345");
  ui::SetCtrlAttribute(w_, INPUT_A, Attr::Precision, 1);
  EXPECT_EQ(box->text(), "1.2");
  // An edit that ends on the value the box has already: the model's text again.
  Retype(box, "01.2");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(box->text(), "1.2");
  ui::SetCtrlVal(w_, INPUT_A, 1.2345);
  EXPECT_EQ(box->text(), "1.2");
}

TEST_F(WidgetTest, OneCommitPerCommittedChange) {
  auto *a = CtrlWidget<QDoubleSpinBox>(w_, "INPUT_A");
  auto *c = CtrlWidget<QDoubleSpinBox>(w_, "INPUT_C");
  auto *name = CtrlWidget<QLineEdit>(w_, "INPUT_NAME");
  ASSERT_TRUE(a && c && name);
  // Tabbing through the numerics and the string changes nothing: no commit.
  a->setFocus();
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(Calls().empty());

  // Enter commits a change once; the focus leaving afterwards adds nothing.
  Retype(a, "5");
  QTest::keyClick(a, Qt::Key_Return);
  QTest::keyClick(a, Qt::Key_Return);
  QTest::keyClick(a, Qt::Key_Tab);
  EXPECT_EQ(Commits(INPUT_A), 1);
  // Leaving with a change commits it once.
  Retype(a, "6");
  QTest::keyClick(a, Qt::Key_Tab);
  EXPECT_EQ(Commits(INPUT_A), 2);
  // Each arrow step is a change of its own.
  Calls().clear();
  c->setFocus();
  QTest::keyClick(c, Qt::Key_Up);
  QTest::keyClick(c, Qt::Key_Up);
  int count = 0;
  ui::GetCtrlVal(w_, INPUT_C, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Commits(INPUT_C), 2);

  // A string sends value-changed events while typed, and one commit.
  Calls().clear();
  Retype(name, "ab");
  QTest::keyClick(name, Qt::Key_Return);
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_EQ(EventsOf(INPUT_NAME), (std::vector<int>{ValueChanged, ValueChanged, Commit}));
  // Typed back to what it was: no change, no commit.
  Calls().clear();
  Retype(name, "ab");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(Commits(INPUT_NAME), 0);
}

// A text box commits once when the focus leaves it after a change; Tab
// leaves it rather than typing a tab.
TEST_F(WidgetTest, ATextBoxCommitsWhenTheFocusLeavesAfterAChange) {
  auto *lines = CtrlWidget(w_, "INPUT_LINES");
  ASSERT_TRUE(lines);
  lines->setFocus();
  QTest::keyClicks(lines, "1,2,3");
  EXPECT_EQ(Commits(INPUT_LINES), 0) << "not while typing";
  QTest::keyClick(lines, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), lines);
  EXPECT_EQ(Commits(INPUT_LINES), 1);
  std::string first;
  ui::GetTextBoxLine(w_, INPUT_LINES, 0, &first);
  EXPECT_EQ(first, "1,2,3");
  // Through it again without a change: nothing.
  lines->setFocus();
  QTest::keyClick(lines, Qt::Key_Tab);
  EXPECT_EQ(Commits(INPUT_LINES), 1);
  // Another change, another commit; what the program sets is no change.
  lines->setFocus();
  QTest::keyClick(lines, Qt::Key_End);
  QTest::keyClicks(lines, ",4");
  QTest::keyClick(lines, Qt::Key_Tab);
  EXPECT_EQ(Commits(INPUT_LINES), 2);
  ui::ResetTextBox(w_, INPUT_LINES, "5");
  lines->setFocus();
  QTest::keyClick(lines, Qt::Key_Tab);
  EXPECT_EQ(Commits(INPUT_LINES), 2);
  ui::GetTextBoxLine(w_, INPUT_LINES, 0, &first);
  EXPECT_EQ(first, "5");
}

// A canvas gets a got-focus event when the operator moves the focus to it,
// not when its window or a closing dialog hands the focus back.
TEST_F(WidgetTest, ACanvasGetsFocusEventsOnlyFromTheOperator) {
  auto *canvas = CtrlWidget(w_, "INPUT_DRAW");
  ASSERT_TRUE(canvas);
  auto gotFocus = [] {
    int n = 0;
    for (int e : EventsOf(INPUT_DRAW)) n += e == ui::event::GotFocus;
    return n;
  };
  for (Qt::FocusReason r : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::OtherFocusReason}) {
    canvas->clearFocus();
    canvas->setFocus(r);
  }
  EXPECT_EQ(gotFocus(), 0);
  canvas->clearFocus();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(gotFocus(), 1);
}

// Pixels of a control's image that `pred` picks, and where they are.
struct Pixels {
  int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
template <typename Pred>
Pixels Find(int panel, int control, Pred pred, QRect area = {}) {
  int bmp = 0, w = 0, h = 0;
  EXPECT_EQ(ui::GetCtrlDisplayBitmap(panel, control, 0, &bmp), 0);
  ui::GetBitmapInfo(bmp, &w, &h);
  if (area.isEmpty()) area = QRect(0, 0, w, h);
  Pixels p;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      int c = 0;
      ui::GetBitmapPixel(bmp, x, y, &c);
      if (!pred(c)) continue;
      ++p.count;
      p.left = std::min(p.left, x), p.right = std::max(p.right, x), p.top = std::min(p.top, y), p.bottom = std::max(p.bottom, y);
    }
  ui::DiscardBitmap(bmp);
  return p;
}
bool Red(int c) { return ((c >> 16) & 0xFF) > 160 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100; }

TEST_F(WidgetTest, TextColoursAndJustificationAreDrawn) {
  ui::SetCtrlVal(w_, INPUT_A, 12.5);
  ui::SetCtrlVal(w_, INPUT_NAME, "12");
  ui::SetCtrlVal(w_, INPUT_NOTE, "12");
  ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::Width, 100);
  struct {
    int control;
    const char *name;
  } fields[] = {{INPUT_A, "INPUT_A"}, {INPUT_NAME, "INPUT_NAME"}, {INPUT_NOTE, "INPUT_NOTE"}};
  for (const auto [control, name] : fields) {
    QWidget *w = CtrlWidget(w_, name);
    ASSERT_TRUE(w);
    // Where the text goes: a numeric's arrows are no part of it.
    const QLineEdit *edit = w->findChild<QLineEdit *>();
    const QRect area = edit ? edit->geometry() : w->rect();
    ASSERT_EQ(ui::SetCtrlAttribute(w_, control, Attr::TextColor, 0xFF0000), 0);
    ASSERT_EQ(ui::SetCtrlAttribute(w_, control, Attr::TextBgColor, 0xFFFF00), 0);
    int width = 0, height = 0;
    ui::GetCtrlAttribute(w_, control, Attr::Width, &width);
    ui::GetCtrlAttribute(w_, control, Attr::Height, &height);
    EXPECT_GT(Find(w_, control, [](int c) { return c == 0xFFFF00; }).count, width * height / 2) << control;
    EXPECT_GT(Find(w_, control, Red).count, 5) << control;
    // The text where its justification puts it.
    struct {
      int justify;
      double from, to;  // where the text's middle is, in parts of the width
    } places[] = {{ui::kLeft, 0, 0.3}, {ui::kCentre, 0.35, 0.65}, {ui::kRight, 0.7, 1}};
    for (const auto &j : places) {
      ASSERT_EQ(ui::SetCtrlAttribute(w_, control, Attr::Justify, j.justify), 0);
      const Pixels text = Find(w_, control, Red, area);
      const double middle = ((text.left + text.right) / 2.0 - area.left()) / area.width();
      EXPECT_GE(middle, j.from) << control << " justify " << j.justify;
      EXPECT_LE(middle, j.to) << control << " justify " << j.justify;
    }
  }
}

TEST_F(WidgetTest, FontFamiliesAreDrawn) {
  auto *note = CtrlWidget<QLabel>(w_, "INPUT_NOTE");
  auto *check = CtrlWidget<QAbstractButton>(w_, "INPUT_LONG");
  ASSERT_TRUE(note && check);
  auto fixed = [](const std::vector<DrawnText> &texts) {
    bool all = !texts.empty();
    for (const auto &t : texts) all = all && QFontInfo(t.font).fixedPitch();
    return all;
  };
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::TextFont, "Courier"), 0);
  EXPECT_TRUE(fixed(TextsDrawn(note)));
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::TextFont, "Arial"), 0);
  EXPECT_FALSE(QFontInfo(note->font()).fixedPitch());
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::TextFont, "NIEditorMetaFont"), 0);
  EXPECT_TRUE(fixed(TextsDrawn(note)));
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::TextPointSize, 18), 0);
  ASSERT_EQ(TextsDrawn(note).size(), 1u);
  EXPECT_EQ(QFontInfo(TextsDrawn(note)[0].font).pointSize(), 18);

  // The Symbol font draws Latin letters as Greek ones: the angle labels.
  ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::TextFont, "Symbol");
  ui::SetCtrlVal(w_, INPUT_NOTE, "a b1 e\xB0");
  ASSERT_EQ(TextsDrawn(note).size(), 1u);
  EXPECT_EQ(TextsDrawn(note)[0].text, QString::fromUtf8("\u03B1 \u03B21 \u03B5\u00B0"));
  // ... in a font that has those letters: never a family named Symbol (the
  // URW fonts' Standard Symbols PS draws nothing for them).
  {
    const QFont drawn = TextsDrawn(note)[0].font;
    EXPECT_FALSE(drawn.families().contains("Symbol", Qt::CaseInsensitive)) << drawn.families().join(",").toStdString();
    const QFontMetrics fm(drawn);
    for (char32_t ch : {U'\u03B1', U'\u03B2', U'\u03B5', U'\u00B0'}) EXPECT_TRUE(fm.inFontUcs4(ch)) << QFontInfo(drawn).family().toStdString();
  }
  ui::SetCtrlAttribute(w_, INPUT_LONG, Attr::TextFont, "Symbol");
  ui::SetCtrlAttribute(w_, INPUT_LONG, Attr::LabelText, "gw");
  EXPECT_EQ(check->text(), QString::fromUtf8("\u03B3\u03C9"));
  // Typed Greek reaches the model as the letters the program uses.
  ui::SetCtrlAttribute(w_, INPUT_NAME, Attr::TextFont, "Symbol");
  auto *name = CtrlWidget<QLineEdit>(w_, "INPUT_NAME");
  name->setFocus();
  for (const char *greek : {"\u03B1", "\u03B2"})  // a Greek keyboard layout
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString::fromUtf8(greek), Qt::NoModifier);
  std::string typed;
  ui::GetCtrlVal(w_, INPUT_NAME, &typed);
  EXPECT_EQ(typed, "ab");

  // Canvas text in its own font, else in the canvas's.
  auto *canvas = CtrlWidget(w_, "INPUT_DRAW");
  ASSERT_TRUE(canvas);
  ui::CanvasDrawText(w_, INPUT_DRAW, "abgw", "Symbol", 12, 80, 30, ui::kAlignCentre);
  ASSERT_EQ(TextsDrawn(canvas).size(), 1u);
  EXPECT_EQ(TextsDrawn(canvas)[0].text, QString::fromUtf8("\u03B1\u03B2\u03B3\u03C9"));
  ui::CanvasClear(w_, INPUT_DRAW);
  ui::CanvasDrawText(w_, INPUT_DRAW, "575.3 nm", "Courier", 10, 80, 60, ui::kAlignCentre);
  EXPECT_TRUE(fixed(TextsDrawn(canvas)));
  ui::CanvasClear(w_, INPUT_DRAW);
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_DRAW, Attr::TextFont, "Courier"), 0);
  ui::CanvasDrawText(w_, INPUT_DRAW, "575.3 nm", "", 0, 80, 60, ui::kAlignCentre);
  EXPECT_TRUE(fixed(TextsDrawn(canvas)));
}

// The label a control shows above it, found by the text it draws.
QLabel *LabelShowing(int panel, const QString &text) {
  for (QLabel *l : PanelWindow(panel)->findChildren<QLabel *>())
    if (l->text() == text) return l;
  return nullptr;
}

// Pixels of a picture in pure red, the colour of the angle labels.
int RedPixels(const QImage &image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() > 200 && c.green() < 80 && c.blue() < 80;
    }
  return n;
}

// The angle labels: 18-point red bold labels in the Symbol font, on a
// control (sized to its text) and on table columns.
TEST_F(WidgetTest, LabelsInTheirOwnFontSizeColourAndWeight) {
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelText, "b1\xB0"), 0);
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelFont, "Symbol"), 0);
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelPointSize, 18), 0);
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelColor, 0xFF0000), 0);
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelBold, 1), 0);
  ASSERT_EQ(ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelSizeToText, 1), 0);
  std::string font, label;
  int size = 0, colour = 0, bold = 0, fits = 0;
  ui::GetCtrlAttribute(w_, INPUT_A, Attr::LabelFont, &font);
  ui::GetCtrlAttribute(w_, INPUT_A, Attr::LabelText, &label);
  ui::GetCtrlAttribute(w_, INPUT_A, Attr::LabelPointSize, &size);
  ui::GetCtrlAttribute(w_, INPUT_A, Attr::LabelColor, &colour);
  ui::GetCtrlAttribute(w_, INPUT_A, Attr::LabelBold, &bold);
  ui::GetCtrlAttribute(w_, INPUT_A, Attr::LabelSizeToText, &fits);
  EXPECT_EQ(font, "Symbol");
  EXPECT_EQ(label, "b1\xB0");  // the model keeps the bytes
  EXPECT_EQ(std::tie(size, colour, bold, fits), std::make_tuple(18, 0xFF0000, 1, 1));
  // The value's own text keeps its style.
  ui::GetCtrlAttribute(w_, INPUT_A, Attr::TextBold, &bold);
  EXPECT_EQ(bold, 0);

  const QString greek = QString::fromUtf8("\u03B21\u00B0");
  QLabel *l = LabelShowing(w_, greek);
  ASSERT_TRUE(l);
  const auto drawn = TextsDrawn(l);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(QFontInfo(drawn[0].font).pointSize(), 18);
  EXPECT_TRUE(drawn[0].font.bold());
  EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(greek));
  const QImage picture = l->grab().toImage();
  picture.save(QString::fromStdString(ArtifactPath("angle_label.png")));
  EXPECT_GT(RedPixels(picture), 20);
  // Without sizing a longer text keeps the label's width.
  const int width = l->width();
  ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelSizeToText, 0);
  ui::SetCtrlAttribute(w_, INPUT_A, Attr::LabelText, "b1\xB0 and more");
  EXPECT_EQ(l->width(), width);

  // Column labels of a table, and the table's own label font.
  ASSERT_EQ(ui::InsertTableColumns(w_, INPUT_CELLS, -1, 2, ui::kCellNumeric), 0);
  ASSERT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelText, "e\xB0"), 0);
  ASSERT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelFont, "Symbol"), 0);
  ASSERT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelPointSize, 18), 0);
  ASSERT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelColor, 0xFF0000), 0);
  ASSERT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelBold, 1), 0);
  ASSERT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 2, Attr::LabelText, "Bkgnd"), 0);
  ui::GetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelFont, &font);
  ui::GetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelText, &label);
  ui::GetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelPointSize, &size);
  ui::GetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelColor, &colour);
  ui::GetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelBold, &bold);
  EXPECT_EQ(font, "Symbol");
  EXPECT_EQ(label, "e\xB0");
  EXPECT_EQ(std::tie(size, colour, bold), std::make_tuple(18, 0xFF0000, 1));
  EXPECT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 1, Attr::LabelPointSize, 500), ui::kErrBadValue);
  EXPECT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 3, Attr::LabelBold, 1), ui::kErrIndex);
  auto *table = CtrlWidget<QTableWidget>(w_, "INPUT_CELLS");
  ASSERT_TRUE(table);
  QTableWidgetItem *first = table->horizontalHeaderItem(0), *second = table->horizontalHeaderItem(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text(), QString::fromUtf8("\u03B5\u00B0"));
  EXPECT_EQ(QFontInfo(first->font()).pointSize(), 18);
  EXPECT_TRUE(first->font().bold());
  EXPECT_EQ(second->text(), "Bkgnd");
  EXPECT_FALSE(second->font().bold());
  QCoreApplication::processEvents();
  EXPECT_GE(table->horizontalHeader()->height(), QFontMetrics(first->font()).height());
  QImage header = table->horizontalHeader()->grab().toImage();
  header.save(QString::fromStdString(ArtifactPath("angle_column_label.png")));
  const int columnWidth = table->columnWidth(0);
  EXPECT_GT(RedPixels(header.copy(0, 0, columnWidth, header.height())), 20);
  EXPECT_EQ(RedPixels(header.copy(columnWidth, 0, header.width() - columnWidth, header.height())), 0);
  EXPECT_EQ(ui::SetCtrlAttribute(w_, INPUT_CELLS, Attr::LabelFont, "NISystemMetaFont"), 0);
  ui::GetCtrlAttribute(w_, INPUT_CELLS, Attr::LabelFont, &font);
  EXPECT_EQ(font, "NISystemMetaFont");
}

TEST_F(WidgetTest, AttributesAKindDoesNotDrawAreRefused) {
  struct Case {
    int control;
    Attr attr;
  } refused[] = {
      {INPUT_A, Attr::OnColor},     {INPUT_A, Attr::MaxLength},   {INPUT_NAME, Attr::Precision}, {INPUT_NAME, Attr::IncrValue},
      {INPUT_LONG, Attr::Justify},  {INPUT_LONG, Attr::TextBgColor}, {INPUT_DRAW, Attr::TextColor}, {INPUT_CELLS, Attr::Justify},
      {INPUT_CELLS, Attr::TextColor}, {INPUT_LONG, Attr::LabelColor}, {INPUT_LONG, Attr::LabelPointSize},
      {INPUT_LONG, Attr::LabelSizeToText},
  };
  for (const auto &c : refused) {
    int v = 0;
    EXPECT_EQ(ui::SetCtrlAttribute(w_, c.control, c.attr, 1), ui::kErrBadAttribute) << c.control << " " << int(c.attr);
    EXPECT_EQ(ui::GetCtrlAttribute(w_, c.control, c.attr, &v), ui::kErrBadAttribute) << c.control << " " << int(c.attr);
  }
  EXPECT_EQ(ui::SetCtrlAttribute(w_, INPUT_DRAW, Attr::TextFont, "Courier"), 0);
  EXPECT_EQ(ui::SetCtrlAttribute(w_, INPUT_DRAW, Attr::TextBgColor, 0x000000), 0);
  EXPECT_EQ(ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::Precision, 3), 0);
  EXPECT_EQ(ui::SetCtrlAttribute(w_, INPUT_C, Attr::IncrValue, 2.0), 0);
}

TEST_F(WidgetTest, CheckBoxesAndTextMessagesFitTheirText) {
  auto *check = CtrlWidget<QAbstractButton>(w_, "INPUT_LONG");
  auto *note = CtrlWidget<QLabel>(w_, "INPUT_NOTE");
  ASSERT_TRUE(check && note);
  int width = 0;
  ui::GetCtrlAttribute(w_, INPUT_LONG, Attr::Width, &width);
  EXPECT_EQ(width, check->sizeHint().width());
  EXPECT_GT(width, QFontMetrics(check->font()).horizontalAdvance("Use Learned Background Subtraction"));
  EXPECT_EQ(check->width(), width);
  ui::GetCtrlAttribute(w_, INPUT_NARROW, Attr::Width, &width);
  EXPECT_EQ(width, 80);  // the panel's own width

  ui::GetCtrlAttribute(w_, INPUT_NOTE, Attr::Width, &width);
  EXPECT_GE(width, QFontMetrics(note->font()).horizontalAdvance("Dominant wavelength of the illuminant"));
  ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::TextPointSize, 18);
  int larger = 0;
  ui::GetCtrlAttribute(w_, INPUT_NOTE, Attr::Width, &larger);
  EXPECT_GT(larger, width);
  ui::SetCtrlVal(w_, INPUT_NOTE, "x");
  ui::GetCtrlAttribute(w_, INPUT_NOTE, Attr::Width, &width);
  EXPECT_LT(width, larger / 4);
  ui::SetCtrlAttribute(w_, INPUT_NOTE, Attr::Width, 150);  // from now on the program's width
  ui::SetCtrlVal(w_, INPUT_NOTE, "Dominant wavelength of the illuminant");
  ui::GetCtrlAttribute(w_, INPUT_NOTE, Attr::Width, &width);
  EXPECT_EQ(width, 150);
}

// A table of three numeric columns (the second with at most 500) and one of text.
class TableTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_EQ(ui::InsertTableColumns(w_, INPUT_CELLS, -1, 3, ui::kCellNumeric), 0);
    ASSERT_EQ(ui::InsertTableColumns(w_, INPUT_CELLS, -1, 1, ui::kCellString), 0);
    ASSERT_EQ(ui::InsertTableRows(w_, INPUT_CELLS, -1, 3), 0);
    ui::SetTableColumnAttribute(w_, INPUT_CELLS, 2, Attr::MaxValue, 500.0);
    ui::SetTableColumnAttribute(w_, INPUT_CELLS, 2, Attr::Precision, 2);
    ui::SetTableCellVal(w_, INPUT_CELLS, {2, 1}, 360.75);
    table_ = CtrlWidget<QTableWidget>(w_, "INPUT_CELLS");
    ASSERT_TRUE(table_);
    Calls().clear();
  }
  // Where a cell is on the table's viewport.
  QPoint CellCentre(int column, int row) const { return table_->visualItemRect(table_->item(row - 1, column - 1)).center(); }
  // Clicks the cell, opens its editor (F2) and types into it.
  void TypeIntoCell(int column, int row, const char *text) {
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, CellCentre(column, row));
    QTest::keyClick(table_, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor hands its text over in a queued call
  }
  QTableWidget *table_ = nullptr;
};

TEST_F(TableTest, ANumericCellShowsWhatTheModelTook) {
  struct Case {
    const char *typed;
    double value;  // what the model holds after it
    const char *shown;
    int commits;
  } cases[] = {
      {"abc", 360.75, "360.75", 0},  // refused: the model's value comes back
      {"12.5", 12.5, "12.50", 1},    // in the column's precision
      {"12.500", 12.5, "12.50", 0},  // the same number: no change
      {"1e3", 500, "500.00", 1},     // coerced to the column's range
      {"nan", 500, "500.00", 0},
      {"", 500, "500.00", 0},
  };
  for (const auto &c : cases) {
    Calls().clear();
    TypeIntoCell(2, 1, c.typed);
    double v = 0;
    ui::GetTableCellVal(w_, INPUT_CELLS, {2, 1}, &v);
    EXPECT_EQ(v, c.value) << c.typed;
    EXPECT_EQ(table_->item(0, 1)->text(), c.shown) << c.typed;
    EXPECT_EQ(Commits(INPUT_CELLS), c.commits) << c.typed;
  }
  // A cell whose range rule keeps values: typed and set ones stay as given.
  ASSERT_EQ(ui::SetTableCellAttribute(w_, INPUT_CELLS, {2, 2}, Attr::CheckRange, ui::kIgnore), 0);
  TypeIntoCell(2, 2, "1e3");
  double kept = 0;
  ui::GetTableCellVal(w_, INPUT_CELLS, {2, 2}, &kept);
  EXPECT_EQ(kept, 1000);
  EXPECT_EQ(table_->item(1, 1)->text(), "1000.00");
  ui::SetTableCellAttribute(w_, INPUT_CELLS, {2, 2}, Attr::MinValue, 2000.0);
  ui::GetTableCellVal(w_, INPUT_CELLS, {2, 2}, &kept);
  EXPECT_EQ(kept, 1000);
  Calls().clear();
  TypeIntoCell(2, 3, "7");
  ASSERT_EQ(Commits(INPUT_CELLS), 1);
  EXPECT_EQ(Calls().back().d1, 3);  // row, column of the cell
  EXPECT_EQ(Calls().back().d2, 2);

  // A text cell takes any text, and commits only a change.
  Calls().clear();
  TypeIntoCell(4, 2, "Lamp 1");
  TypeIntoCell(4, 2, "Lamp 1");
  std::string text;
  ui::GetTableCellVal(w_, INPUT_CELLS, {4, 2}, &text);
  EXPECT_EQ(text, "Lamp 1");
  EXPECT_EQ(Commits(INPUT_CELLS), 1);
}

// A column label wider than its column (an 18-point bold "Bkgnd" over 60
// pixels) widens the column rather than being cut.
TEST_F(TableTest, AColumnIsAsWideAsItsLabel) {
  ASSERT_EQ(ui::SetTableColumnAttribute(w_, INPUT_CELLS, 3, Attr::ColumnLabelText, "Bkgnd"), 0);
  ui::SetTableColumnAttribute(w_, INPUT_CELLS, 3, Attr::LabelFont, "Arial");
  ui::SetTableColumnAttribute(w_, INPUT_CELLS, 3, Attr::LabelPointSize, 18);
  ui::SetTableColumnAttribute(w_, INPUT_CELLS, 3, Attr::LabelBold, 1);
  ui::SetTableColumnAttribute(w_, INPUT_CELLS, 3, Attr::ColumnWidth, 60);
  QTableWidgetItem *header = table_->horizontalHeaderItem(2);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->text(), "Bkgnd");
  EXPECT_GT(table_->columnWidth(2), QFontMetrics(header->font()).horizontalAdvance("Bkgnd"));
}

// A click or an edit makes a cell current, not a selection; a drag or a
// Shift-click selects.
TEST_F(TableTest, OnlyASelectionGestureSelects) {
  ui::Rect selection{-1, -1, -1, -1};
  TypeIntoCell(2, 2, "5");
  ASSERT_EQ(ui::GetTableSelection(w_, INPUT_CELLS, &selection), 0);
  EXPECT_EQ(selection.height * selection.width, 0);
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
  ui::GetTableSelection(w_, INPUT_CELLS, &selection);
  EXPECT_EQ(selection.height * selection.width, 0);
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(2, 3));
  ui::GetTableSelection(w_, INPUT_CELLS, &selection);
  EXPECT_EQ(selection.top, 1);
  EXPECT_EQ(selection.left, 1);
  EXPECT_EQ(selection.height, 3);
  EXPECT_EQ(selection.width, 2);
  QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(3, 3));
  ui::GetTableSelection(w_, INPUT_CELLS, &selection);
  EXPECT_GT(selection.height * selection.width, 0) << "Ctrl adds a cell";
}

TEST_F(TableTest, MouseCoordinatesArePanelCoordinatesAndFindTheCell) {
  QWidget *content = table_->parentWidget();
  // A click on the panel's empty part: coordinates below the menu bar.
  QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(300, 380));
  ASSERT_EQ(Calls().size(), 2u);
  for (const auto &c : Calls()) {
    EXPECT_EQ(c.who, "panel");
    EXPECT_EQ(c.d1, 380);
    EXPECT_EQ(c.d2, 300);
  }
  EXPECT_EQ(Calls()[0].event, ui::event::LeftClick);
  EXPECT_EQ(Calls()[1].event, ui::event::LeftClickUp);

  // A right click on a table cell gives the panel point, which leads back to the cell.
  const QPoint at = CellCentre(3, 2);
  QWidget *window = table_->window();
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, table_->viewport()->mapTo(window, at));
  std::vector<CallRecord> right;
  for (const auto &c : Calls())
    if (c.control == INPUT_CELLS && c.event == ui::event::RightClick) right.push_back(c);
  ASSERT_EQ(right.size(), 1u);
  const QPoint expected = table_->viewport()->mapTo(content, at);
  EXPECT_EQ(right[0].d1, expected.y());
  EXPECT_EQ(right[0].d2, expected.x());
  ui::Point cell{-1, -1};
  ASSERT_EQ(ui::GetTableCellFromPoint(w_, INPUT_CELLS, {right[0].d2, right[0].d1}, &cell), 0);
  EXPECT_EQ(cell.x, 3);
  EXPECT_EQ(cell.y, 2);

  // Headers, the empty part of the table and the world outside it are no cell.
  int left = 0, top = 0;
  ui::GetCtrlAttribute(w_, INPUT_CELLS, Attr::Left, &left);
  ui::GetCtrlAttribute(w_, INPUT_CELLS, Attr::Top, &top);
  const QPoint lastCell = table_->viewport()->mapTo(content, CellCentre(4, 3));
  for (ui::Point p : {ui::Point{left + 3, top + 3}, ui::Point{lastCell.x(), top + 5}, ui::Point{left + 3, lastCell.y()},
                      ui::Point{lastCell.x(), lastCell.y() + 200}, ui::Point{-5, -5}}) {
    cell = {-1, -1};
    ASSERT_EQ(ui::GetTableCellFromPoint(w_, INPUT_CELLS, p, &cell), 0);
    EXPECT_EQ(cell.x, 0) << p.x << "," << p.y;
    EXPECT_EQ(cell.y, 0) << p.x << "," << p.y;
  }
  EXPECT_EQ(ui::GetTableCellFromPoint(w_, INPUT_A, {10, 10}, &cell), ui::kErrBadControl);
  EXPECT_EQ(ui::GetTableCellFromPoint(w_, INPUT_CELLS, {10, 10}, nullptr), ui::kErrBadValue);
}

TEST_F(WidgetTest, AClickInAChildPanelIsTheChildsAlone) {
  const int child = ui::LoadPanel(w_, "OperatorInput.uir", CHILD);
  ASSERT_GT(child, 0);
  ui::SetPanelAttribute(child, Attr::Left, 250);
  ui::SetPanelAttribute(child, Attr::Top, 250);
  ui::DisplayPanel(child);
  QWidget *window = PanelWindow(child);
  ASSERT_TRUE(window);
  Calls().clear();
  QTest::mouseClick(window->window()->windowHandle(), Qt::LeftButton, {}, window->mapTo(window->window(), QPoint(30, 20)));
  ASSERT_EQ(Calls().size(), 2u);
  for (const auto &c : Calls()) {
    EXPECT_EQ(c.panel, child);
    EXPECT_EQ(c.d1, 20);
    EXPECT_EQ(c.d2, 30);
  }
  ui::DiscardPanel(child);
}

// The numbers drawn beside the graph's axes: below the plot area the x axis',
// left of it the y axis'.
struct AxisLabels {
  std::vector<QString> x, y;
  std::vector<QFont> fonts;
};
AxisLabels LabelsOf(int panel, const char *name) {
  QWidget *w = CtrlWidget(panel, name);
  EXPECT_TRUE(w);
  AxisLabels out;
  if (!w) return out;
  for (const auto &t : TextsDrawn(w)) {
    bool number = false;
    t.text.toDouble(&number);
    if (!number) continue;
    (t.at.x() < 50 ? out.y : out.x).push_back(t.text);
    out.fonts.push_back(t.font);
  }
  return out;
}

// Round steps: 1, 2 or 5 times a power of ten, every label a multiple of it.
void ExpectRoundTicks(const std::vector<QString> &labels, double lo, double hi) {
  ASSERT_GE(labels.size(), 2u);
  std::vector<double> v;
  for (const auto &l : labels) v.push_back(l.toDouble());
  std::sort(v.begin(), v.end());
  const double step = v[1] - v[0];
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6) << step;
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(v[i], v[0] + step * i, step * 1e-6);
    EXPECT_NEAR(v[i] / step, std::round(v[i] / step), 1e-6) << v[i];
    EXPECT_GE(v[i], lo - step * 1e-6);
    EXPECT_LE(v[i], hi + step * 1e-6);
  }
}

TEST_F(UiTest, GraphAxesHaveRoundTicksAndReadableLabels) {
  std::vector<double> x(300), y(300);
  for (int i = 0; i < 300; ++i) {
    x[i] = 461.9 + i * (780.3 - 461.9) / 299;
    y[i] = 52300 * std::exp(-std::pow((i - 150) / 40.0, 2));
  }
  ASSERT_GT(ui::PlotXY(panel_, MAIN_GRAPH, x.data(), y.data(), 300, ui::PlotStyle{}), 0);
  double x0, x1, y0, y1;
  ui::GetAxisRange(panel_, MAIN_GRAPH, &x0, &x1, &y0, &y1);
  AxisLabels labels = LabelsOf(panel_, "MAIN_GRAPH");
  ExpectRoundTicks(labels.x, x0, x1);
  ExpectRoundTicks(labels.y, y0, y1);
  for (const auto &l : labels.y) EXPECT_FALSE(l.contains('e')) << l.toStdString();  // fixed notation
  for (const auto &f : labels.fonts) EXPECT_GE(QFontInfo(f).pointSizeF(), 8.5);

  // Engineering notation: exponents in steps of three.
  ASSERT_EQ(ui::SetCtrlAttribute(panel_, MAIN_GRAPH, Attr::YFormat, ui::kEngineeringFormat), 0);
  labels = LabelsOf(panel_, "MAIN_GRAPH");
  ExpectRoundTicks(labels.y, y0, y1);
  for (const auto &l : labels.y) {
    if (l == "0") continue;
    const int e = l.indexOf('e');
    ASSERT_GT(e, 0) << l.toStdString();
    EXPECT_EQ(l.mid(e + 1).toInt() % 3, 0) << l.toStdString();
    const double m = l.left(e).toDouble();
    EXPECT_GE(m, 1) << l.toStdString();
    EXPECT_LT(m, 1000) << l.toStdString();
  }
  // Small numbers in fixed notation on a manual range; panning keeps the format.
  ASSERT_EQ(ui::SetAxisRange(panel_, MAIN_GRAPH, 0, 0.0001, 0.0009, 1, 0, 0), 0);
  ui::PanGraph(panel_, MAIN_GRAPH, 0, 0);
  labels = LabelsOf(panel_, "MAIN_GRAPH");
  ExpectRoundTicks(labels.x, 0.0001, 0.0009);
  for (const auto &l : labels.x) EXPECT_FALSE(l.contains('e')) << l.toStdString();
  int format = -1;
  ui::GetCtrlAttribute(panel_, MAIN_GRAPH, Attr::YFormat, &format);
  EXPECT_EQ(format, ui::kEngineeringFormat);

  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_GRAPH, Attr::XFormat, 7), ui::kErrBadValue);
  EXPECT_EQ(ui::SetCtrlAttribute(panel_, MAIN_DELAY, Attr::XFormat, ui::kFixedFormat), ui::kErrBadAttribute);
}

bool Green(int c) { return ((c >> 8) & 0xFF) > 90 && ((c >> 16) & 0xFF) < 80 && (c & 0xFF) < 80; }

TEST_F(UiTest, AnAnnotationAtThePeakOfAnAutoScaledPlotIsDrawn) {
  std::vector<double> x(200), y(200);
  for (int i = 0; i < 200; ++i) x[i] = 400 + i, y[i] = 100 * std::exp(-std::pow((i - 100) / 20.0, 2));
  ui::PlotXY(panel_, MAIN_GRAPH, x.data(), y.data(), 200, ui::PlotStyle{});
  // At the top of the plot area, and at its top right corner.
  for (double at : {500.0, 599.0}) {
    ui::DeleteGraphAnnotation(panel_, MAIN_GRAPH, -1);
    ASSERT_GE(ui::AddGraphAnnotation(panel_, MAIN_GRAPH, at, 100, "Peak 500 nm"), 0);
    ui::SetAnnotationColor(panel_, MAIN_GRAPH, -1, 0x008000);
    const Pixels text = Find(panel_, MAIN_GRAPH, Green);
    EXPECT_GT(text.count, 40) << at;
    // All of it inside the plot area (55 px from the left, 10 from the top, 12 from the right, 30 from the bottom).
    EXPECT_GE(text.left, 55) << at;
    EXPECT_GE(text.top, 10) << at;
    EXPECT_LT(text.right, 300 - 12) << at;
    EXPECT_LT(text.bottom, 120 - 30) << at;
  }
}

}  // namespace
