// The report generator's state, the producers' setters, the input panel with
// its settings file and printer ring, the report object's operations and the
// loading of a stored spectral file as report data.
#include "report_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "analysis_settings.h"
#include "not_available.h"
#include "platform/report/report.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "report_generator_state.h"
#include "reportgeneratorinput.h"
#include "settings_lines.h"
#include "spectral_data_files.h"
#include "spexarinterface.h"
#include "tessary_common.h"

namespace {

// The input panel's resource file, loaded once on the first ReportGeneratorCollectUserInput while
// inputPanel is below 1; the settings file below is read there and rewritten by each
// ReportGeneratorClose.
constexpr const char *kPanelFile = "ReportGeneratorInput.uir";
constexpr const char *kSettingsFile = "ReportSettings.txt";
constexpr const char *kLibraryTitle = "Report Library";

// Int, Float and Text read and write the control's value, while PrinterIndex saves the printer
// ring's selected position rather than its value.
enum class KeyKind { Int, Float, Text, PrinterIndex };
// One settings-file line: the key text that ends the line, how its value is kept, and the
// input-panel control the value comes from and goes back to.
struct ReportKey {
  const char *key;
  KeyKind kind;
  int control;
};
// The settings file's lines, in the order the writer puts them.
constexpr ReportKey kKeys[] = {
    {"; Spectral Data", KeyKind::Int, REPORTINPU_SPECTRALDATA},
    {"; Plot Data", KeyKind::Int, REPORTINPU_SPECTRALPLOT},
    {"; CIE Plot", KeyKind::Int, REPORTINPU_CIEPLOT},
    {"; Include Room Temperature", KeyKind::Int, REPORTINPU_CHKROOMTEMP},
    {"; Room Temperature", KeyKind::Float, REPORTINPU_ROOMTEMPERATURE},
    {"; Include Room Humidity", KeyKind::Int, REPORTINPU_CHKHUMIDITY},
    {"; Room Humidity", KeyKind::Float, REPORTINPU_ROOMHUMIDITY},
    {"; Tester Model", KeyKind::Text, REPORTINPU_TESTERMODEL},
    {"; Tester Equipment", KeyKind::Text, REPORTINPU_TESTEQUIPMENT},
    {"; Customer Name", KeyKind::Text, REPORTINPU_CUSTOMERNAME},
    {"; Test Agency", KeyKind::Text, REPORTINPU_TESTAGENCY},
    {"; Test Engineer", KeyKind::Text, REPORTINPU_TESTENGINEER},
    {"; Device Under Test", KeyKind::Text, REPORTINPU_DUT},
    {"; Notes", KeyKind::Text, REPORTINPU_NOTES},
    {"; Printer Index", KeyKind::PrinterIndex, REPORTINPU_PRINTER},
};
// The key texts alone, in kKeys' order, for ReportSettingsKeys; the static_assert fails the build
// if a key is added to one array and not the other.
constexpr const char *kKeyTexts[] = {
    kKeys[0].key, kKeys[1].key, kKeys[2].key,  kKeys[3].key,  kKeys[4].key,  kKeys[5].key,  kKeys[6].key, kKeys[7].key,
    kKeys[8].key, kKeys[9].key, kKeys[10].key, kKeys[11].key, kKeys[12].key, kKeys[13].key, kKeys[14].key,
};
static_assert(std::size(kKeyTexts) == std::size(kKeys));

// Unit names of stored spectral files, tested in this order; a later match wins.
struct UnitNameMatch {
  const char *name;
  int unitType;
};
constexpr UnitNameMatch kUnitNames[] = {
    {"Counts", 0},       {"Irradiance", 1},    {"Radiant Intensity", 2}, {"Radiant Flux", 3},
    {"Radiance", 4},     {"Transmittance", 5}, {"Reflectance", 6},
};

// Zero until ReportGeneratorCollectUserInput has loaded the input panel, and a failed load also
// leaves it zero.
int Panel() { return ReportState().inputPanel; }

// The panel callbacks act only on a commit event and return 0 for every other event.
bool Committed(int event) { return event == ui::event::Commit; }

}  // namespace

// The one state shared by the setters, the panel callbacks and the report writer in both report
// files, built on first use as a function-local static.
ReportGeneratorState &ReportState() {
  static ReportGeneratorState s;
  return s;
}

