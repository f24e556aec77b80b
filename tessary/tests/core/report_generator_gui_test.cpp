/*
 * Tests the report generator from its input panel through to the printed document. SetUp starts a
 * scripted interface with two test printers and loads the analysis settings panel and a plot
 * panel. It then clears the hand-over and reads the input panel's handle, and sets every box and
 * switch to a known value. Most tests hand over a spectrum and an analysis as the
 * spectroradiometer would, queue one answer per expected popup, and press Print Report. They then
 * check the last printed document's tables, images and page count, the PDF text through pdftotext,
 * a rendered page through pdftoppm, or the ReportSettings.txt file. The generator's source, input
 * and panel are shared module state, so TearDown closes each panel and diagram that SetUp or a
 * test opened.
 */
#include "reports/report_generator.h"

#include "analysis_settings.h"
#include "analysissettings.h"
#include "cie1931_diagram.h"
#include "report_test.h"
#include "reportgeneratorinput.h"
#include "workspace.h"
#include "workspace/workspace_main.h"

#include "platform/report/report.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

#include "kvmath/unit_types.h"

#include "popup_answers.h"
#include "scripted_ui.h"
#include "test_clock.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using popup_test::Popup;
using popup_test::Popups;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs a shell command and returns everything it wrote to standard output, or an empty string when
// popen fails; the PDF checks use it for pdftotext and pdftoppm.
std::string Shell(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The command's exit status is not examined, so a command that fails shows up only as empty or
  // short output in the caller's search.
  pclose(p);
  return out;
}

// Parallel arrays of wavelengths and values; n() counts the wavelengths, so both arrays must be
// filled to the same length before their data() pointers are handed over.
struct Spectrum {
  std::vector<float> wl, v;
  int n() const { return static_cast<int>(wl.size()); }
};

// `count` points from 380 nm at 1-nm steps, a smooth positive curve.
Spectrum Curve(int count, float base = 10.0f) {
  // For example Curve(401) spans 380 to 780 nm, which is how the data pages end on "780.0", and
  // its first value is exactly base, printed "10.000".
  Spectrum s;
  for (int i = 0; i < count; ++i) {
    s.wl.push_back(380.0f + static_cast<float>(i));
    // sin(i/30) keeps every value within base plus or minus 5, so with the default base all values
    // lie between 5 and 15 and print in fixed notation unless a test writes a zero in.
    s.v.push_back(base + 5.0f * std::sin(static_cast<float>(i) / 30.0f));
  }
  return s;
}

// Position of "PDF File" in the printer ring, after the two test printers SetUp installs; the ring
// test checks this order.
constexpr int kPdfIndex = 2;  // "Office", "Lab HP", "PDF File"

