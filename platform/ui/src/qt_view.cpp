// The Qt Widgets view of the panel model. Every panel becomes a widget tree
// when it is loaded (so it can be drawn off screen even while hidden); the
// model stays the one owner of values: operator input is written to the model
// and reported through model::UserEvent, exactly as the test hooks do.
#include "qt_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <strings.h>

#include "graph_frame.h"

namespace ui::view {
namespace {

using model::Control;
using model::Panel;

// "__X" marks the access key X.
QString Label(const std::string &cp1252) {
  QString s = Q(cp1252);
  s.replace("&", "&&");
  s.replace("__", "&");
  return s;
}

// The run-time's font names and the Windows families that panels name, with
// the generic family standing in where the system has no such font. The
// run-time's meta fonts are the application's own font, the editor's one the
// system's fixed-pitch font. Symbol is drawn in the control's ordinary font,
// its Latin letters turned into Greek ones (SymbolToGreek): a family of that
// name on the system (Standard Symbols PS of the URW fonts) places its Greek
// letters where no Unicode text finds them.
enum class FontSource { Application, Fixed, Named };
struct FontAlias {
  const char *name;
  FontSource source;
  const char *generic;  // FontSource::Named: what stands in for the family
  QFont::StyleHint hint;
};
constexpr FontAlias kFontAliases[] = {
    {"NIAppMetaFont", FontSource::Application, "", QFont::AnyStyle},
    {"NIDialogMetaFont", FontSource::Application, "", QFont::AnyStyle},
    {"NISystemMetaFont", FontSource::Application, "", QFont::AnyStyle},
    {"NIMenuMetaFont", FontSource::Application, "", QFont::AnyStyle},
    {"NIMessageBoxMetaFont", FontSource::Application, "", QFont::AnyStyle},
    {"NIEditorMetaFont", FontSource::Fixed, "", QFont::TypeWriter},
    {"Symbol", FontSource::Application, "", QFont::AnyStyle},
    {"MS Sans Serif", FontSource::Named, "sans-serif", QFont::SansSerif},
    {"Arial", FontSource::Named, "sans-serif", QFont::SansSerif},
    {"Helvetica", FontSource::Named, "sans-serif", QFont::SansSerif},
    {"Courier", FontSource::Named, "monospace", QFont::TypeWriter},
    {"Courier New", FontSource::Named, "monospace", QFont::TypeWriter},
    {"Times New Roman", FontSource::Named, "serif", QFont::Serif},
    {"Times", FontSource::Named, "serif", QFont::Serif},
};

bool IsSymbol(const std::string &font) { return strcasecmp(font.c_str(), "Symbol") == 0; }

// The system's fixed-pitch family, or the first family the system has whose
// letters are all of one width when that one's are not (Noto Sans Mono, the
// desktops' usual choice, carries wide signs that make it count as
// proportional).
QString FixedFamily() {
  // A family as the system resolves it ("monospace" is an alias), and
  // whether what it resolves to is fixed-pitch.
  const auto resolved = [](const QFont &font, QString *family) {
    const QFontInfo info(font);
    *family = info.family();
    return info.fixedPitch();
  };
  static const QString family = [&] {
    QString system;
    if (resolved(QFontDatabase::systemFont(QFontDatabase::FixedFont), &system)) return system;
    for (const QString &f : QFontDatabase::families()) {
      QString real;
      if (!QFontDatabase::isPrivateFamily(f) && resolved(QFont(f), &real) && real == f) return f;
    }
    return system;
  }();
  return family;
}

}  // namespace

QFont FontFor(const std::string &name, int pointSize, bool bold, QFont base) {
  if (!name.empty()) {
    const FontAlias *alias = nullptr;
    for (const auto &a : kFontAliases)
      if (strcasecmp(a.name, name.c_str()) == 0) alias = &a;
    if (!alias) {
      base.setFamilies({Q(name)});  // any other family: the closest the system has
    } else if (alias->source == FontSource::Fixed) {
      base.setFamilies({FixedFamily(), QString("monospace")});
      base.setStyleHint(alias->hint);
      base.setFixedPitch(true);
    } else if (alias->source == FontSource::Named) {
      base.setFamilies({QString(alias->name), QString(alias->generic)});
      base.setStyleHint(alias->hint);
    }
  }
  if (pointSize > 0) base.setPointSize(pointSize);
  base.setBold(bold);
  return base;
}

namespace {

// The Symbol font draws Latin letters as Greek ones ("a" is alpha, "w" omega):
// a text in it is shown through that mapping in a font with Greek letters.
constexpr char16_t kSymbolUpper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                       0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                       0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
constexpr char16_t kSymbolLower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                       0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                       0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};

QString SymbolToGreek(QString s) {
  for (QChar &ch : s) {
    const char16_t u = ch.unicode();
    if (u >= 'A' && u <= 'Z') ch = QChar(kSymbolUpper[u - 'A']);
    else if (u >= 'a' && u <= 'z') ch = QChar(kSymbolLower[u - 'a']);
  }
  return s;
}

}  // namespace

QString InFont(const std::string &font, const QString &text) { return IsSymbol(font) ? SymbolToGreek(text) : text; }

namespace {

QString GreekToSymbol(QString s) {
  for (QChar &ch : s)
    for (int i = 0; i < 26; ++i) {
      if (ch.unicode() == kSymbolUpper[i]) ch = QChar('A' + i);
      if (ch.unicode() == kSymbolLower[i]) ch = QChar('a' + i);
    }
  return s;
}

// A text as the control's font shows it, and typed text back to the model's.
QString Shown(const Control &c, const QString &text) { return InFont(c.font, text); }
QString Shown(const Control &c, const std::string &cp1252) { return Shown(c, Q(cp1252)); }
std::string Typed(const Control &c, const QString &text) { return FromQ(IsSymbol(c.font) ? GreekToSymbol(text) : text); }

bool g_syncing = false;  // set while the view copies the model into widgets

struct Syncing {
  bool old;
  Syncing() : old(g_syncing) { g_syncing = true; }
  ~Syncing() { g_syncing = old; }
};

// Operator input on a control: the value is already in the model.
void Report(int panel, int ctrl, bool commit) {
  if (g_syncing) return;
  model::UserEvent(panel, ctrl, event::ValueChanged, 0, 0);
  if (commit && model::FindCtrl(panel, ctrl, nullptr)) model::UserEvent(panel, ctrl, event::Commit, 0, 0);
}

class LedWidget : public QWidget {
 public:
  LedWidget(QWidget *parent, int panel, int ctrl) : QWidget(parent), panel_(panel), ctrl_(ctrl) {}
  void paintEvent(QPaintEvent *) override {
    Control *c = model::FindCtrl(panel_, ctrl_, nullptr);
    if (!c) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Rgb(c->num != 0 ? c->onColor : c->offColor));
    p.setPen(Qt::black);
    int d = std::min(width(), height()) - 2;
    p.drawEllipse(1, 1, d, d);
  }

 private:
  int panel_, ctrl_;
};

// Shows the model's value of a control again.
void ShowModel(int panel, int ctrl) {
  Panel *p = model::FindPanel(panel);
  if (Control *c = p ? p->Find(ctrl) : nullptr) model::Changed(*p, *c);
}

