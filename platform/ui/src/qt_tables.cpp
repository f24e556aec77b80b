// Tables and trees in the Qt view, bitmaps and panel printing.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTableWidget>
#include <QTreeWidget>
#include <cmath>

#include "qt_view.h"

namespace ui::view {
namespace {

// Set while the view writes model values into the table and tree widgets, so that the change
// signals those writes raise are not taken as operator input; each writer saves the old value and
// restores it, so a nested write leaves an outer one still guarded.
bool g_sync = false;
constexpr int kHeaderPadding = 12;  // pixels a header section keeps beside its text

// A cell's text: numbers in the cell's precision.
QString CellShown(const model::Cell &cell) {
  return cell.type == kCellString ? Q(cell.str) : QString::number(cell.num, 'f', cell.precision);
}

// Sets a cell's text without reporting it as operator input.
void ShowCell(QTableWidgetItem *item, const model::Cell &cell) {
  // This may run inside the itemChanged handler or another sync that has already set the flag, so
  // the old value is restored rather than cleared.
  const bool old = g_sync;
  g_sync = true;
  item->setText(CellShown(cell));
  g_sync = old;
}

class Table : public QTableWidget {
 public:
  Table(QWidget *parent, int panel, int id) : QTableWidget(parent), panel_(panel), id_(id) {
    // Copies the widget's selection into the model as a 1-based {top, left, height, width},
    // keeping only the first range: a Qt range with top row 1, left column 2, 3 rows and 1 column
    // becomes {2, 3, 3, 1}.
    connect(this, &QTableWidget::itemSelectionChanged, [this] {
      if (g_sync) return;
      auto ranges = selectedRanges();
      model::Control *c = model::FindCtrl(panel_, id_, nullptr);
      if (!c) return;
      // The cell a plain click or an arrow key makes current is no selection,
      // as in the run-time's tables: only a drag, Shift or Ctrl, or a header
      // selects.
      const bool extending = QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
      // A single one-cell range with neither Shift nor Ctrl held is only the current cell, so the
      // model's selection is cleared to all zeros.
      const bool justCurrent = ranges.size() == 1 && ranges.first().rowCount() == 1 &&
                               ranges.first().columnCount() == 1 && !extending;
      if (ranges.isEmpty() || justCurrent) c->table->selection = {0, 0, 0, 0};
      else {
        auto r = ranges.first();
        c->table->selection = {r.topRow() + 1, r.leftColumn() + 1, r.rowCount(), r.columnCount()};
      }
    });
    // Writes an edited cell back to the model and raises one Commit, with a 1-based row and
    // column, only when the stored value actually changed.
    connect(this, &QTableWidget::itemChanged, [this](QTableWidgetItem *item) {
      if (g_sync) return;
      model::Control *c = model::FindCtrl(panel_, id_, nullptr);
      if (!c) return;
      const int r = item->row(), col = item->column();
      // An item whose row or column lies outside the model's cell grid is ignored rather than
      // indexed.
      if (r >= static_cast<int>(c->table->cells.size()) || col >= static_cast<int>(c->table->columns.size())) return;
      model::Cell &cell = c->table->cells[r][col];
      bool changed = false;
      if (cell.type == kCellString) {
        const std::string text = FromQ(item->text());
        changed = text != cell.str;
        cell.str = text;
      } else {
        // A number the cell takes is shown in its precision; anything else
        // gets the cell's value back, with no commit.
        bool ok = false;
        const double v = item->text().trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) {
          const double old = cell.num;
          // With kCoerce the value is clamped, so with min 0 and max 10 a typed 15 is stored as
          // 10; any other range rule stores the number as typed.
          cell.num = cell.checkRange == kCoerce ? std::clamp(v, cell.min, cell.max) : v;
          changed = cell.num != old;
        }
        // Rewrites the text in the cell's precision, guarded so the handler does not re-enter
        // itself: with precision 2, typing 3.14159 shows 3.14; text that does not parse shows the
        // stored value again.
        ShowCell(item, cell);
      }
      if (changed) model::UserEvent(panel_, id_, event::Commit, r + 1, col + 1);
    });
  }
  // Mouse events of a table give panel coordinates; the viewport's own are
  // offset by the headers.
  void contextMenuEvent(QContextMenuEvent *e) override {
    // Viewport coordinates are mapped to the parent widget's, and the event data is passed as y
    // first, then x.
    QPoint at = viewport()->mapTo(parentWidget(), e->pos());
    model::UserEvent(panel_, id_, event::RightClick, at.y(), at.x());
    model::Control *c = model::FindCtrl(panel_, id_, nullptr);
    // The control menu opens only when the table allows a popup menu and the control has menu
    // items; the tree below opens it whenever the control exists.
    if (c && c->table->popupMenu && !c->ctrlMenu.empty()) RunCtrlMenu(panel_, id_, at.y(), at.x());
  }

