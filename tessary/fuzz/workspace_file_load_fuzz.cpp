// A stranger's file loaded into a reserved workspace record: every reader
// behind the spectral file reader, the analysis of whatever was read and the
// supplemental flags of its information lines. A record that read holds at
// least 2 and no more points than its arrays.
#include <cstddef>
#include <cstdint>

#include "workspace/workspace_files.h"
#include "workspace_fuzz_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = WorkspaceFuzzInput("input.spc", data, size);
  if (WorkspaceAddFile(0) != 1) std::abort();
  const int status = WorkspaceFileLoad(path.c_str());
  const WorkspaceFile &record = g_Workspace[g_WorkspaceWindow][0];
  if (status == 1 && !(record.spectrum.pointCount >= 2 && record.spectrum.pointCount <= KV_MAX_POINTS))
    __builtin_trap();
  int flags[2] = {-1, -1};
  parseDataSupplemental(&record.spectrum, flags);
  if ((flags[0] != 0 && flags[0] != 1) || (flags[1] != 0 && flags[1] != 1)) __builtin_trap();
  WorkspaceRemoveFile(1);
  ui::ClearPopupLog();
  return 0;
}