class ReportGeneratorGui : public ::testing::Test {
 protected:
  // ReportGeneratorCollectUserInput reads ReportSettings.txt (the ring test relies on that), so
  // the boxes and switches are set only after it runs.
  void SetUp() override {
    StartScriptedUserInterface();
    // The ring test expects "Lab HP", index 1, to be selected when no settings file stores an
    // index.
    report::SetTestPrinters({"Office", "Lab HP"}, "Lab HP on host");
    // With no PDF folder given, the 401-point test expects the PDF under the program folder's
    // Reports directory.
    report::SetPdfFolder("");
    report::SetFailingPrinter("");
    // Places the diagram's background picture at the path kCIEBackgroundPicture names, which the
    // CIE plot tests need.
    fs::copy_file(TESSARY_CIE_PICTURE, kCIEBackgroundPicture);
    // Selection reads this panel's handle through returnAnalysisSetupPanelHandle, so the panel
    // must be loaded first.
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    // This graph is what HandOver passes as the producer's graph, and the tests that drop it
    // expect a plot error.
    plot_ = ui::LoadPanel(0, "ReportTest.uir", PLOTPNL);
    ASSERT_GT(plot_, 0);
    // Source 0, an empty input, zero plot handles and a collect with no data make each test start
    // without a hand-over.
    ReportGeneratorSetSource(0);
    ReportGeneratorSetInput("", 0, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    ReportGeneratorSetSpectralPlotHandles(0, 0, 0, 0);
    ReportGeneratorCollectUserInput(0, 0);
    // The input panel handle is read only after the collect call above.
    panel_ = ReportGeneratorInputPanel();
    ASSERT_GT(panel_, 0);
    for (int box : {REPORTINPU_CUSTOMERNAME, REPORTINPU_TESTERMODEL, REPORTINPU_DUT, REPORTINPU_TESTAGENCY,
                    REPORTINPU_TESTEQUIPMENT, REPORTINPU_NOTES, REPORTINPU_TESTENGINEER})
      ui::ResetTextBox(panel_, box, "");
    // Room values and the CIE plot off, spectral data and plot on: the print tests start from this
    // state and switch off what they do not check.
    for (int c : {REPORTINPU_CHKROOMTEMP, REPORTINPU_CHKHUMIDITY, REPORTINPU_CIEPLOT}) ui::SetCtrlVal(panel_, c, 0);
    for (int c : {REPORTINPU_SPECTRALDATA, REPORTINPU_SPECTRALPLOT}) ui::SetCtrlVal(panel_, c, 1);
    // All analysis switches off, so a report shows only the rows that do not depend on a switch
    // until a test turns some on.
    Selection({});
    // Popups() then lists only the popups the test itself causes.
    ui::ClearPopupLog();
  }
  // Closes what SetUp and the tests opened, and returns to the system printers before the scripted
  // interface stops.
  void TearDown() override {
    ui::HidePanel(panel_);
    ui::DiscardPanel(plot_);
    CIEDiagramClose();
    AnalysisSetup_ClosePanel();
    report::UseSystemPrinters();
    StopScriptedUserInterface();
  }

  // The analysis settings with only these check boxes on.
  void Selection(std::initializer_list<int> on) {
    // Every listed switch is cleared first, so the rows a test sees depend on its own list alone.
    const int p = returnAnalysisSetupPanelHandle();
    for (int c : {SETANALPNL_DATETIME, SETANALPNL_DUT, SETANALPNL_CRI, SETANALPNL_CCT, SETANALPNL_DUV,
                  SETANALPNL_COLORFIDELITY, SETANALPNL_GAMUTAREAINDEX, SETANALPNL_PEAKWL, SETANALPNL_CENTROIDWL,
                  SETANALPNL_DOMINANTWL, SETANALPNL_COLORPURITY, SETANALPNL_FWHM, SETANALPNL_CIE1931DEG2,
                  SETANALPNL_CIE1931DEG10, SETANALPNL_CIE1976UCS, SETANALPNL_LUVLABOBSERVER, SETANALPNL_CIE1976LUV,
                  SETANALPNL_CIE1976LAB, SETANALPNL_TRISTXYZ, SETANALPNL_PHOTONFLUX, SETANALPNL_INTEGRATIONTIME,
                  SETANALPNL_CHKTEMPERATURE})
      ui::SetCtrlVal(p, c, 0);
    for (int c : on) ui::SetCtrlVal(p, c, 1);
  }

  // A hand-over as the spectroradiometer makes it, with the producer's graph.
  void HandOver(const Spectrum &s, const ScanAnalysis &a, const char *date = "2026-12-17 09:30:00") {
    // Integration time 125.5 and sample temperature 0 given here are what the golden rows print as
    // "125.5000" and "0.0000".
    const int words[3] = {0, 0, 0};
    // Source 1 marks the spectroradiometer as producer. After the collect the File menu and room
    // boxes are dimmed, as the menu test checks.
    ReportGeneratorSetSource(1);
    ReportGeneratorSetInput(date, 125.5f, 0, s.wl.data(), s.v.data(), s.n(), &a, 4, words, plot_, PLOTPNL_GRAPH);
    ReportGeneratorCollectUserInput(1, 1);
    // Selects the PDF printer so that Print writes a file the tests can read back.
    ui::SetCtrlIndex(panel_, REPORTINPU_PRINTER, kPdfIndex);
  }

  // Print Report, answering the popups it shows.
  report::Document Print(int popups = 1) {
    // Queues one "1" answer per expected popup before pressing Print Report. A report that also
    // shows an error needs two, hence Print(2).
    for (int i = 0; i < popups; ++i) ui::AppendPopupAnswer({1, {}, {}});
    ui::OperateCtrl(panel_, REPORTINPU_PRINTREPORT, 0);
    report::Document d;
    // EXPECT rather than ASSERT because a helper that returns a value cannot use ASSERT; a missing
    // document then fails the test and yields an empty one.
    EXPECT_TRUE(report::LastPrintedDocument(&d));
    return d;
  }

  // The pointers refer to blocks inside d, so the document must outlive them; the tests keep it as
  // a local const.
  static std::vector<const report::Block *> Tables(const report::Document &d) {
    std::vector<const report::Block *> out;
    for (const auto &b : d.blocks)
      if (b.kind == report::Block::Table) out.push_back(&b);
    return out;
  }
  // The analysis table (the second table) as label/value pairs in reading order.
  static Pairs AnalysisRows(const report::Document &d) {
    Pairs out;
    const auto tables = Tables(d);
    EXPECT_GE(tables.size(), 2u);
    // Returning an empty list lets the caller's comparison fail as well instead of indexing a
    // missing table.
    if (tables.size() < 2) return out;
    for (const auto &row : tables[1]->rows)
      for (int c : {0, 3})
        if (!row[c].empty) out.emplace_back(row[c].text, row[c + 1].text);
    return out;
  }
  // Spectral data tables are the only ones with eight columns: four wavelength/value pairs per
  // row.
  static std::vector<const report::Block *> DataTables(const report::Document &d) {
    std::vector<const report::Block *> out;
    for (const auto *t : Tables(d))
      if (t->columns == 8) out.push_back(t);
    return out;
  }
  // Extracts just one page, with -layout keeping the columns on their lines, and writes it to
  // standard output.
  static std::string PageText(const std::string &pdf, int page) {
    const std::string p = std::to_string(page);
    return Shell("pdftotext -layout -f " + p + " -l " + p + " '" + pdf + "' -");
  }

  // Program() names the program folder in which the reports directory and temp.bmp are expected.
  TestFolder folder_;
  int panel_ = 0, plot_ = 0;
};

ScanAnalysis Irradiance() {
  ScanAnalysis a{};
  a.valid = 1;
  a.unitType = 1;
  a.integral = 123.456f;
  a.illuminance[0] = 12.34f;
  a.illuminance[1] = 132.8f;
  a.purity = 0.4567f;
  a.fwhm = 98.76f;
  a.peakWavelength = 555.5f;
  a.dominantWavelength = 575.25f;
  a.centroidWavelength = 560.1234f;
  a.xyz[0] = 0.44757f, a.xyz[1] = 0.4075f;
  a.xyz10[0] = 0.45117f, a.xyz10[1] = 0.40594f;
  a.uvPrime[0] = 0.2560f, a.uvPrime[1] = 0.5243f;
  a.Luv[0] = 100, a.Luv[1] = 1.5f, a.Luv[2] = 2.5f;
  a.Luv10[0] = 100, a.Luv10[1] = 3.5f, a.Luv10[2] = 4.5f;
  a.Lab[0] = 100, a.Lab[1] = -1.25f, a.Lab[2] = 6.75f;
  a.Lab10[0] = 100, a.Lab10[1] = -2.25f, a.Lab10[2] = 7.75f;
  a.XYZ[0] = 109.85f, a.XYZ[1] = 100, a.XYZ[2] = 35.585f;
  a.cri.Ra = 99.6f;
  a.cct.cct = 2856.4f;
  a.cct.signedDistance = 0.0012f;
  a.photonValue = 3.2e-5f;
  a.gamutRg = 100.5f;
  a.fidelityRf = 99.25f;
  return a;
}

// Checks the ring's labels and which item the settings file's "Printer Index" line selects.
TEST_F(ReportGeneratorGui, PrinterRingListsPrintersAndKeepsTheDefaultUnlessAnIndexIsStored) {
  std::vector<std::string> labels;
  int n = 0;
  ASSERT_EQ(ui::GetNumListItems(panel_, REPORTINPU_PRINTER, &n), 0);
  for (int i = 0; i < n; ++i) {
    std::string l;
    ui::GetLabelFromIndex(panel_, REPORTINPU_PRINTER, i, &l);
    labels.push_back(l);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Office", "Lab HP", "PDF File"}));
  auto selected = [&] {
    int index = -1;
    ui::GetCtrlIndex(panel_, REPORTINPU_PRINTER, &index);
    return index;
  };
  // No settings file yet, so the test printers' default stays selected.
  EXPECT_EQ(selected(), 1);
  struct Case {
    const char *file;
    int expected;
  } cases[] = {
      {"1   ; Spectral Data\r\n", 1},      // no index stored: the default stays
      {"7    ; Printer Index\r\n", 1},     // not an item: the default stays
      {"2    ; Printer Index\r\n", 2},
      {"0    ; Printer Index\r\n", 0},
  };
  for (const Case &c : cases) {
    // Each case replaces the whole file, so a case sees only its own line. An index of 7, past the
    // three items, is ignored like a missing one.
    WriteFile("ReportSettings.txt", c.file);
    ReportGeneratorCollectUserInput(0, 0);
    EXPECT_EQ(selected(), c.expected) << c.file;
  }
}

// Checks which controls are dimmed before a hand-over, after one, and when the panel is opened
// again.
TEST_F(ReportGeneratorGui, FileMenuOnlyBeforeAHandOverAndPrintReportOnlyWithData) {
  const int bar = ui::GetPanelMenuBar(panel_);
  auto dimmed = [&](int control) {
    int d = -1;
    ui::GetCtrlAttribute(panel_, control, ui::Attr::Dimmed, &d);
    return d;
  };
  auto menuDimmed = [&] {
    int d = -1;
    ui::GetMenuBarAttribute(bar, MENUBAR_FILE, ui::Attr::Dimmed, &d);
    return d;
  };
  // Opened from the spectroradiometer's menu before any hand-over.
  ReportGeneratorInput(0, 0, nullptr, 0);
  EXPECT_EQ(menuDimmed(), 0);
  EXPECT_EQ(dimmed(REPORTINPU_PRINTREPORT), 1);
  EXPECT_EQ(dimmed(REPORTINPU_ROOMTEMPERATURE), 0);
  // Source 2 with no data still undims Print Report.
  ReportGeneratorCollectUserInput(2, 0);  // the NVIS measurement window prints without data
  EXPECT_EQ(dimmed(REPORTINPU_PRINTREPORT), 0);

  HandOver(Curve(10), Irradiance());
  // After a hand-over the File menu and both room boxes are dimmed, and the test date box shows
  // the handed-over date.
  EXPECT_EQ(menuDimmed(), 1);
  EXPECT_EQ(dimmed(REPORTINPU_PRINTREPORT), 0);
  EXPECT_EQ(dimmed(REPORTINPU_ROOMTEMPERATURE), 1);
  EXPECT_EQ(dimmed(REPORTINPU_ROOMHUMIDITY), 1);
  std::string date;
  ui::GetTextBoxLine(panel_, REPORTINPU_TESTDATE, 0, &date);
  EXPECT_EQ(date, "2026-12-17 09:30:00");
  // Opening from the menu again dims Print Report though data was handed over, and leaves the File
  // menu dimmed.
  ReportGeneratorInput(0, 0, nullptr, 0);
  EXPECT_EQ(menuDimmed(), 1);
  EXPECT_EQ(dimmed(REPORTINPU_PRINTREPORT), 1);
}

// A second SetInput replaces every value of the first; -1 plot handles keep the earlier graph.
TEST_F(ReportGeneratorGui, SecondHandOverReplacesDataAndKeepsTheGraphOnMinusOne) {
  HandOver(Curve(10), Irradiance());
  ScanAnalysis second{};
  second.unitType = 4;
  const Spectrum s = Curve(5, 100);
  // An 80-character date is cut to 63 characters, as the check below shows.
  const std::string longDate(80, 'd');
  ReportGeneratorSetInput(longDate.c_str(), 7, 21.5f, s.wl.data(), s.v.data(), s.n(), &second, 0, nullptr, -1, -1);
  EXPECT_EQ(ReportGeneratorPointCount(), 5);
  EXPECT_EQ(ReportGeneratorValues()[0], s.v[0]);
  EXPECT_EQ(ReportGeneratorAnalysis().unitType, 4);
  EXPECT_EQ(std::string(ReportGeneratorDateText()), std::string(63, 'd'));
  EXPECT_EQ(ReportGeneratorIntegrationTime(), 7.0f);
  EXPECT_EQ(ReportGeneratorSampleTemperature(), 21.5f);
  int panel = 0, graph = 0;
  ReportGeneratorPlotGraph(&panel, &graph);
  EXPECT_EQ(panel, plot_);
  EXPECT_EQ(graph, PLOTPNL_GRAPH);
  // No array: no data.
  ReportGeneratorSetInput("x", 0, 0, nullptr, s.v.data(), s.n(), &second, 0, nullptr, -1, 0);
  EXPECT_EQ(ReportGeneratorPointCount(), 0);
  ReportGeneratorPlotGraph(&panel, &graph);
  EXPECT_EQ(panel, plot_);
}

// Checks the file Close writes byte for byte, then that LoadReportSettings puts each value back
// into its own box.
TEST_F(ReportGeneratorGui, SettingsFileIsTheGoldenFileAndReadsBackIntoItsOwnBoxes) {
  // A UTC zone and a stepped clock fix the date line in the file's header.
  UtcZone utc;
  SteppedClock clock(2026, 3, 7, 8, 0, 0);
  ui::SetCtrlVal(panel_, REPORTINPU_SPECTRALDATA, 1);
  ui::SetCtrlVal(panel_, REPORTINPU_SPECTRALPLOT, 0);
  ui::SetCtrlVal(panel_, REPORTINPU_CIEPLOT, 1);
  ui::SetCtrlVal(panel_, REPORTINPU_CHKROOMTEMP, 1);
  ui::SetCtrlVal(panel_, REPORTINPU_ROOMTEMPERATURE, 23.25);
  ui::SetCtrlVal(panel_, REPORTINPU_CHKHUMIDITY, 0);
  ui::SetCtrlVal(panel_, REPORTINPU_ROOMHUMIDITY, 45.0);
  ui::ResetTextBox(panel_, REPORTINPU_TESTERMODEL, "RT-9");
  ui::ResetTextBox(panel_, REPORTINPU_TESTEQUIPMENT, "Goniometer 2");
  ui::ResetTextBox(panel_, REPORTINPU_CUSTOMERNAME, "Acme Signs");
  ui::ResetTextBox(panel_, REPORTINPU_TESTAGENCY, "City Lab");
  ui::ResetTextBox(panel_, REPORTINPU_TESTENGINEER, "J. Doe");
  // A value holding " ; " and other labels' names must still read back whole into the DUT box.
  ui::ResetTextBox(panel_, REPORTINPU_DUT, "Sign ; Notes ; Test Agency");
  // Only the first line of a multi-line box is stored, as "First line    ; Notes" below shows.
  ui::ResetTextBox(panel_, REPORTINPU_NOTES, "First line\nsecond line");
  // The test date is never written to the file.
  ui::ResetTextBox(panel_, REPORTINPU_TESTDATE, "never stored");
  ui::SetCtrlIndex(panel_, REPORTINPU_PRINTER, 0);
  ASSERT_EQ(ReportGeneratorClose(), 1);
  // CRLF endings throughout; numbers are followed by three spaces, text by four, then "; " and the
  // label; doubles use six decimals.
  const std::string golden =
      "; -------------------------------------------   DO NOT UPDATE THIS FILE  "
      "-------------------------------------------\r\n"
      "\r\n"
      "; Software Settings\r\n"
      "; 3/7/2026\r\n"
      "\r\n"
      "; SW Version\r\n"
      "\r\n"
      "\r\n"
      "; ---------      Report Generator      --------\r\n"
      "1   ; Spectral Data\r\n"
      "0   ; Plot Data\r\n"
      "1   ; CIE Plot\r\n"
      "1   ; Include Room Temperature\r\n"
      "23.250000   ; Room Temperature\r\n"
      "0   ; Include Room Humidity\r\n"
      "45.000000   ; Room Humidity\r\n"
      "RT-9    ; Tester Model\r\n"
      "Goniometer 2    ; Tester Equipment\r\n"
      "Acme Signs    ; Customer Name\r\n"
      "City Lab    ; Test Agency\r\n"
      "J. Doe    ; Test Engineer\r\n"
      "Sign ; Notes ; Test Agency    ; Device Under Test\r\n"
      "First line    ; Notes\r\n"
      "0    ; Printer Index\r\n"
      "\r\n"
      "\r\n"
      "Any value removed from this file will default to the program default value\r\n"
      "\r\n"
      "; -------------------------------------------   DO NOT UPDATE THIS FILE  "
      "-------------------------------------------\r\n";
  EXPECT_EQ(ReadFile("ReportSettings.txt"), golden);

  // Everything else changed, then read back.
  for (int c : {REPORTINPU_SPECTRALDATA, REPORTINPU_CIEPLOT, REPORTINPU_CHKROOMTEMP}) ui::SetCtrlVal(panel_, c, 0);
  ui::SetCtrlVal(panel_, REPORTINPU_ROOMTEMPERATURE, 0.0);
  for (int box : {REPORTINPU_TESTERMODEL, REPORTINPU_TESTAGENCY, REPORTINPU_DUT, REPORTINPU_NOTES})
    ui::ResetTextBox(panel_, box, "changed");
  ui::SetCtrlIndex(panel_, REPORTINPU_PRINTER, 2);
  // Returns 1 when the file was read; without a file it returns -1 and leaves the controls as they
  // are.
  ASSERT_EQ(LoadReportSettings(), 1);
  auto box = [&](int control) {
    std::string text;
    ui::GetCtrlVal(panel_, control, &text);
    return text;
  };
  int v = 0;
  ui::GetCtrlVal(panel_, REPORTINPU_CIEPLOT, &v);
  EXPECT_EQ(v, 1);
  double t = 0;
  ui::GetCtrlVal(panel_, REPORTINPU_ROOMTEMPERATURE, &t);
  EXPECT_DOUBLE_EQ(t, 23.25);
  EXPECT_EQ(box(REPORTINPU_TESTERMODEL), "RT-9");
  EXPECT_EQ(box(REPORTINPU_TESTAGENCY), "City Lab");
  EXPECT_EQ(box(REPORTINPU_DUT), "Sign ; Notes ; Test Agency");
  EXPECT_EQ(box(REPORTINPU_NOTES), "First line");
  int index = -1;
  ui::GetCtrlIndex(panel_, REPORTINPU_PRINTER, &index);
  EXPECT_EQ(index, 0);
  // Without a file the controls stay.
  fs::remove("ReportSettings.txt");
  EXPECT_EQ(LoadReportSettings(), -1);
  EXPECT_EQ(box(REPORTINPU_NOTES), "First line");
}

// 401 points print as data tables of 200, 200 and 1 point after the information page, so the
// document has 4 pages.
TEST_F(ReportGeneratorGui, MeasurementReportOf401PointsPrintsThreeDataPagesAsAPdf) {
  ui::ResetTextBox(panel_, REPORTINPU_NOTES, "Only this line\nnot this one");
  ui::ResetTextBox(panel_, REPORTINPU_CUSTOMERNAME, "Acme Signs");
  Selection({SETANALPNL_PEAKWL});
  ScanAnalysis a = Irradiance();
  HandOver(Curve(401), a);
  const report::Document d = Print();
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Report Library", "Report printed successfully!"}}));
  EXPECT_EQ(d.printer, "PDF File");
  EXPECT_EQ(d.copies, 1);
  ASSERT_EQ(d.pageCount, 4);
  ASSERT_FALSE(d.pdfPath.empty());
  EXPECT_EQ(fs::path(d.pdfPath).parent_path(), fs::path(folder_.Program()) / "Reports");
  // The testing information: the first line of each box.
  const auto tables = Tables(d);
  ASSERT_GE(tables.size(), 2u);
  // The information table has 8 rows, from the test date down to the notes, and each box
  // contributes only its first line.
  ASSERT_EQ(tables[0]->rows.size(), 8u);
  EXPECT_EQ(tables[0]->rows[0][0].text, "Test Date");
  EXPECT_EQ(tables[0]->rows[0][1].text, "2026-12-17 09:30:00");
  EXPECT_EQ(tables[0]->rows[1][1].text, "Acme Signs");
  EXPECT_EQ(tables[0]->rows[7][0].text, "Notes");
  EXPECT_EQ(tables[0]->rows[7][1].text, "Only this line");
  // Data pages of 200, 200 and 1 points: 50 rows and the header, then 1.
  const auto data = DataTables(d);
  ASSERT_EQ(data.size(), 3u);
  // Each data table has a header and 50 rows of four pairs, so 200 points. Points run down a
  // column pair before moving right: row r, pair k holds point 50k + r - 1 of the page.
  EXPECT_EQ(data[0]->rows.size(), 51u);
  EXPECT_EQ(data[1]->rows.size(), 51u);
  ASSERT_EQ(data[2]->rows.size(), 2u);
  EXPECT_EQ(data[0]->rows[1][0].text, "380.0");
  EXPECT_EQ(data[0]->rows[1][2].text, "430.0");  // the second pair starts 50 points on
  // Row 50, pair 3 (column 6): 380 + 3*50 + 49 = 579. The second table starts at 580 and ends at
  // 779, and the third holds only point 400, 780 nm.
  EXPECT_EQ(data[0]->rows[50][6].text, "579.0");
  EXPECT_EQ(data[2]->rows[1][0].text, "780.0");
  EXPECT_TRUE(data[2]->rows[1][2].empty);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(data[0]->rows[0][k].text, k % 2 ? "value" : "nm");
    // 0xC0C0C0 is the grey that the pixel count below looks for.
    EXPECT_EQ(data[0]->rows[0][k].bgColor, 0xC0C0C0);
  }
  // Values are blue (0x0000FF) with three decimals; the first value of the curve is 10.
  EXPECT_EQ(data[0]->rows[1][1].color, 0x0000FF);
  EXPECT_EQ(data[0]->rows[1][1].text, "10.000");
  bool image = false;
  for (const auto &b : d.blocks) image |= b.kind == report::Block::Image && b.text == "Spectral Plot";
  EXPECT_TRUE(image);

  const std::string first = PageText(d.pdfPath, 1);
  for (const char *s : {"Measurement Report", "Test Date", "Acme Signs", "Only this line", "Peak Wl (nm)",
                        "555.5", "Spectral Plot", "Orvane", "Page 1 of 4"})
    EXPECT_NE(first.find(s), std::string::npos) << s;
  // The notes' second line must not reach the PDF.
  EXPECT_EQ(first.find("not this one"), std::string::npos);
  EXPECT_NE(PageText(d.pdfPath, 2).find("579.0"), std::string::npos);
  EXPECT_NE(PageText(d.pdfPath, 3).find("779.0"), std::string::npos);
  const std::string last = PageText(d.pdfPath, 4);
  EXPECT_NE(last.find("780.0"), std::string::npos);
  EXPECT_EQ(last.find("779.0"), std::string::npos);
  EXPECT_NE(last.find("Page 4 of 4"), std::string::npos);

  // A data page as a picture: grey header cells and blue values.
  Shell("pdftoppm -r 60 -f 2 -l 2 -png '" + d.pdfPath + "' page");
  QImage page("page-2.png");
  ASSERT_FALSE(page.isNull());
  int grey = 0, blue = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      // Counts pixels within 4 of 192 on every channel as header grey, and strongly blue pixels as
      // value text.
      if (std::abs(c.red() - 192) < 4 && std::abs(c.green() - 192) < 4 && std::abs(c.blue() - 192) < 4) ++grey;
      if (c.blue() > 150 && c.red() < 100 && c.green() < 100) ++blue;
    }
  EXPECT_GT(grey, 300);
  EXPECT_GT(blue, 300);
  // The panel is hidden, the report discarded, the settings written.
  int visible = 1;
  ui::GetPanelAttribute(panel_, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 0);
  EXPECT_TRUE(fs::exists("ReportSettings.txt"));
  EXPECT_TRUE(fs::exists(folder_.Program() + "/temp.bmp"));
}

