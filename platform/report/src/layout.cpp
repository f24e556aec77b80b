// Page layout: the blocks flow down the printable area of US Letter pages,
// the footer sits above the bottom margin, and every page is painted once the
// page count is known (the footer's "Page n of m").
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/win/time.h"

namespace report {
namespace {

// The images' pixels are taken as screen pixels when sized on paper.
constexpr double kImageDpi = 96.0;
constexpr double kGapColumnInches = 0.1;   // a column of width 0
constexpr double kMinColumnInches = 0.2;   // an unset column when the set ones take everything
constexpr double kCellVerticalPoints = 1;  // above and below a cell's text
constexpr double kGridLinePoints = 0.5;
constexpr double kFooterGapPoints = 4;     // between the page's content and the footer
constexpr int kPdfDpi = 300;

// Windows-1252 bytes to text: Latin-1 but for 0x80..0x9F.
QString FromCp1252(const std::string &bytes) {
  static const char16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                   0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  // A byte in 0x80..0x9F indexes the table at c - 0x80. Every other byte becomes the character
  // whose code equals the byte.
  for (unsigned char c : bytes) out.append(c >= 0x80 && c < 0xA0 ? QChar(k80[c - 0x80]) : QChar(c));
  return out;
}

// For example, 0x336699 splits into red 0x33 (51), green 0x66 (102) and blue 0x99 (153). Bits
// above 24 are ignored.
QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

Qt::Alignment Horizontal(int justify) {
  // Any value other than kCentre or kRight falls back to left alignment.
  return justify == kCentre ? Qt::AlignHCenter : justify == kRight ? Qt::AlignRight : Qt::AlignLeft;
}

// A drawing step recorded during layout. Pages are kept as op lists and painted only after the
// page count is known, because the footer needs it for "Page n of m".
struct Op {
  enum Kind { Fill, Text, Frame, Picture } kind;
  QRectF rect;
  QColor color;
  QString text;
  QFont font;
  int flags = 0;
  std::shared_ptr<const QImage> image;
};
using Page = std::vector<Op>;

class Layout {
 public:
  Layout(const Document &doc, QPaintDevice *device) : doc_(doc), device_(device) {
    dpi_ = device->logicalDpiY();
    // The page is US Letter, with width and height swapped for landscape. For example, portrait at
    // 300 dpi with 0.5 in margins gives an area at (150, 150) of 2250 × 3000 device units.
    const double w = (doc.orientation ? 11.0 : 8.5) * dpi_, h = (doc.orientation ? 8.5 : 11.0) * dpi_;
    area_ = QRectF(doc.margins[0] * dpi_, doc.margins[2] * dpi_, w - (doc.margins[0] + doc.margins[1]) * dpi_,
                   h - (doc.margins[2] + doc.margins[3]) * dpi_);
    hasFooter_ = std::any_of(std::begin(doc.footer), std::end(doc.footer), [](auto &f) { return !f.empty(); });
    footerFont_ = Font(doc.footerStyle);
    // With any footer text, one line of the footer font is reserved at the bottom of the area. The
    // content area then ends a 4 pt gap above it.
    if (hasFooter_) {
      const double fh = QFontMetricsF(footerFont_, device_).height();
      footerRect_ = QRectF(area_.left(), area_.bottom() - fh, area_.width(), fh);
      area_.setBottom(footerRect_.top() - Points(kFooterGapPoints));
    }
    // A first page exists before any block, so pages_.back() is valid in every handler.
    pages_.emplace_back();
    y_ = area_.top();
  }

  std::vector<Page> Run() {
    // Blocks are handled in document order. Each handler appends ops to the last page and moves
    // the cursor: y_ down the page, and x_ along an open line.
    for (const Block &b : doc_.blocks) {
      switch (b.kind) {
        case Block::Text: Text(b); break;
        case Block::NewLine: NewLine(b); break;
        case Block::NewPage: NewPage(); break;
        case Block::Table: Table(b); break;
        case Block::Image: Image(b); break;
      }
    }
    return std::move(pages_);
  }

  QRectF FooterRect() const { return footerRect_; }
  QFont FooterFont() const { return footerFont_; }
  bool HasFooter() const { return hasFooter_; }

 private:
  // For example, 4 pt at 300 dpi is 4 × 300 / 72 ≈ 16.67 device units.
  double Points(double pt) const { return pt * dpi_ / 72.0; }

  QFont Font(const TextStyle &s) const {
    QFont f(QString::fromStdString(s.font));
    f.setPointSizeF(s.pointSize);
    f.setBold(s.bold);
    return f;
  }

