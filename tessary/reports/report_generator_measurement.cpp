// The measurement report: title, testing information, the analysis results
// the analysis settings select, the spectral plot, the table of every data
// point and the chromaticity diagram; and the data table printed alone.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analysis_settings.h"
#include "cie1931_diagram.h"
#include "kvmath/interpolation.h"
#include "kvmath/unit_types.h"
#include "nvis/nvis_analysis.h"
#include "platform/report/report.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "report_generator.h"
#include "report_generator_state.h"
#include "reportgeneratorinput.h"
#include "tessary_common.h"
#include "workspace/workspace_main.h"

namespace {

constexpr int kBlack = 0x000000;
constexpr int kWhite = 0xFFFFFF;
constexpr int kLightGrey = 0xC0C0C0;
constexpr int kBlue = 0x0000FF;
// Label and value columns of the analysis table, with a narrow gap between the pairs.
constexpr double kAnalysisWidths[] = {2, 2, 0, 2, 2};
// The unit factor of a source whose window shows watts: the spectra are in µW.
constexpr double kWattsFactor = 1e-6;

// Handle of the report made by ReportGeneratorInitialize, 0 when none is held.
int Report() { return ReportState().report; }
int Panel() { return ReportState().inputPanel; }

// True when the input panel's control holds a non-zero value.
bool Switch(int control) {
  int on = 0;
  ui::GetCtrlVal(Panel(), control, &on);
  return on != 0;
}

// Sets every text attribute the next appended text uses, so each section starts from a known
// style.
void Style(const char *font, double points, int justify, bool bold, int color) {
  const int r = Report();
  report::SetTextFont(r, font);
  report::SetTextPointSize(r, points);
  report::SetTextJustify(r, justify);
  report::SetTextBold(r, bold ? 1 : 0);
  report::SetTextColor(r, color);
}

void Colours(int text, int background) {
  report::SetTextColor(Report(), text);
  report::SetTextBgColor(Report(), background);
}

// Formats up to three numbers into one string of at most 127 characters; arguments the format does
// not name are ignored, so Format("%.1f", 2.26) gives "2.3".
std::string Format(const char *format, double a, double b = 0, double c = 0) {
  char out[128];
  std::snprintf(out, sizeof out, format, a, b, c);
  return out;
}

// Scientific notation for values too small or too large to read in fixed
// notation; zero stays fixed.
bool NeedsScientific(double v) {
  // For example 5e-5 and 2e10 go scientific, while 0.5 and 1e-13 stay fixed, the latter printing
  // as zero.
  const double a = std::fabs(v);
  return (a > 1e-12 && a < 1e-4) || a > 1e10;
}

// Writes the image of a control under a temporary name and renames it over
// the report's bitmap, so a failed write leaves the previous file whole.
int SaveControlImage(int panel, int control, const std::string &path) {
  // Returns 0 on success, the library's negative code when capture or saving fails, or kErrBitmap
  // when the rename fails; the temporary file is removed on each failure.
  int bitmap = 0;
  int r = ui::GetCtrlDisplayBitmap(panel, control, 1, &bitmap);
  if (r < 0) return r;
  const std::string temp = path + ".new";
  r = ui::SaveBitmapToFile(bitmap, temp.c_str(), ui::kBmp);
  // The bitmap is released before the result is checked, so it goes on both paths.
  ui::DiscardBitmap(bitmap);
  if (r < 0) {
    std::remove(temp.c_str());
    return r;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return ui::kErrBitmap;
  }
  return 0;
}

// Three bitmap paths in the project folder; the images here all pass through the first, each
// overwriting the one before once it has been appended.
void SetBitmapPaths() {
  ReportGeneratorState &s = ReportState();
  const std::string folder = __GetProjectDir_();
  static constexpr const char *kNames[] = {"temp.bmp", "temp2.bmp", "temp3.bmp"};
  for (int i = 0; i < 3; ++i) s.tempBitmap[i] = folder + "/" + kNames[i];
}

// Only source 2 and sources 3 and above have a watts switch; when it is on, table values are
// scaled by kWattsFactor.
bool WattsSwitchOn(ReportSource source) {
  if (source == 2) return WorkspaceWattsSwitchOn();
  if (source >= 3) return NVIS_WattsSwitchOn();
  return false;
}

}  // namespace

