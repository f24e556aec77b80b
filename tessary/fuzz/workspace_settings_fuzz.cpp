// "WorkspaceSettings.txt" from a stranger's disk: both readers, then each
// writer over it, whose kept lines the other group's reader takes again.
// Whatever the file held, the writers' own keys read back as written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "workspace.h"
#include "workspace/workspace_main.h"
#include "workspace/workspace_settings.h"

namespace {

// Every run replaces the file four times, each flushed to the disk: in
// memory where the machine has a memory file system.
char g_folder[] = "/dev/shm/tessary_workspace_fuzz_XXXXXX";
char g_diskFolder[] = "/tmp/tessary_workspace_fuzz_XXXXXX";
const char *g_chosen = nullptr;

bool Prepare() {
  g_chosen = mkdtemp(g_folder);
  if (!g_chosen) g_chosen = mkdtemp(g_diskFolder);
  if (!g_chosen || chdir(g_chosen) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_chosen, ec);
  });
  ui::InstallPopupScript({});
  ui::SetUnansweredPopupHandler([](const ui::PopupRecord &) {});
  WorkspaceDisplayPanel(nullptr);
  if (g_WorkspaceAnalysisPanel <= 0 || g_WorkspacePanels[g_WorkspaceWindow] <= 0) std::abort();
  return true;
}

void WriteInput(const uint8_t *data, size_t size) {
  std::FILE *file = std::fopen(kWorkspaceSettingsFile, "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

int Int(int panel, int control) {
  int v = 0;
  ui::GetCtrlVal(panel, control, &v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  const int analysis = g_WorkspaceAnalysisPanel;
  const int window = g_WorkspacePanels[g_WorkspaceWindow];
  WriteInput(data, size);
  if (WorkspaceLoadSettings() != 1 || Workspace_LoadSetting() != 1) __builtin_trap();

  // The graph writer keeps the analysis lines; the analysis reader takes
  // them again, and the graph keys read back as written.
  double low = 0;
  ui::GetCtrlVal(window, WORKPNL_LOWWLDISPLAY, &low);
  if (Workspace_SaveSettings() != 1) __builtin_trap();
  ui::SetCtrlVal(window, WORKPNL_LOWWLDISPLAY, 1000.0);
  if (WorkspaceLoadSettings() != 1 || Workspace_LoadSetting() != 1) __builtin_trap();
  double again = 0;
  ui::GetCtrlVal(window, WORKPNL_LOWWLDISPLAY, &again);
  if (static_cast<float>(again) != static_cast<float>(low)) __builtin_trap();

  // The same the other way round, over the fuzzed file once more.
  WriteInput(data, size);
  const int start = Int(analysis, ANALSETPNL_SPECTRALBANDSTARTWL);
  if (WorkspaceSaveSettings() != 1) __builtin_trap();
  ui::SetCtrlVal(analysis, ANALSETPNL_SPECTRALBANDSTARTWL, 2000);
  if (Workspace_LoadSetting() != 1 || WorkspaceLoadSettings() != 1) __builtin_trap();
  if (Int(analysis, ANALSETPNL_SPECTRALBANDSTARTWL) != start) __builtin_trap();
  ui::ClearPopupLog();
  return 0;
}
