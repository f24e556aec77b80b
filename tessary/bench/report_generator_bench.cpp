// The measurement report of a 401-point spectrum with every block on, laid
// out and written as a PDF file on the offscreen platform.
#include "reports/report_generator.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "analysis_settings.h"
#include "cie1931_diagram.h"
#include "platform/report/report.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "reportgeneratorinput.h"

namespace {

void BM_MeasurementReportToPdf(benchmark::State &state) {
  char folder[] = "/tmp/tessary_report_bench_XXXXXX";
  // The process moves into the scratch folder, so files written with relative paths land there and
  // are removed with it.
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  setenv("STATION_HOME", folder, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ui::InitUserInterface(0, nullptr);
  ui::InstallPopupScript({});
  ui::SetUnansweredPopupHandler([](const ui::PopupRecord &) {});
  // The empty list leaves only the "PDF File" printer, which the input panel selects below.
  report::SetTestPrinters({}, "");
  AnalysisSetup_LoadPanel(0);
  const int producer = returnAnalysisSetupPanelHandle();
  // A graph control on the analysis panel is handed to the report as the source of the spectrum
  // plot.
  const int graph = ui::NewCtrl(producer, ui::Kind::Graph, "Spectrum", 10, 10);

  std::vector<float> wl(401), v(401);
  for (int i = 0; i < 401; ++i) {
    wl[i] = 380.0f + static_cast<float>(i);
    // The 401 points run from 380 to 780 nm. The values are a baseline of 1 plus a Gaussian peak
    // at 560 nm; for example, 600 nm gives 1 + e^-1, about 1.37.
    v[i] = 1.0f + std::exp(-std::pow((wl[i] - 560.0f) / 40.0f, 2.0f));
  }
  ScanAnalysis a{};
  SpectralAnalysis2(wl.data(), v.data(), 401, 4, 1, 0, 0, 0, 4, 0, &a);
  const int words[3] = {0, 0, 0};
  ReportGeneratorSetSource(1);
  ReportGeneratorSetInput("2026-12-17 09:30:00", 100, 0, wl.data(), v.data(), 401, &a, 4, words, producer, graph);
  ReportGeneratorCollectUserInput(1, 0);
  const int panel = ReportGeneratorInputPanel();
  // Turns on the spectral data, spectral plot, CIE plot and the room temperature and humidity
  // blocks.
  for (int c : {REPORTINPU_SPECTRALDATA, REPORTINPU_SPECTRALPLOT, REPORTINPU_CIEPLOT, REPORTINPU_CHKROOMTEMP,
                REPORTINPU_CHKHUMIDITY})
    ui::SetCtrlVal(panel, c, 1);
  ui::SetCtrlIndex(panel, REPORTINPU_PRINTER, 0);  // "PDF File", the only printer

  for (auto _ : state) {
    if (ReportGenerator("Measurement Report") != 1) state.SkipWithError("no report");
    // The log is cleared after every report so popups do not build up over the iterations.
    ui::ClearPopupLog();
  }
  report::Document d;
  // Checked once after the loop: the last document printed must exist and have 4 pages.
  if (!report::LastPrintedDocument(&d) || d.pageCount != 4) state.SkipWithError("the report did not print");
  std::error_code ec;
  // The error_code overload reports a failed removal in ec instead of throwing.
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_MeasurementReportToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