// Builds and prints the whole measurement report in one pass: a new report, footer, title, testing
// information and analysis table, then the plot, data table and CIE diagram, each only when its
// switch on the input panel is on. A failing section shows a popup and is left out while the rest
// goes on. The report is printed and closed here, so no handle is held afterwards.
int ReportGenerator(const char *title) {
  SetBitmapPaths();
  if (ReportGeneratorInitialize() != 1) {
    ui::MessagePopup("Report Generator Error", "Could not initialize report.");
    return -1;
  }
  ReportGeneratorFooter("Orvane");
  Style("Arial", 13, report::kCentre, true, kBlack);
  report::AppendText(Report(), title ? title : "");
  ReportGeneratorTestingInformation();
  ReportGeneratorAnalysisTable();
  report::AppendNewLine(Report());
  report::AppendNewLine(Report());
  if (Switch(REPORTINPU_SPECTRALPLOT) && ReportGeneratorPlot(0, 0) != 1)
    ui::MessagePopup("Plot Error", "Error occured generating Spectral Plot.  Spectral Plot will not be included.");
  const ReportGeneratorState &s = ReportState();
  if (Switch(REPORTINPU_SPECTRALDATA) && s.pointCount > 0) {
    report::AppendNewPage(Report());
    const float first = s.wavelengths.front(), last = s.wavelengths.back();
    // With resample 0 this grid does not change the table: the held points are printed as they
    // are.
    const typ_wlinfo grid{first, last, WLStepSize(first, last, s.pointCount)};
    if (ReportGeneratorSpectralDataStep(grid, 0, 0) != 1)
      ui::MessagePopup("Table Error", "Error occured generating Spectral Data.  Spectral Data will not be included.");
  }
  if (Switch(REPORTINPU_CIEPLOT)) {
    report::AppendNewLine(Report());
    report::AppendNewLine(Report());
    if (ReportGeneratorCIEPlot() != 1)
      ui::MessagePopup("CIE Plot Error", "Error occured generating CIE Plot.  CIE Plot will not be included.");
  }
  ReportGeneratorToPrinter();
  ReportGeneratorClose();
  return 1;
}

// A two-column table of label and operator text, eight rows, each value the first line of its text
// box up to 499 characters.
int ReportGeneratorTestingInformation() {
  const int r = Report();
  report::AppendNewLine(r);
  Style("Arial", 8, report::kLeft, false, kBlack);
  report::AppendTable(r, 2);
  report::SetTableColumnWidth(r, 1, 1.9);
  report::SetTableColumnWidth(r, 2, 1.9);
  report::SetTableAttribute(r, report::kTableCellPadding, 0.1);
  report::SetTableAttribute(r, report::kTableLineColor, kBlack);
  Colours(kBlack, kWhite);
  static constexpr std::pair<const char *, int> kRows[] = {
      {"Test Date", REPORTINPU_TESTDATE},         {"Customer Name", REPORTINPU_CUSTOMERNAME},
      {"Test Agency", REPORTINPU_TESTAGENCY},     {"Tester Model", REPORTINPU_TESTERMODEL},
      {"Device Under Test", REPORTINPU_DUT},      {"Test Equipment", REPORTINPU_TESTEQUIPMENT},
      {"Test Engineer", REPORTINPU_TESTENGINEER}, {"Notes", REPORTINPU_NOTES},
  };
  for (const auto &[label, box] : kRows) {
    char value[500];
    GetFormatUserStrings(Panel(), box, sizeof value, value);
    report::AppendTableCell(r, label);
    report::AppendTableCell(r, value);
  }
  report::AppendNewLine(r);
  report::AppendNewLine(r);
  return 1;
}

void AddResultToTable(int r, const char *label, const char *value) {
  report::SetTextColor(r, kBlack);
  report::SetTextJustify(r, report::kLeft);
  report::AppendTableCell(r, label);
  report::AppendTableCell(r, value);
}