 private:
  int panel_, id_;
};

class Tree : public QTreeWidget {
 public:
  Tree(QWidget *parent, int panel, int id) : QTreeWidget(parent), panel_(panel), id_(id) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Clears every item's selected flag, then sets the flags of the selected widgets through the
    // model index that SyncTree stores under UserRole + 1; the event carries the current item when
    // it is selected, otherwise the first selected one, or -1 when nothing is selected.
    connect(this, &QTreeWidget::itemSelectionChanged, [this] {
      if (g_sync) return;
      model::Control *c = model::FindCtrl(panel_, id_, nullptr);
      if (!c) return;
      for (auto &it : c->tree->items) it.selected = false;
      int chosen = -1;
      for (QTreeWidgetItem *w : selectedItems()) {
        int i = w->data(0, Qt::UserRole + 1).toInt();
        if (i >= 0 && i < static_cast<int>(c->tree->items.size())) c->tree->items[i].selected = true;
        if (w == currentItem() || chosen < 0) chosen = i;
      }
      model::UserEvent(panel_, id_, event::SelectionChanged, chosen, 0);
    });
  }
  void contextMenuEvent(QContextMenuEvent *e) override {
    QPoint at = viewport()->mapTo(parentWidget(), e->pos());
    model::UserEvent(panel_, id_, event::RightClick, at.y(), at.x());
    if (model::FindCtrl(panel_, id_, nullptr)) RunCtrlMenu(panel_, id_, at.y(), at.x());
  }

 private:
  int panel_, id_;
};

// The store is created on first use; ids come from a counter that starts at 1 and only grows, so a
// discarded id is never handed out again.
std::map<int, QImage> &Bitmaps() {
  static std::map<int, QImage> b;
  return b;
}
int g_nextBitmap = 1;

// A null image is refused before a new id is taken.
int AddBitmap(QImage img) {
  if (img.isNull()) return kErrBitmap;
  int id = g_nextBitmap++;
  Bitmaps()[id] = std::move(img);
  return id;
}

}  // namespace

// The item's image from the tree's list, with its selected image for the
// selected state; none for an index outside the list.
static QIcon TreeIcon(const model::Tree &t, const model::TreeItem &it) {
  // Entries of the tree's image list are bitmap ids; an index outside the list, or an id no longer
  // in the store, yields a null pixmap, and that state is left out of the icon.
  const auto pixmap = [&](int index) -> QPixmap {
    if (index < 0 || index >= static_cast<int>(t.images.size())) return {};
    auto b = Bitmaps().find(t.images[index]);
    return b == Bitmaps().end() ? QPixmap() : QPixmap::fromImage(b->second);
  };
  QIcon icon;
  const QPixmap normal = pixmap(it.image);
  if (!normal.isNull()) icon.addPixmap(normal, QIcon::Normal);
  const QPixmap selected = pixmap(it.selectedImage);
  if (!selected.isNull()) icon.addPixmap(selected, QIcon::Selected);
  return icon;
}

QWidget *QtView::BuildTable(QWidget *parent, int panel, int id) { return new Table(parent, panel, id); }
QWidget *QtView::BuildTree(QWidget *parent, int panel, int id) { return new Tree(parent, panel, id); }