// Each case gives the number of data tables and of rows in the last one, and whether values use
// scientific notation.
TEST_F(ReportGeneratorGui, DataTableLayoutAndNotation) {
  struct Case {
    int count;
    float zeroAt;  // index of a zero value, -1 for none
    size_t tables;
    size_t lastRows;
    bool scientific;
  } cases[] = {
      {200, -1, 1, 51, false},  // one full page and no further one
      {201, -1, 2, 2, false},
      {3, 1, 1, 4, true},       // a zero value: every value scientific
  };
  for (const Case &c : cases) {
    Spectrum s = Curve(c.count);
    // One zero among the values turns every value scientific, as the third case expects.
    if (c.zeroAt >= 0) s.v[static_cast<size_t>(c.zeroAt)] = 0;
    HandOver(s, Irradiance());
    // The spectral plot is off so the document holds only tables, and the page count is the data
    // tables plus the information page.
    ui::SetCtrlVal(panel_, REPORTINPU_SPECTRALPLOT, 0);
    const report::Document d = Print();
    const auto data = DataTables(d);
    ASSERT_EQ(data.size(), c.tables) << c.count;
    EXPECT_EQ(data.back()->rows.size(), c.lastRows) << c.count;
    EXPECT_EQ(d.pageCount, static_cast<int>(c.tables) + 1);
    for (const auto *t : data)
      for (size_t r = 1; r < t->rows.size(); ++r)
        for (int k = 1; k < 8; k += 2)
          if (!t->rows[r][k].empty) {
            // Only the value columns 1, 3, 5 and 7 are checked, and empty cells are skipped.
            EXPECT_EQ(t->rows[r][k].text.find('e') != std::string::npos, c.scientific) << t->rows[r][k].text;
          }
  }
}

