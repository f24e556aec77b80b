// Report objects, their text state and the printers: the document model that
// layout.cpp lays out and paints.
#include "platform/report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPrinterInfo>

#include "layout.h"
#include "platform/win/app_data.h"
#include "platform/win/time.h"

namespace report {
namespace {

// One handle's state: the document built so far, the text style that the next appended block or
// cell copies, and the table still taking cells, if any. openTable is -1 when no table is open.
// nextCell counts written and skipped cells alike, so nextCell % columns gives the column the next
// cell lands in.
struct ReportObject {
  Document doc;
  TextStyle state;
  int openTable = -1;  // index of the open table's block
  size_t nextCell = 0; // cells written into the open table
};

// Shared by every function in this file and reached only through S(). Handles count up from 1 and
// a discarded handle's number is not handed out again. When set, the test fields replace the
// system printer list, the program folder and the normal outcome of creation and printing.
struct State {
  std::map<int, ReportObject> reports;
  int nextHandle = 1;
  bool failNextCreation = false;
  bool testPrinters = false;
  std::vector<std::string> printers;
  std::string defaultPrinter;
  std::string failingPrinter;
  std::string pdfFolder;
  std::string lastPdf;
  bool hasLastPrinted = false;
  Document lastPrinted;
};

// A function-local static, so the state is built on first use whatever the order of static
// initialisation.
State &S() {
  static State s;
  return s;
}

ReportObject *Find(int report) {
  auto it = S().reports.find(report);
  return it == S().reports.end() ? nullptr : &it->second;
}

// Only the index is forgotten; the table block and its rows stay in the document.
void CloseTable(ReportObject &r) { r.openTable = -1; }

// Every append closes any open table first, so cells written afterwards get kErrNoTable and can
// never land in an earlier table. AppendTable also comes through here and only then marks its own
// new block as open.
void AppendBlock(ReportObject &r, Block b) {
  CloseTable(r);
  r.doc.blocks.push_back(std::move(b));
}

// The value must fit in 24 bits: 0xFFFFFF passes, while 0x1000000 and any negative value fail.
bool ValidColour(int rgb) { return rgb >= 0 && rgb <= 0xFFFFFF; }

}  // namespace

// ---- report objects ----------------------------------------------------------
int NewReport(int *report) {
  if (!report) return kErrBadValue;
  *report = 0;
  // *report is already 0, so a forced failure leaves the caller holding 0. The flag is cleared, so
  // exactly one creation fails.
  if (S().failNextCreation) {
    S().failNextCreation = false;
    return kErrCreate;
  }
  const int h = S().nextHandle++;
  S().reports.emplace(h, ReportObject{});
  *report = h;
  return kOk;
}

// Only the blocks go; the text style, margins, orientation and footer are kept.
int ClearReport(int report) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  r->doc.blocks.clear();
  CloseTable(*r);
  return kOk;
}

// erase returns the number of entries removed, which is 0 for an unknown or already discarded
// handle.
int DiscardReport(int report) { return S().reports.erase(report) ? kOk : kErrBadHandle; }

int SetReportAttribute(int report, int attribute, double value) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  switch (attribute) {
    case kAttrOrientation:
      // Only exactly 0 or 1 is accepted; a value such as 0.5 is rejected rather than truncated.
      if (value != 0 && value != 1) return kErrBadValue;
      r->doc.orientation = static_cast<int>(value);
      return kOk;
    case kAttrLeftMargin:
    case kAttrRightMargin:
    case kAttrTopMargin:
    case kAttrBottomMargin:
      // The negated range also rejects NaN, which fails every comparison. The index assumes the
      // four margin codes run consecutively from kAttrLeftMargin; the test reads the top margin at
      // index 2.
      if (!(value >= 0 && value <= 3)) return kErrBadValue;
      r->doc.margins[attribute - kAttrLeftMargin] = value;
      return kOk;
    default:
      return kErrBadValue;
  }
}

int SetReportAttribute(int report, int attribute, const char *text) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (attribute < kAttrFooterLeft || attribute > kAttrFooterRight || !text) return kErrBadValue;
  r->doc.footer[attribute - kAttrFooterLeft] = text;
  // The footer takes a snapshot of the current style, so later style changes leave it alone.
  // Setting any one footer part restyles all three parts.
  r->doc.footerStyle = r->state;
  return kOk;
}