// A field's text belongs to the operator while they type in it: refreshes from
// the model leave it alone until the edit ends.
//
// A numeric takes its value when the edit is committed (Enter, focus leaving,
// the arrows) and reports the change once, with its commit. The operator may
// type any number: the model applies the control's range rule to it, and the
// box then shows what the model kept. The arrows stay within the range.
class NumericBox : public QDoubleSpinBox {
 public:
  NumericBox(QWidget *parent, int panel, int ctrl) : QDoubleSpinBox(parent), panel_(panel), ctrl_(ctrl) {
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textEdited, [this] {
      typing_ = true;
      shownNum_ = NAN;  // the text is the operator's now: the next refresh writes it again
    });
    connect(this, &QDoubleSpinBox::valueChanged, [this](double v) {
      if (g_syncing) return;
      typing_ = false;
      if (SetCtrlVal(panel_, ctrl_, v) == 0) Report(panel_, ctrl_, true);
    });
    // An edit that ends without a change shows the model's value again.
    connect(this, &QAbstractSpinBox::editingFinished, [this] {
      typing_ = false;
      shownNum_ = NAN;
      ShowModel(panel_, ctrl_);
    });
  }
  // Each setter below formats the text anew and repaints: only what differs
  // from what the box shows is set.
  void Refresh(const Control &c) {
    const bool indicator = c.mode == kIndicator;
    if (isReadOnly() != indicator) setReadOnly(indicator);
    setButtonSymbols(indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    if (alignment() != Justified(c.justify)) setAlignment(Justified(c.justify));
    if (typing_) return;
    low_ = c.min, high_ = c.max;
    if (c.precision != precision_) {
      setDecimals(c.precision);
      setRange(-kWidest, kWidest);
      precision_ = c.precision;
      shownNum_ = NAN;  // rounded anew
    }
    if (singleStep() != c.step) setSingleStep(c.step);
    // The box keeps the value rounded to its decimals: the model's value last
    // shown and what the box made of it tell whether it shows it still.
    if (!(c.num == shownNum_ && value() == shownValue_)) {
      setValue(c.num);
      shownNum_ = c.num;
      shownValue_ = value();
    }
  }
  void stepBy(int steps) override {
    const double from = std::clamp(value(), low_, high_);
    setValue(std::clamp(from + steps * singleStep(), low_, high_));
    selectAll();
  }

 protected:
  StepEnabled stepEnabled() const override {
    if (isReadOnly()) return StepNone;
    StepEnabled e = StepNone;
    if (value() > low_) e |= StepDownEnabled;
    if (value() < high_) e |= StepUpEnabled;
    return e;
  }

 private:
  static constexpr double kWidest = 1e15;  // what the box can show, not a range of the control
  int panel_, ctrl_;
  bool typing_ = false;
  int precision_ = -1;
  double low_ = -kWidest, high_ = kWidest, shownNum_ = NAN, shownValue_ = NAN;
};

// A string takes every keystroke (value-changed events) and commits once the
// edit ends with a text that differs from the one it started from.
class TextField : public QLineEdit {
 public:
  TextField(QWidget *parent, int panel, int ctrl) : QLineEdit(parent), panel_(panel), ctrl_(ctrl) {
    connect(this, &QLineEdit::textEdited, [this](const QString &t) {
      Control *m = model::FindCtrl(panel_, ctrl_, nullptr);
      if (g_syncing || !m) return;
      typing_ = true;
      m->str = Typed(*m, t);
      Report(panel_, ctrl_, false);
    });
    connect(this, &QLineEdit::editingFinished, [this] {
      Control *m = model::FindCtrl(panel_, ctrl_, nullptr);
      if (g_syncing || !typing_ || !m) return;
      typing_ = false;
      if (m->str == committed_) return;
      committed_ = m->str;
      model::UserEvent(panel_, ctrl_, event::Commit, 0, 0);
    });
  }
  void Refresh(const Control &c) {
    // setMaxLength sets the text again, which would move the cursor.
    if (const int most = c.maxLength > 0 ? c.maxLength : 32767; maxLength() != most) setMaxLength(most);
    setReadOnly(c.mode == kIndicator);
    setAlignment(Justified(c.justify));
    if (typing_) return;
    const QString t = Shown(c, c.str);
    if (text() != t) setText(t);
    committed_ = c.str;
  }

 private:
  int panel_, ctrl_;
  bool typing_ = false;
  std::string committed_;
};

// A text box takes every keystroke as its lines and commits once the focus
// leaves it with lines that differ from those it started from. Tab moves the
// focus on, as in the run-time's text boxes.
class TextBoxEdit : public QPlainTextEdit {
 public:
  TextBoxEdit(QWidget *parent, int panel, int ctrl) : QPlainTextEdit(parent), panel_(panel), ctrl_(ctrl) {
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, [this] {
      Control *m = model::FindCtrl(panel_, ctrl_, nullptr);
      if (g_syncing || !m) return;
      typing_ = true;
      ResetTextBox(panel_, ctrl_, Typed(*m, toPlainText()).c_str());
      Report(panel_, ctrl_, false);
    });
  }
  void Refresh(const Control &c) {
    setReadOnly(c.mode == kIndicator);
    if (typing_) return;
    QString text;
    for (size_t i = 0; i < c.lines.size(); ++i) text += (i ? "\n" : "") + Shown(c, c.lines[i]);
    if (toPlainText() != text) setPlainText(text);
    committed_ = c.lines;
  }

 protected:
  void focusOutEvent(QFocusEvent *e) override {
    QPlainTextEdit::focusOutEvent(e);
    // A popup or another window taking the focus ends no edit.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
    const bool typed = typing_;
    typing_ = false;
    Control *m = model::FindCtrl(panel_, ctrl_, nullptr);
    if (typed && m && m->lines != committed_) {
      committed_ = m->lines;
      model::UserEvent(panel_, ctrl_, event::Commit, 0, 0);
    }
    ShowModel(panel_, ctrl_);
  }

 private:
  int panel_, ctrl_;
  bool typing_ = false;
  std::vector<std::string> committed_;
};

}  // namespace

