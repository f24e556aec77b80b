// "ReportSettings.txt" from a stranger's disk, read into the report
// generator's input panel as preparing the panel reads it. The panel is the
// model's alone (no view), and the printer ring holds a fixed list.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_folder.h"
#include "platform/report/report.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "reports/report_generator.h"
#include "reportgeneratorinput.h"

namespace {

bool Prepare() {
  EnterFuzzFolder("tessary_report_settings_fuzz");
  report::SetTestPrinters({"Office", "Lab HP"}, "Lab HP");
  ReportGeneratorCollectUserInput(0, 0);
  if (ReportGeneratorInputPanel() <= 0) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  std::FILE *file = std::fopen("ReportSettings.txt", "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (LoadReportSettings() != 1) __builtin_trap();
  const int panel = ReportGeneratorInputPanel();
  int index = -1, count = 0;
  ui::GetCtrlIndex(panel, REPORTINPU_PRINTER, &index);
  ui::GetNumListItems(panel, REPORTINPU_PRINTER, &count);
  if (index < 0 || index >= count) __builtin_trap();
  std::string notes;
  ui::GetCtrlVal(panel, REPORTINPU_NOTES, &notes);
  if (notes.size() > 2048) __builtin_trap();
  return 0;
}