// Rewrites the whole table from the model under the sync flag; existing cell items are reused and
// only missing ones are created.
void QtView::SyncTable(QTableWidget *w, model::Control &c) {
  const model::Table &t = *c.table;
  bool old = g_sync;
  g_sync = true;
  w->setColumnCount(static_cast<int>(t.columns.size()));
  w->setRowCount(static_cast<int>(t.rows.size()));
  w->horizontalHeader()->setVisible(t.columnLabels);
  w->verticalHeader()->setVisible(t.rowLabels);
  for (int col = 0; col < static_cast<int>(t.columns.size()); ++col) {
    const model::LabelStyle &style = t.columns[col].labelStyle;
    auto *header = new QTableWidgetItem(InFont(style.font, Q(t.columns[col].label)));
    header->setFont(FontFor(style.font, style.pointSize, style.bold, w->horizontalHeader()->font()));
    header->setForeground(Rgb(style.color));
    w->setHorizontalHeaderItem(col, header);
    // A column is at least as wide as its label in the desktop's font.
    const int labelWidth = QFontMetrics(header->font()).horizontalAdvance(header->text()) + kHeaderPadding;
    // For example, a model width of 40 and a label 50 pixels wide give a column of 62 pixels.
    w->setColumnWidth(col, std::max(t.columns[col].width, labelWidth));
  }
  for (int r = 0; r < static_cast<int>(t.rows.size()); ++r) {
    // A row without a label is headed by its 1-based number.
    w->setVerticalHeaderItem(r, new QTableWidgetItem(t.rows[r].label.empty() ? QString::number(r + 1) : Q(t.rows[r].label)));
    w->setRowHeight(r, t.rows[r].height);
    for (int col = 0; col < static_cast<int>(t.columns.size()); ++col) {
      const model::Cell &cell = t.cells[r][col];
      QTableWidgetItem *item = w->item(r, col);
      if (!item) {
        item = new QTableWidgetItem;
        w->setItem(r, col, item);
      }
      item->setText(CellShown(cell));
      item->setForeground(Rgb(cell.textColor));
      item->setBackground(Rgb(cell.bgColor));
      item->setTextAlignment(Justified(cell.justify));
      Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // A cell is editable only when neither the cell nor the whole control is an indicator.
      if (cell.mode != kIndicator && c.mode != kIndicator) f |= Qt::ItemIsEditable;
      item->setFlags(f);
    }
  }
  w->clearSelection();
  // The model's 1-based selection becomes Qt's 0-based inclusive corners: top 2 with height 3
  // covers rows 1 to 3.
  if (t.selection.height > 0 && t.selection.width > 0)
    w->setRangeSelected(QTableWidgetSelectionRange(t.selection.top - 1, t.selection.left - 1,
                                                   t.selection.top + t.selection.height - 2,
                                                   t.selection.left + t.selection.width - 2), true);
  g_sync = old;
}

// Rebuilds the tree from scratch on each sync. An item is placed under the widget made for its
// parent index, so an item whose parent comes later in the list lands at the top level.
void QtView::SyncTree(QTreeWidget *w, model::Control &c) {
  const model::Tree &t = *c.tree;
  bool old = g_sync;
  g_sync = true;
  w->clear();
  w->setColumnCount(static_cast<int>(t.columns.size()));
  QStringList titles;
  for (auto &col : t.columns) titles << Q(col.title);
  w->setHeaderLabels(titles);
  for (int col = 0; col < static_cast<int>(t.columns.size()); ++col) w->setColumnWidth(col, t.columns[col].width);
  std::vector<QTreeWidgetItem *> made(t.items.size(), nullptr);
  for (size_t i = 0; i < t.items.size(); ++i) {
    const model::TreeItem &it = t.items[i];
    QTreeWidgetItem *item = it.parent >= 0 && made[it.parent] ? new QTreeWidgetItem(made[it.parent]) : new QTreeWidgetItem(w);
    made[i] = item;
    // Stores the item's model index for the selection handler to map widgets back to model items.
    item->setData(0, Qt::UserRole + 1, static_cast<int>(i));
    for (size_t col = 0; col < it.cells.size(); ++col) {
      item->setText(static_cast<int>(col), it.cells[col].visible ? Q(it.cells[col].text) : QString());
      item->setForeground(static_cast<int>(col), Rgb(it.cells[col].color));
    }
    item->setIcon(0, TreeIcon(t, it));
  }
  // Visibility, expansion and selection are applied in a second pass, once every item is in the
  // tree.
  for (size_t i = 0; i < t.items.size(); ++i) {
    made[i]->setHidden(!t.items[i].visible);
    made[i]->setExpanded(t.items[i].expanded);
    made[i]->setSelected(t.items[i].selected);
  }
  g_sync = old;
}