// Graph and canvas widgets draw straight from the model.
class GraphWidget : public QWidget {
 public:
  GraphWidget(QWidget *parent, int panel, int ctrl) : QWidget(parent), panel_(panel), ctrl_(ctrl) {}
  void paintEvent(QPaintEvent *) override {
    Control *c = model::FindCtrl(panel_, ctrl_, nullptr);
    if (!c || !c->graph) return;
    QPainter p(this);
    PaintGraph(p, *c);
  }
  void mousePressEvent(QMouseEvent *e) override {
    Control *c = model::FindCtrl(panel_, ctrl_, nullptr);
    if (!c) return;
    const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
    if (e->button() == Qt::LeftButton) {
      model::GraphFrame f = model::FrameOf(*c);
      c->graph->cursorX = model::FromPixelX(f, x);
      c->graph->cursorY = model::FromPixelY(f, y);
      dragX_ = x, dragY_ = y;
      update();
      model::UserEvent(panel_, ctrl_, event::LeftClick, y, x);
    } else if (e->button() == Qt::RightButton) {
      model::UserEvent(panel_, ctrl_, event::RightClick, y, x);
    }
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    Control *c = model::FindCtrl(panel_, ctrl_, nullptr);
    if (!c || !c->graph->zoomAndPan || !(e->buttons() & Qt::LeftButton) || !(e->modifiers() & Qt::ControlModifier)) return;
    model::GraphFrame f = model::FrameOf(*c);
    const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
    PanGraph(panel_, ctrl_, model::FromPixelX(f, dragX_) - model::FromPixelX(f, x),
             model::FromPixelY(f, dragY_) - model::FromPixelY(f, y));
    dragX_ = x, dragY_ = y;
  }
  void wheelEvent(QWheelEvent *e) override {
    Control *c = model::FindCtrl(panel_, ctrl_, nullptr);
    if (!c || !c->graph->zoomAndPan) return;
    model::GraphFrame f = model::FrameOf(*c);
    ZoomGraph(panel_, ctrl_, model::FromPixelX(f, e->position().x()), model::FromPixelY(f, e->position().y()),
              e->angleDelta().y() > 0 ? 1.25 : 0.8);
  }

  static void PaintGraph(QPainter &p, const Control &c) {
    const model::Graph &g = *c.graph;
    p.fillRect(0, 0, c.width, c.height, c.bgColor >= 0 ? Rgb(c.bgColor) : QColor(0xE0, 0xE0, 0xE0));
    model::GraphFrame f = model::FrameOf(c);
    p.fillRect(f.left, f.top, f.width, f.height, Rgb(g.plotAreaColor));
    p.setFont(FontFor(c.font, c.pointSize, c.bold, QApplication::font()));
    const QFontMetrics fm(p.font());
    const int h = fm.height();
    double step = 0;
    for (double t : XTicks(f, g.x.format, fm, &step)) {
      int px = static_cast<int>(std::lround(model::ToPixelX(f, t)));
      p.setPen(QPen(Rgb(g.gridColor), 1, Qt::DotLine));
      p.drawLine(px, f.top, px, f.top + f.height);
      p.setPen(Qt::black);
      p.drawText(QRect(px - 50, f.top + f.height + 1, 100, h), Qt::AlignHCenter, TickLabel(t, step, g.x.format));
    }
    for (double t : Ticks(f.y0, f.y1, f.ylog, f.height / (h + 8), &step)) {
      int py = static_cast<int>(std::lround(model::ToPixelY(f, t)));
      p.setPen(QPen(Rgb(g.gridColor), 1, Qt::DotLine));
      p.drawLine(f.left, py, f.left + f.width, py);
      p.setPen(Qt::black);
      p.drawText(QRect(0, py - h / 2, f.left - 3, h), Qt::AlignRight | Qt::AlignVCenter, TickLabel(t, step, g.y.format));
    }
    p.setPen(Qt::black);
    p.drawRect(f.left, f.top, f.width - 1, f.height - 1);
    p.drawText(QRect(f.left, c.height - h, f.width, h), Qt::AlignHCenter, Q(g.x.name));
    p.save();
    p.translate(0, f.top + f.height / 2);
    p.rotate(-90);
    p.drawText(QRect(-f.height / 2, 0, f.height, h), Qt::AlignHCenter, Q(g.y.name));
    p.restore();
    p.setClipRect(f.left, f.top, f.width, f.height);
    for (const auto &plot : g.plots) {
      const auto &s = plot.style;
      Qt::PenStyle ps = s.lineStyle == kDash ? Qt::DashLine : s.lineStyle == kDot ? Qt::DotLine : Qt::SolidLine;
      QPen pen(Rgb(s.color), std::max(1, s.lineWidth), ps);
      p.setPen(pen);
      QPolygonF line;
      const size_t n = std::min(plot.x.size(), plot.y.size());
      line.reserve(static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        if ((f.xlog && plot.x[i] <= 0) || (f.ylog && plot.y[i] <= 0)) continue;
        line.append(QPointF(model::ToPixelX(f, plot.x[i]), model::ToPixelY(f, plot.y[i])));
      }
      if (s.lineStyle != kNoLine && line.size() > 1) p.drawPolyline(line);
      if (s.marker != kNoMarker) {
        p.setPen(QPen(Rgb(s.color), 1));
        for (int i = 0; i < line.size(); i += std::max(1, s.markerEvery)) {
          const QPointF q = line[i];
          switch (s.marker) {
            case kCircle: p.drawEllipse(q, 3, 3); break;
            case kSquare: p.drawRect(QRectF(q.x() - 3, q.y() - 3, 6, 6)); break;
            case kCross: p.drawLine(q + QPointF(-3, -3), q + QPointF(3, 3)); p.drawLine(q + QPointF(-3, 3), q + QPointF(3, -3)); break;
            default: p.fillRect(QRectF(q.x() - 1.5, q.y() - 1.5, 3, 3), Rgb(s.color)); break;
          }
        }
      }
    }
    // An annotation's text goes up and right of its point, or to the other
    // side where it would leave the plot area (at a peak of an auto-scaled plot).
    for (const auto &a : g.annotations) {
      if ((f.xlog && a.x <= 0) || (f.ylog && a.y <= 0)) continue;
      const QPointF q(model::ToPixelX(f, a.x), model::ToPixelY(f, a.y));
      const QString text = Q(a.text);
      const int w = fm.horizontalAdvance(text);
      const int dx = q.x() + 10 + w > f.left + f.width && q.x() - 10 - w >= f.left ? -1 : 1;
      const int dy = q.y() - 10 - h < f.top ? 1 : -1;
      p.setPen(Rgb(a.color));
      p.drawLine(q, q + QPointF(8 * dx, 8 * dy));
      p.drawText(QRectF(dx > 0 ? q.x() + 10 : q.x() - 10 - w, dy < 0 ? q.y() - 10 - h : q.y() + 10, w + 1, h),
                 Qt::AlignLeft | Qt::AlignTop, text);
    }
  }

  // Tick values of an axis: decades on a log axis; on a linear one the
  // multiples of a 1, 2 or 5 step, at most `most` divisions.
  static std::vector<double> Ticks(double a, double b, bool log, int most, double *step) {
    std::vector<double> t;
    *step = 0;
    if (log) {
      for (double d = std::pow(10.0, std::floor(std::log10(a))); d <= b * 1.0001 && t.size() < 100; d *= 10)
        if (d >= a * 0.9999) t.push_back(d);
      return t;
    }
    const double raw = (b - a) / std::clamp(most, 2, 10);
    if (!(raw > 0) || !std::isfinite(raw)) return t;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / mag;
    *step = (r <= 1 ? 1 : r <= 2 ? 2 : r <= 5 ? 5 : 10) * mag;
    for (double i = std::ceil(a / *step - 1e-9); i * *step <= b + *step * 1e-9 && t.size() < 100; ++i)
      t.push_back(i == 0 ? 0.0 : i * *step);
    return t;
  }