int GetReportAttribute(int report, int attribute, double *value) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (!value) return kErrBadValue;
  if (attribute == kAttrOrientation) {
    *value = r->doc.orientation;
    return kOk;
  }
  // Footer codes fall outside this range and return kErrBadValue; they are read through the string
  // overload.
  if (attribute < kAttrLeftMargin || attribute > kAttrBottomMargin) return kErrBadValue;
  *value = r->doc.margins[attribute - kAttrLeftMargin];
  return kOk;
}

int GetReportAttribute(int report, int attribute, std::string *text) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (!text || attribute < kAttrFooterLeft || attribute > kAttrFooterRight) return kErrBadValue;
  *text = r->doc.footer[attribute - kAttrFooterLeft];
  return kOk;
}

// ---- text state ------------------------------------------------------------------
int SetTextFont(int report, const char *family) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  // A null or empty family name is refused, and the previous font is kept.
  if (!family || !*family) return kErrBadValue;
  r->state.font = family;
  return kOk;
}

int SetTextPointSize(int report, double points) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  // Between 1 and 200 points inclusive; 0, 250 and NaN are rejected.
  if (!(points >= 1 && points <= 200)) return kErrBadValue;
  r->state.pointSize = points;
  return kOk;
}

int SetTextBold(int report, int bold) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  // Any nonzero value counts as bold.
  r->state.bold = bold != 0;
  return kOk;
}

int SetTextColor(int report, int rgb) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (!ValidColour(rgb)) return kErrBadValue;
  r->state.color = rgb;
  return kOk;
}

int SetTextBgColor(int report, int rgb) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (!ValidColour(rgb)) return kErrBadValue;
  r->state.bgColor = rgb;
  return kOk;
}

int SetTextJustify(int report, int justify) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  // Relies on the justification codes running contiguously from kLeft to kRight.
  if (justify < kLeft || justify > kRight) return kErrBadValue;
  r->state.justify = justify;
  return kOk;
}

int AppendText(int report, const char *text) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (!text) return kErrBadValue;
  Block b;
  b.kind = Block::Text;
  // The block gets its own copy of the whole style, so later Set calls never restyle text that is
  // already appended.
  b.style = r->state;
  b.text = text;
  AppendBlock(*r, std::move(b));
  return kOk;
}

int AppendNewLine(int report) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  Block b;
  b.kind = Block::NewLine;
  b.style = r->state;
  AppendBlock(*r, std::move(b));
  return kOk;
}

int AppendNewPage(int report) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  Block b;
  b.kind = Block::NewPage;
  b.style = r->state;
  AppendBlock(*r, std::move(b));
  return kOk;
}

// ---- tables ------------------------------------------------------------------------
int AppendTable(int report, int columns) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  // Between 1 and 100 columns inclusive.
  if (columns < 1 || columns > 100) return kErrBadValue;
  Block b;
  b.kind = Block::Table;
  b.style = r->state;
  b.columns = columns;
  // -1 marks a width that was never set. 0 is a valid width once it has been set, and the test
  // checks {-1, 0, -1}.
  b.widths.assign(columns, -1.0);
  AppendBlock(*r, std::move(b));
  // AppendBlock has just closed any earlier table, so the new block is the last one and becomes
  // the open table. nextCell restarts so the first cell opens row 0.
  r->openTable = static_cast<int>(r->doc.blocks.size()) - 1;
  r->nextCell = 0;
  return kOk;
}

int SetTableColumnWidth(int report, int column, double inches) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  // Widths can only be set on the open table; after any other block the call returns kErrNoTable.
  if (r->openTable < 0) return kErrNoTable;
  Block &t = r->doc.blocks[r->openTable];
  // column is 1-based here and stored at column - 1.
  if (column < 1 || column > t.columns || !(inches >= 0 && inches <= 100)) return kErrBadValue;
  t.widths[column - 1] = inches;
  return kOk;
}