// ReportDataTable picks the notation from the raw values and only then applies the factor.
TEST_F(ReportGeneratorGui, WattsFactorScalesValuesAfterTheNotationIsChosen) {
  HandOver(Curve(3), Irradiance());
  ASSERT_EQ(ReportGeneratorInitialize(), 1);
  const float wl[] = {400, 401, 402};
  const float values[] = {2000, 9999, 5};  // fixed notation before the factor
  // With 1e-6, fixed notation gives 2000 to "0.002", 9999 to "0.010" and 5 to "0.000".
  ASSERT_EQ(ReportDataTable(wl, values, 3, 1e-6, 0), 1);
  const float tiny[] = {2000, 0.0005f, 5};  // scientific before the factor
  // 0.0005 puts this table in scientific notation, so 2000 prints "2.000e-03" and 0.0005 prints
  // "5.000e-10".
  ASSERT_EQ(ReportDataTable(wl, tiny, 3, 1e-6, 1), 1);
  popup_test::Answer({1});
  ReportGeneratorToPrinter();
  report::Document d;
  ASSERT_TRUE(report::LastPrintedDocument(&d));
  ReportGeneratorClose();
  const auto data = DataTables(d);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]->rows[1][1].text, "0.002");
  EXPECT_EQ(data[0]->rows[2][1].text, "0.010");
  EXPECT_EQ(data[0]->rows[3][1].text, "0.000");
  EXPECT_EQ(data[1]->rows[1][1].text, "2.000e-03");
  EXPECT_EQ(data[1]->rows[2][1].text, "5.000e-10");
  // Called after ReportGeneratorClose, this ReportDataTable returns -1.
  EXPECT_EQ(ReportDataTable(wl, values, 2, 1, 0), -1);
}