  // Ticks of the x axis, as many as leave room between their labels.
  static std::vector<double> XTicks(const model::GraphFrame &f, int format, const QFontMetrics &fm, double *step) {
    std::vector<double> t;
    for (int most = 10; most >= 2; --most) {
      t = Ticks(f.x0, f.x1, f.xlog, most, step);
      int widest = 0;
      for (double v : t) widest = std::max(widest, fm.horizontalAdvance(TickLabel(v, *step, format)));
      if (f.xlog || t.size() < 2 || (widest + fm.averageCharWidth() * 2) * static_cast<int>(t.size()) <= f.width) break;
    }
    return t;
  }

  // A tick label in the axis' format; `step` (0 on a log axis, whose ticks are
  // decades) sets the decimals shown.
  static QString TickLabel(double v, double step, int format) {
    if (v == 0) return "0";
    const int digit = static_cast<int>(std::floor(std::log10(step > 0 ? step : std::abs(v)) + 1e-9));
    if (format != kEngineeringFormat) return QString::number(v, 'f', std::max(0, -digit));
    const int e = 3 * static_cast<int>(std::floor(std::log10(std::abs(v)) / 3 + 1e-9));
    const QString m = QString::number(v / std::pow(10.0, e), 'f', std::max(0, e - digit));
    return e ? m + "e" + QString::number(e) : m;
  }

 private:
  int panel_, ctrl_;
  int dragX_ = 0, dragY_ = 0;
};

class CanvasWidget : public QWidget {
 public:
  CanvasWidget(QWidget *parent, int panel, int ctrl) : QWidget(parent), panel_(panel), ctrl_(ctrl) {}
  void paintEvent(QPaintEvent *) override {
    Control *c = model::FindCtrl(panel_, ctrl_, nullptr);
    if (!c || !c->canvas) return;
    QPainter p(this);
    PaintCanvas(p, *c);
  }
  void mousePressEvent(QMouseEvent *e) override {
    const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
    model::UserEvent(panel_, ctrl_, e->button() == Qt::RightButton ? event::RightClick : event::LeftClick, y, x);
  }
  // The operator's own move of the focus to the canvas (a click, Tab) is a
  // got-focus event; its window becoming active again, or a popup or dialog
  // closing, hands the focus back and is none: the mouse is then anywhere.
  void focusInEvent(QFocusEvent *e) override {
    const Qt::FocusReason r = e->reason();
    if (r != Qt::MouseFocusReason && r != Qt::TabFocusReason && r != Qt::BacktabFocusReason) return;
    QPoint m = mapFromGlobal(QCursor::pos());
    model::UserEvent(panel_, ctrl_, event::GotFocus, m.y(), m.x());
  }

  static void PaintCanvas(QPainter &p, const Control &c) {
    const model::Canvas &cv = *c.canvas;
    p.fillRect(0, 0, c.width, c.height, Rgb(cv.bgColor));
    for (const auto &op : cv.ops) {
      QPen pen(Rgb(op.penColor), op.penWidth, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      switch (op.type) {
        case model::CanvasOp::Clear: p.fillRect(op.rect.left, op.rect.top, op.rect.width, op.rect.height, Rgb(cv.bgColor)); break;
        case model::CanvasOp::Point:
          if (op.penWidth <= 1) p.drawPoint(op.x1, op.y1);
          else p.fillRect(QRectF(op.x1 - op.penWidth / 2.0, op.y1 - op.penWidth / 2.0, op.penWidth, op.penWidth), Rgb(op.penColor));
          break;
        case model::CanvasOp::Line: p.drawLine(op.x1, op.y1, op.x2, op.y2); break;
        case model::CanvasOp::Text: {
          const QFont font = FontFor(op.font, op.pointSize, false, QApplication::font());
          p.setFont(font);
          QFontMetrics fm(font);
          const QString t = InFont(op.font, Q(op.text));
          const int w = fm.horizontalAdvance(t), h = fm.height();
          int x = op.x1, y = op.y1;
          switch (op.align) {
            case kAlignLeft: y -= h / 2; break;
            case kAlignCentre: x -= w / 2, y -= h / 2; break;
            case kAlignRight: x -= w, y -= h / 2; break;
            case kAlignTopLeft: break;
            case kAlignBottomLeft: y -= h; break;
            case kAlignCentreLeft: y -= h / 2; break;
            case kAlignCentreRight: x -= w, y -= h / 2; break;
            case kAlignBottomCentre: x -= w / 2, y -= h; break;
          }
          p.drawText(QRect(x, y, w + 2, h), Qt::AlignLeft | Qt::AlignTop, t);
          break;
        }
        case model::CanvasOp::Bitmap: {
          const QImage *img = BitmapImage(op.bitmap);
          if (img) p.drawImage(QRect(op.rect.left, op.rect.top, op.rect.width, op.rect.height), *img);
          break;
        }
      }
    }
  }

 private:
  int panel_, ctrl_;
};

namespace {

class PanelFilter : public QObject {
 public:
  PanelFilter(QWidget *window, QWidget *content, int panel) : QObject(window), content_(content), panel_(panel) {}
  bool eventFilter(QObject *, QEvent *e) override {
    switch (e->type()) {
      case QEvent::Close:
        e->ignore();  // the program decides what its close box does
        model::UserPanelEvent(panel_, event::Close, 0, 0);
        return true;
      case QEvent::WindowActivate: model::UserPanelEvent(panel_, event::GotFocus, 0, 0); break;
      case QEvent::WindowDeactivate: model::UserPanelEvent(panel_, event::LostFocus, 0, 0); break;
      case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint at = ClientPoint(m);
        if (m->button() == Qt::LeftButton) model::UserPanelEvent(panel_, event::LeftClick, at.y(), at.x());
        if (m->button() == Qt::RightButton) model::UserPanelEvent(panel_, event::RightClick, at.y(), at.x());
        return true;  // a click in a child panel is the child's alone
      }
      case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint at = ClientPoint(m);
        if (m->button() == Qt::LeftButton) model::UserPanelEvent(panel_, event::LeftClickUp, at.y(), at.x());
        return true;
      }
      case QEvent::DragEnter: {
        auto *d = static_cast<QDragEnterEvent *>(e);
        Panel *p = model::FindPanel(panel_);
        if (p && p->dropEnabled && d->mimeData()->hasUrls()) d->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto *d = static_cast<QDropEvent *>(e);
        std::vector<std::string> files;
        for (const QUrl &u : d->mimeData()->urls())
          if (u.isLocalFile()) files.push_back(FromQ(u.toLocalFile()));
        DropFiles(panel_, files);
        return true;
      }
      default: break;
    }
    return false;
  }

 private:
  // Panel coordinates start below the menu bar, where the controls are.
  QPoint ClientPoint(const QMouseEvent *m) const {
    return content_->mapFrom(content_->parentWidget(), m->position().toPoint());
  }

  QWidget *content_;
  int panel_;
};

}  // namespace

struct QtView::PanelWidgets {
  QWidget *window = nullptr;   // top-level window, or the child widget itself
  QWidget *content = nullptr;  // where controls go
  QMenuBar *menuBar = nullptr;
  std::map<int, QWidget *> ctrls;
  std::map<int, QLabel *> labels;
};

