#pragma once
// The working folder of a program fuzz target: a fresh folder of the run's own
// (in memory where the machine has a memory file system, since many targets
// write and flush a file on every run), made the current folder and the
// station root, removed when the run ends; popups are answered by nobody.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"

// Makes the folder on the first call (`name` goes into its name); its path.
inline const std::string &EnterFuzzFolder(const char *name) {
  static const std::string folder = [name] {
    std::string memory = std::string("/dev/shm/") + name + "_XXXXXX", disk = std::string("/tmp/") + name + "_XXXXXX";
    const char *chosen = mkdtemp(memory.data());
    if (!chosen) chosen = mkdtemp(disk.data());
    if (!chosen || chdir(chosen) != 0) std::abort();
    setenv("STATION_HOME", chosen, 1);
    ui::InstallPopupScript({});
    ui::SetUnansweredPopupHandler([](const ui::PopupRecord &) {});
    return std::string(chosen);
  }();
  static const bool removedAtExit = [] {
    return std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }) == 0;
  }();
  (void)removedAtExit;
  return folder;
}
