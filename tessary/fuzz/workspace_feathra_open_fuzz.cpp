// File > Open > Feathra 2.x data file of a stranger's file: the data-file
// reader and the filling of the workspace record. A refused file leaves the
// window; a read one holds no more points than its arrays, and its two
// information lines.
#include <cstddef>
#include <cstdint>

#include "workspace/workspace_files.h"
#include "workspace_fuzz_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = WorkspaceFuzzInput("input.dat", data, size);
  ui::AppendPopupAnswer({1, {}, {path}});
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