QtView::QtView() {
  pump_ = new QTimer(qApp);
  QObject::connect(pump_, &QTimer::timeout, [] {
    model::DrainMarshalled();
    model::RunDueTimers();
  });
  pump_->start(5);
}

QtView::~QtView() = default;

QWidget *QtView::ContentOf(int panel) {
  auto it = panels_.find(panel);
  return it == panels_.end() ? nullptr : it->second->content;
}

QWidget *QtView::WindowOf(int panel) {
  auto it = panels_.find(panel);
  return it == panels_.end() ? nullptr : it->second->window;
}

QWidget *QtView::CtrlWidget(int panel, int ctrl) {
  auto it = panels_.find(panel);
  if (it == panels_.end()) return nullptr;
  auto c = it->second->ctrls.find(ctrl);
  return c == it->second->ctrls.end() ? nullptr : c->second;
}

QLabel *QtView::CtrlLabel(int panel, int ctrl) {
  auto it = panels_.find(panel);
  if (it == panels_.end()) return nullptr;
  auto c = it->second->labels.find(ctrl);
  return c == it->second->labels.end() ? nullptr : c->second;
}

void QtView::PanelLoaded(Panel &p) {
  auto pw = std::make_unique<PanelWidgets>();
  QWidget *parentWidget = nullptr;
  if (p.parent && !p.isPage) parentWidget = ContentOf(p.parent);
  pw->window = new QWidget(parentWidget);
  pw->window->setAttribute(Qt::WA_DeleteOnClose, false);
  int menuHeight = 0;
  if (p.menuBar) {
    pw->menuBar = new QMenuBar(pw->window);
    menuHeight = 22;
    pw->menuBar->setGeometry(0, 0, p.width, menuHeight);
  }
  pw->content = new QWidget(pw->window);
  pw->content->setGeometry(0, menuHeight, p.width, p.height);
  pw->content->setAutoFillBackground(true);
  QPalette pal = pw->content->palette();
  pal.setColor(QPalette::Window, Rgb(p.bgColor));
  pw->content->setPalette(pal);
  pw->window->installEventFilter(new PanelFilter(pw->window, pw->content, p.handle));
  pw->window->setObjectName(QString("panel:%1").arg(p.handle));
  pw->window->resize(p.width, p.height + menuHeight);
  PanelWidgets &ref = *pw;
  panels_[p.handle] = std::move(pw);
  for (auto &c : p.controls) Build(p, *c, ref);
  if (p.menuBar) MenuChanged(*model::FindMenuBar(p.menuBar));
  // Tab pages were built before their tab: move them into it now.
  for (auto &c : p.controls)
    if (c->kind == Kind::Tab) CtrlChanged(p, *c);
  PanelChanged(p);
}

void QtView::PanelDiscarded(int handle) {
  auto it = panels_.find(handle);
  if (it == panels_.end()) return;
  QWidget *w = it->second->window;
  panels_.erase(it);
  // The discard may come from inside a callback of one of the panel's own
  // widgets: delete the widgets once that signal has returned.
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
}

void QtView::PanelChanged(Panel &p) {
  auto it = panels_.find(p.handle);
  if (it == panels_.end()) return;
  PanelWidgets &pw = *it->second;
  const int menuHeight = pw.menuBar ? 22 : 0;
  if (!p.isPage) {
    pw.window->setWindowTitle(Q(p.title));
    if (p.parent) pw.window->setGeometry(p.left, p.top, p.width, p.height + menuHeight);
    else {
      pw.window->resize(p.width, p.height + menuHeight);
      if (p.left || p.top) pw.window->move(p.left, p.top);
    }
  }
  if (pw.menuBar) pw.menuBar->setGeometry(0, 0, p.width, menuHeight);
  pw.content->setGeometry(0, menuHeight, p.width, p.height);
  pw.window->setAcceptDrops(p.dropEnabled);
  bool modal = false;
  int m = 0;
  if (model::FindPanel(p.handle) && GetPanelAttribute(p.handle, Attr::Modal, &m) == 0) modal = m != 0;
  if (!p.parent) pw.window->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  if (!p.isPage) pw.window->setVisible(p.visible);
}

void QtView::CtrlAdded(Panel &p, Control &c) {
  auto it = panels_.find(p.handle);
  if (it != panels_.end()) Build(p, c, *it->second);
}

void QtView::CtrlRemoved(Panel &p, int id) {
  auto it = panels_.find(p.handle);
  if (it == panels_.end()) return;
  auto c = it->second->ctrls.find(id);
  if (c != it->second->ctrls.end()) {
    c->second->hide();
    c->second->deleteLater();
    it->second->ctrls.erase(c);
  }
  auto l = it->second->labels.find(id);
  if (l != it->second->labels.end()) {
    l->second->hide();
    l->second->deleteLater();
    it->second->labels.erase(l);
  }
}