int SetTableAttribute(int report, int attribute, double value) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (r->openTable < 0) return kErrNoTable;
  Block &t = r->doc.blocks[r->openTable];
  switch (attribute) {
    case kTableCellPadding:
      if (!(value >= 0 && value <= 1)) return kErrBadValue;
      t.cellPadding = value;
      return kOk;
    case kTableLineColor: {
      // The colour arrives as a double and is truncated to int. kNoLines is accepted besides the
      // 24-bit colours.
      const int rgb = static_cast<int>(value);
      if (rgb != kNoLines && !ValidColour(rgb)) return kErrBadValue;
      t.lineColor = rgb;
      return kOk;
    }
    default:
      return kErrBadValue;
  }
}

namespace {
int PutCell(int report, const char *text) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (r->openTable < 0) return kErrNoTable;
  Block &t = r->doc.blocks[r->openTable];
  // Example with 3 columns: nextCell 0, 1 and 2 fill row 0, then nextCell 3 gives column 0 again
  // and starts row 1.
  const size_t column = r->nextCell % t.columns;
  // A row is added only when the column wraps to 0, and nextCell starts at 0, so rows.back()
  // exists whenever column is above 0.
  if (column == 0) t.rows.emplace_back(t.columns);
  Cell &c = t.rows.back()[column];
  // A null text leaves the default cell, marked empty and unstyled, but the column still advances.
  if (text) {
    c.text = text;
    c.color = r->state.color;
    c.bgColor = r->state.bgColor;
    c.justify = r->state.justify;
    c.empty = false;
  }
  ++r->nextCell;
  return kOk;
}
}  // namespace

// A null from the caller becomes "", which writes a non-empty cell with no text. Only
// NextTableCell skips a cell.
int AppendTableCell(int report, const char *text) { return PutCell(report, text ? text : ""); }
int NextTableCell(int report) { return PutCell(report, nullptr); }

// ---- images ------------------------------------------------------------------------
int AppendImage(int report, const char *path, const char *title) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (!path) return kErrBadValue;
  QImage image;
  // The image is decoded here and its pixels are kept in the block, so the file can be deleted
  // before printing.
  if (!image.load(QString::fromLocal8Bit(path)) || image.isNull()) return kErrImage;
  Block b;
  b.kind = Block::Image;
  b.style = r->state;
  b.text = title ? title : "";
  b.path = path;
  b.width = image.width();
  b.height = image.height();
  b.pixels = std::make_shared<const QImage>(std::move(image));
  AppendBlock(*r, std::move(b));
  return kOk;
}

// ---- printers ------------------------------------------------------------------------
std::vector<std::string> PrinterNames() {
  std::vector<std::string> names;
  // A test list replaces the system query entirely. The PDF printer is always appended last, so
  // the list is never empty.
  if (S().testPrinters) {
    names = S().printers;
  } else {
    // The Qt printer queries need a GUI application, and the result of this call is not checked
    // here.
    EnsureGuiApplication();
    for (const QString &n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
  }
  names.emplace_back(kPdfPrinterName);
  return names;
}

std::string DefaultPrinterName() {
  std::string name;
  bool any = false;
  if (S().testPrinters) {
    name = S().defaultPrinter;
    any = !S().printers.empty();
  } else {
    EnsureGuiApplication();
    name = QPrinterInfo::defaultPrinterName().toStdString();
    any = !QPrinterInfo::availablePrinterNames().isEmpty();
  }
  // With no real printers the PDF printer is the default, even when a default name was set.
  // Otherwise the default name is returned as it stands, even if it is not in the list.
  return any ? name : std::string(kPdfPrinterName);
}

namespace {

std::string PdfFolder() {
  // A configured folder wins. Otherwise Reports under the program folder is used, or "" when that
  // folder cannot be found, which PrintToPdf treats as a failure.
  if (!S().pdfFolder.empty()) return S().pdfFolder;
  std::string program;
  if (!win::GetStationFolder(win::StationFolder::Program, true, &program)) return "";
  return program + "/Reports";
}

// A name of its own in the folder: the date and time with milliseconds, and a
// count after it in the rare case that two reports share a millisecond.
std::string NewPdfPath(const std::string &folder) {
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  char stem[64];
  std::snprintf(stem, sizeof stem, "Report_%04u%02u%02u_%02u%02u%02u_%03u", unsigned(t.wYear), unsigned(t.wMonth),
                unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond),
                unsigned(t.wMilliseconds));
  std::string path = folder + "/" + stem + ".pdf";
  // If Report_<stamp>.pdf is taken, Report_<stamp>_2.pdf is tried, then _3, and so on until a free
  // name turns up.
  for (int n = 2; std::filesystem::exists(path); ++n) path = folder + "/" + stem + "_" + std::to_string(n) + ".pdf";
  return path;
}

int PrintToPdf(const Document &doc, Document *printed) {
  const std::string folder = PdfFolder();
  std::error_code ec;
  // The error_code overloads report problems instead of throwing. create_directories also makes
  // any missing parent folders.
  if (folder.empty() || (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec)))
    return kErrPrint;
  const std::string path = NewPdfPath(folder);
  // Rendering goes to a .part file that is renamed only on success, so the folder holds either a
  // finished .pdf or nothing.
  const std::string part = path + ".part";
  int pages = 0;
  const int r = RenderToPdfFile(doc, part, &pages);
  if (r != kOk) {
    std::filesystem::remove(part, ec);
    return r;
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return kErrPrint;
  }
  // The path and page count are recorded only after a successful rename.
  printed->pageCount = pages;
  printed->pdfPath = path;
  S().lastPdf = path;
  return kOk;
}

}  // namespace

