/*
 * Tests drive the report API end to end, reading the model back through GetReportDocument and
 * LastPrintedDocument. Each test gets a fresh temporary folder with a PDF folder inside it, an
 * empty test printer list and one new report, and TearDown undoes all of these because the report
 * state is process-wide. Printed PDFs are checked by running the pdftotext and pdftoppm
 * command-line tools through a shell, so those tools must be on the path for the PDF tests.
 */
#include "platform/report/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/win/time.h"

namespace {

namespace fs = std::filesystem;

// Returns the command's standard output, or "" if popen fails; standard error is not captured.
std::string Shell(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/report_test_XXXXXX";
    folder_ = mkdtemp(pattern);
    // The Reports subfolder does not exist yet, so printing must create it.
    report::SetPdfFolder(folder_ + "/Reports");
    // An empty test list leaves PDF File as the only printer and as the default.
    report::SetTestPrinters({}, "");
    ASSERT_EQ(report::NewReport(&r_), report::kOk);
  }
  void TearDown() override {
    report::DiscardReport(r_);
    report::SetPdfFolder("");
    report::SetFailingPrinter("");
    report::UseSystemPrinters();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  report::Document Doc() {
    report::Document d;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(report::GetReportDocument(r_, &d), report::kOk);
    return d;
  }
  // A BMP of w x h pixels in one colour.
  std::string Bitmap(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    // The path is fixed, so a second call overwrites the first picture.
    const std::string path = folder_ + "/picture.bmp";
    EXPECT_TRUE(img.save(QString::fromStdString(path), "BMP"));
    return path;
  }
  std::string PrintPdf() {
    // An empty printer name selects the PDF printer.
    EXPECT_EQ(report::PrintReport(r_, "", 1), report::kOk);
    return report::LastPdfPath();
  }

  std::string folder_;
  int r_ = 0;
};

TEST_F(Report, DocumentReadsBackAsAppended) {
  using report::Block;
  ASSERT_EQ(report::SetTextFont(r_, "Courier"), 0);
  report::SetTextPointSize(r_, 13);
  report::SetTextBold(r_, 1);
  report::SetTextJustify(r_, report::kCentre);
  ASSERT_EQ(report::AppendText(r_, "Title"), 0);
  report::AppendNewLine(r_);
  report::SetTextBold(r_, 0);
  report::SetTextJustify(r_, report::kLeft);
  ASSERT_EQ(report::AppendTable(r_, 3), 0);
  // A width of 0 counts as set, unlike the -1 default.
  ASSERT_EQ(report::SetTableColumnWidth(r_, 2, 0), 0);
  ASSERT_EQ(report::SetTableAttribute(r_, report::kTableCellPadding, 0.1), 0);
  ASSERT_EQ(report::SetTableAttribute(r_, report::kTableLineColor, 0x0000FF), 0);
  report::SetTextBgColor(r_, 0xC0C0C0);
  report::AppendTableCell(r_, "a");
  // Skips column 1, which stays empty with the default style.
  report::NextTableCell(r_);
  report::SetTextColor(r_, 0x0000FF);
  report::SetTextBgColor(r_, 0xFFFFFF);
  report::SetTextJustify(r_, report::kRight);
  report::AppendTableCell(r_, "b");
  // nextCell is 3 here, and 3 % 3 = 0 starts row 1.
  report::AppendTableCell(r_, "c");  // the second row
  report::AppendNewPage(r_);
  ASSERT_EQ(report::AppendImage(r_, Bitmap(40, 30, Qt::red).c_str(), "Caption"), 0);
  // The image was read: the file may go.
  fs::remove(folder_ + "/picture.bmp");

  const report::Document d = Doc();
  ASSERT_EQ(d.blocks.size(), 5u);
  EXPECT_EQ(d.blocks[0].kind, Block::Text);
  EXPECT_EQ(d.blocks[0].text, "Title");
  EXPECT_EQ(d.blocks[0].style.font, "Courier");
  EXPECT_EQ(d.blocks[0].style.pointSize, 13);
  EXPECT_TRUE(d.blocks[0].style.bold);
  EXPECT_EQ(d.blocks[0].style.justify, report::kCentre);
  EXPECT_EQ(d.blocks[1].kind, Block::NewLine);
  const Block &t = d.blocks[2];
  ASSERT_EQ(t.kind, Block::Table);
  EXPECT_EQ(t.columns, 3);
  EXPECT_EQ(t.widths, (std::vector<double>{-1, 0, -1}));
  EXPECT_EQ(t.cellPadding, 0.1);
  EXPECT_EQ(t.lineColor, 0x0000FF);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][0].text, "a");
  EXPECT_EQ(t.rows[0][0].bgColor, 0xC0C0C0);
  // Still the default 0, since SetTextColor came after "a" was written.
  EXPECT_EQ(t.rows[0][0].color, 0x000000);
  EXPECT_TRUE(t.rows[0][1].empty);
  EXPECT_EQ(t.rows[0][2].text, "b");
  EXPECT_EQ(t.rows[0][2].color, 0x0000FF);
  EXPECT_EQ(t.rows[0][2].justify, report::kRight);
  EXPECT_EQ(t.rows[1][0].text, "c");
  EXPECT_TRUE(t.rows[1][1].empty && t.rows[1][2].empty);
  EXPECT_EQ(d.blocks[3].kind, Block::NewPage);
  EXPECT_EQ(d.blocks[4].kind, Block::Image);
  EXPECT_EQ(d.blocks[4].text, "Caption");
  EXPECT_EQ(d.blocks[4].width, 40);
  EXPECT_EQ(d.blocks[4].height, 30);
  // A table closes with the next block: its cells need a new table.
  EXPECT_EQ(report::AppendTableCell(r_, "late"), report::kErrNoTable);

  ASSERT_EQ(report::ClearReport(r_), 0);
  EXPECT_TRUE(Doc().blocks.empty());
}

