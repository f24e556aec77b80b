// File > Open > Feathra 2.x data file of a stranger's file: the data-file
// reader and the filling of the workspace record. A refused file leaves the
// window; a read one holds no more points than its arrays and its grid.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "workspace/workspace_files.h"
#include "workspace/workspace_main.h"

namespace {

char g_folder[] = "/dev/shm/tessary_workspace_feathra_fuzz_XXXXXX";
char g_diskFolder[] = "/tmp/tessary_workspace_feathra_fuzz_XXXXXX";
const char *g_chosen = nullptr;
std::string g_input;

bool Prepare() {
  g_chosen = mkdtemp(g_folder);
  if (!g_chosen) g_chosen = mkdtemp(g_diskFolder);
  if (!g_chosen || chdir(g_chosen) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_chosen, ec);
  });
  g_input = std::string(g_chosen) + "/input.dat";
  ui::InstallPopupScript({});
  ui::SetUnansweredPopupHandler([](const ui::PopupRecord &) {});
  WorkspaceDisplayPanel(nullptr);
  if (g_WorkspacePanels[g_WorkspaceWindow] <= 0) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  std::FILE *file = std::fopen(g_input.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  ui::AppendPopupAnswer({1, {}, {g_input}});
  WorkspaceFileOpenFeathra(0, 0, nullptr, 0);
  const int count = g_WorkspaceFileCount[g_WorkspaceWindow];
  if (count > 1) __builtin_trap();
  if (count == 1) {
    const SpectralFile &s = g_Workspace[g_WorkspaceWindow][0].spectrum;
    if (!(s.pointCount >= 0 && s.pointCount <= KV_MAX_POINTS) || s.infoCount != 2) __builtin_trap();
  }
  WorkspaceCleanup();
  ui::ClearPopupLog();
  return 0;
}
