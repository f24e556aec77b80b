// The view's widgets as an operator meets them: found by the names the view
// gives them (a panel's window "panel:<handle>", a control its constant), and
// the texts a widget draws, with their fonts and places.
#pragma once

#include <QApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <vector>

// Searches every widget for the first one with the panel's name; returns nullptr if the panel has
// no window.
inline QWidget *PanelWindow(int panel) {
  const QString name = QString("panel:%1").arg(panel);
  for (QWidget *w : QApplication::allWidgets())
    if (w->objectName() == name) return w;
  return nullptr;
}

// Looks among the window's descendants for a W named after the control's constant; null if either
// the window or the widget is missing.
template <typename W = QWidget>
W *CtrlWidget(int panel, const char *constant) {
  QWidget *window = PanelWindow(panel);
  return window ? window->findChild<W *>(constant) : nullptr;
}

struct DrawnText {
  QString text;
  QPointF at;  // start of the baseline, in the widget's pixels
  QFont font;
};

// A paint device that keeps the texts drawn on it and draws nothing.
class TextRecorder : public QPaintDevice {
 public:
  // The engine appends straight into texts, so the records outlive the painting.
  explicit TextRecorder(QSize size) : size_(size), engine_(&texts) {}
  QPaintEngine *paintEngine() const override { return &engine_; }
  std::vector<DrawnText> texts;

 protected:
  // Millimetres come from 96 pixels per inch: px × 25.4 / 96 = px × 254 / 960, so 200 pixels gives
  // 52 after integer truncation.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7FFFFFFF;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 96;  // resolutions
    }
  }

 private:
  // Keeps only text: begin and end succeed so painting goes ahead, and every other drawing call is
  // dropped.
  class Engine : public QPaintEngine {
   public:
    // Claiming AllFeatures makes the painter hand its operations to this engine directly rather
    // than emulating them.
    explicit Engine(std::vector<DrawnText> *out) : QPaintEngine(AllFeatures), out_(out) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override {
      // Mapping through the painter's combined transform puts text drawn by child widgets, or
      // under a translation, in the rendered widget's pixels.
      out_->push_back({item.text(), painter()->combinedTransform().map(p), item.font()});
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawEllipse(const QRect &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}

   private:
    std::vector<DrawnText> *out_;
  };

  QSize size_;
  // Mutable because paintEngine() is const but hands out a non-const engine.
  mutable Engine engine_;
};

// Renders the widget and its children into a recorder of the widget's size and returns the texts
// in the order they were drawn.
inline std::vector<DrawnText> TextsDrawn(QWidget *w) {
  TextRecorder recorder(w->size());
  w->render(&recorder);
  return recorder.texts;
}