std::span<const char *const> ReportSettingsKeys() { return kKeyTexts; }

// ---- setters ----
void ReportGeneratorSetSource(ReportSource source) { ReportState().source = source; }

// Replaces the held spectrum and analysis with copies of the caller's. A null array or a count of
// zero or less leaves the report with no points, a null analysis gives a default one, and null
// words give zeros. The plot handles change only when both are non-negative, so passing -1 keeps
// the handles set by ReportGeneratorSetSpectralPlotHandles.
int ReportGeneratorSetInput(const char *dateText, float integrationTimeMs, float sampleTemperatureC, const float *wl,
                            const float *values, int count, const ScanAnalysis *analysis, int /*selectionWord*/,
                            const int words[3], int panel, int graph) {
  ReportGeneratorState &s = ReportState();
  s.wavelengths.clear();
  s.values.clear();
  s.pointCount = 0;
  if (wl && values && count > 0) {
    s.wavelengths.assign(wl, wl + count);
    s.values.assign(values, values + count);
    s.pointCount = count;
  }
  s.analysis = analysis ? *analysis : ScanAnalysis{};
  // The date is truncated to the buffer and always terminated; a null date gives an empty one.
  std::snprintf(s.dateText, sizeof s.dateText, "%s", dateText ? dateText : "");
  s.integrationTimeMs = integrationTimeMs;
  s.sampleTemperatureC = sampleTemperatureC;
  for (int i = 0; i < 3; ++i) s.analysisWords[i] = words ? words[i] : 0;
  if (panel >= 0 && graph >= 0) {
    s.plotPanel = panel;
    s.plotGraph = graph;
  }
  return 1;
}

void ReportGeneratorSetSpectralPlotHandles(int panel, int graph, int /*logPanel*/, int logSwitch) {
  ReportGeneratorState &s = ReportState();
  s.plotPanel = panel;
  s.plotGraph = graph;
  s.logSwitch = logSwitch;
}

void ReportGeneratorSetNVISciePlotHandles(int panel, int diagram, int secondPanel) {
  ReportGeneratorState &s = ReportState();
  s.nvisPanel = panel;
  s.nvisDiagram = diagram;
  s.nvisSecondPanel = secondPanel;
}

void MakeCameraCheckBoxVisable(int visible) {
  ui::SetCtrlAttribute(Panel(), REPORTINPU_CAMERAIMAGE, ui::Attr::Visible, visible ? 1 : 0);
}

// Loads the input panel on the first call, refills the printer ring and restores the saved
// settings, then fills in the date and dims controls by source. Mode 2 always allows printing, any
// other non-zero mode only while points are held, and mode 0 never: the menu entry
// ReportGeneratorInput passes 0, so printing stays dimmed there, while LoadPreviousData passes 1
// after loading a file.
int ReportGeneratorCollectUserInput(int mode, int display) {
  ReportGeneratorState &s = ReportState();
  if (s.inputPanel < 1) {
    const int panel = ui::LoadPanel(0, kPanelFile, REPORTINPU);
    s.inputPanel = panel > 0 ? panel : 0;
  }
  // Every source other than 0 dims the File menu, and the room temperature and humidity fields
  // below the same way.
  ui::SetMenuBarAttribute(ui::GetPanelMenuBar(s.inputPanel), MENUBAR_FILE, ui::Attr::Dimmed, s.source != 0 ? 1 : 0);
  // The ring must be filled before LoadReportSettings, whose stored printer index selects an item
  // by its value.
  LoadPrinters();
  if (display == 1) ui::DisplayPanel(s.inputPanel);
  LoadReportSettings();
  const bool printable = mode == 2 || (mode != 0 && s.pointCount != 0);
  ui::SetCtrlAttribute(s.inputPanel, REPORTINPU_PRINTREPORT, ui::Attr::Dimmed, printable ? 0 : 1);
  ui::ResetTextBox(s.inputPanel, REPORTINPU_TESTDATE, s.dateText);
  const int dimRoom = s.source != 0 ? 1 : 0;
  ui::SetCtrlAttribute(s.inputPanel, REPORTINPU_ROOMTEMPERATURE, ui::Attr::Dimmed, dimRoom);
  ui::SetCtrlAttribute(s.inputPanel, REPORTINPU_ROOMHUMIDITY, ui::Attr::Dimmed, dimRoom);
  return 0;
}