void QtView::Build(Panel &p, Control &c, PanelWidgets &pw) {
  QWidget *parent = pw.content;
  const int panel = p.handle, id = c.id;
  QWidget *w = nullptr;
  bool ownLabel = false;  // the widget shows the label itself
  switch (c.kind) {
    case Kind::Command: {
      auto *b = new QPushButton(parent);
      QObject::connect(b, &QPushButton::clicked, [panel, id] {
        if (!g_syncing) model::UserEvent(panel, id, event::Commit, 0, 0);
      });
      w = b;
      ownLabel = true;
      break;
    }
    case Kind::Toggle: {
      auto *b = new QPushButton(parent);
      b->setCheckable(true);
      QObject::connect(b, &QPushButton::toggled, [panel, id](bool on) {
        if (g_syncing) return;
        if (Control *m = model::FindCtrl(panel, id, nullptr)) m->num = on;
        Report(panel, id, true);
      });
      w = b;
      ownLabel = true;
      break;
    }
    case Kind::Check: {
      auto *b = new QCheckBox(parent);
      QObject::connect(b, &QCheckBox::toggled, [panel, id](bool on) {
        if (g_syncing) return;
        if (Control *m = model::FindCtrl(panel, id, nullptr)) m->num = on;
        Report(panel, id, true);
      });
      w = b;
      ownLabel = true;
      break;
    }
    case Kind::Led: w = new LedWidget(parent, panel, id); break;
    case Kind::Numeric: w = new NumericBox(parent, panel, id); break;
    case Kind::Slider: {
      auto *s = new QSlider(Qt::Horizontal, parent);
      QObject::connect(s, &QSlider::valueChanged, [panel, id](int v) {
        if (g_syncing) return;
        Control *m = model::FindCtrl(panel, id, nullptr);
        if (!m) return;
        SetCtrlVal(panel, id, m->min + v * (m->step > 0 ? m->step : 1));
        Report(panel, id, true);
      });
      w = s;
      break;
    }
    case Kind::Ring: {
      auto *r = new QComboBox(parent);
      QObject::connect(r, &QComboBox::currentIndexChanged, [panel, id](int i) {
        if (g_syncing || i < 0) return;
        SetCtrlIndex(panel, id, i);
        Report(panel, id, true);
      });
      w = r;
      break;
    }
    case Kind::RadioGroup: {
      // The buttons follow the items; CtrlChanged makes them.
      auto *box = new QWidget(parent);
      auto *group = new QButtonGroup(box);
      QObject::connect(group, &QButtonGroup::idClicked, [panel, id](int i) {
        Control *m = model::FindCtrl(panel, id, nullptr);
        if (g_syncing || !m) return;
        // Keys still reach an indicator's buttons: put its value back.
        if (m->mode == kIndicator) return model::Changed(*model::FindPanel(panel), *m);
        SetCtrlIndex(panel, id, i);
        Report(panel, id, true);
      });
      w = box;
      break;
    }
    case Kind::ListBox:
    case Kind::CheckList: {
      auto *l = new QListWidget(parent);
      QObject::connect(l, &QListWidget::currentRowChanged, [panel, id](int i) {
        if (g_syncing || i < 0) return;
        SetCtrlIndex(panel, id, i);
        Report(panel, id, true);
      });
      QObject::connect(l, &QListWidget::itemChanged, [panel, id, l](QListWidgetItem *item) {
        if (g_syncing) return;
        Control *m = model::FindCtrl(panel, id, nullptr);
        int row = l->row(item);
        if (!m || row < 0 || row >= static_cast<int>(m->items.size())) return;
        m->items[row].checked = item->checkState() == Qt::Checked;
        Report(panel, id, true);
      });
      w = l;
      break;
    }
    case Kind::String: w = new TextField(parent, panel, id); break;
    case Kind::TextMsg: w = new QLabel(parent); break;
    case Kind::TextBox: w = new TextBoxEdit(parent, panel, id); break;
    case Kind::Progress: {
      auto *b = new QProgressBar(parent);
      b->setRange(0, 1000);
      w = b;
      break;
    }
    case Kind::Picture: w = new QLabel(parent); break;
    case Kind::Timer: return;
    case Kind::Tab: {
      auto *t = new QTabWidget(parent);
      QObject::connect(t, &QTabWidget::currentChanged, [panel, id](int i) {
        if (g_syncing || i < 0) return;
        SetCtrlVal(panel, id, i);
        Report(panel, id, true);
      });
      w = t;
      break;
    }
    case Kind::Graph: w = new GraphWidget(parent, panel, id); break;
    case Kind::Canvas: w = new CanvasWidget(parent, panel, id); w->setFocusPolicy(Qt::ClickFocus); break;
    case Kind::Table: w = BuildTable(parent, panel, id); break;
    case Kind::Tree: w = BuildTree(parent, panel, id); break;
  }
  w->setObjectName(Q(c.constant));  // found by name by tests and accessibility tools
  pw.ctrls[id] = w;
  if (!ownLabel) {
    auto *l = new QLabel(parent);
    pw.labels[id] = l;
  }
  CtrlChanged(p, c);
}

namespace {

// A control's colours: the text roles in its text colour; a field's
// background in its background colour, white when it has none.
QPalette TextPalette(const QWidget *w, const Control &c) {
  QPalette pal = QApplication::palette(w);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    if (model::Applies(c.kind, Attr::TextColor))
      for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) pal.setColor(group, role, Rgb(c.textColor));
    if (model::Applies(c.kind, Attr::TextBgColor)) {
      pal.setColor(group, QPalette::Base, c.bgColor >= 0 ? Rgb(c.bgColor) : QColor(Qt::white));
      if (c.bgColor >= 0) pal.setColor(group, QPalette::Window, Rgb(c.bgColor));
    }
  }
  return pal;
}

// Setting a palette resolves it against the inherited one even when it is
// the one set last time, so the one set last is kept with the widget and the
// same one is not set again; what the parent changes reaches the widget anyway.
void SetPalette(QWidget *w, const QPalette &pal) {
  constexpr const char *kSetPalette = "stationPalette";
  const QPalette last = w->property(kSetPalette).value<QPalette>();
  if (last.resolveMask() == pal.resolveMask() && last == pal) return;
  w->setPalette(pal);
  w->setProperty(kSetPalette, pal);
}

// The same for fonts.
void SetFont(QWidget *w, const QFont &font) {
  constexpr const char *kSetFont = "stationFont";
  const QVariant last = w->property(kSetFont);
  if (last.isValid() && last.value<QFont>().resolveMask() == font.resolveMask() && last.value<QFont>() == font) return;
  w->setFont(font);
  w->setProperty(kSetFont, font);
}

}  // namespace