// With source 2 the workspace window's watts switch scales the data by 1e-6; with source 1 it is
// ignored.
TEST_F(ReportGeneratorGui, WorkspaceWattsSwitchScalesTheWorkspacesData) {
  const Spectrum s = Curve(3, 2000);
  ScanAnalysis a{};
  const int words[3] = {0, 0, 0};
  auto firstValue = [&] {
    ReportGeneratorSetInput("", 0, 0, s.wl.data(), s.v.data(), s.n(), &a, 0, words, -1, -1);
    EXPECT_EQ(ReportGeneratorInitialize(), 1);
    // The grid runs from the first to the last wavelength in 1-nm steps, covering all three
    // points.
    const typ_wlinfo grid{s.wl.front(), s.wl.back(), 1};
    EXPECT_EQ(ReportGeneratorSpectralDataStep(grid, 0, 0), 1);
    popup_test::Answer({1});
    ReportGeneratorToPrinter();
    report::Document d;
    EXPECT_TRUE(report::LastPrintedDocument(&d));
    ReportGeneratorClose();
    const auto data = DataTables(d);
    return data.empty() ? std::string() : data[0]->rows[1][1].text;
  };
  ReportGeneratorSetSource(2);
  // No workspace window exists yet, so the values print unscaled.
  EXPECT_EQ(firstValue(), "2000.000");  // no workspace window
  WorkspaceDisplayPanel(nullptr);
  const int window = g_WorkspacePanels[g_WorkspaceWindow];
  ASSERT_GT(window, 0);
  ui::SetCtrlVal(window, WORKPNL_WORKSPACEWATTS, 1);
  // Switch on: 2000 × 1e-6 prints "0.002".
  EXPECT_EQ(firstValue(), "0.002");
  ReportGeneratorSetSource(1);  // the spectroradiometer's data: the window's switch does not apply
  EXPECT_EQ(firstValue(), "2000.000");
  // The shutdown leaves these shared panels, so the test discards them and zeroes the globals
  // itself.
  WorkspaceShutdown();
  for (int *shared : {&g_WorkspaceAnalysisPanel, &g_WorkspaceStrayLightPanel}) {
    if (*shared > 0) ui::DiscardPanel(*shared);
    *shared = 0;
  }
}