  void NewPage() {
    CloseLine();
    pages_.emplace_back();
    y_ = area_.top();
  }
  // A page counts as empty when it has no ops and the cursor is still at its top.
  bool PageEmpty() const { return pages_.back().empty() && y_ <= area_.top(); }
  // A new page first when `height` does not fit below the cursor, unless the
  // page is still empty (then it is drawn as far as it goes).
  void Room(double height) {
    // The empty-page exception stops a block taller than the whole area from opening new pages
    // without end.
    if (y_ + height > area_.bottom() && !PageEmpty()) NewPage();
  }
  void CloseLine() {
    // Only an open line owns height still to be added. After a text block, that height is its last
    // line's.
    if (lineOpen_) y_ += lineHeight_;
    lineOpen_ = false;
    x_ = area_.left();
  }

  void Text(const Block &b) {
    const QFont font = Font(b.style);
    const QFontMetricsF fm(font, device_);
    const QString text = FromCp1252(b.text);
    const double width = fm.horizontalAdvance(text);
    // Left-justified text that fits in the rest of an open line continues at x_, and the line
    // grows to the taller font. Otherwise a new paragraph starts, wrapped to the area's width.
    if (b.style.justify == kLeft && lineOpen_ && x_ + width <= area_.right()) {
      // The rest of the open line takes the text.
      lineHeight_ = std::max(lineHeight_, fm.height());
      Put(QRectF(x_, y_, width, fm.height()), text, font, b.style, Qt::AlignLeft);
      x_ += width;
      return;
    }
    CloseLine();
    const int flags = Horizontal(b.style.justify) | Qt::TextWordWrap;
    // A height of 1e9 leaves the wrap unbounded, so the box measures the whole wrapped paragraph.
    QRectF box = fm.boundingRect(QRectF(0, 0, area_.width(), 1e9), flags, text);
    const double height = std::max(box.height(), fm.height());
    Room(height);
    if (b.style.justify == kLeft) {
      // For left-justified text, the ink width limits the background fill to the text. Centred or
      // right text fills the full width.
      Put(QRectF(area_.left(), y_, area_.width(), height), text, font, b.style, flags, box.width());
    } else {
      Put(QRectF(area_.left(), y_, area_.width(), height), text, font, b.style, flags);
    }
    // The cursor stays on the paragraph's last line.
    y_ += height - fm.height();
    lineOpen_ = true;
    lineHeight_ = fm.height();
    // Only single-line left text leaves room to continue. Otherwise x_ is set to the right edge,
    // so any following text of nonzero width starts a new paragraph.
    x_ = b.style.justify == kLeft && height <= fm.height() ? area_.left() + box.width() : area_.right();
  }

  void Put(QRectF rect, const QString &text, const QFont &font, const TextStyle &s, int flags, double inkWidth = -1) {
    // A white background adds no fill op.
    if (s.bgColor != 0xFFFFFF) {
      QRectF fill = rect;
      if (inkWidth >= 0) fill.setWidth(inkWidth);
      pages_.back().push_back({Op::Fill, fill, Rgb(s.bgColor), {}, {}, 0, {}});
    }
    pages_.back().push_back({Op::Text, rect, Rgb(s.color), text, font, flags, {}});
  }

  void NewLine(const Block &b) {
    // A new line after open text only ends that line. With no line open, it adds one empty line in
    // the block's font and breaks the page once the cursor passes the bottom.
    if (lineOpen_) {
      CloseLine();
      return;
    }
    y_ += QFontMetricsF(Font(b.style), device_).height();
    if (y_ > area_.bottom()) NewPage();
  }

  std::vector<double> ColumnWidths(const Block &t) const {
    // widths must hold at least `columns` entries, with -1 meaning unset. For example, with an
    // area of 2250 units at 300 dpi and widths {2, -1, 0, -1}, the set columns take 600 + 30 =
    // 630, and each unset column gets (2250 - 630) / 2 = 810.
    std::vector<double> w(t.columns);
    double set = 0;
    int unset = 0;
    for (int c = 0; c < t.columns; ++c) {
      const double v = t.widths[c];
      if (v < 0) {
        ++unset;
        continue;
      }
      w[c] = (v == 0 ? kGapColumnInches : v) * dpi_;
      set += w[c];
    }
    if (unset) {
      // When the set columns take everything, each unset column still gets 0.2 in. The scaling
      // below then shrinks all columns together.
      const double share = std::max((area_.width() - set) / unset, kMinColumnInches * dpi_);
      for (int c = 0; c < t.columns; ++c)
        if (t.widths[c] < 0) w[c] = share;
    }
    double total = 0;
    for (double v : w) total += v;
    if (total > area_.width())
      for (double &v : w) v *= area_.width() / total;
    return w;
  }

