// The system settings file from a stranger's disk, read into the program's
// panels as start-up reads it. The file names no other file: inputs with a
// "/" are skipped, and the working folder is an empty one, so the calibration
// and stray-light keys can only name files that are not there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "../tests/settings_panels.h"
#include "fuzz_folder.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "spexar_pexa.h"
#include "tessary_loadsystemsettings.h"

namespace {

bool Prepare() {
  EnterFuzzFolder("tessary_settings_fuzz");
  if (!LoadSettingsPanels()) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  if (bytes.find('/') != std::string_view::npos) return 0;
  std::FILE *file = std::fopen("TessarySettings.txt", "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (LoadSystemSettings() != 1) __builtin_trap();
  if (g_WavelengthPolyCount < 0 || g_WavelengthPolyCount > kWavelengthPolyTerms) __builtin_trap();
  ui::ClearPopupLog();
  return 0;
}