// Checks which analysis rows each unit type prints, and how the observer switch picks the 2- or
// 10-degree L*u*v* and L*a*b* values.
TEST_F(ReportGeneratorGui, AnalysisRowsFollowUnitTypeAndSwitches) {
  const Spectrum s = Curve(10);
  auto rowsFor = [&](const ScanAnalysis &a) {
    HandOver(s, a);
    ui::SetCtrlVal(panel_, REPORTINPU_SPECTRALPLOT, 0);
    ui::SetCtrlVal(panel_, REPORTINPU_SPECTRALDATA, 0);
    // Spectral data and plot are off so the document has only the information and analysis tables.
    return AnalysisRows(Print());
  };
  // No switch at all: the integrated-value and photometric rows only.
  ScanAnalysis irr = Irradiance();
  // With every switch off only the integrated row and the unit's photometric row remain.
  EXPECT_EQ(rowsFor(irr), (Pairs{{GetIntegratedUnitName(1), "123.5"}, {"Illuminance (FC, Lux)", "12.3, 132.8"}}));
  ScanAnalysis flux{};
  flux.unitType = 3;
  flux.integral = 1000.0f;  // µW, as the flux analysis holds it
  flux.photometricTotal = 0.25f;
  // 0.25 prints with one decimal as "0.2".
  EXPECT_EQ(rowsFor(flux), (Pairs{{GetIntegratedUnitName(3), "1000.0"}, {"Luminous Flux (Lumens)", "0.2"}}));
  ScanAnalysis radiance{};
  radiance.unitType = 4;
  radiance.integral = 2.5f;
  radiance.luminance[5] = 29.19f;
  radiance.luminance[0] = 100.0f;
  EXPECT_EQ(rowsFor(radiance), (Pairs{{GetIntegratedUnitName(4), "2.5"}, {"Luminance (fL, Nits)", "29.2, 100.0"}}));
  ScanAnalysis intensity{};
  intensity.unitType = 2;
  intensity.luminousIntensity = 42.0f;
  EXPECT_EQ(rowsFor(intensity), (Pairs{{GetIntegratedUnitName(2), "0.0"}, {"Candelas (Lumens/sr)", "42.0"}}));
  ScanAnalysis counts{};
  EXPECT_EQ(rowsFor(counts), (Pairs{{GetIntegratedUnitName(0), "0.0"}}));
  ScanAnalysis transmittance{};
  transmittance.unitType = 5;
  // Unit type 5 prints no analysis row at all.
  EXPECT_EQ(rowsFor(transmittance), Pairs{});

  // The L*u*v* and L*a*b* rows follow the observer switch.
  Selection({SETANALPNL_CIE1976LUV, SETANALPNL_CIE1976LAB});
  // The observer switch is off, so the 2-degree arrays are printed; the switch itself adds no row,
  // leaving four pairs.
  Pairs two = rowsFor(irr);
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two[2], (std::pair<std::string, std::string>{"CIE 1976 2 degree (L*,u*,v*)", "100.0000, 1.5000, 2.5000"}));
  EXPECT_EQ(two[3].first, "CIE 1976 2 degree (L*,a*,b*)");
  Selection({SETANALPNL_CIE1976LUV, SETANALPNL_CIE1976LAB, SETANALPNL_LUVLABOBSERVER});
  Pairs ten = rowsFor(irr);
  ASSERT_EQ(ten.size(), 4u);
  // With the observer switch on, both rows take their values from the 10-degree arrays.
  EXPECT_EQ(ten[2], (std::pair<std::string, std::string>{"CIE 1976 10 degree (L*,u*,v*)", "100.0000, 3.5000, 4.5000"}));
  EXPECT_EQ(ten[3], (std::pair<std::string, std::string>{"CIE 1976 10 degree (L*,a*,b*)", "100.0000, -2.2500, 7.7500"}));
}