  void Table(const Block &t) {
    // Every row must hold `columns` cells. A row's height is its tallest wrapped text, at least
    // one line, plus 1 pt above and below.
    CloseLine();
    const QFont font = Font(t.style);
    const QFontMetricsF fm(font, device_);
    const std::vector<double> widths = ColumnWidths(t);
    const double pad = t.cellPadding * dpi_, vpad = Points(kCellVerticalPoints);
    const int wrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;
    for (const auto &row : t.rows) {
      double height = fm.height();
      std::vector<QString> texts(t.columns);
      for (int c = 0; c < t.columns; ++c) {
        texts[c] = FromCp1252(row[c].text);
        if (texts[c].isEmpty()) continue;
        // A padding wider than the column would leave a negative inner width. The inner width is
        // therefore kept at 1 or more.
        const double inner = std::max(widths[c] - 2 * pad, 1.0);
        height = std::max(height, fm.boundingRect(QRectF(0, 0, inner, 1e9), wrap, texts[c]).height());
      }
      height += 2 * vpad;
      // Room is checked per row, so page breaks fall only between rows.
      Room(height);
      double x = area_.left();
      for (int c = 0; c < t.columns; ++c) {
        const QRectF cell(x, y_, widths[c], height);
        const Cell &k = row[c];
        // A cell left by NextTableCell gets no background fill. The grid frame is pushed after the
        // text, so it paints over it.
        if (!k.empty && k.bgColor != 0xFFFFFF) pages_.back().push_back({Op::Fill, cell, Rgb(k.bgColor), {}, {}, 0, {}});
        if (!texts[c].isEmpty())
          pages_.back().push_back({Op::Text, cell.adjusted(pad, vpad, -pad, -vpad), Rgb(k.color), texts[c], font,
                                   int(Horizontal(k.justify) | Qt::AlignVCenter) | wrap, {}});
        if (t.lineColor != kNoLines) pages_.back().push_back({Op::Frame, cell, Rgb(t.lineColor), {}, {}, 0, {}});
        x += widths[c];
      }
      y_ += height;
    }
  }

  void Image(const Block &b) {
    CloseLine();
    // The pixels are held as shared_ptr<const void> and cast back to a QImage here. With no image,
    // or a null one, the whole block is skipped, caption included.
    auto image = std::static_pointer_cast<const QImage>(b.pixels);
    if (!image || image->isNull()) return;
    const QFont font = Font(b.style);
    const QFontMetricsF fm(font, device_);
    const QString title = FromCp1252(b.text);
    const double caption = title.isEmpty() ? 0 : fm.height();
    double w = image->width() * dpi_ / kImageDpi, h = image->height() * dpi_ / kImageDpi;
    // Pixels count at 96 per inch, so a 960-pixel-wide image is 10 in. On a 7.5 in area it scales
    // by 0.75. The scale never exceeds 1, and the height allowed leaves room for the caption.
    const double scale = std::min({1.0, area_.width() / w, (area_.height() - caption) / h});
    w *= scale;
    h *= scale;
    Room(h + caption);
    const QRectF at(area_.left() + (area_.width() - w) / 2, y_, w, h);
    pages_.back().push_back({Op::Picture, at, {}, {}, {}, 0, image});
    y_ += h;
    if (caption > 0) {
      pages_.back().push_back({Op::Text, QRectF(area_.left(), y_, area_.width(), caption), Rgb(b.style.color), title,
                               font, Qt::AlignHCenter | Qt::AlignTop, {}});
      y_ += caption;
    }
  }

