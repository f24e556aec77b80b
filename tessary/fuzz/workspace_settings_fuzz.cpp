// "WorkspaceSettings.txt" from a stranger's disk: both readers, then each
// writer over it, whose kept lines the other group's reader takes again.
// Whatever the file held, the writers' own keys read back as written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "workspace.h"
#include "workspace/workspace_settings.h"
#include "workspace_fuzz_window.h"

namespace {

void WriteInput(const uint8_t *data, size_t size) { WorkspaceFuzzInput(kWorkspaceSettingsFile, data, size); }

int Int(int panel, int control) {
  int v = 0;
  ui::GetCtrlVal(panel, control, &v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  WorkspaceFuzzWindow();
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