// Collects a label and value for each result the analysis panel's selections and the input panel's
// switches ask for, then lays them out two pairs to a table row.
int ReportGeneratorAnalysisTable() {
  const ReportGeneratorState &s = ReportState();
  const ScanAnalysis &a = s.analysis;
  AnalysisSelection sel{};
  AnalysisSetup_GetPanelSettings(&sel);
  const int unit = a.unitType;
  // The 10-degree observer selects the 10-degree L*u*v* and L*a*b* arrays and their labels below.
  const bool observer10 = sel.observer10Deg == 1;

  std::vector<std::pair<std::string, std::string>> rows;
  auto add = [&rows](bool when, std::string label, std::string value) {
    if (when) rows.emplace_back(std::move(label), std::move(value));
  };
  double room = 0, humidity = 0;
  ui::GetCtrlVal(Panel(), REPORTINPU_ROOMTEMPERATURE, &room);
  ui::GetCtrlVal(Panel(), REPORTINPU_ROOMHUMIDITY, &humidity);
  const double purity = a.purity * 100.0;
  add(Switch(REPORTINPU_CHKROOMTEMP), "Environment Temperature (\xB0" "C)", Format("%.2f", room));
  add(Switch(REPORTINPU_CHKHUMIDITY), "Humidity (%)", Format("%.0f", humidity));
  add(sel.integrationTime, "Integration time (ms)", Format("%.4f", s.integrationTimeMs));
  add(sel.temperature, "Sample Temperature (\xB0" "C)", Format("%.4f", s.sampleTemperatureC));
  add(sel.colorPurity, "Purity (%)", Format(NeedsScientific(purity) ? "%.1e" : "%.1f", purity));
  add(sel.fwhm, "Half-Width (nm)", Format("%.1f", a.fwhm));
  // The integrated value is held in the unit's own integrated unit (µW for
  // radiant flux), the unit its name gives.
  if (unit >= 0 && unit <= 4) {
    const char *name = GetIntegratedUnitName(unit);
    add(true, name ? name : "", Format("%.1f", a.integral));
  }
  // Each photometric row belongs to one unit type, matching the unit names 1 Irradiance, 2 Radiant
  // Intensity, 3 Radiant Flux and 4 Radiance, so one of them shows for types 1 to 4 and none for
  // Counts.
  add(unit == 1, "Illuminance (FC, Lux)", Format("%.1f, %.1f", a.illuminance[0], a.illuminance[1]));
  add(unit == 4, "Luminance (fL, Nits)", Format("%.1f, %.1f", a.luminance[5], a.luminance[0]));
  add(unit == 3, "Luminous Flux (Lumens)", Format("%.1f", a.photometricTotal));
  add(unit == 2, "Candelas (Lumens/sr)", Format("%.1f", a.luminousIntensity));
  add(sel.peakWavelength, "Peak Wl (nm)", Format("%.1f", a.peakWavelength));
  add(sel.dominantWavelength, "Dominant Wl (nm)", Format("%.1f", a.dominantWavelength));
  add(sel.centroidWavelength, "Centroid Wl (nm)", Format("%.4f", a.centroidWavelength));
  add(sel.cie1931Deg2, "CIE 1931 2 degree (x,y)", Format("%.4f, %.4f", a.xyz[0], a.xyz[1]));
  add(sel.cie1931Deg10, "CIE 1931 10 degree (x,y)", Format("%.4f, %.4f", a.xyz10[0], a.xyz10[1]));
  add(sel.cie1976Ucs, "CIE 1976 (u',v')", Format("%.4f, %.4f", a.uvPrime[0], a.uvPrime[1]));
  const float *luv = observer10 ? a.Luv10 : a.Luv;
  const float *lab = observer10 ? a.Lab10 : a.Lab;
  add(sel.cie1976Luv, observer10 ? "CIE 1976 10 degree (L*,u*,v*)" : "CIE 1976 2 degree (L*,u*,v*)",
      Format("%.4f, %.4f, %.4f", luv[0], luv[1], luv[2]));
  add(sel.cie1976Lab, observer10 ? "CIE 1976 10 degree (L*,a*,b*)" : "CIE 1976 2 degree (L*,a*,b*)",
      Format("%.4f, %.4f, %.4f", lab[0], lab[1], lab[2]));
  add(sel.tristimulusXYZ, "Tristimulus 1931(X,Y,Z)", Format("%.4f, %.4f, %.4f", a.XYZ[0], a.XYZ[1], a.XYZ[2]));
  add(sel.cri, "CRI", Format("%.1f", a.cri.Ra));
  add(sel.cct, "CCT (K)", Format("%.0f", a.cct.cct));
  add(sel.duv, "Duv", Format("%.4f", a.cct.signedDistance));
  add(sel.photonFlux, "Photons", Format(NeedsScientific(a.photonValue) ? "%.4e" : "%.4f", a.photonValue));
  add(sel.gamutAreaIndex, "Gamut Area Index", Format("%.4f", a.gamutRg));
  add(sel.colorFidelity, "Color Fidelity", Format("%.4f", a.fidelityRf));

  const int r = Report();
  Style("Arial", 8, report::kLeft, false, kBlack);
  report::AppendTable(r, 5);
  for (int c = 0; c < 5; ++c) report::SetTableColumnWidth(r, c + 1, kAnalysisWidths[c]);
  Colours(kBlack, kWhite);
  // Each table row holds label, value, gap, label, value: after an even-index row the gap cell is
  // skipped, so rows 0 and 1 share a table row and row 2 starts the next.
  for (size_t i = 0; i < rows.size(); ++i) {
    AddResultToTable(r, rows[i].first.c_str(), rows[i].second.c_str());
    if (i % 2 == 0) report::NextTableCell(r);
  }
  return 1;
}