// The pointer refers into the store and stays valid until that bitmap is discarded.
const QImage *BitmapImage(int bitmap) {
  auto it = Bitmaps().find(bitmap);
  return it == Bitmaps().end() ? nullptr : &it->second;
}

}  // namespace ui::view

namespace ui {

using view::Bitmaps;

// Loads on the user-interface thread and stores the image converted to RGB32, so any alpha in the
// file is dropped.
int GetBitmapFromFile(const char *path, int *bitmap) {
  if (!path || !bitmap) return kErrBadValue;
  return model::OnUi([&] {
    QImage img(QString::fromStdString(model::ToUtf8(path)));
    if (img.isNull()) return kErrBitmap;
    *bitmap = view::AddBitmap(img.convertToFormat(QImage::Format_RGB32));
    return 0;
  });
}

// A control of 0 means the whole panel; for a missing control, the error FindCtrl reported is
// returned.
static int Grab(int panel, int control, bool withLabel, int *bitmap) {
  if (!bitmap) return kErrBadValue;
  return model::OnUi([&] {
    int err = kOk;
    if (control ? !model::FindCtrl(panel, control, &err) : !model::FindPanel(panel)) return control ? err : kErrBadPanel;
    view::QtView *v = view::Current();
    if (!v) return kErrNoView;
    QImage img = v->Render(panel, control, withLabel);
    if (img.isNull()) return kErrBitmap;
    *bitmap = view::AddBitmap(img);
    return 0;
  });
}

int GetCtrlDisplayBitmap(int panel, int control, int withLabel, int *bitmap) {
  return Grab(panel, control, withLabel != 0, bitmap);
}

int GetPanelDisplayBitmap(int panel, int *bitmap) { return Grab(panel, 0, false, bitmap); }

int SaveBitmapToFile(int bitmap, const char *path, int format) {
  if (!path) return kErrBadValue;
  return model::OnUi([&] {
    const QImage *img = view::BitmapImage(bitmap);
    if (!img) return kErrBitmap;
    return img->save(QString::fromStdString(model::ToUtf8(path)), format == kPng ? "PNG" : "BMP") ? 0 : kErrBitmap;
  });
}

// The pixel list is row-major and must hold exactly width × height entries, checked in size_t so
// the product cannot overflow int: a 3 × 2 bitmap needs 6, and pixel (x 2, y 1) is entry 5.
int NewBitmap(int width, int height, const std::vector<int> &pixels, int *bitmap) {
  if (!bitmap || width < 1 || height < 1 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return kErrBadValue;
  return model::OnUi([&] {
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int rgb = pixels[static_cast<size_t>(y) * width + x];
        // kTransparent becomes a fully transparent pixel; any other value keeps its low 24 bits
        // and is made opaque.
        img.setPixel(x, y, rgb == kTransparent ? 0u : 0xFF000000u | (static_cast<unsigned>(rgb) & 0xFFFFFFu));
      }
    *bitmap = view::AddBitmap(img);
    return 0;
  });
}

int GetBitmapInfo(int bitmap, int *width, int *height) {
  return model::OnUi([&] {
    const QImage *img = view::BitmapImage(bitmap);
    if (!img) return kErrBitmap;
    if (width) *width = img->width();
    if (height) *height = img->height();
    return 0;
  });
}

int GetBitmapPixel(int bitmap, int x, int y, int *rgb) {
  return model::OnUi([&] {
    const QImage *img = view::BitmapImage(bitmap);
    if (!img) return kErrBitmap;
    if (x < 0 || y < 0 || x >= img->width() || y >= img->height()) return kErrIndex;
    *rgb = static_cast<int>(img->pixel(x, y) & 0xFFFFFF);
    return 0;
  });
}

int DiscardBitmap(int bitmap) {
  // erase returns the number of entries removed, so an unknown id gives kErrBitmap.
  return model::OnUi([&] { return Bitmaps().erase(bitmap) ? 0 : kErrBitmap; });
}

// The point is in the panel's content coordinates; a point outside the viewport, such as over a
// header or between cells, gives {0, 0}, and a cell gives the 1-based {column, row}.
int GetTableCellFromPoint(int panel, int control, Point point, Point *cell) {
  if (!cell) return kErrBadValue;
  return model::OnUi([&] {
    int err = kOk;
    model::Control *c = model::FindCtrl(panel, control, &err);
    if (!c) return err;
    if (!c->table) return kErrBadControl;
    view::QtView *v = view::Current();
    auto *t = v ? dynamic_cast<QTableWidget *>(v->CtrlWidget(panel, control)) : nullptr;
    if (!t) return kErrNoView;
    const QPoint at = t->viewport()->mapFrom(v->ContentOf(panel), QPoint(point.x, point.y));
    const bool inside = t->viewport()->rect().contains(at);
    const int row = inside ? t->rowAt(at.y()) : -1, column = inside ? t->columnAt(at.x()) : -1;
    *cell = row >= 0 && column >= 0 ? Point{column + 1, row + 1} : Point{0, 0};
    return 0;
  });
}

// Renders the control without its label into a temporary bitmap, reads one pixel and discards the
// bitmap; the discard's result is ignored so the read's result is returned.
int GetCanvasPixel(int panel, int control, int x, int y, int *rgb) {
  int bmp = 0;
  int r = GetCtrlDisplayBitmap(panel, control, 0, &bmp);
  if (r != 0) return r;
  r = GetBitmapPixel(bmp, x, y, rgb);
  DiscardBitmap(bmp);
  return r;
}

int PrintPanel(int panel, const char *pdfPath, int showDialog) {
  return model::OnUi([&] {
    if (!model::FindPanel(panel)) return kErrBadPanel;
    view::QtView *v = view::Current();
    if (!v) return kErrNoView;
    QImage img = v->Render(panel, 0, false);
    if (img.isNull()) return kErrPrint;
    // The dialog configures this printer (a printer, or a PDF file), and the
    // panel goes to what it chose.
    QPrinter printer(QPrinter::HighResolution);
    if (pdfPath) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(model::ToUtf8(pdfPath)));
    }
    // A panel wider than it is tall prints in landscape.
    printer.setPageOrientation(img.width() > img.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (showDialog) {
      PopupAnswer a;
      // When the model already holds an answer for the print dialog, no dialog is shown: button 0
      // cancels, and a first path sends the output to that PDF file.
      if (model::AnswerWithoutDialog(PopupKind::PrintDialog, "Print", "", &a)) {
        if (a.button == 0) return kPrintCancelled;
        if (!a.paths.empty()) {
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(QString::fromStdString(model::ToUtf8(a.paths[0])));
        }
      } else if (!v->PrintDialog(&printer)) {
        return kPrintCancelled;
      }
    }
    QPainter painter;
    if (!painter.begin(&printer)) return kErrPrint;
    // Scaled to fit the page, keeping the panel's proportions.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // For example, a page of 4000 × 3000 pixels and a panel of 800 × 400 give min(5, 7.5) = 5, so
    // the panel prints at 4000 × 2000 from the top-left corner.
    const double scale = std::min(page.width() / double(img.width()), page.height() / double(img.height()));
    painter.drawImage(QRectF(0, 0, img.width() * scale, img.height() * scale), img);
    return painter.end() ? 0 : kErrPrint;
  });
}

}  // namespace ui