// ---- panel callbacks ----
int ReportGeneratorSendToPrint(int panel, int, int event, void *, int, int) {
  if (!Committed(event)) return 0;
  ui::SetWaitCursor(1);
  // Sources 0 to 2 get the measurement report and 3 and above the NVIS notice. ReportGenerator
  // prints and closes its report itself, so the close after it finds no report to discard and only
  // saves the settings again.
  if (ReportState().source < 3)
    ReportGenerator("Measurement Report");
  else
    NotAvailableMenu("The NVIS report");
  ReportGeneratorClose();
  ui::SetWaitCursor(0);
  ui::HidePanel(panel);
  return 0;
}

int ReportGeneratorDone(int panel, int, int event, void *, int, int) {
  if (!Committed(event)) return 0;
  // Source 1 shows the camera-image switch again on leaving the panel.
  if (ReportState().source == 1) MakeCameraCheckBoxVisable(1);
  ui::HidePanel(panel);
  // Closing saves the panel's settings whether or not a report was made.
  ReportGeneratorClose();
  return 0;
}

void ReportGeneratorInput(int, int, void *, int) { ReportGeneratorCollectUserInput(0, 1); }

// Loads a stored .csv spectrum chosen by the operator as the report's data, analyses it again with
// the analysis panel's weighting illuminant and reopens the input panel with printing allowed. A
// cancel, a failed read or a point count outside 1 to KV_MAX_POINTS returns with the state
// unchanged apart from the analysis words cleared first.
void LoadPreviousData(int, int, void *, int) {
  ReportGeneratorState &s = ReportState();
  AnalysisSelection selection{};
  AnalysisSetup_GetPanelSettings(&selection);
  std::fill(std::begin(s.analysisWords), std::end(s.analysisWords), 0);

  ui::FileSelectOptions options;
  options.startFolder = __GetProjectDir_();
  options.defaultName = "*.csv";
  options.patterns = "*.csv";
  options.title = "Select File";
  options.allowNewFolders = true;
  std::string path;
  // Only an existing file goes on; a cancel or a new name returns here.
  if (ui::FileSelectPopup(options, &path) != ui::kExistingFile) return;

  auto spec = std::make_unique<SpectralFile>();
  SpectralFileInfo info{};
  if (ReadSpectralFileIn(path.c_str(), spec.get(), &info, 0) != 1) return;
  const float points = spec->pointCount;
  // The count is checked before the cast and before the copies, which read that many elements from
  // the file's arrays.
  if (!(points >= 1 && points <= KV_MAX_POINTS)) return;
  const int count = static_cast<int>(points);
  s.wavelengths.assign(spec->wavelength, spec->wavelength + count);
  s.values.assign(spec->value, spec->value + count);
  s.pointCount = count;

  // The unit type starts from the held analysis and takes the unit name's match, if any; it is
  // written back after SpectralAnalysis2 fills the analysis, so the table and the CIE plot use the
  // file's unit.
  int unitType = s.analysis.unitType;
  for (const UnitNameMatch &u : kUnitNames)
    if (std::strstr(spec->unitName, u.name)) unitType = u.unitType;
  float white[2];
  std::memcpy(white, s.analysisWords, sizeof white);
  SpectralAnalysis2(s.wavelengths.data(), s.values.data(), count, 0, unitType, white[0], white[1], s.analysisWords[2],
                    selection.weightingIlluminant, 0, &s.analysis);
  s.analysis.unitType = unitType;

  // The file's own date, integration time and temperature, and no plot of
  // another spectrum.
  std::snprintf(s.dateText, sizeof s.dateText, "%s", info.timestamp);
  s.integrationTimeMs = info.integrationTimeMs;
  // A file without a valid temperature reports 0.
  s.sampleTemperatureC = info.temperatureValid ? info.temperatureC : 0.0f;
  // With zero handles ReportGeneratorPlot returns -1, so with the plot switch on ReportGenerator
  // shows its Plot Error popup and leaves the plot out.
  s.plotPanel = s.plotGraph = 0;

  ReportGeneratorCollectUserInput(1, 1);
}