// Every result switch on gives 23 rows in a fixed order, compared as label/value pairs.
TEST_F(ReportGeneratorGui, IrradianceWithEverySwitchMatchesTheGoldenRows) {
  Selection({SETANALPNL_CRI, SETANALPNL_CCT, SETANALPNL_DUV, SETANALPNL_COLORFIDELITY, SETANALPNL_GAMUTAREAINDEX,
             SETANALPNL_PEAKWL, SETANALPNL_CENTROIDWL, SETANALPNL_DOMINANTWL, SETANALPNL_COLORPURITY,
             SETANALPNL_FWHM, SETANALPNL_CIE1931DEG2, SETANALPNL_CIE1931DEG10, SETANALPNL_CIE1976UCS,
             SETANALPNL_CIE1976LUV, SETANALPNL_CIE1976LAB, SETANALPNL_TRISTXYZ, SETANALPNL_PHOTONFLUX,
             SETANALPNL_INTEGRATIONTIME, SETANALPNL_CHKTEMPERATURE});
  // Load Previous Data leaves the source at 0, where the room values print.
  ui::SetCtrlVal(panel_, REPORTINPU_CHKROOMTEMP, 1);
  ui::SetCtrlVal(panel_, REPORTINPU_CHKHUMIDITY, 1);
  ui::SetCtrlVal(panel_, REPORTINPU_ROOMTEMPERATURE, 22.5);
  ui::SetCtrlVal(panel_, REPORTINPU_ROOMHUMIDITY, 41.0);
  HandOver(Curve(10), Irradiance());
  ui::SetCtrlVal(panel_, REPORTINPU_SPECTRALDATA, 0);
  const Pairs golden = {
      {"Environment Temperature (\xB0" "C)", "22.50"},
      {"Humidity (%)", "41"},
      {"Integration time (ms)", "125.5000"},
      {"Sample Temperature (\xB0" "C)", "0.0000"},
      {"Purity (%)", "45.7"},
      {"Half-Width (nm)", "98.8"},
      {GetIntegratedUnitName(1), "123.5"},
      {"Illuminance (FC, Lux)", "12.3, 132.8"},
      {"Peak Wl (nm)", "555.5"},
      {"Dominant Wl (nm)", "575.2"},
      {"Centroid Wl (nm)", "560.1234"},
      {"CIE 1931 2 degree (x,y)", "0.4476, 0.4075"},
      {"CIE 1931 10 degree (x,y)", "0.4512, 0.4059"},
      {"CIE 1976 (u',v')", "0.2560, 0.5243"},
      {"CIE 1976 2 degree (L*,u*,v*)", "100.0000, 1.5000, 2.5000"},
      {"CIE 1976 2 degree (L*,a*,b*)", "100.0000, -1.2500, 6.7500"},
      {"Tristimulus 1931(X,Y,Z)", "109.8500, 100.0000, 35.5850"},
      {"CRI", "99.6"},
      {"CCT (K)", "2856"},
      {"Duv", "0.0012"},
      {"Photons", "3.2000e-05"},
      {"Gamut Area Index", "100.5000"},
      {"Color Fidelity", "99.2500"},
  };
  const report::Document d = Print();
  EXPECT_EQ(AnalysisRows(d), golden);
  // Two results a row, with the gap column between them.
  const auto tables = Tables(d);
  ASSERT_GE(tables.size(), 2u);
  // Widths 2, 2, 0, 2, 2: two pairs per row around a zero-width gap column.
  EXPECT_EQ(tables[1]->widths, (std::vector<double>{2, 2, 0, 2, 2}));
  // 23 pairs fill (23 + 1) / 2 = 12 rows.
  EXPECT_EQ(tables[1]->rows.size(), (golden.size() + 1) / 2);
}

// Counts give no chromaticity point, yet the CIE plot image is still added and the diagram is
// closed afterwards.
TEST_F(ReportGeneratorGui, CiePlotOfCountsHasNoPointAndClosesTheDiagram) {
  ScanAnalysis counts{};
  HandOver(Curve(10), counts);
  ui::SetCtrlVal(panel_, REPORTINPU_CIEPLOT, 1);
  ui::SetCtrlVal(panel_, REPORTINPU_SPECTRALDATA, 0);
  const report::Document d = Print();
  EXPECT_EQ(AnalysisRows(d), (Pairs{{GetIntegratedUnitName(0), "0.0"}}));
  int images = 0;
  for (const auto &b : d.blocks)
    if (b.kind == report::Block::Image && b.text == "CIE Plot") ++images;
  EXPECT_EQ(images, 1);
  EXPECT_EQ(GetCIEDiagramHandle(), 0);
}

TEST_F(ReportGeneratorGui, FailingBlocksAndFailingReportsSayWhy) {
  // No plot graph: the plot block fails and the report still prints.
  const Spectrum s = Curve(10);
  HandOver(s, Irradiance());
  // Zero plot handles after the hand-over make the plot block fail. Its popup comes before the
  // success popup, hence Print(2).
  ReportGeneratorSetSpectralPlotHandles(0, 0, 0, 0);
  report::Document d = Print(2);
  EXPECT_EQ(Popups(), (std::vector<Popup>{
                          {"Plot Error", "Error occured generating Spectral Plot.  Spectral Plot will not be included."},
                          {"Report Library", "Report printed successfully!"}}));
  // The data table still prints despite the plot error.
  EXPECT_EQ(DataTables(d).size(), 1u);

  // No report object.
  ui::ClearPopupLog();
  // Report creation fails once: ReportGenerator returns -1 after two error popups.
  report::FailNextReportCreation();
  popup_test::Answer({1, 1});
  EXPECT_EQ(ReportGenerator("Measurement Report"), -1);
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"ERROR", "The report library could not be initialized."},
                                          {"Report Generator Error", "Could not initialize report."}}));

  // A printer that fails.
  ui::ClearPopupLog();
  // The failing printer still receives the document, and the second popup reports the printing
  // error.
  report::SetFailingPrinter("Office");
  ui::SetCtrlIndex(panel_, REPORTINPU_PRINTER, 0);
  d = Print(2);
  EXPECT_EQ(d.printer, "Office");
  ASSERT_EQ(Popups().size(), 2u);
  EXPECT_EQ(Popups()[1], (Popup{"Report Library", "Error printing report..."}));
  // The report was discarded: the next one starts empty.
  ASSERT_EQ(ReportGeneratorInitialize(), 1);
  EXPECT_EQ(ReportDataTable(s.wl.data(), s.v.data(), s.n(), 1, 0), 1);
  popup_test::Answer({1});
  report::SetFailingPrinter("");
  ReportGeneratorToPrinter();
  ReportGeneratorClose();
  ASSERT_TRUE(report::LastPrintedDocument(&d));
  EXPECT_EQ(d.blocks.size(), 1u);

  // The NVIS reports of this build.
  ui::ClearPopupLog();
  // Source 3 prints no report and shows only a "Not Available" popup.
  ReportGeneratorSetSource(3);
  popup_test::Answer({1});
  ui::OperateCtrl(panel_, REPORTINPU_PRINTREPORT, 0);
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Popups()[0].first, "Not Available");
}

TEST_F(ReportGeneratorGui, DataViewPrintPrintsTheTableAloneOrSaysWhyNot) {
  // Without data the data table fails, and the print still ends with the success popup.
  popup_test::Answer({1, 1});
  DataViewPrint(0, 0, nullptr, 0);
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error Generating Spectral Data", "Error occured generating spectral data report"},
                                          {"Report Library", "Report printed successfully!"}}));
  // With 401 points the result is three data tables and no other table, and the second footer
  // field stays empty.
  HandOver(Curve(401), Irradiance());
  ui::ClearPopupLog();
  popup_test::Answer({1});
  DataViewPrint(0, 0, nullptr, 0);
  report::Document d;
  ASSERT_TRUE(report::LastPrintedDocument(&d));
  EXPECT_EQ(DataTables(d).size(), 3u);
  EXPECT_EQ(Tables(d).size(), 3u);
  EXPECT_TRUE(d.footer[1].empty());
}