void QtView::CtrlChanged(Panel &p, Control &c) {
  QWidget *w = CtrlWidget(p.handle, c.id);
  if (!w) return;
  Syncing guard;
  w->setVisible(c.visible);
  w->setEnabled(!c.dimmed);
  if (model::Applies(c.kind, Attr::TextFont)) SetFont(w, FontFor(c.font, c.pointSize, c.bold, QApplication::font(w)));
  SetPalette(w, TextPalette(w, c));
  const bool indicator = c.mode == kIndicator;
  switch (c.kind) {
    case Kind::Command: static_cast<QPushButton *>(w)->setText(Shown(c, Label(c.label))); break;
    case Kind::Toggle:
    case Kind::Check: {
      auto *b = static_cast<QAbstractButton *>(w);
      b->setText(Shown(c, Label(c.label)));
      b->setChecked(c.num != 0);
      b->setAttribute(Qt::WA_TransparentForMouseEvents, indicator);
      break;
    }
    case Kind::Led: w->update(); break;
    case Kind::Numeric: static_cast<NumericBox *>(w)->Refresh(c); break;
    case Kind::Slider: {
      auto *s = static_cast<QSlider *>(w);
      const double step = c.step > 0 ? c.step : 1;
      s->setRange(0, static_cast<int>(std::lround((std::min(c.max, 1e9) - std::max(c.min, -1e9)) / step)));
      s->setValue(static_cast<int>(std::lround((c.num - c.min) / step)));
      s->setAttribute(Qt::WA_TransparentForMouseEvents, indicator);
      break;
    }
    case Kind::Ring: {
      auto *r = static_cast<QComboBox *>(w);
      // Filling it anew resets its model and repaints it: only a changed list is.
      bool same = r->count() == static_cast<int>(c.items.size());
      for (int i = 0; same && i < r->count(); ++i) same = r->itemText(i) == Shown(c, c.items[i].label);
      if (!same) {
        r->clear();
        for (auto &it : c.items) r->addItem(Shown(c, it.label));
      }
      r->setCurrentIndex(c.index);
      break;
    }
    case Kind::ListBox:
    case Kind::CheckList: {
      auto *l = static_cast<QListWidget *>(w);
      l->clear();
      for (auto &it : c.items) {
        auto *item = new QListWidgetItem(Shown(c, it.label), l);
        if (c.kind == Kind::CheckList) {
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
          item->setCheckState(it.checked ? Qt::Checked : Qt::Unchecked);
        }
      }
      l->setCurrentRow(c.index);
      break;
    }
    case Kind::RadioGroup: {
      auto *group = w->findChild<QButtonGroup *>();
      const int n = static_cast<int>(c.items.size());
      // Buttons may be removed inside a callback of their own click.
      for (int i = static_cast<int>(group->buttons().size()) - 1; i >= n; --i) {
        QAbstractButton *b = group->button(i);
        group->removeButton(b);
        b->hide();
        b->deleteLater();
      }
      for (int i = static_cast<int>(group->buttons().size()); i < n; ++i) group->addButton(new QRadioButton(w), i);
      for (int i = 0; i < n; ++i) {
        QAbstractButton *b = group->button(i);
        b->setText(Label(c.items[i].label));
        b->setGeometry(2, 2 + 20 * i, std::max(1, c.width - 4), 20);
        b->setChecked(i == c.index);
        b->setAttribute(Qt::WA_TransparentForMouseEvents, indicator);
        b->show();
      }
      break;
    }
    case Kind::String: static_cast<TextField *>(w)->Refresh(c); break;
    case Kind::TextMsg: {
      auto *l = static_cast<QLabel *>(w);
      l->setText(c.dataType == kString ? Shown(c, c.str) : QString::number(c.num, 'f', c.precision));
      l->setAlignment(Justified(c.justify));
      l->setAutoFillBackground(c.bgColor >= 0);
      break;
    }
    case Kind::TextBox: static_cast<TextBoxEdit *>(w)->Refresh(c); break;
    case Kind::Progress: {
      auto *b = static_cast<QProgressBar *>(w);
      const double span = c.max > c.min ? c.max - c.min : 1;
      b->setValue(static_cast<int>(std::lround((c.num - c.min) / span * 1000)));
      b->setTextVisible(false);
      break;
    }
    case Kind::Picture: {
      auto *l = static_cast<QLabel *>(w);
      QPixmap px;
      if (!c.image.empty()) px.load(QString::fromStdString(model::ToUtf8(c.image)));
      l->setPixmap(px.isNull() ? QPixmap() : px.scaled(c.width, c.height));
      break;
    }
    case Kind::Tab: {
      auto *t = static_cast<QTabWidget *>(w);
      for (size_t i = 0; i < c.pages.size(); ++i) {
        QWidget *page = WindowOf(c.pages[i]);
        if (!page) continue;
        if (t->indexOf(page) < 0) t->insertTab(static_cast<int>(i), page, Q(c.pageTitles[i]));
      }
      t->setCurrentIndex(static_cast<int>(c.num));
      break;
    }
    case Kind::Table: SyncTable(static_cast<QTableWidget *>(w), c); break;
    case Kind::Tree: SyncTree(static_cast<QTreeWidget *>(w), c); break;
    default: w->update(); break;
  }
  // Check boxes and text messages without a width of their own fit their text.
  if (c.fitWidth) c.width = std::max(1, w->sizeHint().width());
  w->setGeometry(c.left, c.top, c.width, c.height);
  if (QLabel *l = CtrlLabel(p.handle, c.id)) {
    const model::LabelStyle &style = c.labelStyle;
    SetFont(l, FontFor(style.font, style.pointSize, style.bold, QApplication::font(l)));
    QPalette pal = QApplication::palette(l);
    for (auto group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, QPalette::WindowText, Rgb(style.color));
    SetPalette(l, pal);
    l->setText(InFont(style.font, Label(c.label)));
    // A label that does not fit its text keeps its width.
    if (c.labelFits) l->adjustSize();
    else l->resize(l->width(), l->sizeHint().height());
    l->move(c.left, c.top - l->height());
    l->setVisible(c.visible && !c.label.empty());
    l->setEnabled(!c.dimmed);
  }
}

void QtView::MenuChanged(model::MenuBar &bar) {
  auto it = panels_.find(bar.panel);
  if (it == panels_.end() || !it->second->menuBar) return;
  QMenuBar *mb = it->second->menuBar;
  mb->clear();
  const int handle = bar.handle, panel = bar.panel;
  std::function<void(QMenu *, std::vector<model::MenuNode> &)> fill = [&](QMenu *menu, std::vector<model::MenuNode> &nodes) {
    for (auto &n : nodes) {
      if (n.separator) {
        menu->addSeparator();
        continue;
      }
      if (n.isMenu) {
        QMenu *sub = menu->addMenu(Label(n.label));
        sub->setEnabled(!n.dimmed);
        fill(sub, n.children);
        continue;
      }
      QAction *a = menu->addAction(Label(n.label));
      a->setEnabled(!n.dimmed);
      a->setCheckable(n.checked);
      a->setChecked(n.checked);
      const int id = n.id;
      QObject::connect(a, &QAction::triggered, [handle, id] { ChooseMenuItem(handle, id); });
    }
  };
  for (auto &m : bar.menus) {
    if (m.hidden) continue;
    if (!m.isMenu) {
      QAction *a = mb->addAction(Label(m.label));
      a->setEnabled(!m.dimmed);
      const int id = m.id;
      QObject::connect(a, &QAction::triggered, [handle, id] { ChooseMenuItem(handle, id); });
      continue;
    }
    QMenu *menu = mb->addMenu(Label(m.label));
    menu->setEnabled(!m.dimmed);
    fill(menu, m.children);
  }
  (void)panel;
}

void QtView::FocusCtrl(Panel &p, Control &c) {
  if (QWidget *w = CtrlWidget(p.handle, c.id)) w->setFocus();
}