// ---- printers and settings ----
int LoadPrinters() {
  const int panel = Panel();
  ui::ClearListCtrl(panel, REPORTINPU_PRINTER);
  const std::vector<std::string> names = report::PrinterNames();
  const std::string defaultName = report::DefaultPrinterName();
  // The selected item is the last printer whose name occurs inside the default printer's name;
  // with no match the first item is selected, and an empty list selects nothing. Each item's value
  // is its position, which the saved printer index relies on.
  int selected = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    ui::InsertListItem(panel, REPORTINPU_PRINTER, -1, names[i].c_str(), static_cast<int>(i));
    if (defaultName.find(names[i]) != std::string::npos) selected = static_cast<int>(i);
  }
  if (!names.empty()) ui::SetCtrlIndex(panel, REPORTINPU_PRINTER, selected);
  return 1;
}

int LoadReportSettings() {
  const int panel = Panel();
  // One entry per key, binding it to its control on the input panel; 1 when ReadSettingsFile
  // succeeds, -1 otherwise.
  SettingsEntry entries[std::size(kKeys)];
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    const ReportKey &k = kKeys[i];
    // Ring values are the items' positions: the stored index selects by value.
    const SettingKind kind = k.kind == KeyKind::Float  ? SettingKind::Float
                             : k.kind == KeyKind::Text ? SettingKind::Text
                                                       : SettingKind::Int;
    entries[i] = {k.key, kind, panel, k.control};
  }
  return ReadSettingsFile(kSettingsFile, entries) ? 1 : -1;
}

// Rewrites the settings file from the panel's current controls in kKeys' order, between the frame
// head and tail. Float controls are read as double, text boxes give their first line only, and the
// printer line is left out when no ring item is selected. Returns -1 when the file cannot be
// opened or the writer's commit fails.
int SaveReportSettings() {
  const int panel = Panel();
  SettingsFileWriter writer(kSettingsFile);
  std::FILE *file = writer.file();
  if (!file) return -1;
  WriteSettingsFrameHead(file, "; Software Settings", "; SW Version");
  WriteSettingsLine(file, "%s", "");
  WriteSettingsLine(file, "%s", "; ---------      Report Generator      --------");
  for (const ReportKey &k : kKeys) {
    switch (k.kind) {
      case KeyKind::Int: {
        int value = 0;
        ui::GetCtrlVal(panel, k.control, &value);
        WriteSettingsLine(file, "%d   %s", value, k.key);
        break;
      }
      case KeyKind::Float: {
        double value = 0;
        ui::GetCtrlVal(panel, k.control, &value);
        WriteSettingsLine(file, "%f   %s", value, k.key);
        break;
      }
      case KeyKind::Text: {
        char text[kSettingsTextMax + 1];
        GetFormatUserStrings(panel, k.control, sizeof text, text);
        WriteSettingsLine(file, "%s    %s", text, k.key);
        break;
      }
      case KeyKind::PrinterIndex: {
        int index = -1;
        if (ui::GetCtrlIndex(panel, k.control, &index) >= 0 && index >= 0)
          WriteSettingsLine(file, "%d    %s", index, k.key);
        break;
      }
    }
  }
  WriteSettingsFrameTail(file, "Any value removed from this file will default to the program default value");
  return writer.Commit() ? 1 : -1;
}

// ---- report object ----
int ReportGeneratorInitialize() {
  ReportGeneratorState &s = ReportState();
  // A report left from an earlier run is discarded before a new one is made; on failure report
  // stays 0, so ReportGeneratorClose has nothing to discard.
  if (s.report > 0) report::DiscardReport(s.report);
  s.report = 0;
  int handle = 0;
  if (report::NewReport(&handle) != report::kOk) {
    ui::MessagePopup("ERROR", "The report library could not be initialized.");
    return -1;
  }
  s.report = handle;
  report::ClearReport(handle);
  report::SetReportAttribute(handle, report::kAttrTopMargin, 0.62);
  report::SetReportAttribute(handle, report::kAttrBottomMargin, 0.62);
  report::SetReportAttribute(handle, report::kAttrLeftMargin, 0.4);
  report::SetReportAttribute(handle, report::kAttrRightMargin, 0.4);
  return 1;
}