TEST_F(Report, SettingsAndErrors) {
  ASSERT_EQ(report::SetReportAttribute(r_, report::kAttrTopMargin, 0.62), 0);
  ASSERT_EQ(report::SetReportAttribute(r_, report::kAttrLeftMargin, 0.4), 0);
  report::SetTextFont(r_, "Arial");
  report::SetTextPointSize(r_, 8);
  ASSERT_EQ(report::SetReportAttribute(r_, report::kAttrFooterCentre, "Centre"), 0);
  // The footer kept its copy of the 8-point style.
  report::SetTextPointSize(r_, 20);  // later changes leave the footer's font
  const report::Document d = Doc();
  EXPECT_EQ(d.margins[2], 0.62);
  EXPECT_EQ(d.margins[0], 0.4);
  EXPECT_EQ(d.footer[1], "Centre");
  EXPECT_EQ(d.footerStyle.pointSize, 8);
  double v = 0;
  ASSERT_EQ(report::GetReportAttribute(r_, report::kAttrOrientation, &v), 0);
  EXPECT_EQ(v, 0);

  // The calls run in order while the array is built; none of them opens a table, so
  // SetTableColumnWidth finds none.
  struct Case {
    int result;
    int expected;
  } cases[] = {
      {report::SetReportAttribute(r_, 99, 1.0), report::kErrBadValue},
      {report::SetReportAttribute(r_, report::kAttrLeftMargin, -1.0), report::kErrBadValue},
      {report::SetReportAttribute(r_, report::kAttrLeftMargin, "text"), report::kErrBadValue},
      {report::SetTextPointSize(r_, 0), report::kErrBadValue},
      {report::SetTextColor(r_, 0x1000000), report::kErrBadValue},
      {report::AppendTable(r_, 0), report::kErrBadValue},
      {report::SetTableColumnWidth(r_, 1, 1.0), report::kErrNoTable},
      {report::AppendImage(r_, (folder_ + "/missing.bmp").c_str(), "x"), report::kErrImage},
      {report::AppendText(r_ + 1000, "x"), report::kErrBadHandle},
      {report::PrintReport(r_, "No Such Printer", 1), report::kErrNoPrinter},
      {report::PrintReport(r_, "", 0), report::kErrBadValue},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;

  report::FailNextReportCreation();
  int other = 7;
  EXPECT_EQ(report::NewReport(&other), report::kErrCreate);
  // The out value is zeroed even though creation failed.
  EXPECT_EQ(other, 0);
  ASSERT_EQ(report::NewReport(&other), report::kOk);  // only the next one fails
  EXPECT_EQ(report::DiscardReport(other), 0);
  EXPECT_EQ(report::DiscardReport(other), report::kErrBadHandle);
}

TEST_F(Report, PrintersEndWithPdfFileWhichIsTheDefaultWithoutOthers) {
  // With no test printers listed, PDF File is both the whole list and the default.
  EXPECT_EQ(report::PrinterNames(), std::vector<std::string>{"PDF File"});
  EXPECT_EQ(report::DefaultPrinterName(), "PDF File");
  report::SetTestPrinters({"Office", "Lab HP"}, "Lab HP on host");
  EXPECT_EQ(report::PrinterNames(), (std::vector<std::string>{"Office", "Lab HP", "PDF File"}));
  // The default name is not in the list and is still returned as it was set.
  EXPECT_EQ(report::DefaultPrinterName(), "Lab HP on host");

  report::AppendText(r_, "x");
  ASSERT_EQ(report::PrintReport(r_, "Office", 2), report::kOk);
  report::Document printed;
  ASSERT_TRUE(report::LastPrintedDocument(&printed));
  EXPECT_EQ(printed.printer, "Office");
  EXPECT_EQ(printed.copies, 2);
  // Test printers only lay the document out: one text line gives one page and no PDF path.
  EXPECT_EQ(printed.pageCount, 1);
  EXPECT_TRUE(printed.pdfPath.empty());

  report::SetFailingPrinter("Lab HP");
  // The failed attempt is still recorded with its printer name.
  EXPECT_EQ(report::PrintReport(r_, "Lab HP", 1), report::kErrPrint);
  ASSERT_TRUE(report::LastPrintedDocument(&printed));
  EXPECT_EQ(printed.printer, "Lab HP");
}

TEST_F(Report, PdfHoldsTextFooterOnEveryPageTableAndCaption) {
  report::SetTextFont(r_, "Arial");
  report::SetTextPointSize(r_, 8);
  report::SetReportAttribute(r_, report::kAttrFooterLeft, report::kShortDateToken);
  report::SetReportAttribute(r_, report::kAttrFooterCentre, "Orvane");
  report::SetReportAttribute(r_, report::kAttrFooterRight, report::kPageNofMToken);
  report::SetTextPointSize(r_, 13);
  report::SetTextJustify(r_, report::kCentre);
  report::AppendText(r_, "Measurement Report");
  report::AppendNewLine(r_);
  report::SetTextPointSize(r_, 10);
  report::AppendTable(r_, 2);
  report::SetTableColumnWidth(r_, 1, 1.5);
  report::SetTableColumnWidth(r_, 2, 1.5);
  report::SetTextBgColor(r_, 0xC0C0C0);
  report::AppendTableCell(r_, "nm");
  report::AppendTableCell(r_, "value");
  report::SetTextBgColor(r_, 0xFFFFFF);
  // 80 rows at 10 points force a page break, so the footer checks cover more than one page.
  for (int i = 0; i < 80; ++i) {
    report::SetTextColor(r_, 0x000000);
    report::AppendTableCell(r_, std::to_string(400 + i).c_str());
    report::SetTextColor(r_, 0x0000FF);
    report::AppendTableCell(r_, (std::string(1, 'v') += std::to_string(i)).c_str());
  }
  report::SetTextColor(r_, 0x000000);
  ASSERT_EQ(report::AppendImage(r_, Bitmap(300, 200, QColor(0, 160, 0)).c_str(), "Spectral Plot"), 0);

  const std::string pdf = PrintPdf();
  ASSERT_TRUE(fs::exists(pdf)) << pdf;
  EXPECT_EQ(fs::path(pdf).parent_path(), fs::path(folder_ + "/Reports"));
  // No _2 suffix is expected, since this is the only PDF in a fresh folder.
  EXPECT_TRUE(std::regex_match(fs::path(pdf).filename().string(), std::regex(R"(Report_\d{8}_\d{6}_\d{3}\.pdf)")));
  report::Document printed;
  ASSERT_TRUE(report::LastPrintedDocument(&printed));
  EXPECT_EQ(printed.pdfPath, pdf);
  ASSERT_GE(printed.pageCount, 2);

  const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  // The short-date footer is expected as month/day/year without zero padding, read from the same
  // clock.
  const std::string date = std::to_string(t.wMonth) + "/" + std::to_string(t.wDay) + "/" + std::to_string(t.wYear);
  for (const char *s : {"Measurement Report", "nm", "value", "400", "v79", "479", "Spectral Plot", "Orvane"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  EXPECT_NE(text.find(date), std::string::npos);
  for (int p = 1; p <= printed.pageCount; ++p) {
    // Each page is extracted alone, so "Page p of M" must be printed on that very page.
    const std::string page = Shell("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -");
    EXPECT_NE(page.find("Page " + std::to_string(p) + " of " + std::to_string(printed.pageCount)), std::string::npos)
        << "page " << p;
  }
  

  // The first page as a picture: the grey header cells and the blue values.
  Shell("pdftoppm -r 60 -f 1 -l 1 -png '" + pdf + "' '" + folder_ + "/page'");
  QImage page(QString::fromStdString(folder_ + "/page-1.png"));
  // pdftoppm pads page numbers to the width of the page count, so both spellings are tried.
  if (page.isNull()) page.load(QString::fromStdString(folder_ + "/page-01.png"));
  ASSERT_FALSE(page.isNull());
  int grey = 0, blue = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      // Pixels within 3 of 192 in every channel match the 0xC0C0C0 background of the header cells.
      if (std::abs(c.red() - 192) < 4 && std::abs(c.green() - 192) < 4 && std::abs(c.blue() - 192) < 4) ++grey;
      if (c.blue() > 150 && c.red() < 100 && c.green() < 100) ++blue;
    }
  EXPECT_GT(grey, 200);
  EXPECT_GT(blue, 20);
  // No part file stays beside the report.
  for (const auto &e : fs::directory_iterator(folder_ + "/Reports")) EXPECT_EQ(e.path().extension(), ".pdf");
}

TEST_F(Report, WideTableIsScaledIntoThePrintableWidth) {
  report::SetReportAttribute(r_, report::kAttrLeftMargin, 0.5);
  report::SetReportAttribute(r_, report::kAttrRightMargin, 0.5);
  report::AppendTable(r_, 3);
  // 3 × 5 = 15 inches requested on a printable width of 8.5 − 0.5 − 0.5 = 7.5 inches.
  for (int c = 1; c <= 3; ++c) report::SetTableColumnWidth(r_, c, 5.0);  // 15 inches on 7.5
  report::AppendTableCell(r_, "left");
  report::AppendTableCell(r_, "middle");
  report::SetTextJustify(r_, report::kRight);
  report::AppendTableCell(r_, "RIGHTEDGE");
  const std::string pdf = PrintPdf();
  const std::string boxes = Shell("pdftotext -bbox '" + pdf + "' -");
  // The -bbox output gives word boxes in points; the regex captures xMin and xMax of the
  // right-justified word.
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">RIGHTEDGE</word>)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(boxes, m, word)) << boxes;
  const double xMax = std::stod(m[2]);
  // At 72 points per inch the right margin starts at 576. Being above 504 shows the last column
  // reaches the right side of the scaled table.
  EXPECT_LT(xMax, 8.0 * 72);  // inside the right margin of a 8.5-inch page
  EXPECT_GT(xMax, 7.0 * 72);  // and at the right of the scaled table
}

}  // namespace