TEST_F(ReportGeneratorGui, LoadPreviousDataTakesTheFilesOwnDateAndNoOtherPlot) {
  // The hand-over date text identifies the earlier data, so the test can tell whether a load
  // replaced it.
  HandOver(Curve(10), Irradiance(), "a scan of another spectrum");
  // As in a run where the data came without a producer.
  ReportGeneratorSetSource(0);
  // Source 0 and a collect as in a run whose data came without a producer.
  ReportGeneratorCollectUserInput(0, 1);
  // A version-2 file of radiance, 401 points.
  std::string file =
      "2.0 [Orvane Spectral File]\r\nSpectral Scan\r\nRadiance (W/sr/m2/nm)\r\n3\r\n"
      "2026-11-02 14:15:16 [Timestamp]\r\n250.000 [Integration Time ms]\r\n4 [Averages]\r\n"
      "380.0\r\n401\r\n780.0\r\n";
  for (int i = 0; i <= 400; ++i) {
    char line[64];
    // Each data line is a wavelength with six decimals and a value in scientific notation near
    // 0.001.
    std::snprintf(line, sizeof line, "%d.000000, %.6e\r\n", 380 + i, 0.001 + 0.0001 * std::sin(i / 40.0));
    file += line;
  }
  fs::create_directories(folder_.Program());
  WriteFile(folder_.Program() + "/radiance.csv", file);
  std::string big =
      "2.0 [Orvane Spectral File]\r\nSpectral Scan\r\nRadiance (W/sr/m2/nm)\r\n0\r\n300.0\r\n5000\r\n5299.0\r\n";
  // 5000 points: a file the load must refuse.
  for (int i = 0; i < 5000; ++i) big += std::to_string(300 + i) + ".000000, 1.0\r\n";
  WriteFile(folder_.Program() + "/big.csv", big);

  // Cancelled, then a file of 5000 points: nothing changes.
  ui::AppendPopupAnswer({0, {}, {}});
  ui::ChooseMenuItem(ui::GetPanelMenuBar(panel_), MENUBAR_FILE_FILE_LOAD);
  ui::AppendPopupAnswer({1, {}, {folder_.Program() + "/big.csv"}});
  ui::ChooseMenuItem(ui::GetPanelMenuBar(panel_), MENUBAR_FILE_FILE_LOAD);
  EXPECT_EQ(ReportGeneratorPointCount(), 10);
  EXPECT_EQ(std::string(ReportGeneratorDateText()), "a scan of another spectrum");
  // Only two popups are logged for those two loads, and the first is the file dialog.
  ASSERT_EQ(ui::PopupLog().size(), 2u);
  EXPECT_EQ(ui::PopupLog()[0].title, "Select File");

  ui::AppendPopupAnswer({1, {}, {folder_.Program() + "/radiance.csv"}});
  ui::ChooseMenuItem(ui::GetPanelMenuBar(panel_), MENUBAR_FILE_FILE_LOAD);
  EXPECT_EQ(ReportGeneratorPointCount(), 401);
  EXPECT_EQ(ReportGeneratorAnalysis().unitType, 4);
  EXPECT_EQ(ReportGeneratorAnalysis().valid, 1);
  EXPECT_GT(ReportGeneratorAnalysis().integral, 0);
  // The date is taken from the file's timestamp line and keeps the space that stood before the
  // bracket.
  EXPECT_EQ(std::string(ReportGeneratorDateText()), "2026-11-02 14:15:16 ");
  EXPECT_FLOAT_EQ(ReportGeneratorIntegrationTime(), 250.0f);
  int dimmed = 1;
  ui::GetCtrlAttribute(panel_, REPORTINPU_PRINTREPORT, ui::Attr::Dimmed, &dimmed);
  EXPECT_EQ(dimmed, 0);

  ui::SetCtrlIndex(panel_, REPORTINPU_PRINTER, kPdfIndex);
  ui::ClearPopupLog();
  // Loaded data comes with no graph, so a plot error precedes the success popup and no spectral
  // plot image is added.
  const report::Document d = Print(2);
  EXPECT_EQ(Popups()[0].first, "Plot Error");
  for (const auto &b : d.blocks) EXPECT_FALSE(b.kind == report::Block::Image && b.text == "Spectral Plot");
  EXPECT_EQ(Tables(d)[0]->rows[0][1].text, "2026-11-02 14:15:16 ");
  EXPECT_EQ(AnalysisRows(d)[0].first, GetIntegratedUnitName(4));
}

TEST_F(ReportGeneratorGui, CloseButtonShowsTheCameraSwitchAgainForTheSpectroradiometer) {
  HandOver(Curve(10), Irradiance());
  // Hides the camera switch; the Done button must show it again, hide the panel and write the
  // settings file.
  MakeCameraCheckBoxVisable(0);
  int visible = 1;
  ui::GetCtrlAttribute(panel_, REPORTINPU_CAMERAIMAGE, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 0);
  ui::OperateCtrl(panel_, REPORTINPU_DONEBUTTON, 0);
  ui::GetCtrlAttribute(panel_, REPORTINPU_CAMERAIMAGE, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 1);
  ui::GetPanelAttribute(panel_, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 0);
  EXPECT_TRUE(fs::exists("ReportSettings.txt"));
}

// Format cases cover precisions 0-4 fixed and 0 and 2 scientific. Precisions 2 and 3 both give
// three decimals, and 5 or -1 leave the buffer unchanged.
TEST_F(ReportGeneratorGui, FloatFormatsAndFirstLines) {
  struct Case {
    float value;
    int precision, scientific;
    const char *expected;
  } cases[] = {
      {1234.5678f, 0, 0, "1235"},  {1234.5678f, 1, 0, "1234.6"},   {1234.5678f, 2, 0, "1234.568"},
      {1234.5678f, 3, 0, "1234.568"}, {1234.5678f, 4, 0, "1234.5677"}, {1234.5678f, 2, 1, "1.235e+03"},
      {1234.5678f, 0, 1, "1e+03"}, {1234.5678f, 5, 0, "unchanged"}, {1234.5678f, -1, 1, "unchanged"},
  };
  for (const Case &c : cases) {
    char out[64] = "unchanged";
    ReportGeneratorFormatFloatData(c.value, c.precision, c.scientific, out);
    EXPECT_STREQ(out, c.expected) << c.precision << " " << c.scientific;
  }
  // GetFormatUserStrings copies only the first line and cuts it to the buffer size less one, 499
  // characters here.
  char out[500];
  ui::ResetTextBox(panel_, REPORTINPU_NOTES, (std::string(600, 'n') + "\nsecond").c_str());
  GetFormatUserStrings(panel_, REPORTINPU_NOTES, sizeof out, out);
  EXPECT_EQ(std::string(out), std::string(499, 'n'));
  // An empty box gives an empty string.
  ui::ResetTextBox(panel_, REPORTINPU_NOTES, "");
  GetFormatUserStrings(panel_, REPORTINPU_NOTES, sizeof out, out);
  EXPECT_STREQ(out, "");
}

}  // namespace