// Appends the plot graph's image, with a heading and testing information before it when
// withHeading is 1. Returns -1 when no plot handles are held, a negative code when the image
// cannot be saved, the library's code when appending fails, and 1 otherwise; a requested new page
// is appended before these checks.
int ReportGeneratorPlot(int withHeading, int newPage) {
  const ReportGeneratorState &s = ReportState();
  const int r = Report();
  if (newPage == 1) report::AppendNewPage(r);
  if (s.plotPanel < 1 || s.plotGraph < 1) return -1;
  const int saved = SaveControlImage(s.plotPanel, s.plotGraph, s.tempBitmap[0]);
  if (saved < 0) return saved;
  if (withHeading == 1) {
    Style("Arial", 13, report::kCentre, false, kBlack);
    report::AppendText(r, "Spectral Plot");
    ReportGeneratorTestingInformation();
    report::AppendNewLine(r);
    report::AppendNewLine(r);
  }
  const int appended = report::AppendImage(r, s.tempBitmap[0].c_str(), "Spectral Plot");
  if (appended != report::kOk) return appended;
  report::AppendNewLine(r);
  return 1;
}

int ReportGeneratorCIEPlot() {
  const ReportGeneratorState &s = ReportState();
  CIEDiagramShow(0, 0, 0);
  // The point is plotted only for a unit type other than 0, the type kUnitNames gives to Counts.
  if (s.analysis.unitType != 0) {
    AnalysisSelection sel{};
    AnalysisSetup_GetPanelSettings(&sel);
    CIEDiagramSetDefaultDominantWL(sel.dominantWlIlluminant);
    CIEDiagramPlotCIEPoint(s.analysis.xyz[0], s.analysis.xyz[1], 5, "");
  }
  // 1 on success; a failed save keeps its negative code and a failed append the library's code,
  // and the diagram is closed in each case.
  int result = SaveControlImage(GetCIEDiagramHandle(), 2, s.tempBitmap[0]);
  if (result == 0) {
    result = report::AppendImage(Report(), s.tempBitmap[0].c_str(), "CIE Plot");
    if (result == report::kOk) result = 1;
  }
  CIEDiagramClose();
  return result;
}

// Needs at least three points. With resample set, the held spectrum is interpolated onto start,
// start plus step and so on for the grid's point count; when that count is out of range or
// interpolation fails, the held points are printed instead.
int ReportGeneratorSpectralDataStep(typ_wlinfo grid, int resample, int shortPages) {
  const ReportGeneratorState &s = ReportState();
  if (s.pointCount < 3) return -1;
  const double factor = WattsSwitchOn(s.source) ? kWattsFactor : 1.0;
  if (resample) {
    const int n = WLNumPts(&grid);
    if (n >= 1 && n <= KV_MAX_POINTS) {
      std::vector<float> wl(n), values(n);
      for (int i = 0; i < n; ++i) wl[i] = grid.start + static_cast<float>(i) * grid.step;
      if (Interpolate2(s.wavelengths.data(), s.values.data(), s.pointCount, wl.data(), values.data(), n) == 1)
        return ReportDataTable(wl.data(), values.data(), n, factor, shortPages);
    }
  }
  return ReportDataTable(s.wavelengths.data(), s.values.data(), s.pointCount, factor, shortPages);
}

