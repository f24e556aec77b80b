// A stranger's file loaded into a reserved workspace record: every reader
// behind the spectral file reader, the analysis of whatever was read and the
// supplemental flags of its information lines. A record that read holds no
// more points than its arrays.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "workspace/workspace_files.h"
#include "workspace/workspace_main.h"

namespace {

char g_folder[] = "/dev/shm/tessary_workspace_load_fuzz_XXXXXX";
char g_diskFolder[] = "/tmp/tessary_workspace_load_fuzz_XXXXXX";
const char *g_chosen = nullptr;
constexpr char kInput[] = "input.spc";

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
  if (g_WorkspacePanels[g_WorkspaceWindow] <= 0) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  std::FILE *file = std::fopen(kInput, "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  if (WorkspaceAddFile(0) != 1) std::abort();
  const int status = WorkspaceFileLoad(kInput);
  const WorkspaceFile &record = g_Workspace[g_WorkspaceWindow][0];
  if (status == 1 && !(record.spectrum.pointCount >= 0 && record.spectrum.pointCount <= KV_MAX_POINTS))
    __builtin_trap();
  int flags[2] = {-1, -1};
  parseDataSupplemental(&record.spectrum, flags);
  if ((flags[0] != 0 && flags[0] != 1) || (flags[1] != 0 && flags[1] != 1)) __builtin_trap();
  WorkspaceRemoveFile(1);
  ui::ClearPopupLog();
  return 0;
}
