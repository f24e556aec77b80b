// "AnalysisSettings.txt" from a stranger's disk, read into the analysis
// settings panels as the program reads it, then written and read back. The
// working folder is an empty one of the run's own, removed when it ends.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "analysis_settings.h"
#include "fuzz_folder.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace {

bool Prepare() {
  EnterFuzzFolder("tessary_analysis_fuzz");
  if (AnalysisSetup_LoadPanel(0) != 1) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  std::FILE *file = std::fopen("AnalysisSettings.txt", "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  if (std::fclose(file) != 0) std::abort();
  if (AnalysisSetup_LoadSettings() != 1) __builtin_trap();
  AnalysisSelection first{};
  if (AnalysisSetup_GetPanelSettings(&first) != 1) __builtin_trap();
  // What the panels hold is written and comes back as it went.
  if (AnalysisSetup_SaveSettings() != 1 || AnalysisSetup_LoadSettings() != 1) __builtin_trap();
  AnalysisSelection second{};
  AnalysisSetup_GetPanelSettings(&second);
  if (first.sdcm != second.sdcm) __builtin_trap();
  ui::ClearPopupLog();
  return 0;
}