  const Document &doc_;
  QPaintDevice *device_;
  double dpi_ = 300;
  QRectF area_, footerRect_;
  QFont footerFont_;
  bool hasFooter_ = false;
  std::vector<Page> pages_;
  double y_ = 0, x_ = 0, lineHeight_ = 0;
  bool lineOpen_ = false;
};

std::string ShortDate() {
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  // The fields are not zero-padded, giving M/D/YYYY.
  return std::to_string(t.wMonth) + "/" + std::to_string(t.wDay) + "/" + std::to_string(t.wYear);
}

std::string FooterText(std::string text, int page, int pages, const std::string &date) {
  auto replace = [&text](const std::string &token, const std::string &by) {
    // Each search resumes past the inserted text, so a replacement that itself contains the token
    // is not scanned again.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
      text.replace(at, token.size(), by);
  };
  replace(kShortDateToken, date);
  // For example, page 2 of 5 turns "<pagenofm>" into "Page 2 of 5".
  replace(kPageNofMToken, "Page " + std::to_string(page) + " of " + std::to_string(pages));
  return text;
}

// Paints the pages on a device whose first page is open; newPage opens the next.
template <typename NewPageFn>
bool Paint(const Document &doc, QPainter &painter, const Layout &layout, const std::vector<Page> &pages,
           NewPageFn newPage, double dpi) {
  // The date is read once per print, so every page carries the same date.
  const std::string date = ShortDate();
  const int count = static_cast<int>(pages.size());
  for (int p = 0; p < count; ++p) {
    // The device opens the first page when painting begins, so newPage is called only between
    // pages. A failure there stops the painting.
    if (p > 0 && !newPage()) return false;
    for (const Op &op : pages[p]) {
      switch (op.kind) {
        case Op::Fill:
          painter.fillRect(op.rect, op.color);
          break;
        case Op::Text:
          painter.setFont(op.font);
          painter.setPen(op.color);
          painter.drawText(op.rect, op.flags, op.text);
          break;
        case Op::Frame:
          // The grid pen is 0.5 pt in device units, about 2.08 at 300 dpi.
          painter.setPen(QPen(op.color, kGridLinePoints * dpi / 72.0));
          painter.setBrush(Qt::NoBrush);
          painter.drawRect(op.rect);
          break;
        case Op::Picture:
          painter.drawImage(op.rect, *op.image);
          break;
      }
    }
    // The footer is painted after each page's ops. All three fields share one rectangle, aligned
    // left, centre and right, with page numbers running from 1 to count.
    if (layout.HasFooter()) {
      painter.setFont(layout.FooterFont());
      painter.setPen(Rgb(doc.footerStyle.color));
      const Qt::Alignment align[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
      for (int f = 0; f < 3; ++f)
        if (!doc.footer[f].empty())
          painter.drawText(layout.FooterRect(), int(align[f] | Qt::AlignVCenter),
                           FromCp1252(FooterText(doc.footer[f], p + 1, count, date)));
    }
  }
  return true;
}

QPageLayout PageLayoutOf(const Document &doc) {
  // The device margins are zero because Layout places everything from the document's own margins,
  // measured from the paper's corner.
  return QPageLayout(QPageSize(QPageSize::Letter), doc.orientation ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}

int RenderOnPdfWriter(const Document &doc, QPdfWriter &writer, int *pages) {
  // Resolution and page layout are set before the Layout is built, since Layout reads the device's
  // dpi. The page count is stored only when painting succeeds.
  writer.setResolution(kPdfDpi);
  writer.setPageLayout(PageLayoutOf(doc));
  writer.setCreator("Tessary");
  Layout layout(doc, &writer);
  const std::vector<Page> laid = layout.Run();
  QPainter painter;
  if (!painter.begin(&writer)) return kErrPrint;
  const bool ok = Paint(doc, painter, layout, laid, [&] { return writer.newPage(); }, kPdfDpi);
  if (!painter.end() || !ok) return kErrPrint;
  *pages = static_cast<int>(laid.size());
  return kOk;
}

}  // namespace

bool EnsureGuiApplication() {
  // An existing application decides the result: a GUI application returns true, and a core-only
  // one returns false. Otherwise an offscreen GUI application is created, unless QT_QPA_PLATFORM
  // already names a platform.
  if (QCoreApplication::instance()) return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt requires argc and argv to stay valid for the application's lifetime, which is why they are
  // static. The application is created with new and is never deleted.
  static int argc = 1;
  static char name[] = "station-report";
  static char *argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
  return true;
}

int RenderToPdfFile(const Document &doc, const std::string &path, int *pages) {
  // The path is converted from the local 8-bit encoding.
  QPdfWriter writer(QString::fromLocal8Bit(path.c_str()));
  return RenderOnPdfWriter(doc, writer, pages);
}

int CountPages(const Document &doc, int *pages) {
  // The PDF is written to an in-memory buffer and discarded, leaving only the page count.
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  QPdfWriter writer(&sink);
  return RenderOnPdfWriter(doc, writer, pages);
}

int RenderToPrinter(const Document &doc, const std::string &name, int copies, int *pages) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
  // A name unknown to the printer list returns kErrNoPrinter before anything is laid out.
  if (info.isNull()) return kErrNoPrinter;
  QPrinter printer(info, QPrinter::HighResolution);
  // Full-page mode puts the origin at the paper's corner, matching the zero margins of
  // PageLayoutOf. The grid pen is sized from the printer's resolution.
  printer.setFullPage(true);
  printer.setPageLayout(PageLayoutOf(doc));
  printer.setCopyCount(copies);
  printer.setDocName("Tessary report");
  Layout layout(doc, &printer);
  const std::vector<Page> laid = layout.Run();
  QPainter painter;
  if (!painter.begin(&printer)) return kErrPrint;
  const bool ok = Paint(doc, painter, layout, laid, [&] { return printer.newPage(); }, printer.resolution());
  if (!painter.end() || !ok) return kErrPrint;
  *pages = static_cast<int>(laid.size());
  return kOk;
}

}  // namespace report