// Prints the points on pages of four side-by-side pairs, read down each pair: a page holds 4 ×
// rowsPerPage points, and row r of page p shows points perPage × p + r + k × rowsPerPage for k
// from 0 to 3. With 450 points and 50 rows, pages is 3, and row 0 of the last page shows only
// point 400, with the other three pairs left as empty cells.
int ReportDataTable(const float *wl, const float *values, int count, double unitFactor, int shortPages) {
  if (!wl || !values || count < 3) return -1;
  const int r = Report();
  bool scientific = false;
  // One notation for the whole table: any value below 0.001 or above 9999.99, tested before the
  // unit factor, switches every value to scientific.
  for (int i = 0; i < count; ++i)
    if (values[i] < 0.001f || values[i] > 9999.99f) scientific = true;
  const int rowsPerPage = shortPages ? 40 : 50;
  const int perPage = 4 * rowsPerPage;
  const int pages = (count + perPage - 1) / perPage;
  for (int p = 0; p < pages; ++p) {
    if (p > 0) report::AppendNewPage(r);
    Style("Arial", 10, report::kCentre, false, kBlack);
    report::AppendTable(r, 8);
    report::SetTableAttribute(r, report::kTableCellPadding, 0.02);
    report::SetTableAttribute(r, report::kTableLineColor, kBlack);
    Colours(kBlack, kLightGrey);
    // Each page repeats a grey heading row before the white data rows.
    for (int k = 0; k < 4; ++k) {
      report::AppendTableCell(r, "nm");
      report::AppendTableCell(r, "value");
    }
    report::SetTextBgColor(r, kWhite);
    for (int row = 0; row < rowsPerPage; ++row) {
      const int first = perPage * p + row;
      if (first >= count) break;
      for (int k = 0; k < 4; ++k) {
        const int i = first + k * rowsPerPage;
        if (i >= count) {
          report::NextTableCell(r);
          report::NextTableCell(r);
          continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%0.1f", static_cast<double>(wl[i]));
        report::SetTextColor(r, kBlack);
        report::AppendTableCell(r, text);
        // Printed values are scaled by unitFactor and formatted with precision 2.
        ReportGeneratorFormatFloatData(static_cast<float>(values[i] * unitFactor), 2, scientific ? 1 : 0, text);
        report::SetTextColor(r, kBlue);
        report::AppendTableCell(r, text);
      }
    }
  }
  report::SetTextColor(r, kBlack);
  return 1;
}

// Prints the data table alone in a report of its own, then closes it; when the report cannot be
// initialised, only the cursor is restored.
void DataViewPrint(int, int, void *, int) {
  ui::SetWaitCursor(1);
  if (ReportGeneratorInitialize() != 1) {
    ui::SetWaitCursor(0);
    return;
  }
  const ReportGeneratorState &s = ReportState();
  typ_wlinfo grid{0, 0, 0};
  if (s.pointCount > 0)
    grid = {s.wavelengths.front(), s.wavelengths.back(),
            WLStepSize(s.wavelengths.front(), s.wavelengths.back(), s.pointCount)};
  if (ReportGeneratorSpectralDataStep(grid, 0, 0) != 1)
    ui::MessagePopup("Error Generating Spectral Data", "Error occured generating spectral data report");
  ReportGeneratorToPrinter();
  ReportGeneratorClose();
  ui::SetWaitCursor(0);
}

// A compact ten-column table in 4-point Courier, filled row by row with five pairs; it needs at
// least three points, and each value picks its own notation, scientific below 0.01 or above
// 999.99.
int ReportGeneratorSpectralData(float) {
  const ReportGeneratorState &s = ReportState();
  if (s.pointCount <= 2) return -1;
  const int r = Report();
  Style("Courier", 4, report::kCentre, false, kBlack);
  report::AppendTable(r, 10);
  Colours(kBlack, kLightGrey);
  for (int k = 0; k < 5; ++k) {
    report::AppendTableCell(r, "nm");
    report::AppendTableCell(r, "value");
  }
  report::SetTextBgColor(r, kWhite);
  for (int i = 0; i < s.pointCount; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.1f", static_cast<double>(s.wavelengths[i]));
    report::SetTextColor(r, kBlack);
    report::AppendTableCell(r, text);
    const float v = s.values[i];
    ReportGeneratorFormatFloatData(v, 2, v < 0.01f || v > 999.99f ? 1 : 0, text);
    report::SetTextColor(r, kBlue);
    report::AppendTableCell(r, text);
  }
  report::SetTextColor(r, kBlack);
  return 1;
}
