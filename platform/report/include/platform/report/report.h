// Printed reports of the station program: a report object is a document model
// (text, line and page breaks, tables, images and a page footer) that is laid
// out on pages and rendered through Qt's print support, to one of the
// system's printers or, on the printer "PDF File", to a PDF file in the
// station folder's Reports folder.
//
// Handles are positive ints, never reused; calls on an unknown or discarded
// handle return kErrBadHandle and change nothing. All calls belong to the
// user-interface thread. Strings are Windows-1252 bytes, like the program's
// own texts. Lengths are inches, colours 0xRRGGBB.
//
// Rendering needs a Qt GUI application: the one the user-interface layer runs,
// or, when none runs, one on Qt's offscreen platform that printing starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/export.h"

namespace report {

// ---- result codes ----------------------------------------------------------
inline constexpr int kOk = 0;
inline constexpr int kErrBadHandle = -1;   // report never created or discarded
inline constexpr int kErrCreate = -2;      // the report object could not be made
inline constexpr int kErrBadValue = -3;    // attribute, column, count or value out of range
inline constexpr int kErrNoTable = -4;     // a cell call without an open table
inline constexpr int kErrImage = -5;       // image file missing or unreadable
inline constexpr int kErrNoPrinter = -6;   // the name is not one of PrinterNames()
inline constexpr int kErrPrint = -7;       // the printer or the PDF file refused the pages

// ---- report objects ----------------------------------------------------------
// A new, empty report with the default settings below.
STATION_REPORT_API int NewReport(int *report);
// Removes every block; the settings and the text state stay.
STATION_REPORT_API int ClearReport(int report);
STATION_REPORT_API int DiscardReport(int report);

// Report attributes by number. Each is a setting of its own, so a caller that
// knows the settings by other numbers maps them one to one.
enum ReportAttribute : int {
  kAttrOrientation = 1,   // 0 portrait (default), 1 landscape; the page is US Letter
  kAttrLeftMargin = 2,    // inches, default 0.5
  kAttrRightMargin = 3,
  kAttrTopMargin = 4,
  kAttrBottomMargin = 5,
  kAttrFooterLeft = 6,    // texts; set, they take the text font, size and colour current then
  kAttrFooterCentre = 7,
  kAttrFooterRight = 8,
};
// Tokens a footer text may hold: the date of printing as M/D/YYYY, and
// "Page n of m".
inline constexpr const char *kShortDateToken = "<shortdate>";
inline constexpr const char *kPageNofMToken = "<pagenofm>";

STATION_REPORT_API int SetReportAttribute(int report, int attribute, double value);
STATION_REPORT_API int SetReportAttribute(int report, int attribute, const char *text);
STATION_REPORT_API int GetReportAttribute(int report, int attribute, double *value);
STATION_REPORT_API int GetReportAttribute(int report, int attribute, std::string *text);

// ---- text state ------------------------------------------------------------------
// Applies to what is appended after the call (text, new tables, image titles,
// footer fields when they are set). Defaults: Arial 10 pt, not bold, black
// on white, left.
enum Justify : int { kLeft = 0, kCentre = 1, kRight = 2 };
STATION_REPORT_API int SetTextFont(int report, const char *family);
STATION_REPORT_API int SetTextPointSize(int report, double points);
STATION_REPORT_API int SetTextBold(int report, int bold);
STATION_REPORT_API int SetTextColor(int report, int rgb);
STATION_REPORT_API int SetTextBgColor(int report, int rgb);
STATION_REPORT_API int SetTextJustify(int report, int justify);

// Text continues the current line; a new line ends it (or, on an empty line,
// leaves one line of the current font empty); a new page starts the next page.
STATION_REPORT_API int AppendText(int report, const char *text);
STATION_REPORT_API int AppendNewLine(int report);
STATION_REPORT_API int AppendNewPage(int report);

// ---- tables ------------------------------------------------------------------------
// A table of `columns` columns in the current font, open until the next
// table, text, break or image. Cells fill row by row: AppendTableCell writes
// the next cell with the current text colour, background and justification;
// NextTableCell leaves it empty. Column widths (1-based columns) are inches;
// unset columns share what the set ones leave of the printable width; a
// width of 0 is a narrow gap; a table wider than the printable width is
// scaled to fit it. Long texts wrap inside their cell, and a table that
// reaches the end of a page goes on on the next page between rows.
STATION_REPORT_API int AppendTable(int report, int columns);
STATION_REPORT_API int SetTableColumnWidth(int report, int column, double inches);
enum TableAttribute : int {
  kTableCellPadding = 1,  // inches left and right of a cell's text, default 0.02
  kTableLineColor = 2,    // the grid's colour, default black; kNoLines draws none
};
inline constexpr int kNoLines = -1;
STATION_REPORT_API int SetTableAttribute(int report, int attribute, double value);
STATION_REPORT_API int AppendTableCell(int report, const char *text);
STATION_REPORT_API int NextTableCell(int report);

// ---- images ------------------------------------------------------------------------
// A BMP or PNG file, read at once (the file may be overwritten afterwards),
// centred on its own line with the title printed below it as its caption in
// the current font; scaled down to the printable area when larger.
STATION_REPORT_API int AppendImage(int report, const char *path, const char *title);

// ---- printers ------------------------------------------------------------------------
// The name of the printer that writes PDF files, listed last.
inline constexpr const char *kPdfPrinterName = "PDF File";
// The system's printers in the system's order, then "PDF File".
STATION_REPORT_API std::vector<std::string> PrinterNames();
// The system's default printer; "PDF File" when the system has no printer.
STATION_REPORT_API std::string DefaultPrinterName();
// Lays the report out and prints `copies` copies on the printer; an empty
// name prints to "PDF File", which writes <station program folder>/Reports/
// Report_YYYYMMDD_HHMMSS_mmm.pdf (the folder made on first use; the file
// written beside and renamed into place).
STATION_REPORT_API int PrintReport(int report, const char *printer, int copies);

// ---- reading the document back ------------------------------------------------------------
struct TextStyle {
  std::string font = "Arial";
  double pointSize = 10;
  bool bold = false;
  int color = 0x000000;
  int bgColor = 0xFFFFFF;
  int justify = kLeft;
};
struct Cell {
  std::string text;
  int color = 0x000000;
  int bgColor = 0xFFFFFF;
  int justify = kLeft;
  bool empty = true;  // left by NextTableCell
};
struct Block {
  enum Kind { Text, NewLine, NewPage, Table, Image } kind = Text;
  TextStyle style;                       // Text, Table (its font), Image (its caption)
  std::string text;                      // Text; Image: the title
  int columns = 0;                       // Table
  std::vector<double> widths;            // Table: inches, -1 where unset
  double cellPadding = 0.02;             // Table
  int lineColor = 0x000000;              // Table
  std::vector<std::vector<Cell>> rows;   // Table
  std::string path;                      // Image: the file it was read from
  int width = 0, height = 0;             // Image: pixels
  std::shared_ptr<const void> pixels;    // Image: the picture as read, for the layout
};
struct Document {
  std::vector<Block> blocks;
  double margins[4] = {0.5, 0.5, 0.5, 0.5};  // left, right, top, bottom
  int orientation = 0;
  std::string footer[3];
  TextStyle footerStyle;
  // Filled when the report was printed:
  int pageCount = 0;
  std::string printer;
  int copies = 0;
  std::string pdfPath;  // "PDF File" only
};
STATION_REPORT_API int GetReportDocument(int report, Document *document);
// The last report printed (successfully or not), as it was when printed.
STATION_REPORT_API bool LastPrintedDocument(Document *document);

// ---- for tests ------------------------------------------------------------------------
// Replaces the system's printers (and default) by a list of names; printing on
// one of them lays the report out and counts its pages, with no output. An
// empty list with an empty default is a system without printers.
STATION_REPORT_API void SetTestPrinters(const std::vector<std::string> &names, const std::string &defaultName);
STATION_REPORT_API void UseSystemPrinters();
// Printing on this name fails with kErrPrint ("" for none).
STATION_REPORT_API void SetFailingPrinter(const std::string &name);
// The folder "PDF File" writes into ("" for the station folder's Reports).
STATION_REPORT_API void SetPdfFolder(const std::string &folder);
// The next NewReport fails with kErrCreate.
STATION_REPORT_API void FailNextReportCreation();
// The path of the last PDF file written, empty before the first.
STATION_REPORT_API std::string LastPdfPath();

}  // namespace report
