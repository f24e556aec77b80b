#pragma once
// The working folder and the workspace window of a workspace fuzz target: the
// fuzz folder and one window open.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_folder.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "workspace/workspace_main.h"

// The folder chosen; every call after the first returns it again.
inline const std::string &WorkspaceFuzzWindow() {
  static const std::string folder = [] {
    const std::string chosen = EnterFuzzFolder("tessary_workspace_fuzz");
    WorkspaceDisplayPanel(nullptr);
    if (g_WorkspaceAnalysisPanel <= 0 || g_WorkspacePanels[g_WorkspaceWindow] <= 0) std::abort();
    return chosen;
  }();
  return folder;
}

// Writes the input into the folder's file `name`; its path.
inline std::string WorkspaceFuzzInput(const char *name, const uint8_t *data, size_t size) {
  const std::string path = WorkspaceFuzzWindow() + "/" + name;
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
  return path;
}