// Sets 8-point Arial left-justified text, then the footer's three parts: the short date token at
// the left, the given text in the centre (empty for null) and the page N of M token at the right.
int ReportGeneratorFooter(const char *text) {
  const int r = ReportState().report;
  report::SetTextFont(r, "Arial");
  report::SetTextPointSize(r, 8);
  report::SetTextJustify(r, report::kLeft);
  report::SetReportAttribute(r, report::kAttrFooterLeft, report::kShortDateToken);
  report::SetReportAttribute(r, report::kAttrFooterCentre, text ? text : "");
  report::SetReportAttribute(r, report::kAttrFooterRight, report::kPageNofMToken);
  return 1;
}

// Prints to the ring's selected printer, or with an empty name when nothing is selected; a popup
// reports the outcome, and the result is 1 or 0.
int ReportGeneratorToPrinter() {
  const int panel = Panel();
  int index = -1;
  std::string printer;
  if (ui::GetCtrlIndex(panel, REPORTINPU_PRINTER, &index) >= 0 && index >= 0)
    ui::GetLabelFromIndex(panel, REPORTINPU_PRINTER, index, &printer);
  const bool ok = report::PrintReport(ReportState().report, printer.c_str(), 1) == report::kOk;
  ui::MessagePopup(kLibraryTitle, ok ? "Report printed successfully!" : "Error printing report...");
  return ok ? 1 : 0;
}

// Saves the settings each time, then discards the report if one is held, so a second call only
// saves again.
int ReportGeneratorClose() {
  ReportGeneratorState &s = ReportState();
  SaveReportSettings();
  if (s.report > 0) report::DiscardReport(s.report);
  s.report = 0;
  return 1;
}

void ReportGeneratorFormatFloatData(float value, int precision, int scientific, char *out) {
  static constexpr const char *kFixed[] = {"%.0f", "%.1f", "%.3f", "%.3f", "%.4f"};
  static constexpr const char *kScientific[] = {"%.0e", "%.1e", "%.3e", "%.3e", "%.4e"};
  if (!out || precision < 0 || precision > 4) return;
  std::snprintf(out, 64, scientific == 1 ? kScientific[precision] : kFixed[precision], static_cast<double>(value));
}

// Copies the text box's first line into out, cut to size-1 characters; out is zero-filled first,
// so an empty box or a failed read leaves an empty, terminated string.
void GetFormatUserStrings(int panel, int textBox, int size, char *out) {
  if (!out || size < 1) return;
  std::memset(out, 0, static_cast<size_t>(size));
  int lines = 0;
  std::string line;
  if (ui::GetNumTextBoxLines(panel, textBox, &lines) < 0 || lines < 1) return;
  if (ui::GetTextBoxLine(panel, textBox, 0, &line) < 0) return;
  std::memcpy(out, line.data(), std::min(line.size(), static_cast<size_t>(size - 1)));
}

int ReportGeneratorHeader() { return 1; }

void TestInformation(int, int, void *, int) {}

// The count of printers the report library lists.
int GetAndFreePrinters() { return static_cast<int>(report::PrinterNames().size()); }

// ---- readers ----
ReportSource ReportGeneratorGetSource() { return ReportState().source; }
int ReportGeneratorInputPanel() { return ReportState().inputPanel; }
int ReportGeneratorPointCount() { return ReportState().pointCount; }
// These pointers can change whenever ReportGeneratorSetInput or LoadPreviousData reassigns the
// vectors.
const float *ReportGeneratorWavelengths() { return ReportState().wavelengths.data(); }
const float *ReportGeneratorValues() { return ReportState().values.data(); }
const char *ReportGeneratorDateText() { return ReportState().dateText; }
float ReportGeneratorIntegrationTime() { return ReportState().integrationTimeMs; }
float ReportGeneratorSampleTemperature() { return ReportState().sampleTemperatureC; }
const ScanAnalysis &ReportGeneratorAnalysis() { return ReportState().analysis; }
// Either pointer may be null to skip that handle.
void ReportGeneratorPlotGraph(int *panel, int *graph) {
  if (panel) *panel = ReportState().plotPanel;
  if (graph) *graph = ReportState().plotGraph;
}