void QtView::WaitCursor(bool on) {
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void QtView::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

int QtView::RunLoop() {
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  return 0;
}

void QtView::QuitLoop() {
  if (loop_) loop_->quit();
}

void QtView::Wake() {
  QMetaObject::invokeMethod(qApp, [] { model::DrainMarshalled(); }, Qt::QueuedConnection);
}

int QtView::Message(const std::string &title, const std::string &text) {
  QMessageBox::information(nullptr, Q(title), Q(text));
  return 0;
}

int QtView::Confirm(const std::string &title, const std::string &text) {
  return QMessageBox::question(nullptr, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int QtView::Prompt(const std::string &title, const std::string &text, std::string *answer, int maxLength) {
  QInputDialog d;
  d.setWindowTitle(Q(title));
  d.setLabelText(Q(text));
  if (maxLength > 0)
    if (auto *e = d.findChild<QLineEdit *>()) e->setMaxLength(maxLength);
  if (d.exec() != QDialog::Accepted) return -1;
  *answer = FromQ(d.textValue());
  return 0;
}

namespace {

// A pattern that matches whatever the case of its letters: "*.clh" becomes
// "*.[cC][lL][hH]", which both the dialog's own and the desktop's file
// filters understand.
QString AnyCase(const QString &pattern) {
  QString out;
  bool inSet = false;
  for (QChar ch : pattern) {
    if (ch == '[') inSet = true;
    else if (ch == ']') inSet = false;
    if (!inSet && ch.toLower() != ch.toUpper()) out += QString("[%1%2]").arg(ch.toLower(), ch.toUpper());
    else out += ch;
  }
  return out;
}

// The file dialog of the options; the operator sees the patterns as given.
void SetUpFileDialog(QFileDialog &d, const FileSelectOptions &o, bool multi) {
  d.setWindowTitle(Q(o.title));
  d.setDirectory(o.startFolder.empty() ? QDir::currentPath() : Q(o.startFolder));
  QString shown = Q(o.patterns);
  shown.replace(';', ' ');
  QStringList patterns = shown.split(' ', Qt::SkipEmptyParts);
  for (QString &p : patterns) p = AnyCase(p);
  QStringList filters{patterns.isEmpty() ? QString("*") : QString("%1 (%2)").arg(shown.simplified(), patterns.join(' '))};
  if (!o.restrictToPatterns) filters << "*";
  d.setOption(QFileDialog::HideNameFilterDetails, true);
  d.setNameFilters(filters);
  if (!o.defaultName.empty() && o.defaultName.find('*') == std::string::npos) d.selectFile(Q(o.defaultName));
  d.setAcceptMode(o.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(o.save ? QFileDialog::AnyFile : multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  d.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!o.buttonLabel.empty()) d.setLabelText(QFileDialog::Accept, Q(o.buttonLabel));
}

}  // namespace

int QtView::FileSelect(const FileSelectOptions &o, bool multi, std::vector<std::string> *paths) {
  QFileDialog d;
  SetUpFileDialog(d, o, multi);
  if (o.restrictFolder) {
    const QString start = d.directory().absolutePath();
    QObject::connect(&d, &QFileDialog::directoryEntered, [&d, start](const QString &dir) {
      if (dir != start) d.setDirectory(start);
    });
  }
  if (d.exec() != QDialog::Accepted) return 0;
  for (const QString &f : d.selectedFiles()) paths->push_back(FromQ(f));
  return 1;
}

int QtView::InspectFileSelect(const FileSelectOptions &o, FileDialogContent *content) {
  QFileDialog d;
  d.setOption(QFileDialog::DontUseNativeDialog, true);  // a native dialog shows nothing to inspect
  SetUpFileDialog(d, o, false);
  // Matched with regard to case, as the desktop's native dialogs match.
  d.setFilter(d.filter() | QDir::CaseSensitive);
  auto *files = d.findChild<QFileSystemModel *>();
  auto *list = d.findChild<QListView *>("listView");
  auto *buttons = d.findChild<QDialogButtonBox *>("buttonBox");
  if (!files || !list || !buttons) return kErrNoView;
  // The folder is read on a thread of the model; the guard only ends a wait
  // for a folder that never loads.
  const QString folder = d.directory().absolutePath();
  QEventLoop wait;
  QObject::connect(files, &QFileSystemModel::directoryLoaded, &wait, [&](const QString &path) {
    if (QDir(path) == QDir(folder)) wait.quit();
  });
  QTimer::singleShot(10000, &wait, &QEventLoop::quit);
  wait.exec();
  for (QAbstractButton *b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) content->button = FromQ(b->text().remove('&'));
  const QModelIndex root = list->rootIndex();
  QAbstractItemModel *m = list->model();
  for (int r = 0; r < m->rowCount(root); ++r) {
    const QModelIndex i = m->index(r, 0, root);
    const QFileInfo info(m->data(i, QFileSystemModel::FilePathRole).toString());
    if (info.isFile() && (m->flags(i) & Qt::ItemIsEnabled)) content->files.push_back(FromQ(info.fileName()));
  }
  std::sort(content->files.begin(), content->files.end());
  return 0;
}

int QtView::DirSelect(const std::string &start, const std::string &title, std::string *folder) {
  QString dir = QFileDialog::getExistingDirectory(nullptr, Q(title), Q(start));
  if (dir.isEmpty()) return 0;
  *folder = FromQ(dir);
  return 1;
}

int QtView::PopupMenu(model::MenuBar &, model::MenuNode &menu, Panel &panel, int top, int left) {
  QMenu m;
  std::map<QAction *, int> ids;
  std::function<void(QMenu *, std::vector<model::MenuNode> &)> fill = [&](QMenu *q, std::vector<model::MenuNode> &nodes) {
    for (auto &n : nodes) {
      if (n.separator) q->addSeparator();
      else if (n.isMenu) fill(q->addMenu(Label(n.label)), n.children);
      else {
        QAction *a = q->addAction(Label(n.label));
        a->setEnabled(!n.dimmed);
        ids[a] = n.id;
      }
    }
  };
  fill(&m, menu.children);
  QWidget *content = ContentOf(panel.handle);
  QAction *chosen = m.exec(content ? content->mapToGlobal(QPoint(left, top)) : QPoint(left, top));
  return chosen ? ids[chosen] : 0;
}

int QtView::CtrlMenu(Panel &panel, Control &c, int top, int left) {
  QMenu m;
  std::map<QAction *, int> ids;
  for (auto &it : c.ctrlMenu) {
    if (it.label.empty()) m.addSeparator();
    else ids[m.addAction(Label(it.label))] = it.id;
  }
  QWidget *content = ContentOf(panel.handle);
  QAction *chosen = m.exec(content ? content->mapToGlobal(QPoint(left, top)) : QPoint(left, top));
  return chosen ? ids[chosen] : 0;
}

bool QtView::CanAsk() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

bool QtView::PrintDialog(QPrinter *printer) {
  QPrintDialog d(printer);
  return d.exec() == QDialog::Accepted;
}

int QtView::TextWidth(Panel &p, Control &c, const std::string &text) {
  QWidget *w = CtrlWidget(p.handle, c.id);
  QFontMetrics fm(w ? w->font() : QApplication::font());
  return fm.horizontalAdvance(Q(text));
}

QImage QtView::Render(int panel, int ctrl, bool withLabel) {
  QWidget *w = ctrl ? CtrlWidget(panel, ctrl) : ContentOf(panel);
  if (!w) return {};
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (ctrl && withLabel) {
    QLabel *l = CtrlLabel(panel, ctrl);
    if (l && l->isVisibleTo(l->parentWidget())) {
      QRect r = w->geometry().united(l->geometry());
      QImage img(r.size(), QImage::Format_RGB32);
      img.fill(w->parentWidget()->palette().color(QPalette::Window));
      QPainter painter(&img);
      l->render(&painter, l->geometry().topLeft() - r.topLeft());
      w->render(&painter, w->geometry().topLeft() - r.topLeft());
      return img;
    }
  }
  QImage img(w->size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter painter(&img);
  w->render(&painter);
  return img;
}

// ---- set-up -------------------------------------------------------------------------
QtView *Current() { return dynamic_cast<QtView *>(model::CurrentView()); }

}  // namespace ui::view

namespace ui {

int InitUserInterface(int argc, char **argv) {
  if (model::CurrentView()) return 0;
  model::OnUiThread();  // the calling thread is the user-interface thread from now on
  if (!QApplication::instance()) {
    // Qt keeps argc and argv for the application's life and takes its own
    // options out of them: it gets a copy, the program's arguments stay intact.
    static std::vector<std::string> s_args;
    static std::vector<char *> s_argv;
    static int s_argc = 0;
    for (int i = 0; argv && i < argc; ++i) s_args.emplace_back(argv[i] ? argv[i] : "");
    if (s_args.empty()) s_args.emplace_back("station");
    for (auto &a : s_args) s_argv.push_back(a.data());
    s_argv.push_back(nullptr);
    s_argc = static_cast<int>(s_args.size());
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(s_argc, s_argv.data());
  }
  static view::QtView *v = new view::QtView();
  model::SetView(v);
  return 0;
}

}  // namespace ui