int PrintReport(int report, const char *printer, int copies) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  // Copies are checked before the printer lookup, so a bad count with an empty name still gives
  // kErrBadValue.
  if (copies < 1) return kErrBadValue;
  // Printing closes the open table, so any later cells need a new table.
  CloseTable(*r);
  // A null or empty printer name selects the PDF printer.
  std::string name = printer && *printer ? printer : kPdfPrinterName;
  const std::vector<std::string> names = PrinterNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) return kErrNoPrinter;
  // The record is a copy of the document; the branches below fill in its page count and PDF path.
  Document printed = r->doc;
  printed.printer = name;
  printed.copies = copies;
  int result = kOk;
  // The order decides the outcome: no GUI, then the failing test printer, then PDF, then test
  // printers (which only count pages), and only then real printing.
  if (!EnsureGuiApplication()) {
    result = kErrPrint;
  } else if (name == S().failingPrinter) {
    result = kErrPrint;
  } else if (name == kPdfPrinterName) {
    result = PrintToPdf(r->doc, &printed);
  } else if (S().testPrinters) {
    result = CountPages(r->doc, &printed.pageCount);
  } else {
    result = RenderToPrinter(r->doc, name, copies, &printed.pageCount);
  }
  // The attempt is recorded even when printing fails. Returns before this point (bad handle, bad
  // count, unknown printer) record nothing.
  S().lastPrinted = std::move(printed);
  S().hasLastPrinted = true;
  return result;
}

// ---- reading back ----------------------------------------------------------------------
int GetReportDocument(int report, Document *document) {
  ReportObject *r = Find(report);
  if (!r) return kErrBadHandle;
  if (!document) return kErrBadValue;
  *document = r->doc;
  return kOk;
}

bool LastPrintedDocument(Document *document) {
  // Stays false until some PrintReport call gets past the printer lookup.
  if (!S().hasLastPrinted || !document) return false;
  *document = S().lastPrinted;
  return true;
}

// ---- for tests ------------------------------------------------------------------------
void SetTestPrinters(const std::vector<std::string> &names, const std::string &defaultName) {
  // defaultName need not appear in names; DefaultPrinterName returns it as it stands.
  S().testPrinters = true;
  S().printers = names;
  S().defaultPrinter = defaultName;
}

void UseSystemPrinters() {
  // The failing printer and the PDF folder have their own setters and are not reset here.
  S().testPrinters = false;
  S().printers.clear();
  S().defaultPrinter.clear();
}

void SetFailingPrinter(const std::string &name) { S().failingPrinter = name; }
void SetPdfFolder(const std::string &folder) { S().pdfFolder = folder; }
void FailNextReportCreation() { S().failNextCreation = true; }
std::string LastPdfPath() { return S().lastPdf; }

}  // namespace report
